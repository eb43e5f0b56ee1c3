#include "chain/StageTable.h"

#include <algorithm>
#include <cstring>

#include "chain/ProcessorSettings.h"
#include "core/LaneWaitProbe.h"
#include "core/ScratchPool.h"
#include "dsp/DifferenceTap.h"
#include "dsp/DisplayRing.h"
#include "dsp/LayoutHelpers.h"

namespace velorin {

namespace {

constexpr int32_t kStride = DifferenceTap::kChannelStride;

int32_t findStage(const StageOp* ops, int32_t count, int32_t from, const char* label)
{
    for (int32_t i = from; i < count; ++i) {
        if (ops[i].kind == OpKind::Stage && std::strcmp(ops[i].label, label) == 0) return i;
    }
    return count;
}

}  // namespace

bool beginStageFrame(StageFrame& f, ProcessingChain* chain, int32_t lane, float* block,
                     const char** stageSlot)
{
    if (!chain || lane < 0 || lane >= ProcessingChain::kLanes || !chain->settings) return false;
    ChainInstance* instance = chain->instance(lane);
    if (!instance) return false;
    f.chain = chain;
    f.instance = instance;
    f.lane = lane;
    f.settings = chain->settings;
    f.controls = instance->handedControl ? instance->handedControl : &chain->control;
    f.stageControls = &chain->stageControls;
    f.snapshot = &instance->snapshot;
    f.observer = stageObserver();
    f.stageSlot = stageSlot;
    f.block = block;
    f.length = instance->length;
    f.overlap = instance->overlap;
    f.advance = instance->length - instance->overlap;
    f.fftOrder = instance->fftOrder;
    f.blockInfo = instance->blockInfo;
    if (const BlockInfo* info = instance->blockInfo) {
        f.sampleRate = info->sampleRate;
        f.overlapOverHalf = info->overlapsHalf;
        f.tables = info->tables;
    }
    f.pool = instance->scratchPool;
    f.tap = slotObject(instance->difference);
    f.workA = &instance->fftWork;
    f.workC = &instance->blockWork;
    f.channels = readField(chain->channelCount);
    f.progressRow = chain->laneRow[lane];
    f.bypass = instance->snapshot.bypass != 0;
    f.hearButtonsEnabled = readField(chain->settings->hear.hearButtonsEnabled) != 0;
    f.hearIndex = readField(chain->settings->hear.hearIndex);
    return true;
}

void runStageOps(StageFrame& f, const StageOp* ops, int32_t count)
{
    for (int32_t i = 0; i < count && !f.stopped; ++i) {
        const StageOp& op = ops[i];
        if (op.when && !op.when(f)) continue;
        switch (op.kind) {
        case OpKind::Stage: storeLabel(f, op.label); break;
        case OpKind::Wait: waitProgress(f, op.value, op.value, op.slot); break;
        case OpKind::Post: postProgress(f, op.value, op.slot); break;
        case OpKind::Step: runStep(f, *op.step, op.placement); break;
        case OpKind::Action: op.action(f); break;
        case OpKind::Jump:
            // The loop's ++i lands on the target, whose label is then stored.
            i = findStage(ops, count, i + 1, op.label) - 1;
            break;
        }
    }
}

int32_t stepHearIndex(const StageFrame& f, const StepRow& row, int32_t placement)
{
    return row.hearRule ? row.hearRule(f, placement) : row.hear;
}

bool stepGatesPass(const StageFrame& f, const StepRow& row, int32_t placement)
{
    if (row.run && !row.run(f, placement)) return false;
    if (row.placed && !row.placed(f, placement)) return false;
    if (!hearOpen(f, stepHearIndex(f, row, placement))) return false;
    if ((row.flags & kBypassGate) && f.bypass) return false;
    // With an observer every module is stood in for; otherwise a missing
    // module skips the step and the audio passes.
    if (!f.observer && row.present && !row.present(f, placement)) return false;
    return true;
}

bool runStep(StageFrame& f, const StepRow& row, int32_t placement)
{
    if (!stepGatesPass(f, row, placement)) return false;
    if (row.difference && f.tap) f.tap->saveInput(f.block, row.difference(f, placement));
    row.body(f, placement);
    if (row.difference && f.tap)
        f.tap->applyDifference(f.block, row.gain ? row.gain(f, placement) : f.tapGain);
    if (row.flags & kClearToggle) f.channelOrderToggle = 0;
    return true;
}

void storeLabel(StageFrame& f, const char* text)
{
    f.stageLabel = text;
    if (f.stageSlot) *f.stageSlot = text;
    if (f.observer) f.observer->label(f.lane, text);
}

void waitProgress(StageFrame& f, int32_t after, int32_t then, int32_t slot)
{
    if (f.observer) f.observer->progress(f.lane, true, after, then, slot);
    if (LaneWaitProbe::enabled()) LaneWaitProbe::setStage(f.lane, f.stageLabel);
    f.chain->waitProgress(f.lane, after, then, slot);
}

void postProgress(StageFrame& f, int32_t value, int32_t slot)
{
    if (f.observer) f.observer->progress(f.lane, false, -1, value, slot);
    f.chain->postProgress(f.lane, value, slot);
}

bool standIn(StageFrame& f, StageModule module, int32_t placement, StageBuffer buffer, float* samples,
             int32_t channels, const float* input)
{
    if (!f.observer) return false;
    ModuleCall call;
    call.lane = f.lane;
    call.stage = f.stageLabel;
    call.module = module;
    call.placement = placement;
    call.buffer = buffer;
    call.samples = samples;
    call.input = input;
    call.length = f.length;
    if (buffer == StageBuffer::Interleaved) {
        call.channels = 2;
        call.stride = 0;
    } else {
        call.channels = channels >= 0 ? channels : f.channels;
        call.stride = kStride;
    }
    f.observer->module(call);
    return true;
}

void dropTap(StageFrame& f)
{
    if (f.tap) f.tap->releaseHeldCopy();
}

float* claimScratch(StageFrame& f)
{
    if (!f.pool) return nullptr;
    return claim_ss(f.pool);  // an empty pool is logged there
}

void releaseScratch(StageFrame& f, float*& buffer)
{
    if (buffer && f.pool) release_ss(f.pool, buffer);
    buffer = nullptr;
}

void copyChannels(StageFrame& f, float* destination, const float* source)
{
    const bool descending = f.channelOrderToggle != 0;
    f.channelOrderToggle = descending ? 0 : 1;
    for (int32_t k = 0; k < f.channels; ++k) {
        const int32_t c = descending ? f.channels - 1 - k : k;
        std::memcpy(destination + c * kStride, source + c * kStride,
                    sizeof(float) * static_cast<size_t>(f.length));
    }
}

void scaleChannels(StageFrame& f, float* samples, float g)
{
    const bool descending = f.channelOrderToggle != 0;
    f.channelOrderToggle = descending ? 0 : 1;
    for (int32_t k = 0; k < f.channels; ++k) {
        float* x = samples + (descending ? f.channels - 1 - k : k) * kStride;
        for (int32_t i = 0; i < f.length; ++i) x[i] *= g;
    }
}

void interleaveBlock(const StageFrame& f, const float* planar, float* pairs)
{
    if (f.channels >= 2) {
        interleaveChannels(planar, planar + kStride, pairs, f.length);
        // The vector form converts whole groups of four pairs.
        for (int32_t i = f.length & ~3; i < f.length; ++i) {
            pairs[2 * i] = planar[i];
            pairs[2 * i + 1] = planar[kStride + i];
        }
    } else {
        for (int32_t i = 0; i < f.length; ++i) pairs[2 * i] = pairs[2 * i + 1] = planar[i];
    }
}

void deinterleaveBlock(const StageFrame& f, const float* pairs, float* planar)
{
    if (f.channels >= 2) {
        deinterleaveChannels(planar, planar + kStride, pairs, f.length);
        for (int32_t i = f.length & ~3; i < f.length; ++i) {
            planar[i] = pairs[2 * i];
            planar[kStride + i] = pairs[2 * i + 1];
        }
    } else {
        for (int32_t i = 0; i < f.length; ++i) planar[i] = 0.5f * (pairs[2 * i] + pairs[2 * i + 1]);
    }
}

const float* analysisWindow(const StageFrame& f, int32_t entry)
{
    return analysisTableEntry(f.tables, entry);
}

namespace {

// The display tap write: the block's head crossfades into the tail the
// previous block wrote ahead, the new samples follow, and the block's own
// tail is written ahead of the write position without moving it.
void writeRing(StageFrame& f, DisplayRing* ring, const float* x)
{
    if (ring) ring->writeOverlapped(x, analysisWindow(f, 6), f.length, f.overlap, f.progressRow);
}

}  // namespace

void writeDisplayTap(StageFrame& f, int32_t tap, const float* samples)
{
    DisplayRing** taps = f.chain->displayLinks.displayTaps;
    if (!taps || tap < 0 || tap >= 24) return;
    writeRing(f, taps[tap], samples);
}

void writeDisplayPair(StageFrame& f, int32_t pair, const float* samples)
{
    if (pair < 0 || pair > 2) return;
    DisplayRing* const* rings = &f.chain->displayLinks.pairedRings[2 * pair];
    writeRing(f, rings[0], samples);
    writeRing(f, rings[1], f.channels >= 2 ? samples + kStride : samples);
}

void writeDisplayTapPair(StageFrame& f, int32_t first, const float* samples)
{
    writeDisplayTap(f, first, samples);
    writeDisplayTap(f, first + 1, f.channels >= 2 ? samples + kStride : samples);
}

}  // namespace velorin
