#include "chain/steps/LimitingClippingSteps.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

#include "chain/EmphasisStep.h"
#include "chain/MainChain.h"
#include "chain/steps/ClipperCalls.h"
#include "chain/steps/EqualiserBassSteps.h"
#include "chain/steps/StepRules.h"
#include "clipping/AdvancedClipper.h"
#include "dsp/DifferenceTap.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/SettingsFieldRows.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/LevelHistorySettings.h"
#include "fm/StereoEncoder.h"
#include "modules/bs412/LevelHistory.h"
#include "modules/stages/FinalLimiter.h"
#include "modules/stages/HardLimiter.h"
#include "modules/stages/LimiterStage.h"
#include "modules/stages/PreemphasisLimiter.h"
#include "modules/stereo/BrillianceModule.h"

namespace velorin::steps {

// =====================================================================
// Stereo clips, clean-up clipping
// =====================================================================

namespace {

// The brilliance module a block of the lane takes: the lane's own where it
// has them (and no observer stands in), else the chain's.
BrillianceModule* brillianceOf(const StageFrame& f, int32_t instance)
{
    BrillianceModule* chainModule = slotObject(f.chain->stereoClip[instance]);
    BrillianceModule* own = f.observer || !f.instance ? nullptr
                                                      : slotObject(f.instance->stereoClips[instance]);
    return chainModule && own ? own : chainModule;
}

// A brilliance module on the block and, while it exists, on the bass side
// buffer; the lane's common buffer is lent to its masking analysis.
template <int32_t Instance>
void brilliance(StageFrame& f, int32_t p)
{
    constexpr StageModule id = Instance == 0 ? M::StereoClip1 : M::StereoClip2;
    BrillianceModule* module = brillianceOf(f, Instance);
    if (Instance == 1 && module) {
        const bool passMode2 = f.laneOutputMode == 2;
        const BandLimits& limits = bandpass(f);
        module->setLowPassAllowed(passMode2);
        module->setLowPass(limits.thirdLowPassOn && (passMode2 || cfg(f).stereoClip[1].followLowPass)
                               ? limits.thirdLowPassHz
                               : -1.0f);
    }
    for (float* buffer : {f.block, f.sideBuffer}) {
        if (!buffer) continue;
        const StageBuffer kind = buffer == f.block ? StageBuffer::Block : StageBuffer::Side;
        if (!standIn(f, id, p, kind, buffer) && module && f.blockInfo && f.instance) {
            BlockContext c = blockContext(f);
            c.block = buffer;
            c.scratch = f.instance->commonComp;
            module->process(c);
        }
    }
}

}  // namespace

bool brillianceOutsideOrder(const StageFrame& f)
{
    if (f.observer || !f.instance) return false;
    // A record whose modules are still to be built runs neither stereo clip
    // in this block: the chain's modules are not touched either.
    for (int32_t k = 0; k < 2; ++k)
        if (f.chain->stereoClip[k] && !f.instance->stereoClips[k] &&
            (f.instance->lateModulesPending & ChainInstance::kLateClips) == 0)
            return false;
    // The step after them in the group keeps its state from block to block.
    return !stepGatesPass(f, kImmersiveBass, 3);
}

const StepRow kStereoClip1 = {
    .module = M::StereoClip1,
    .hear = 38,
    .run = runFlag<&ChainControl::runStereoClip1>,
    .present = present<&ProcessingChain::stereoClip, 0>,
    .difference = differenceOf<&ProcessorSettings::stereoClip, 0>,
    .body = brilliance<0>,
    .flags = kBypassGate,
};

const StepRow kStereoClip2 = {
    .module = M::StereoClip2,
    .hear = 39,
    .run = runFlag<&ChainControl::runStereoClip2>,
    .present = present<&ProcessingChain::stereoClip, 1>,
    .difference = differenceOf<&ProcessorSettings::stereoClip, 1>,
    .body = brilliance<1>,
    .flags = kBypassGate,
};

namespace {

// The block's short-time spectrum limited against the bass side buffer
// (which holds a spectrum afterwards).
void cleanupClip(StageFrame& f, int32_t p)
{
    constexpr float kFirstFrames = 1.0f;
    constexpr float kBlock = 1.125f;
    constexpr float kSecondFrames = 1.25f;
    if (standIn(f, M::CleanupClip, p, StageBuffer::Block, f.block, -1, f.sideBuffer)) return;
    limitToReference(f, *f.chain->laneClippers[2], f.block, f.sideBuffer, kFirstFrames, kBlock, kSecondFrames,
                     false, rd(ctl(f).cleanupClipFlag) != 0);
}

}  // namespace

const StepRow kCleanupClip = {
    .module = M::CleanupClip,
    .hear = 64,
    .placed = hasBuffer<&StageFrame::sideBuffer>,
    .present = present<&ProcessingChain::laneClippers, 2>,
    .body = cleanupClip,
    .flags = kBypassGate | kClearToggle,
};

// =====================================================================
// 412-1, 412-1B
// =====================================================================

namespace {

bool levelHistoryPlaced(const StageFrame& f, int32_t p)
{
    return f.interleaveBuffer && ((snap(f).bs412Placement == 0) == (p == 0));
}

void limiterEmphasis(StageFrame& f, EmphasisFilter* filter, EmphasisSlot slot)
{
    applyEmphasis(f, emphasisOf(filter), &f.emphasis[slot], f.block, f.channels);
}

// The module on the block as interleaved pairs, with its mode byte.
void levelHistoryCall(StageFrame& f, int32_t p)
{
    float* pairs = f.interleaveBuffer;
    interleaveBlock(f, f.block, pairs);
    if (!standIn(f, M::LevelHistory, p, StageBuffer::Interleaved, pairs) && f.blockInfo && f.workC &&
        f.instance->commonComp) {
        LevelHistory* history = slotObject(f.chain->levelHistory);
        history->setEmphasisPath(rd(ctl(f).levelHistoryMode), slotObject(f.chain->lhPreemphasis),
                                 slotObject(f.chain->lhDeemphasis));
        BlockContext c = interleavedOf(blockContext(f));
        c.block = pairs;
        c.work = f.workC;
        c.scratch = f.instance->commonComp;
        history->process(c);
        const AgcEngineSubSettings* hot = history->settings()->compressorSubSettings.get();
        if (const AgcEngine* compressor = history->safetyCompressor(); compressor && hot && hot->enabled)
            f.chain->stageMeters.publish(StageMeter::Bs412HotCompressor, compressor->meterGain(0),
                                         compressor->meterGain(1));
    }
    deinterleaveBlock(f, pairs, f.block);
}

// Placement 0 before the final stages; any other value after them, with the
// block de-emphasised around it when the later stages work pre-emphasised.
void levelHistory(StageFrame& f, int32_t p)
{
    if (p == 0) {
        // The module reads what the previous block's power limit (412-2)
        // left: the lane waits until the previous lane is past it (31).
        // Posting 30 lets the next lane on to its own stages before this
        // one, each of which this lane has passed.
        waitProgress(f, 30, 30);
        levelHistoryCall(f, p);
        return;
    }
    f.levelHistoryLate = true;
    if (f.preemphasised) limiterEmphasis(f, slotObject(f.chain->limiterDeemphasis), kLimiterDeemphasis);
    levelHistoryCall(f, p);
    if (f.preemphasised) limiterEmphasis(f, slotObject(f.chain->limiterPreemphasis), kLimiterPreemphasis);
}

}  // namespace

const StepRow kLevelHistory = {
    .module = M::LevelHistory,
    .run = runFlag<&ChainSnapshot::bs412On>,
    .placed = levelHistoryPlaced,
    .present = present<&ProcessingChain::levelHistory>,
    .body = levelHistory,
};

// =====================================================================
// LP2 ETC, ES, FC
// =====================================================================

// The per-block set-up of the final stages' emphasis filters.
void emphasisSetup(StageFrame& f)
{
    const ChainControl& c = ctl(f);
    const bool fm = snap(f).fmPreemphasisActive != 0;
    const bool am = snap(f).amPreemphasisActive != 0;
    EmphasisSetup* e = f.emphasis;
    if (!fm && !am) {
        const bool custom = rd(c.customEmphasisFlag) != 0;
        const float tau = rd(c.customEmphasisTau);
        for (int32_t slot :
             {kLimiterPreemphasis, kEndEmphasis1, kLhDeemphasis, kAuxDeemphasis, kEsDeemphasis}) {
            e[slot].flat = false;
            e[slot].useCustomTau = custom;
        }
        for (int32_t slot : {kLimiterPreemphasis, kEndEmphasis1, kAuxDeemphasis, kEsDeemphasis})
            e[slot].customTau = tau;
        e[kEndEmphasis1].nonLinearPhase = false;
        e[kEndEmphasis2].nonLinearPhase = false;
    } else {
        for (int32_t slot : {kLimiterPreemphasis, kLhPreemphasis, kEndEmphasis1, kLhDeemphasis,
                             kAuxDeemphasis, kEsDeemphasis}) {
            e[slot].useCustomTau = false;
            e[slot].flat = am;
        }
        // The end emphasis record follows the output emphasis mode; the
        // chain's lanes read it while this one runs: published, and only
        // when it changes.
        const int32_t mode = rd(cfg(f).outputEmphasis.mode);
        if (EmphasisSettings* end = f.chain->endEmphasisRecord.get())
            if (rd(end->mode) != mode) publishField(end->mode, mode);
        for (int32_t slot : {kAuxPreemphasis, kEndEmphasis2}) {
            e[slot].useCustomTau = rd(c.customEmphasisOn) != 0;
            e[slot].customTau = rd(c.customEmphasisTau);
        }
        const bool nonLinear = fm && rd(c.nonLinearDeemphasis);
        e[kEndEmphasis1].nonLinearPhase = nonLinear;
        e[kEndEmphasis2].nonLinearPhase = nonLinear;
    }
    e[kLimiterDeemphasis].flat = e[kLimiterPreemphasis].flat;
    e[kLimiterDeemphasis].useCustomTau = e[kLimiterPreemphasis].useCustomTau;
}

namespace {

bool preemphasised(const StageFrame& f, int32_t)
{
    return f.preemphasised;
}

void preemphasis(StageFrame& f, int32_t p)
{
    if (standIn(f, M::Preemphasis, p, StageBuffer::Block, f.block)) return;
    limiterEmphasis(f, slotObject(f.chain->limiterPreemphasis), kLimiterPreemphasis);
}

bool fmPreemphasis(const StageFrame& f)
{
    return snap(f).fmPreemphasisActive != 0;
}

bool limiterStageInBand(const StageFrame& f, int32_t)
{
    return cfg(f).limiterStage.level < 199998.0f && f.interleaveBuffer != nullptr;
}

bool preemphasisLimiterPresent(const StageFrame& f, int32_t)
{
    return fmPreemphasis(f) ? slotObject(f.chain->preemphasisLimiter) != nullptr
                            : slotObject(f.chain->limiterStage) != nullptr;
}

struct LimitContext {
    StageFrame* frame;
};

// The de-esser meter: how near the highs came to the de-esser limit since
// the last block (1: at the limit, limited), the louder channel's.
void publishDeEsserLevel(StageFrame& f, StftLimiter* limiter)
{
    if (!limiter) return;
    const float headroom = std::min(limiter->readouts().levelRatioMin[0],
                                    limiter->readouts().levelRatioMin[1]);
    const float level = headroom > 1.0f ? 1.0f / headroom : 1.0f;
    limiter->rearmLevelRatio();
    f.chain->stageMeters.publish(StageMeter::DeEsser, level, level);
}

// The limiter stage's rest, limited at the de-esser level.
void limitHighs(float* highs, void* context)
{
    StageFrame& f = *static_cast<LimitContext*>(context)->frame;
    if (standIn(f, M::LimiterStage, -1, StageBuffer::Interleaved, highs)) return;
    if (LimiterStage* stage = slotObject(f.chain->limiterStage)) {
        BlockContext c = interleavedOf(blockContext(f));
        c.block = highs;
        c.work = f.workC;
        stage->process(c);
        publishDeEsserLevel(f, stage->highsLimiter());
    }
}

bool esModulesUsable(const StageFrame& f)
{
    return f.observer || (f.blockInfo && f.workC);
}

// The least limit level the chain hands the pre-emphasis limiter: its row
// keeps any finite level (0 and below too), the limiter takes 1 and above.
constexpr float kPreemphasisLevelFloor = 1.0f;

// The pre-emphasis limiter with its de-emphasis filter set up for the block.
void runPreemphasisLimiter(StageFrame& f, int32_t p)
{
    if (standIn(f, M::PreemphasisLimiter, p, StageBuffer::Interleaved, f.interleaveBuffer)) return;
    PreemphasisLimiter* m = slotObject(f.chain->preemphasisLimiter);
    if (!m) return;
    const float level = std::max(kPreemphasisLevelFloor,
                                 finiteOr(cfg(f).limiterStage.level, LimiterStageSettings{}.level));
    EmphasisFilter* normal = slotObject(f.chain->esDeemphasis);
    const EmphasisSetup& setup = f.emphasis[kEsDeemphasis];
    if (normal && !setup.flat) {
        normal->setCustomTimeConstant(setup.useCustomTau);
        if (setup.useCustomTau) normal->setTimeConstantUs(setup.customTau);
    } else {
        normal = nullptr;
    }
    m->setBlockValues(level, rd(ctl(f).finalLimitScale), normal);
    BlockContext c = interleavedOf(blockContext(f));
    c.block = f.interleaveBuffer;
    c.work = f.workC;
    c.scratch = f.instance->staticBuffer;
    m->process(c);
    publishDeEsserLevel(f, m->emphasisLimiter());
}

// ES: the pre-emphasis limiter, or the limiter stage inline.
void preemphasisLimiter(StageFrame& f, int32_t p)
{
    interleaveBlock(f, f.block, f.interleaveBuffer);
    if (!esModulesUsable(f)) {
        // Without the lane's block record the block passes.
    } else if (fmPreemphasis(f)) {
        runPreemphasisLimiter(f, p);
    } else {
        float* lows = claimScratch(f);
        if (lows) {
            const int32_t count = 2 * f.length;
            if (!standIn(f, M::LimiterStageSplit, p, StageBuffer::Output, lows, 2, f.interleaveBuffer)) {
                LimiterStage* stage = slotObject(f.chain->limiterStage);
                stage->setReduction(rd(ctl(f).finalLimitScale));
                BlockContext c = interleavedOf(blockContext(f));
                c.block = f.interleaveBuffer;
                c.work = f.workC;
                c.output = lows;
                stage->process(c);
            }
            LimitContext context{&f};
            recombineLimitedHighs(f.interleaveBuffer, lows, count, limitHighs, &context);
            releaseScratch(f, f.interleaveBuffer);
            f.interleaveBuffer = lows;
        }
    }
    f.channelOrderToggle = 0;
    deinterleaveBlock(f, f.interleaveBuffer, f.block);
}

// The final limiter's applied factor, which FC's difference tap applies in
// place of the frame's tap gain.
float finalLimiterGain(const StageFrame& f, int32_t)
{
    const FinalLimiter* m = slotObject(f.chain->finalLimiter);
    return m ? m->appliedFactor() : 1.0f;
}

void finalLimiter(StageFrame& f, int32_t p)
{
    if (!standIn(f, M::FinalLimiter, p, StageBuffer::Block, f.block) && f.blockInfo) {
        FinalLimiter& m = *slotObject(f.chain->finalLimiter);
        m.setBlockOptions(true, false, cfg(f).finalLimiter.difference && f.tap && f.tap->enabled());
        m.process(blockContext(f));
    }
    if (rd(ctl(f).runPreemphasisLimiting) || !hasModule(f, f.instance->clipper40)) return;
    if (standIn(f, M::LaneClipperFc, p, StageBuffer::Block, f.block)) return;
    AdvancedClipper& clipper = *f.instance->clipper40;
    setClipperOptions(f, clipper, ClipperCallKind::LightForm);
    runClipper(f, clipper, ClipperCallKind::LightForm, f.block, f.block, false);
}

}  // namespace

const StepRow kPreemphasis = {
    .module = M::Preemphasis,
    .run = preemphasised,
    .present = present<&ProcessingChain::limiterPreemphasis>,
    .body = preemphasis,
};

// No bypass gate.
const StepRow kPreemphasisLimiter = {
    .module = M::PreemphasisLimiter,
    .hear = 66,
    .run = runFlag<&ChainControl::runPreemphasisLimiting>,
    .placed = limiterStageInBand,
    .present = preemphasisLimiterPresent,
    .body = preemphasisLimiter,
};

const StepRow kFinalLimiter = {
    .module = M::FinalLimiter,
    .hear = 66,
    .run = runFlag<&ProcessorSettings::finalLimiter, &FinalLimiterSettings::enabled>,
    .present = present<&ProcessingChain::finalLimiter>,
    .difference = differenceOf<&ProcessorSettings::finalLimiter>,
    .gain = finalLimiterGain,
    .body = finalLimiter,
    .flags = kBypassGate,
};

// =====================================================================
// 412-2: clip emphasis, clipper lanes, hard limiter, sample guard
// =====================================================================

bool clippingHeard(const StageFrame& f)
{
    return hearOpen(f, 66);
}

bool clipperStage(const StageFrame& f)
{
    return rd(ctl(f).runPreemphasisLimiting) && !f.bypass;
}

bool clipperLanesRun(const StageFrame& f)
{
    return clippingHeard(f) && clipperStage(f);
}

bool noClipperPath(const StageFrame& f)
{
    return clippingHeard(f) && !clipperStage(f);
}

bool amSumDifferenceNeeded(const StageFrame& f)
{
    return clippingHeard(f) && f.amStereoNotMonoBlock && !f.amPassRan;
}

namespace {

bool clipEmphasisOn(const StageFrame& f, int32_t)
{
    return f.broadcastSelector && rd(sc(f).clipEmphasisOn);
}

// The clip emphasis pair around the clippers (pre-emphasis before, de-emphasis after).
template <StageModule Id, int32_t Filter>
void clipEmphasis(StageFrame& f, int32_t p)
{
    if (standIn(f, Id, p, StageBuffer::Block, f.block)) return;
    EmphasisSetup setup;
    setup.useCustomTau = true;
    setup.customTau = rd(sc(f).clipEmphasisTau);
    applyEmphasis(f, emphasisOf(slotObject(f.instance->sharedEmphasisFilters[Filter])), &setup, f.block,
                  f.channels);
}

bool useFinalClipper(const StageFrame& f)
{
    return !f.broadcastSelector && cfg(f).laneClipper.runAsLimiter;
}

// Entry scaling of the clipper lanes; returns the ratio r the exit undoes.
float clipperEntryScale(StageFrame& f)
{
    float r = 1.0f;
    if (f.bs412Clip) {
        const float d = (75.0f - cfg(f).levelHistory.maxDeviationKhz) * rd(sc(f).inverseOutputLevel);
        r = d <= 74.9999f ? 75.0f / (75.0f - d) : 750000.0f;
        if (r != 1.0f) scaleChannels(f, f.block, r);
        f.hpfDifferenceAtLowPass = false;
    } else {
        float g = snap(f).bs412On ? 1.0f : 1.0f + rd(ctl(f).finalLimitScale);
        if (f.amStereoNotMonoBlock) g *= 0.5f;
        scaleChannels(f, f.block, g);
        f.hpfDifferenceAtLowPass = true;
    }
    return r;
}

// The AM pass on a copy; the block leaves it as sum and difference.
void amClipperPass(StageFrame& f)
{
    float* am = claimScratch(f);
    if (!am) return;
    copyChannels(f, am, f.block);
    if (!standIn(f, M::AmClipper, 0, StageBuffer::Block, am)) {
        AdvancedClipper& clipper = *f.instance->clipper40;
        setClipperOptions(f, clipper, ClipperCallKind::AmPass);
        runClipper(f, clipper, ClipperCallKind::AmPass, f.block, am, false);
    }
    f.channelOrderToggle = 1;
    copyChannels(f, f.block, am);
    releaseScratch(f, am);
    sumAndDifference(f);
    f.amPassRan = true;
}

}  // namespace

const StepRow kClipEmphasis = {
    .module = M::ClipEmphasis,
    .placed = clipEmphasisOn,
    .present = present<&ChainInstance::sharedEmphasisFilters, 0>,
    .body = clipEmphasis<M::ClipEmphasis, 0>,
};

const StepRow kClipDeemphasis = {
    .module = M::ClipDeemphasis,
    .placed = clipEmphasisOn,
    .present = present<&ChainInstance::sharedEmphasisFilters, 1>,
    .body = clipEmphasis<M::ClipDeemphasis, 1>,
};

void sumAndDifference(StageFrame& f)
{
    float* l = f.block;
    float* r = channel(f.block, 1);
    for (int32_t i = 0; i < f.length; ++i) {
        const float a = l[i];
        const float b = r[i];
        l[i] = a + b;
        r[i] = a - b;
    }
}

// The clipper lanes: entry scaling, the AM pass, the lane clipper or the
// final clipper (in block order across the lanes), and the scaling undone.
// Without the clipper the block passes unchanged.
namespace {

// The clipper's meters: its output level ratio, and its stages' final
// level since the last block.
void publishClipperMeters(StageFrame& f, AdvancedClipper& c)
{
    StageMeters& m = f.chain->stageMeters;
    m.publish(StageMeter::ClipperOutput, c.lastLevel(0), c.lastLevel(1));
    m.publish(StageMeter::ClipperBassClip, c.largestLevel(0), c.largestLevel(1));
    c.restartStatistics();
}

}  // namespace

void clipperLanes(StageFrame& f)
{
    const bool final = useFinalClipper(f);
    if (!(final ? hasModule(f, f.chain->finalClipper) : hasModule(f, f.instance->clipper40))) return;
    float* copy = claimScratch(f);
    if (!copy) return;

    const float r = clipperEntryScale(f);
    f.clipRatio = r;
    if (f.amStereoNotMonoBlock) amClipperPass(f);

    // The clipper on the scratch copy.
    copyChannels(f, copy, f.block);
    const bool composite = rd(sc(f).keepLevel) && rd(sc(f).compositeGate) && rd(ctl(f).zezararozeOn) &&
                           hasModule(f, f.chain->compositeClipper);
    if (!final) {
        if (!standIn(f, M::LaneClipper, 0, StageBuffer::Block, copy)) {
            AdvancedClipper& clipper = *f.instance->clipper40;
            setClipperOptions(f, clipper, ClipperCallKind::LaneClipper);
            runClipper(f, clipper, ClipperCallKind::LaneClipper, f.block, copy, composite);
            publishClipperMeters(f, clipper);
        }
        f.bs412Clip = false;
        f.outputsWanted = composite;
    } else {
        f.outputsWanted = composite;
        publishField<uint8_t>(f.chain->progress31Wait, 1);
        waitProgress(f, 40, 37);
        if (!standIn(f, M::FinalClipper, 0, StageBuffer::Block, copy)) {
            AdvancedClipper& clipper = *f.chain->finalClipper;
            setClipperOptions(f, clipper, ClipperCallKind::FinalClipper);
            runClipper(f, clipper, ClipperCallKind::FinalClipper, copy, copy, false);
            publishClipperMeters(f, clipper);
        }
        const float scale = cfg(f).laneClipper.limitAttenuation;
        if (scale < 1.0f) scaleChannels(f, copy, scale);
        postProgress(f, 41);
        f.bs412Clip = true;
        f.channelOrderToggle = 1;
    }
    f.compositeByte = f.outputsWanted;

    copyChannels(f, f.block, copy);
    releaseScratch(f, copy);
    if (r != 1.0f) scaleChannels(f, f.block, std::min(1.0f, 1.0f / r));
}

void noClipper(StageFrame& f)
{
    f.outputsWanted = false;
    f.bs412Clip = false;
    f.hpfDifferenceAtLowPass = false;
}

// The hard limiter gain g and the return of the AM block to left and right.
void hardLimiterGain(StageFrame& f)
{
    const bool keep = rd(sc(f).keepLevel) != 0;
    const float g = keep ? 1.0f : 1.0f - rd(sc(f).hardLimiterLevel);
    bool backToStereo = false;
    if (!rd(sc(f).runHardLimit) || f.amStereoNotMonoBlock) {
        publishField(f.chain->stageControls.amStereoGain, g);
        backToStereo = f.amStereoNotMonoBlock;
    } else if (!keep && rd(sc(f).usePreGain) && rd(sc(f).drive) != 1.0f && g != 0.0f) {
        scaleChannels(f, f.block, rd(sc(f).drive) * g);
        f.clipGain = 1.0f / g;
    }
    if (backToStereo) {
        float* l = f.block;
        float* r = channel(f.block, 1);
        for (int32_t i = 0; i < f.length; ++i) {
            const float a = l[i];
            const float b = r[i];
            l[i] = (a + b) * 0.5f;
            r[i] = (a - b) * 0.5f;
        }
    }
}

void runHardLimiter(StageFrame& f, HardLimiter* limiter, float* samples, float positiveFactor,
                    float negativeFactor, float* asymmetryRow)
{
    if (!limiter || !f.blockInfo || !f.workC) return;
    const StageControls& c = sc(f);
    HardLimiterOptions options;
    options.oversamplePeaks = rd(c.hardLimiterMode);
    options.positivePeakFactor = positiveFactor;
    options.negativePeakFactor = negativeFactor;
    options.quadratureRequest = 0;
    options.upsampler = slotObject(f.instance->blockFftProcessor);
    options.asymmetryRow = asymmetryRow;
    limiter->setOptions(options);
    BlockContext context = blockContext(f);
    context.block = samples;
    context.work = f.workC;
    limiter->process(context);
}

namespace {

// The lane's third hard limiter on the block: the output level that is
// strictly larger keeps its side at full scale, the other side (both when
// equal) is held at 0.75.
void hardLimiter(StageFrame& f, int32_t p)
{
    if (standIn(f, M::HardLimiter, p, StageBuffer::Block, f.block)) return;
    const float a = rd(sc(f).outputLevels[0]);
    const float b = rd(sc(f).outputLevels[1]);
    // The L-R asymmetry row was built for the programme before this gain.
    StereoEncoder* encoder = slotObject(f.instance->laneEncoder);
    float* row = encoder && encoder->asymmetryKept() ? encoder->asymmetryRow() : nullptr;
    runHardLimiter(f, slotObject(f.instance->hardLimiters[2]), f.block, a > b ? 1.0f : 0.75f,
                   b > a ? 1.0f : 0.75f, row);
}

}  // namespace

const StepRow kHardLimiter = {
    .module = M::HardLimiter,
    .run = runFlag<&StageControls::runHardLimit>,
    .present = present<&ChainInstance::hardLimiters, 2>,
    .difference = differenceOf<&ProcessorSettings::hardLimit>,
    .body = hardLimiter,
};

// NaN and values at or beyond 4e27 in magnitude to 0, values below -3.9e27
// to -3.9e27. Four values a step: every value is stored, the kept ones as
// they were.
void sampleGuard(StageFrame& f, float* samples)
{
    const __m128 low = _mm_set1_ps(-4e27f);
    const __m128 high = _mm_set1_ps(4e27f);
    const __m128 floor = _mm_set1_ps(-3.9e27f);
    for (int32_t c = 0; c < f.channels; ++c) {
        float* x = channel(samples, c);
        int32_t i = 0;
        for (; i + 4 <= f.length; i += 4) {
            const __m128 v = _mm_loadu_ps(x + i);
            // False for NaN.
            const __m128 inside = _mm_and_ps(_mm_cmpgt_ps(v, low), _mm_cmplt_ps(v, high));
            _mm_storeu_ps(x + i, _mm_and_ps(inside, _mm_max_ps(v, floor)));
        }
        for (; i < f.length; ++i) {
            const float v = x[i];
            if (std::isnan(v) || v <= -4e27f || v >= 4e27f)
                x[i] = 0.0f;
            else if (v < -3.9e27f)
                x[i] = -3.9e27f;
        }
    }
}

void sampleGuardBlock(StageFrame& f)
{
    sampleGuard(f, f.block);
}

}  // namespace velorin::steps

namespace velorin {

void recombineLimitedHighs(float* pairs, float* lows, int32_t count,
                           void (*limit)(float* highs, void* context), void* context)
{
    for (int32_t i = 0; i < count; ++i) pairs[i] -= lows[i];
    limit(pairs, context);
    for (int32_t i = 0; i < count; ++i) lows[i] += pairs[i];
}

}  // namespace velorin
