#include "chain/steps/EqualiserBassSteps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chain/steps/DynamicsSteps.h"
#include "chain/steps/SpectralWorkerCalls.h"
#include "chain/steps/StepRules.h"
#include "dsp/DifferenceTap.h"
#include "dsp/FftProcessor.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/MultibandDynamics.h"
#include "modules/bass/BassBoost.h"
#include "modules/bass/BassClipper.h"
#include "modules/bass/BassExciter.h"
#include "modules/bass/Basstardizer.h"
#include "modules/input/NoiseGateStage.h"
#include "modules/phase/PhaseDelay.h"
#include "modules/restoration/Bandpass.h"
#include "modules/restoration/FftEqualizer.h"
#include "modules/restoration/TrueBass.h"
#include "modules/spectral/SpectralWorker.h"
#include "modules/stereo/HighsExciter.h"

namespace velorin::steps {

namespace {

constexpr auto trueBassHear = hearByPosition<&HearSettings::trueBassSelector, trueBassHearIndex>;
constexpr auto bassEqHear = hearByPosition<&HearSettings::bassEqSelector, bassEqHearIndex>;
constexpr auto bassBoostHear = hearByPosition<&HearSettings::bassBoostSelector, bassBoostHearIndex>;

}  // namespace

int32_t mainEqStage(const StageFrame& f)
{
    const int32_t p = rd(cfg(f).mainEqualizer.placement);
    return p <= 1 ? 1 : p;
}

// =====================================================================
// Immersive Bass, phase delay, Auto EQ
// =====================================================================

void readImmersivePlacement(StageFrame& f)
{
    f.immersivePlacement = rd(cfg(f).immersiveBass.placement);
}

namespace {

// The presence test each placement makes: the second instance at 1 and 2,
// the legacy Bass Boost at 0 and 3 to 5.
bool immersiveBassPresent(const StageFrame& f, int32_t p)
{
    const ProcessingChain& c = *f.chain;
    return (p == 1 || p == 2) ? c.immersiveBass[1] != nullptr : c.legacyBassBoost[0] != nullptr;
}

// The instance a placement runs on the block or on the side buffer: the
// first at 0, the second at 1 and 2, the block and side pair of placement 4
// at 3 and 4, and placement 5's pair.
Basstardizer* immersiveInstance(const StageFrame& f, int32_t p, bool side)
{
    const int32_t index = p == 0 ? 0 : p <= 2 ? 1 : (p <= 4 ? 2 : 4) + (side ? 1 : 0);
    return slotObject(f.chain->immersiveBass[index]);
}

// A stage's meter levels of the block it ran, taken on the lane that ran it.
template <class Module>
void publishMeterLevels(StageFrame& f, StageMeter meter, Module& module)
{
    float levels[2];
    module.takeMeterLevels(levels);
    f.chain->stageMeters.publish(meter, levels[0], levels[1]);
}

void runBasstardizer(StageFrame& f, Basstardizer* module, float* buffer, int32_t mode)
{
    if (module && f.blockInfo) {
        module->setMode(mode);
        BlockContext c = blockContext(f);
        c.block = buffer;
        module->process(c);
    }
}

// At placements 0 to 2 the block alone (mode 3); at 3 to 5 the block
// (mode 2) and the bass side buffer (mode 1). Each instance gets the chain's
// pre-amplification as its meter divisor first.
void immersiveBass(StageFrame& f, int32_t p)
{
    const int32_t blockMode = p >= 3 ? Basstardizer::kFirstOfPair : Basstardizer::kAlone;
    for (float* buffer : {f.block, p >= 3 ? f.sideBuffer : nullptr}) {
        if (!buffer) continue;
        const bool side = buffer != f.block;
        if (standIn(f, M::ImmersiveBass, p, side ? StageBuffer::Side : StageBuffer::Block, buffer)) continue;
        Basstardizer* module = immersiveInstance(f, p, side);
        if (module) module->setGainFactor(rd(ctl(f).preAmp));
        runBasstardizer(f, module, buffer, side ? Basstardizer::kSecondOfPair : blockMode);
        if (module && !side) publishMeterLevels(f, StageMeter::ImmersiveBass, *module);
    }
}

// The legacy bass boost: the first instance on the block, the second on the
// bass side buffer.
void legacyBassBoost(StageFrame& f, int32_t p)
{
    for (float* buffer : {f.block, f.sideBuffer}) {
        if (!buffer) continue;
        const bool side = buffer != f.block;
        if (standIn(f, M::LegacyBassBoost, p, side ? StageBuffer::Side : StageBuffer::Block, buffer))
            continue;
        Basstardizer* module = slotObject(f.chain->legacyBassBoost[side ? 1 : 0]);
        runBasstardizer(f, module, buffer, side ? Basstardizer::kSecondOfPair : Basstardizer::kFirstOfPair);
        if (module && !side) publishMeterLevels(f, StageMeter::BassBoost, *module);
    }
}

}  // namespace

// Immersive Bass: one point of the chain by its placement.
const StepRow kImmersiveBass = {
    .module = M::ImmersiveBass,
    .hearRule = hearByPosition<&HearSettings::immersiveBassSelector, immersiveBassHearIndex>,
    .run = runFlag<&ChainControl::runImmersiveBass>,
    .placed = placedAt<&StageFrame::immersivePlacement>,
    .present = immersiveBassPresent,
    .difference = differenceOf<&ProcessorSettings::immersiveBass>,
    .body = immersiveBass,
    .flags = kBypassGate,
};

namespace {

void phaseDelay(StageFrame& f, int32_t p)
{
    if (standIn(f, M::PhaseDelay, p, StageBuffer::Block, f.block)) return;
    slotObject(f.chain->phaseDelay)->process(blockContext(f));
}

}  // namespace

const StepRow kPhaseDelay = {
    .module = M::PhaseDelay,
    .hear = 19,
    .run = runFlag<&ChainControl::runPhaseDelay>,
    .present = present<&ProcessingChain::phaseDelay>,
    .body = phaseDelay,
    .flags = kBypassGate,
};

namespace {

void autoEq(StageFrame& f, int32_t p)
{
    if (!standIn(f, M::AutoEq, p, StageBuffer::Block, f.block)) {
        MultibandDynamics* eq = slotObject(f.chain->autoEq);
        if (eq) eq->setLowCut(f.moduleLowCut);
        runMultiband(f, eq);
        if (eq) publishBandMeters(f, *eq, StageMeter::AutoEqBand0);
    }
}

}  // namespace

const StepRow kAutoEq = {
    .module = M::AutoEq,
    .hear = 20,
    .run = runFlag<&ChainControl::runAutoEq>,
    .present = present<&ProcessingChain::autoEq>,
    .body = autoEq,
    .flags = kBypassGate | kClearToggle,
};

// =====================================================================
// The main equaliser and the Bass EQ
// =====================================================================

namespace {

bool mainEqPlaced(const StageFrame& f, int32_t p)
{
    return mainEqStage(f) == p;
}

// The instance of the placement's stage.
bool mainEqPresent(const StageFrame& f, int32_t p)
{
    return p >= 1 && p <= 4 && f.chain->mainEq[p - 1] != nullptr;
}

void mainEqualizer(StageFrame& f, int32_t p)
{
    if (standIn(f, M::MainEqualizer, p, StageBuffer::Block, f.block)) return;
    slotObject(f.chain->mainEq[p - 1])->process(blockContext(f));
}

void bassEq(StageFrame& f, int32_t p)
{
    if (!standIn(f, M::BassEq, p, StageBuffer::Block, f.block)) {
        MultibandDynamics* eq = slotObject(f.chain->bassEq);
        runMultiband(f, eq);
        // The band gains at the middle of the block.
        const int32_t bands = eq->bandGainRow(0, 0) ? std::min(eq->runningBandCount(), kBassEqMeterBands) : 0;
        for (int32_t b = 0; b < bands; ++b)
            f.chain->stageMeters.publish(
                static_cast<StageMeter>(static_cast<int>(StageMeter::BassEqBand0) + b),
                eq->bandGainRow(b, 0)[f.length / 2], eq->bandGainRow(b, 1)[f.length / 2]);
    }
    if (p == 0) f.channelOrderToggle = 0;
}

}  // namespace

const StepRow kMainEqualizer = {
    .module = M::MainEqualizer,
    .hearRule = hearByPlacement<mainEqualizerHearIndex>,
    .run = runFlag<&ChainControl::runEqualizer>,
    .placed = mainEqPlaced,
    .present = mainEqPresent,
    .difference = differenceOf<&ProcessorSettings::mainEqualizer>,
    .body = mainEqualizer,
    .flags = kBypassGate,
};

void bassEqHearCheck(StageFrame& f)
{
    if (!hearOpen(f, bassEqHear(f, 0))) f.runBassEq = false;
}

const StepRow kBassEq = {
    .module = M::BassEq,
    .hearRule = bassEqHear,
    .run = runFlag<&StageFrame::runBassEq>,
    .placed = placedAt<&ProcessorSettings::bassEq, &MultibandSettings::placement>,
    .present = present<&ProcessingChain::bassEq>,
    .body = bassEq,
    .flags = kBypassGate,
};

// =====================================================================
// Bass groups
// =====================================================================

namespace {

bool bassGroupEntry(const StageFrame& f, int32_t p)
{
    return snap(f).trueBassValue == p && f.fftOrder > 8 && f.chain->instance(f.lane) != nullptr;
}

bool trueBassOn(const StageFrame& f, int32_t)
{
    return rd(ctl(f).trueBass1On) || rd(ctl(f).trueBass2On);
}

bool trueBassDifference(const StageFrame& f, int32_t)
{
    const TrueBassSettings& tb = cfg(f).trueBass;
    return (rd(ctl(f).trueBass1On) && tb.bands[0].difference) ||
           (rd(ctl(f).trueBass2On) && tb.bands[1].difference);
}

float unityGain(const StageFrame&, int32_t)
{
    return 1.0f;
}

// The generated bass of the group's high-pass: for large blocks the FFT
// high-pass first, then the group's non-phase-linear high-pass, both at the
// block's high-pass frequency times the True Bass factor.
void generatedBassHighPass(StageFrame& f, int32_t p, float* sum)
{
    const float hp = f.inputHighPassHz;
    if (!(hp > 0.0f) || f.observer) return;
    const float cutoff = hp * cfg(f).trueBass.highPassFactor;
    FftProcessor* fp = slotObject(f.chain->fftProcessors[2 + p]);
    if (fp && f.fftOrder > 10) {
        configureFilter(f, fp);
        BandLimits& bl = *fp->bandLimits();
        bl.highPassOn = true;
        bl.lowPassHz = kNoLowPass;
        bl.highPassHz = cutoff;
        bl.highPassExact = rd(sc(f).exactHighPass) != 0;
        uint8_t toggle = 0;
        filterWith(f, fp, sum, &toggle);
    }
    if (Bandpass* bp = slotObject(f.chain->bandpass[1 + p])) {
        bp->setCutoff(cutoff);
        uint8_t toggle = 0;
        BlockContext c = blockContext(f);
        c.block = sum;
        c.traversal = &toggle;
        bp->process(c);
    }
}

// The placement's Sub Bass Boost equaliser; a switch between placements
// makes it recompute its curve.
void subBassEqualizer(StageFrame& f, int32_t p)
{
    FftEqualizer* eq = slotObject(f.chain->subBassEq[p]);
    if (f.chain->subBassPlacementRan != p) eq->recomputeOnNextBlock();
    eq->process(blockContext(f));
}

// One True Bass band of the placement's object: its generated bass of the
// block into `out`, reduced by the lane's voice value.
void trueBassBand(StageFrame& f, int32_t p, int32_t band, float* out)
{
    TrueBass* module = slotObject(f.chain->trueBass[p]);
    TrueBassStage* stage = module ? module->stage(band) : nullptr;
    if (!stage || !f.blockInfo || !cfg(f).trueBass.bands[band].on) return;
    stage->setSpeechReduction(cfg(f).trueBass.speechReduction);
    stage->setVoiceLevel(f.instance ? f.instance->voiceValue : 0.0f);
    BlockContext c = blockContext(f);
    c.output = out;
    stage->process(c);
    publishMeterLevels(f, band == 0 ? StageMeter::TrueBass1 : StageMeter::TrueBass2, *stage);
}

// True Bass: the bass each stage generates from the block, high-passed and
// mixed into the block and the bass side buffer.
void generatedBass(StageFrame& f, int32_t p)
{
    const ChainControl& c = ctl(f);
    const bool on[2] = {rd(c.trueBass1On) != 0, rd(c.trueBass2On) != 0};
    float* t[2] = {};
    for (int32_t s = 0; s < 2; ++s) {
        if (!on[s]) continue;
        t[s] = claimScratch(f);
        if (!t[s]) continue;
        for (int32_t ch = 0; ch < f.channels; ++ch)
            std::memset(channel(t[s], ch), 0, sizeof(float) * static_cast<size_t>(f.length));
        if (!standIn(f, M::TrueBass, p, StageBuffer::Output, t[s], -1, f.block)) trueBassBand(f, p, s, t[s]);
    }
    float* sum = t[0] ? t[0] : t[1];
    if (!sum) dropTap(f);
    if (sum) {
        if (t[0] && t[1]) addScaled(f, t[0], t[1], 1.0f);
        generatedBassHighPass(f, p, sum);
        const float g = f.bassMixGain;
        addScaled(f, f.block, sum, f.trueBassScale ? g : 1.0f);
        if (f.sideBuffer) addScaled(f, f.sideBuffer, sum, g);
    }
    releaseScratch(f, t[1]);
    releaseScratch(f, t[0]);
    f.chain->trueBassHighPassHz = f.inputHighPassHz;
}

bool subBassBoostPlaced(const StageFrame& f, int32_t p)
{
    return bassGroupEntry(f, p) && hearOpen(f, trueBassHear(f, p));
}

// The Sub Bass Boost meter of the channel from the middle sample of the
// block; returns the block's value.
float subBassMeter(StageFrame& f, int32_t ch, float v, float t, float g, float dm)
{
    const float r = v < 0.0f ? std::min(g * v, t) : std::max(g * v, t);
    const float value = dm == 0.0f ? 1.0f : (dm - t + r) / dm;
    if (f.chain->subBassMeterFlags[ch]) {
        f.chain->subBassMeterFlags[ch] = 0;
        f.chain->subBassMeter[ch] = 1.0f;
    }
    f.chain->subBassMeter[ch] = std::max(f.chain->subBassMeter[ch], value);
    return value;
}

// Sub Bass Boost: the equaliser's change D, boosted at least by the fixed
// share a x D and otherwise following the AGC of D scaled by G.
void subBassBoost(StageFrame& f, int32_t p)
{
    const EqualizerSettings& eq = cfg(f).subBassBoostEq;
    const float a = std::min(eq.scale[0], 0.99f);
    const float b = eq.scale[1];
    const float cf = eq.scale[2];
    const float d = cfg(f).trueBass.speechReduction;
    const float m = f.instance->voiceValue;
    float* x = claimScratch(f);
    float* y = claimScratch(f);
    if (!x || !y) {
        releaseScratch(f, y);
        releaseScratch(f, x);
        dropTap(f);
        return;
    }
    copyChannels(f, x, f.block);
    if (!standIn(f, M::SubBassBoost, p, StageBuffer::Block, f.block)) subBassEqualizer(f, p);
    const int32_t mid = f.length / 2;
    float middle[2] = {0.0f, 0.0f};
    for (int32_t ch = 0; ch < f.channels; ++ch) {
        float* blk = channel(f.block, ch);
        const float* xc = x + ch * kStride;
        float* yc = channel(y, ch);
        for (int32_t i = 0; i < f.length; ++i) {
            blk[i] = blk[i] - xc[i];
            yc[i] = a * blk[i];
        }
        if (ch < 2) middle[ch] = blk[mid];
    }
    if (!standIn(f, M::SubBassAgc, p, StageBuffer::Block, f.block) && f.blockInfo) {
        AgcEngine& engine = *slotObject(f.chain->subBassAgc[p]);
        engine.process(blockContext(f));
        f.chain->stageMeters.publish(StageMeter::SubBassCompressor, engine.meterGain(0), engine.meterGain(1));
    }
    f.chain->subBassPlacementRan = p;
    const float g = (1.0f - d * m) * ((b - 1.0f) * cf + a);
    float effect[2] = {1.0f, 1.0f};
    for (int32_t ch = 0; ch < f.channels; ++ch) {
        float* blk = channel(f.block, ch);
        const float* xc = x + ch * kStride;
        const float* yc = y + ch * kStride;
        if (ch < 2) effect[ch] = subBassMeter(f, ch, blk[mid], yc[mid], g, middle[ch]);
        for (int32_t i = 0; i < f.length; ++i) {
            const float v = blk[i];
            const float t = yc[i];
            const float r = v < 0.0f ? std::min(t, g * v) : std::max(g * v, t);
            blk[i] = xc[i] - t + r;
        }
    }
    f.chain->stageMeters.publish(StageMeter::SubBassEffect, effect[0],
                                 f.channels > 1 ? effect[1] : effect[0]);
    releaseScratch(f, y);
    releaseScratch(f, x);
}

}  // namespace

const StepRow kTrueBass = {
    .module = M::TrueBass,
    .hearRule = trueBassHear,
    .run = trueBassOn,
    .placed = bassGroupEntry,
    .present = presentAtPlacement<&ProcessingChain::trueBass>,
    .difference = trueBassDifference,
    .gain = unityGain,
    .body = generatedBass,
    .flags = kBypassGate,
};

const StepRow kSubBassBoost = {
    .module = M::SubBassBoost,
    .hearRule = hearByPosition<&HearSettings::trueBassSelector, subBassBoostHearIndex>,
    .run = runFlag<&ChainControl::subBassBoostOn>,
    .placed = subBassBoostPlaced,
    .present = presentAtPlacement<&ProcessingChain::subBassEq, &ProcessingChain::subBassAgc>,
    .difference = differenceOf<&ProcessorSettings::subBassBoostAgcSub>,
    .gain = unityGain,
    .body = subBassBoost,
    .flags = kBypassGate,
};

template <int32_t P>
void bassGroupEnd(StageFrame& f)
{
    if (!bassGroupEntry(f, P) || !hearOpen(f, trueBassHear(f, P)) || f.bypass) return;
    if (!rd(ctl(f).trueBass1On) && !rd(ctl(f).trueBass2On)) f.chain->trueBassHighPassHz = 0.0f;
    f.chain->currentTrueBass = slotObject(f.chain->trueBass[P]);
}

template void bassGroupEnd<0>(StageFrame&);
template void bassGroupEnd<1>(StageFrame&);
template void bassGroupEnd<2>(StageFrame&);

// =====================================================================
// Highs group, crossover, Bass Boost, lane spectral worker
// =====================================================================

namespace {

// The highs stage of the placement the snapshot gives: its spectral worker
// after the delossifier's detected cutoff, with the change mirrored into the
// bass side buffer while the band split is active, swapped between the
// channels by the block's swap byte and gated by the highs noise gate when
// that gate's noise level is above 1. A disabled stage only makes its worker
// the chain's current one.
void highsGroup(StageFrame& f, int32_t p)
{
    if (p >= 0 && p < 3) {
        SpectralWorker* worker = slotObject(f.chain->spectralWorkers[p]);
        const SpectralWorkerSettings& s = cfg(f).highsWorker;
        if (!s.on) {
            f.chain->currentSpectralWorker = worker;
        } else {
            WorkerCallSetup setup;
            setup.upperLimitHz = f.lowpassActive ? f.lowpassHz : ProcessingChain::kNoLowPassHz;
            setup.delossifierCutoffHz = f.instance ? f.instance->holeFillerCutoffHz : -1.0f;
            NoiseGateStageCall stage;
            stage.block = f.block;
            stage.mirrorChange = f.bandSplitActive && f.sideBuffer;
            stage.mirrorBuffer = f.sideBuffer;
            stage.gateLevel = cfg(f).noiseGateLevels[1].scale;
            stage.swapChanges = s.swap_channels != 0;
            stage.difference = s.diff != 0;
            runWorkerStage(f, worker, setup, stage, slotObject(f.chain->noiseGate2), M::HighsGroup, p);
        }
    }
    if (f.sideBuffer) standIn(f, M::HighsGroup, p, StageBuffer::Side, f.sideBuffer);
}

}  // namespace

const StepRow kHighsGroup = {
    .module = M::HighsGroup,
    .hear = 35,
    .placed = placedAt<&ChainSnapshot::spectralWorkerValue>,
    .present = presentAtPlacement<&ProcessingChain::spectralWorkers>,
    .body = highsGroup,
    .flags = kBypassGate,
};

namespace {

// The highs exciter on the block and, while it exists, on the side buffer.
void highsExciter(StageFrame& f, int32_t p)
{
    for (float* buffer : {f.block, f.sideBuffer}) {
        if (!buffer) continue;
        const StageBuffer kind = buffer == f.block ? StageBuffer::Block : StageBuffer::Side;
        if (!standIn(f, M::HighsCrossover, p, kind, buffer)) {
            BlockContext c = blockContext(f);
            c.block = buffer;
            slotObject(f.chain->highsExciter)->process(c);
        }
    }
}

}  // namespace

const StepRow kHighsCrossover = {
    .module = M::HighsCrossover,
    .hearRule = hearByPlacement<highsCrossoverHearIndex>,
    .run = runFlag<&ChainControl::runHighsCrossover>,
    .placed = placedAt<&ChainSnapshot::crossoverValue>,
    .present = present<&ProcessingChain::highsExciter>,
    .difference = differenceOf<&ProcessorSettings::highsCrossover>,
    .body = highsExciter,
    .flags = kBypassGate,
};

namespace {

bool bassBoostPlaced(const StageFrame& f, int32_t p)
{
    return cfg(f).bassBoost.location == p && f.interleaveBuffer;
}

bool legacyBassBoostPlaced(const StageFrame& f, int32_t p)
{
    return cfg(f).bassBoost.location == p;
}

bool legacyBassBoostDifference(const StageFrame& f, int32_t)
{
    return cfg(f).bassBoost.legacyDifference != 0;
}

// The lane's spectral worker (bass exciter); with its channel swap byte or a
// side buffer it runs beside a dry copy of the block.
void laneSpectralWorker(StageFrame& f, int32_t p)
{
    const SpectralWorkerSettings& s = cfg(f).bassExciterWorker;
    WorkerCallSetup setup;
    setup.upperLimitHz = f.lowpassActive ? f.lowpassHz : ProcessingChain::kNoLowPassHz;
    setup.speechMeasure = f.instance->voiceValue;
    NoiseGateStageCall stage;
    stage.block = f.block;
    stage.mirrorChange = f.sideBuffer != nullptr;
    stage.mirrorBuffer = f.sideBuffer;
    stage.swapChanges = s.swap_channels != 0;
    stage.difference = s.diff != 0;
    runWorkerStage(f, slotObject(f.instance->worker120), setup, stage, nullptr, M::LaneSpectralWorker, p);
}

// The level the bass boost's clip level is relative to: the full scale, or
// with "Clip level is relative to estimated maximum level" and the old
// multiband on, the peak its first three bands allow (band 1 + band 2 +
// half of band 3 of "Maximum volume").
float bassBoostReference(const StageFrame& f)
{
    const OldMultibandSettings& mb = cfg(f).oldMultiband;
    if (!cfg(f).bassBoost.relativeClipLevel || !mb.enabled) return 32768.0f;
    const float r = mb.maxVolume[1] + mb.maxVolume[2] + 0.5f * mb.maxVolume[3];
    return std::isfinite(r) && r > 0.0f ? r : 32768.0f;
}

// The bass boost on the interleaved copy of the block; its ceiling is the
// clip level on its reference level.
void bassBoost(StageFrame& f, int32_t p)
{
    float* pairs = f.interleaveBuffer;
    interleaveBlock(f, f.block, pairs);
    if (!standIn(f, M::BassBoost, p, StageBuffer::Interleaved, pairs) && f.blockInfo) {
        BassBoost* module = slotObject(f.chain->bassBoost);
        module->setCeiling(finiteOr(cfg(f).bassBoost.clipLevel, 1.5f) * bassBoostReference(f));
        module->setBlockFlag(f.tap && f.tap->enabled() ? 1 : 0);
        BlockContext c = blockContext(f);
        c.block = pairs;
        c.interleaved = true;
        module->process(c);
        publishMeterLevels(f, StageMeter::BassBoost, *module);
        f.channelOrderToggle = 0;
    }
    deinterleaveBlock(f, pairs, f.block);
}

bool orderTenOrMore(const StageFrame& f, int32_t)
{
    return f.fftOrder >= 10;
}

}  // namespace

const StepRow kBassBoost = {
    .module = M::BassBoost,
    .hearRule = bassBoostHear,
    .run = runFlag<&ChainControl::runBassBoost>,
    .placed = bassBoostPlaced,
    .present = present<&ProcessingChain::bassBoost>,
    .body = bassBoost,
    .flags = kBypassGate,
};

const StepRow kLegacyBassBoost = {
    .module = M::LegacyBassBoost,
    .hearRule = bassBoostHear,
    .run = runFlag<&ChainControl::runBassBoostLegacy>,
    .placed = legacyBassBoostPlaced,
    .present = present<&ProcessingChain::legacyBassBoost, 0>,
    .difference = legacyBassBoostDifference,
    .body = legacyBassBoost,
    .flags = kBypassGate,
};

const StepRow kLaneSpectralWorker = {
    .module = M::LaneSpectralWorker,
    .hear = 58,
    .run = runFlag<&ProcessorSettings::bassExciterWorker, &SpectralWorkerSettings::on>,
    .placed = orderTenOrMore,
    .present = present<&ChainInstance::worker120>,
    .body = laneSpectralWorker,
    .flags = kBypassGate,
};

// =====================================================================
// ILDP, the bass clipper
// =====================================================================

namespace {

// The bass exciter's output becomes the interleave buffer.
void bassExciter(StageFrame& f, int32_t p)
{
    float* out = claimScratch(f);
    if (!out) return;
    interleaveBlock(f, f.block, f.interleaveBuffer);
    std::memcpy(out, f.interleaveBuffer, sizeof(float) * 2 * static_cast<size_t>(f.length));
    if (!standIn(f, M::BassExciter, p, StageBuffer::Interleaved, out) && f.blockInfo) {
        BassExciter* module = slotObject(f.chain->bassExciter);
        module->setDrive(0.0f);
        // The pair transforms of its crossovers work in the lane's block
        // record, the one record with a work block.
        BlockContext c = blockContext(f);
        c.work = f.workC;
        c.block = f.interleaveBuffer;
        c.output = out;
        c.interleaved = true;
        module->process(c);
    }
    f.channelOrderToggle = 0;
    deinterleaveBlock(f, out, f.block);
    releaseScratch(f, f.interleaveBuffer);
    f.interleaveBuffer = out;
}

// Placement 1 in LP ETC; placement 0 (its late location) in LP2 ETC, only
// while the main stages run.
bool bassClipperPlaced(const StageFrame& f, int32_t p)
{
    return f.bassClipperMode == p && f.fftOrder > 7 && (p != 0 || mainStagesOn(f));
}

// The bass clipper on the block; the lanes' second clipper limits the
// block's short-time spectrum when the harmonics filter is on.
void bassClipper(StageFrame& f, int32_t p)
{
    if (standIn(f, M::BassClipper, p, StageBuffer::Block, f.block) || !f.blockInfo) return;
    BassClipper* clipper = slotObject(f.chain->bassClipper);
    clipper->useClipper(slotObject(f.chain->laneClippers[1]));
    clipper->process(blockContext(f));
    publishMeterLevels(f, StageMeter::BassClipper, *clipper);
}

}  // namespace

const StepRow kBassExciter = {
    .module = M::BassExciter,
    .hear = 66,
    .run = runFlag<&ChainControl::runBassExciter>,
    .placed = hasBuffer<&StageFrame::interleaveBuffer>,
    .present = present<&ProcessingChain::bassExciter>,
    .body = bassExciter,
    .flags = kBypassGate,
};

const StepRow kBassClipper = {
    .module = M::BassClipper,
    .hearRule = hearByPosition<&HearSettings::bassClipperSelector, bassClipperHearIndex>,
    .run = runFlag<&ChainControl::runBassClipper>,
    .placed = bassClipperPlaced,
    .present = present<&ProcessingChain::bassClipper>,
    .difference = differenceOf<&ProcessorSettings::bassClipper>,
    .body = bassClipper,
    .flags = kBypassGate,
};

}  // namespace velorin::steps
