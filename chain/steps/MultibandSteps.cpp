// MB2 and MB3: the multiband compressors, the old multiband, and the band
// split, swap and mix steps around them.
#include <algorithm>

#include "chain/EmphasisStep.h"
#include "chain/steps/DynamicsSteps.h"
#include "chain/steps/InputStereoSteps.h"
#include "chain/steps/StepRules.h"
#include "dynamics/MultibandDynamics.h"
#include "modules/fftdynamics/OldMultiband.h"

namespace velorin::steps {

// =====================================================================
// MB2, MB3
// =====================================================================

namespace {

template <int32_t Which>
void multibandBody(StageFrame& f, int32_t p)
{
    const MultibandSettings& s = Which == 1 ? cfg(f).multiband1 : cfg(f).multiband2;
    if (Which == 2) f.multiband2Ran = true;
    if (standIn(f, Which == 1 ? M::Multiband1 : M::Multiband2, p, StageBuffer::Block, f.block)) return;
    // The container itself plugs in here; its emphasis passes wrap it.
    const float tau = s.emphasisTau;
    const bool shared = snap(f).multibandSharedEmphasis != 0;
    ProcessingChain& c = *f.chain;
    MultibandDynamics* container = slotObject(Which == 1 ? c.multiband1 : c.multiband2);
    const bool emphasisIn = tau > 0.0f && !(Which == 2 && shared);
    const bool splitAhead = container && f.multibandAhead == container && !emphasisIn;
    f.multibandAhead = nullptr;
    if (emphasisIn)
        applyEmphasisPass(f, emphasisOf(slotObject(Which == 1 ? c.mb1EmphasisIn : c.mb2EmphasisIn)), tau,
                          s.emphasisUpper, f.block);
    // Multiband 1's synthesis from the lane's split may follow the early
    // post of 22 (multiband1Finish): no emphasis pass comes after it here.
    const bool emphasisOut = tau > 0.0f && !(Which == 1 && shared);
    const bool defer = Which == 1 && splitAhead && !emphasisOut;
    runMultiband(f, container, splitAhead ? f.lane : -1, defer);
    if (defer) f.multibandFinish = container;
    if (container)
        publishBandMeters(f, *container,
                          Which == 1 ? StageMeter::Multiband1Band0 : StageMeter::Multiband2Band0,
                          Which == 1 ? StageMeter::Multiband1Least : StageMeter::Multiband2Least);
    if (emphasisOut)
        applyEmphasisPass(f, emphasisOf(slotObject(Which == 1 ? c.mb1EmphasisOut : c.mb2EmphasisOut)), tau,
                          s.emphasisUpper, f.block);
}

// Placement 0: parallel to Multiband 1 in MB3 (its hear gate, 41);
// placement 1: after it, in EQ 3 (hear 52).
int32_t multiband2Hear(const StageFrame&, int32_t p)
{
    return p == 0 ? 41 : 52;
}

bool parallelMode(const StageFrame& f)
{
    return snap(f).multibandParallel != 0;
}

}  // namespace

namespace {

// The old multiband forms its difference output itself.
void oldMultiband(StageFrame& f, int32_t p)
{
    if (standIn(f, M::OldMultiband, p, StageBuffer::Block, f.block)) return;
    // It changes the block Multiband 1 splits.
    f.multibandAhead = nullptr;
    BlockContext c = blockContext(f);
    c.work = f.workC;
    OldMultiband* multiband = slotObject(f.chain->oldMultiband);
    multiband->setDifference(cfg(f).oldMultiband.difference != 0);
    multiband->setStereoBoost(rd(ctl(f).oldMultibandBoost) != 0);
    multiband->process(c);
    // Its band gains and the least of them per channel.
    float lowest[2] = {1.0f, 1.0f};
    for (int32_t b = 1; b <= kOldMultibandMeterBands; ++b) {
        const float g0 = multiband->bandGain(0, b);
        const float g1 = f.channels > 1 ? multiband->bandGain(1, b) : g0;
        f.chain->stageMeters.publish(bandMeter(StageMeter::OldMultibandBand1, b - 1), g0, g1);
        lowest[0] = std::min(lowest[0], g0);
        lowest[1] = std::min(lowest[1], g1);
    }
    f.chain->stageMeters.publish(StageMeter::OldMultibandLeast, lowest[0], lowest[1]);
}

}  // namespace

const StepRow kOldMultiband = {
    .module = M::OldMultiband,
    .hear = 42,
    .run = runFlag<&ChainControl::runOldMultiband>,
    .present = present<&ProcessingChain::oldMultiband>,
    .body = oldMultiband,
    .flags = kBypassGate | kClearToggle,
};

const StepRow kMultiband1 = {
    .module = M::Multiband1,
    .hear = 41,
    .run = runFlag<&ChainSnapshot::multiband1On>,
    .present = present<&ProcessingChain::multiband1>,
    .body = multibandBody<1>,
    .flags = kBypassGate,
};

const StepRow kMultiband2 = {
    .module = M::Multiband2,
    .hearRule = multiband2Hear,
    .run = runFlag<&ChainSnapshot::multiband2On>,
    .present = present<&ProcessingChain::multiband2>,
    .body = multibandBody<2>,
    .flags = kBypassGate,
};

bool parallelWithCopy(const StageFrame& f)
{
    return parallelMode(f) && f.dryCopy != nullptr;
}

bool serialMode(const StageFrame& f)
{
    return !parallelMode(f);
}

void multibandStart(StageFrame& f)
{
    f.multiband2Ran = false;
    if (parallelMode(f)) {
        // Without the dry copy the parallel path is skipped for this block.
        f.dryCopy = claimScratch(f);
        if (f.dryCopy) copyChannels(f, f.dryCopy, f.block);
    }
}

void naturalDynamicsAhead(StageFrame& f)
{
    f.multibandAhead = nullptr;
    if (f.observer || !f.blockInfo || !f.workA || !stepGatesPass(f, kNaturalDynamics, -1)) return;
    MultibandDynamics* container = slotObject(f.chain->naturalDynamics);
    if (!container) return;
    // The split ahead comes before the end of DL: its low cut is the one
    // that step works out.
    moduleLowCut(f);
    container->setLowCut(f.moduleLowCut);
    container->splitAhead(f.lane, f.workA, *f.blockInfo, f.block, f.channels);
    f.multibandAhead = container;
}

void multiband1Ahead(StageFrame& f)
{
    f.multibandAhead = nullptr;
    if (f.observer || !f.blockInfo || !f.workA) return;
    if (stepGatesPass(f, kOldMultiband, 0) || !stepGatesPass(f, kMultiband1, 0)) return;
    const MultibandSettings& s = cfg(f).multiband1;
    if (s.emphasisTau > 0.0f) return;
    MultibandDynamics* container = slotObject(f.chain->multiband1);
    if (!container) return;
    container->splitAhead(f.lane, f.workA, *f.blockInfo, f.block, f.channels);
    f.multibandAhead = container;
}

bool naturalDynamicsPending(const StageFrame& f)
{
    return f.multibandFinish != nullptr && f.multibandFinish == slotObject(f.chain->naturalDynamics);
}

void naturalDynamicsFinish(StageFrame& f)
{
    multiband1Finish(f);
}

void multiband1Finish(StageFrame& f)
{
    if (!f.multibandFinish) return;
    f.multibandFinish->finishLaneBlock(f.lane);
    f.multibandFinish = nullptr;
}

// The block takes the unprocessed input back; the dry copy keeps Multiband 1's output.
void multibandSwap(StageFrame& f)
{
    const bool descending = f.channelOrderToggle != 0;
    f.channelOrderToggle = descending ? 0 : 1;
    for (int32_t k = 0; k < f.channels; ++k) {
        const int32_t c = descending ? f.channels - 1 - k : k;
        float* a = channel(f.block, c);
        float* b = channel(f.dryCopy, c);
        for (int32_t i = 0; i < f.length; ++i) std::swap(a[i], b[i]);
    }
}

void multibandMix(StageFrame& f)
{
    if (f.multiband2Ran) {
        const float m = cfg(f).multiband2.parallelMix;
        for (int32_t c = 0; c < f.channels; ++c) {
            float* a = channel(f.block, c);
            const float* b = f.dryCopy + c * kStride;
            for (int32_t i = 0; i < f.length; ++i) a[i] = a[i] * m + b[i] * (1.0f - m);
        }
    }
    releaseScratch(f, f.dryCopy);
}

}  // namespace velorin::steps
