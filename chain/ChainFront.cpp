#include "chain/ChainFront.h"

#include <cstring>

#include "chain/ChainInstance.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "chain/StageTable.h"
#include "dsp/DisplayRing.h"

namespace velorin {

namespace {

using M = StageModule;
constexpr int32_t kStride = 4224;

template <class T>
T rd(const T& field)
{
    return readField(field);
}

const ChainControl& ctl(const StageFrame& f)
{
    return *f.controls;
}

ProcessorSettings& cfg(const StageFrame& f)
{
    return *f.settings;
}

bool hasModule(const StageFrame& f, const void* slot)
{
    return slot != nullptr || f.observer != nullptr;
}

// ---- IN, ANAL FM DE ----

// Run mode 2 ends the front here: the block passes and no further progress
// value is posted.
void frontStart(StageFrame& f)
{
    if ((f.snapshot->runMode & 1) == 0) {
        f.stopped = true;
        return;
    }
    f.inputModified = rd(ctl(f).oversampled) != 0;
    f.inputPristine = !f.inputModified;
    f.bufferA = claimScratch(f);
}

void analFmDeStart(StageFrame& f)
{
    f.instance->analFmDeResult = 0.0f;
}

const StepRow kAnalFmDe = {
    M::AnalFmDe, -1, nullptr,
    [](const StageFrame& f, int32_t) { return cfg(f).analFmDe.enabled != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->analFmDe != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::AnalFmDe, p, StageBuffer::Block, f.block); },
    0};

// ---- PN, DC, DQ, PN2 ----

// The dehummer before (placement 0, PN) or after the dequantizer
// (placement 1, PN2), its output kept at or below the input's spectrum.
void dehummer(StageFrame& f, int32_t p)
{
    float* saved = claimScratch(f);
    if (!saved) {
        dropTap(f);
        return;
    }
    copyChannels(f, saved, f.block);
    standIn(f, M::Dehummer, p, StageBuffer::Block, f.block);
    if (hasModule(f, f.chain->laneClippers[0]))
        standIn(f, M::DehummerGuard, p, StageBuffer::Block, f.block, -1, saved);
    releaseScratch(f, saved);
    f.inputModified = true;
    f.inputPristine = false;
}

const StepRow kDehummer = {
    M::Dehummer, 0, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runDehummer) != 0; },
    [](const StageFrame& f, int32_t p) { return (f.snapshot->dehummerAfterDequantizer != 0) == (p == 1); },
    [](const StageFrame& f, int32_t) { return f.chain->dehummer != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).dehummer1.difference != 0; },
    nullptr, dehummer, kBypassGate};

const StepRow kDeclipper = {
    M::Declipper, 1, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runDeclipper) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->declipperStage && f.chain->declipper; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        standIn(f, M::Declipper, p, StageBuffer::Block, f.block);
        f.inputModified = true;
        f.inputPristine = false;
        f.declipperRan = true;
    },
    kBypassGate | kClearToggle};

// The signal after the declipper to display tap 20 and its per-sample marks
// (zeros without them) to the mark ring.
void declipperDisplays(StageFrame& f)
{
    writeDisplayTap(f, 20, f.block);
    DisplayRing* marks = f.chain->displayLinks.declipMarkRing;
    if (!marks)
        return;
    const int32_t count = f.length - f.overlap;
    for (int32_t i = 0; i < count; ++i)
        marks->write(0.0f);
    const int32_t position = marks->writePos.load(std::memory_order_relaxed);
    if (f.progressRow >= 0 && f.progressRow < kDisplayBlockSlots) {
        marks->slotPos[f.progressRow].store(position, std::memory_order_relaxed);
    } else {
        for (int32_t row = 0; row < ProcessingChain::kProgressRows; ++row)
            marks->slotPos[row].store(position, std::memory_order_relaxed);
    }
}

const StepRow kDequantizer = {
    M::Dequantizer, 2, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runDequantizer) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->dequantizerStage && f.chain->dequantizer; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::Dequantizer, p, StageBuffer::Block, f.block); },
    kBypassGate | kClearToggle};

// ---- DL ----

void delossifierStart(StageFrame& f)
{
    publishField(f.chain->control.holeFillerLevel, -1.0f);
    const ChainControl& c = ctl(f);
    f.delossifierGates = (rd(c.runDelossifier) || rd(c.runDelossifierAlt)) && !f.bypass && hearOpen(f, 3);
}

bool holeFillerWanted(const StageFrame& f)
{
    return cfg(f).holeFillerWorker.on && rd(ctl(f).runHoleFiller) && rd(ctl(f).heavyProcessingLimit) <= 3;
}

// The delossifier's own processing (block order above 11). When its hear
// byte asks for the hole filler's complement, the hole filler works on a
// copy taken before it.
const StepRow kDelossifier = {
    M::Delossifier, 3, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runDelossifier) != 0; },
    [](const StageFrame& f, int32_t) { return f.delossifierGates && cfg(f).delossifier.ownProcessing; },
    [](const StageFrame& f, int32_t) { return f.chain->delossifier != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        if (cfg(f).delossifier.hearFiller && holeFillerWanted(f) && f.hearButtonsEnabled) {
            f.holeFillerCopy = claimScratch(f);
            if (f.holeFillerCopy)
                copyChannels(f, f.holeFillerCopy, f.block);
        }
        standIn(f, M::Delossifier, p, StageBuffer::Block, f.block);
    },
    0};

const StepRow kHoleFiller = {
    M::HoleFiller, 3, nullptr,
    [](const StageFrame& f, int32_t) { return holeFillerWanted(f); },
    [](const StageFrame& f, int32_t) { return f.delossifierGates; },
    [](const StageFrame& f, int32_t) { return f.instance->holeFiller != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        float* target = f.holeFillerCopy ? f.holeFillerCopy : f.block;
        standIn(f, M::HoleFiller, p, f.holeFillerCopy ? StageBuffer::Output : StageBuffer::Block, target);
        if (f.holeFillerCopy) {
            for (int32_t c = 0; c < f.channels; ++c) {
                float* x = f.block + c * kStride;
                const float* y = f.holeFillerCopy + c * kStride;
                for (int32_t i = 0; i < f.length; ++i)
                    x[i] += y[i];
            }
        }
    },
    0};

void publishHoleFiller(StageFrame& f)
{
    releaseScratch(f, f.holeFillerCopy);
    f.chain->publishedHoleFiller = f.instance->holeFiller;
}

// ---- FH, NG ETC ----

// The FM hiss remover works on the interleaved stereo signal in buffer A.
const StepRow kFmHissRemover = {
    M::FmHissRemover, 7, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runFmHissRemover) != 0; },
    [](const StageFrame& f, int32_t) { return f.bufferA != nullptr; },
    [](const StageFrame& f, int32_t) { return f.chain->fmHissRemover != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        interleaveBlock(f, f.block, f.bufferA);
        standIn(f, M::FmHissRemover, p, StageBuffer::Interleaved, f.bufferA);
        deinterleaveBlock(f, f.bufferA, f.block);
    },
    kBypassGate};

const StepRow kNoiseGate = {
    M::NoiseGate, 7, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runNoiseGate) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->noiseGate1 != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::NoiseGate, p, StageBuffer::Block, f.block); },
    kBypassGate | kClearToggle};

void frontEnd(StageFrame& f)
{
    releaseScratch(f, f.bufferA);
}

#define STAGE(name) stageOp("Chain_HQ PC " name)

const StageOp kFrontOps[] = {
    STAGE("IN"),
    waitOp(4),
    actionOp(frontStart),

    STAGE("ANAL FM DE"),
    actionOp(analFmDeStart),
    stepOp(kAnalFmDe),

    STAGE("PN"),
    stepOp(kDehummer, 0),

    STAGE("DC"),
    stepOp(kDeclipper),
    actionOp(declipperDisplays),
    waitOp(5),

    STAGE("DQ"),
    stepOp(kDequantizer),
    waitOp(6),

    STAGE("PN2"),
    stepOp(kDehummer, 1),
    waitOp(7),

    STAGE("DL"),
    actionOp(delossifierStart),
    stepOp(kDelossifier),
    waitOp(8),
    stepOp(kHoleFiller),
    waitOp(10),
    waitOp(11),
    actionOp(publishHoleFiller),

    STAGE("FH"),
    stepOp(kFmHissRemover),

    STAGE("NG ETC"),
    stepOp(kNoiseGate),
    actionOp(frontEnd),
    waitOp(12),
};

#undef STAGE

}  // namespace

void runChainFront(ProcessingChain* chain, int32_t lane, float* block, const char** stageSlot)
{
    StageFrame f;
    if (!beginStageFrame(f, chain, lane, block, stageSlot))
        return;
    runStageOps(f, kFrontOps, static_cast<int32_t>(sizeof kFrontOps / sizeof kFrontOps[0]));
}

}  // namespace velorin
