#include "chain/steps/DynamicsSteps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chain/EmphasisStep.h"
#include "chain/GainBudget.h"
#include "chain/steps/StepRules.h"
#include "chain/steps/VoiceTracker.h"
#include "core/ChainJobSlot.h"
#include "dsp/SettingsFieldRows.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/BandEngine.h"
#include "dynamics/MultibandDynamics.h"
#include "modules/fftdynamics/OldMultiband.h"
#include "modules/fftdynamics/WidebandCompressor.h"
#include "modules/spectral/StftLimiterModule.h"
#include "modules/stages/Agc.h"
#include "modules/stages/BassAgc.h"

namespace velorin::steps {

// =====================================================================
// ND, PE, AG
// =====================================================================

void runMultiband(StageFrame& f, MultibandDynamics* container, int32_t lane, bool deferSynthesis)
{
    if (!container || !f.blockInfo || !f.workA) return;
    ChainJobSlot& slot = f.instance->jobs[1];
    container->qualityFlag = snap(f).qualityFlag;
    container->voiceLevel = f.instance ? f.instance->voiceValue : 0.0f;
    container->process(f.workA, slot.worker ? &slot : nullptr, *f.blockInfo, f.block, f.channels, lane,
                       deferSynthesis);
}

namespace {

// The stage of the container in Slot.
template <auto Slot, StageModule Id>
void multibandStage(StageFrame& f, int32_t p)
{
    if (standIn(f, Id, p, StageBuffer::Block, f.block)) return;
    MultibandDynamics* container = slotObject(f.chain->*Slot);
    const bool splitAhead = container && f.multibandAhead == container;
    if (splitAhead) f.multibandAhead = nullptr;
    runMultiband(f, container, splitAhead ? f.lane : -1);
}

// A stand-alone band engine on the whole block; with its detector's
// side-chain equaliser on, two scratch buffers and the lane's FFT work
// buffer carry the filtered detector input and the curve.
void runStandAloneEngine(StageFrame& f, BandEngine& engine, float thresholdReference)
{
    const AgcEngineSubSettings* sub = engine.settings ? engine.settings->engine : nullptr;
    BandEngine::SideChainWork work;
    const bool sideChain = sub && sub->sidechainEqOn && f.workC && f.workC->fftBuffer;
    if (sideChain) {
        work.filtered = claimScratch(f);
        work.curve = claimScratch(f);
        work.fftWork = f.workC->fftBuffer;
        work.fftOrder = f.fftOrder;
    }
    engine.process(f.block, f.channels, f.length, f.overlap, f.sampleRate, thresholdReference,
                   sideChain ? &work : nullptr);
    releaseScratch(f, work.filtered);
    releaseScratch(f, work.curve);
}

// A single-band engine on the whole block.
template <auto Slot, StageModule Id>
void singleBandStage(StageFrame& f, int32_t p)
{
    if (standIn(f, Id, p, StageBuffer::Block, f.block)) return;
    if (BandEngine* engine = slotObject(f.chain->*Slot)) runStandAloneEngine(f, *engine, 1.0f);
}

}  // namespace

const StepRow kNaturalDynamics = {
    .module = M::NaturalDynamics,
    .hear = 15,
    .run = runFlag<&ChainControl::runNaturalDynamics>,
    .present = present<&ProcessingChain::naturalDynamics>,
    .difference = differenceOf<&ProcessorSettings::naturalDynamics>,
    .body = multibandStage<&ProcessingChain::naturalDynamics, M::NaturalDynamics>,
    .flags = kBypassGate | kClearToggle,
};

namespace {

// The chain's mode values that every AGC engine of the chain receives.
void passChainModes(const StageFrame& f, AgcEngine& engine)
{
    engine.decimationLevel = rd(ctl(f).heavyProcessingLimit);
    engine.inGateOff1 = rd(ctl(f).framesBelowLimit);
}

bool runEngine(StageFrame& f, AgcEngine& engine)
{
    return f.blockInfo &&
           engine.processBlock(f.workA, *f.blockInfo, f.block, f.channels, &f.channelOrderToggle);
}

// Two engines on one settings block (the second with its extra input on)
// compute gains only; per sample the block takes the smaller of the two
// gains times the boost, never less than 1.
void lowLevelBoost(StageFrame& f, int32_t p)
{
    if (standIn(f, M::LowLevelBoost, p, StageBuffer::Block, f.block)) return;
    AgcEngine* first = slotObject(f.chain->lowLevelBoost[0]);
    AgcEngine* second = slotObject(f.chain->lowLevelBoost[1]);
    passChainModes(f, *first);
    passChainModes(f, *second);
    second->inExtraOn = 1;
    const bool ran = runEngine(f, *first);
    if (!runEngine(f, *second) || !ran) return;
    const float k = first->settings->boostMaxGain;
    const int32_t mid = f.length / 2;
    const bool descending = f.channelOrderToggle != 0;
    f.channelOrderToggle = descending ? 0 : 1;
    for (int32_t n = 0; n < f.channels; ++n) {
        const int32_t c = descending ? f.channels - 1 - n : n;
        const float* g1 = first->gainArrays + c * kStride;
        const float* g2 = second->gainArrays + c * kStride;
        float* x = channel(f.block, c);
        for (int32_t i = 0; i < f.length; ++i) x[i] *= std::max(1.0f, std::min(g1[i], g2[i]) * k);
        if (c < AgcEngine::kChannels) {
            first->reportedGain[c] = g1[mid] * 0.0625f * k;
            first->minAppliedGain[c] = std::min(g1[mid], g2[mid]) * 0.0625f * k;
        }
    }
}

}  // namespace

const StepRow kLowLevelBoost = {
    .module = M::LowLevelBoost,
    .hear = 22,
    .run = runFlag<&ChainControl::runLowLevelBoost>,
    .present = presentEvery<&ProcessingChain::lowLevelBoost>,
    .difference = differenceOf<&ProcessorSettings::lowLevelBoostSub>,
    .body = lowLevelBoost,
    .flags = kBypassGate,
};

namespace {

bool preAgcDifference(const StageFrame& f, int32_t)
{
    const AgcEngineSubSettings* band = cfg(f).agcMultiband.bandEngine[1].get();
    return band && band->difference;
}

// The AGC's input gain, its separate bass and high stage, the mid/side
// matrix around it, and the AGC into `out`.
void runAgc(StageFrame& f, Agc& agc, float* out)
{
    AgcSettings& s = cfg(f).agc;
    AgcEngineSubSettings& sub = *s.engine;
    float* spectrum = f.instance->staticBuffer;
    agc.setBlockValues(snap(f).bs412On, rd(ctl(f).preAmp));
    const int32_t values = 2 * f.length;
    const float drive = readShared(sub.levelScale, kAgcDriveRange);
    if (drive != 1.0f) {
        for (int32_t i = 0; i < values; ++i) f.interleaveBuffer[i] *= drive;
    }
    if (rd(ctl(f).runAgcAlt)) {
        if (float* lifted = claimScratch(f)) {
            BlockContext c = interleavedOf(blockContext(f));
            c.block = f.interleaveBuffer;
            c.output = lifted;
            c.work = f.workC;
            c.scratch = spectrum;
            agc.processSeparateBands(c);
            f.channelOrderToggle = 0;
            releaseScratch(f, f.interleaveBuffer);
            f.interleaveBuffer = lifted;
        }
    }
    float* pairs = f.interleaveBuffer;
    const bool matrix = s.matrix != 0;
    if (matrix) {
        for (int32_t i = 0; i < values; i += 2) {
            const float a = pairs[i];
            const float b = pairs[i + 1];
            pairs[i] = 0.5f * (a + b);
            pairs[i + 1] = 0.5f * (a - b);
        }
    }
    s.emphasis->eqOn = sub.sidechainEqOn;
    agc.useSideChainEq(sub.sidechainEqOn ? &sub.sidechainEq : nullptr);
    BlockContext c = interleavedOf(blockContext(f));
    c.block = pairs;
    c.output = out;
    c.work = f.workC;
    c.scratch = spectrum;
    agc.process(c);
    if (matrix) {
        const float k = clampTo(finiteOr(s.reduceStereo, AgcSettings{}.reduceStereo), 0.0f, 1.0f);
        for (int32_t i = 0; i < values; i += 2) {
            const float m = pairs[i];
            const float d = pairs[i + 1];
            pairs[i] = m + d;
            pairs[i + 1] = m - d;
            const float mo = out[i];
            const float so = out[i + 1];
            out[i] = mo + k * so;
            out[i + 1] = mo - k * so;
        }
    }
}

// The main AGC, from the interleave buffer into a fresh buffer that ICN1 adopts.
void mainAgc(StageFrame& f, int32_t p)
{
    float* out = claimScratch(f);
    if (!out) return;
    Agc* agc = slotObject(f.chain->agc);
    if (!f.observer && agc && f.blockInfo && f.workC && f.instance->staticBuffer) {
        runAgc(f, *agc, out);
    } else {
        std::memcpy(out, f.interleaveBuffer, sizeof(float) * 2 * static_cast<size_t>(f.length));
        standIn(f, M::MainAgc, p, StageBuffer::Interleaved, out);
    }
    f.agcOutput = out;
    f.agcRan = true;
}

}  // namespace

namespace {

// While a band of the AGC's container uses wideband linking, the container's
// output level per channel (RMS over full scale) for the "Wideband level"
// meter.
void publishWidebandLevel(StageFrame& f, MultibandDynamics& agc)
{
    if (!readField(agc.widebandLink) || f.length <= 0) return;
    float level[2] = {};
    for (int32_t c = 0; c < std::min(f.channels, 2); ++c) {
        const float* x = channel(f.block, c);
        double sum = 0.0;
        for (int32_t i = 0; i < f.length; ++i) sum += static_cast<double>(x[i]) * x[i];
        level[c] = static_cast<float>(std::sqrt(sum / f.length) / 32768.0);
    }
    if (f.channels < 2) level[1] = level[0];
    agc.widebandLevel[0] = level[0];
    agc.widebandLevel[1] = level[1];
    agc.widebandLevelCount = agc.widebandLevelCount + 1;
}

// The voice-tracking pre-AGC on the block, while its switch is on: with the
// AGC main band's settings, its threshold raised by its own relative
// threshold and the chain's mode values.
void voiceTracker(StageFrame& f)
{
    AgcEngine* engine = slotObject(f.chain->preAgc);
    const AgcEngineSettings* mainBand = cfg(f).agcMultiband.bandAgc[1].get();
    if (!engine || !mainBand) return;
    AgcEngineSettings& own = *engine->settings;
    if (!rd(own.preAgcEnabled)) return;
    refreshVoiceTracker(own, *mainBand);
    const float relative = finiteOr(rd(own.preAgcThreshold),
                                    kBlockDefaults<AgcEngineSettings>.preAgcThreshold);
    engine->inGainExponent = levelRatioExponent(relative, rd(own.chainGainBase));
    passChainModes(f, *engine);
    runEngine(f, *engine);
}

// A band's "Relative threshold" (a level factor of the AGC's target;
// anything else counts as 1).
float relativeTarget(const MultibandSettings& agc, int32_t band)
{
    const float r = readField(agc.relativeThreshold[band]);
    return std::isfinite(r) && r > 0.0f ? std::clamp(r, 0.25f, 2.0f) : 1.0f;
}

// The AGC page's "Drive", "Target level" and "AGC type" are held by the main
// band's record; every band of the container takes them, so that the drive
// lifts the whole programme, each band aims at the target times its
// "Relative threshold", and the adaptive type runs every band on its
// adaptive loop (whose per-band rows the "Bands" page offers for each band
// in use). The main band's own relative threshold (shown from two bands on)
// raises its engine's threshold through the engine's gain exponent. The
// AGC's bands detect on the symmetric gate fields, which have no row: each
// band takes its gate freeze and gate level into them.
void shareAgcMainValues(MultibandSettings& agc, MultibandDynamics* container)
{
    constexpr int32_t kMain = MultibandDynamics::kAgcMainBand;
    const AgcEngineSubSettings* main = agc.bandEngine[kMain].get();
    if (!main) return;
    const float drive = readShared(main->levelScale, kAgcDriveRange);
    const float target = readShared(main->threshold, kAgcTargetRange);
    const int32_t type = readField(main->kind) == 3 ? 3 : 2;
    if (container && container->agcEngines[kMain] && agc.bandAgc[kMain]) {
        const float relative = readField(agc.bandCount) > 1 ? relativeTarget(agc, kMain) : 1.0f;
        publishField(container->agcEngines[kMain]->inGainExponent,
                     levelRatioExponent(relative, readField(agc.bandAgc[kMain]->chainGainBase)));
    }
    for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
        AgcEngineSubSettings* band = agc.bandEngine[b].get();
        if (!band) continue;
        if (band != main) {
            publishField(band->levelScale, drive);
            publishField(band->threshold, target * relativeTarget(agc, b));
            publishField(band->kind, type);
        }
        // The adaptive type gates each band by its own input gate rows; the
        // other types gate every band by the wideband release gate.
        const AgcEngineSubSettings& gateRecord = type == 3 ? *band : *main;
        const AgcEngineSettings* gateEngine = agc.bandAgc[type == 3 ? b : kMain].get();
        publishField(band->gateLevelSymmetric, readShared(readField(gateRecord.gateLevel), kAgcGateRange));
        if (AgcEngineSettings* engine = agc.bandAgc[b].get(); engine && gateEngine)
            publishField(engine->gateFreezeSymmetric,
                         readShared(readField(gateEngine->gateFreeze), kAgcGateFreezeRange));
    }
}

// The voice-tracking pre-AGC, then the AGC's multiband container.
void agcContainerStage(StageFrame& f, int32_t p)
{
    if (standIn(f, M::PreAgc, p, StageBuffer::Block, f.block)) return;
    voiceTracker(f);
    MultibandDynamics* agc = slotObject(f.chain->multiband110);
    shareAgcMainValues(cfg(f).agcMultiband, agc);
    runMultiband(f, agc);
    if (agc) publishWidebandLevel(f, *agc);
}

}  // namespace

// The pre-AGC: its gate uses the hear index of the AGC (24), not 23.
const StepRow kPreAgc = {
    .module = M::PreAgc,
    .hear = 24,
    .run = runFlag<&ChainControl::runPreAgc>,
    .present = present<&ProcessingChain::multiband110>,
    .difference = preAgcDifference,
    .body = agcContainerStage,
    .flags = kBypassGate,
};

void interleaveForAgc(StageFrame& f)
{
    if (f.interleaveBuffer) interleaveBlock(f, f.block, f.interleaveBuffer);
}

const StepRow kMainAgc = {
    .module = M::MainAgc,
    .hear = 25,
    .run = runFlag<&ChainControl::runAgc>,
    .placed = hasBuffer<&StageFrame::interleaveBuffer>,
    .present = present<&ProcessingChain::agc>,
    .body = mainAgc,
    .flags = kBypassGate | kClearToggle,
};

// =====================================================================
// ICN1, AG2
// =====================================================================

namespace {

float curveMaxGain(const ParametricEq& eq)
{
    // The walkers publish the curve while lanes run.
    const int32_t n = std::clamp(readField(eq.pointCount), 0,
                                 static_cast<int32_t>(sizeof eq.curve / sizeof eq.curve[0]));
    float top = 0.0f;
    for (int32_t i = 0; i < n; ++i) top = std::max(top, readField(eq.curve[i]));
    return std::pow(10.0f, 0.05f * top);
}

float subFactors(const AgcEngineSubSettings* s, bool third)
{
    if (!s) return 1.0f;
    return s->levelScale * s->bandOutputLevel * (third ? s->outputTrim : 1.0f);
}

// The largest gain the Bass EQ's spectrum correction may give band b of
// `bands`: its "Max boost" (as the container bounds it) while the band is
// corrected at a strength above 0, else 1. The top band of the bass layout
// only serves as the reference and is never corrected.
float bassEqCorrectionBoost(const MultibandSettings& bassEq, int32_t b, int32_t bands)
{
    const int32_t corrected = bassEq.bassLayout ? bands - 1 : bands;
    if (!bassEq.eqLayout || bassEq.singleBand || b >= corrected) return 1.0f;
    const float strength = readField(bassEq.effectStrength[b]);
    const float boost = readField(bassEq.maximumLevel[b]);
    if (!(strength > 0.0f) || !std::isfinite(boost)) return 1.0f;
    return std::pow(10.0f, 0.05f * std::clamp(boost, 0.0f, 24.0f));
}

// The largest band gain of the Bass EQ: per band its gain factor, its dB
// offset when that is on, and the boost its spectrum correction may give.
// (The bass side buffer, the reference of the cleanup limiter, is scaled by
// the gain budget: a boost left out of it is limited away again.)
float bassEqMaxBand(const MultibandSettings& bassEq)
{
    float bandMax = 0.0f;
    const int32_t bands = std::min(bassEq.bandCount, kMultibandMaxBands);
    for (int32_t b = 0; b < bands; ++b) {
        const AgcEngineSubSettings* band = bassEq.bandEngine[b].get();
        float v = band ? band->bandOutputLevel : 1.0f;
        if (bassEq.bandOffsetOn[b]) v *= std::pow(10.0f, 0.05f * bassEq.bandOffsetDb[b]);
        v *= bassEqCorrectionBoost(bassEq, b, bands);
        bandMax = std::max(bandMax, v);
    }
    return bandMax;
}

// Gains the modules hold themselves: the AGC's gain pairs, the multiband
// band engines' output factors, the level history's gain.
struct ModuleGains {
    float agcPairs[3][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}};  // the AGC's three gain pairs
    float multibandEngineOutput[2]
                               [kMultibandMaxBands];  // Multiband 1 and 2: each band engine's output factor
    float levelHistoryGain = 1.0f;

    ModuleGains()
    {
        for (auto& bands : multibandEngineOutput)
            for (float& g : bands) g = 1.0f;
    }
};

// The gains held by the modules in the chain's slots. A slot without its
// module holds none (1.0), and its stage does not run: the AGC's meters (its
// limiters' largest applied gains, the bass lifts and the high lifts); the
// multiband containers and the level history are read here once they are
// part of the program.
ModuleGains moduleGains(const StageFrame& f)
{
    ModuleGains held;
    if (const Agc* agc = slotObject(f.chain->agc)) {
        for (int32_t k = 0; k < 2; ++k) {
            held.agcPairs[0][k] = agc->meter[k];
            held.agcPairs[1][k] = agc->separateMeters[k];
            held.agcPairs[2][k] = agc->separateMeters[4 + k];
        }
    }
    return held;
}

// Drive x Amplification x the largest band value of a multiband container:
// per band its engine's output factor, the block's output factor for the
// band and its detection settings' two gain factors.
float multibandFactor(const MultibandSettings& m, const float* engineOutput)
{
    float bandMax = 0.0f;
    for (int32_t b = 0; b < std::min(m.bandCount, kMultibandMaxBands); ++b)
        bandMax = std::max(bandMax,
                           engineOutput[b] * m.outputFactor[b] * subFactors(m.bandEngine[b].get(), false));
    return m.drive * m.amplification * bandMax;
}

}  // namespace

GainBudgetInputs gatherGainBudget(const StageFrame& f)
{
    const ChainControl& c = ctl(f);
    const ChainSnapshot& sn = snap(f);
    const ProcessorSettings& s = cfg(f);
    const ProcessingChain& chain = *f.chain;
    const ModuleGains held = moduleGains(f);
    GainBudgetInputs in;
    in.bassGroupPlacement = sn.trueBassValue;

    in.agcOn = rd(c.runAgc) != 0;
    in.agcAltOn = rd(c.runAgcAlt) != 0;
    in.agcAltStageA = s.agc.separateBass != 0;
    in.agcAltStageB = s.agc.separateHigh != 0;
    for (int32_t k = 0; k < 2; ++k) {
        in.agcGainPair[k] = held.agcPairs[0][k];
        in.agcAltPairA[k] = held.agcPairs[1][k];
        in.agcAltPairB[k] = held.agcPairs[2][k];
    }
    in.bassBoostOn = rd(c.runBassBoost) && slotObject(chain.bassBoost) != nullptr;
    in.bassBoostAmount = s.bassBoost.amount;
    in.bassBoostPlacement = s.bassBoost.location;
    in.oldMultibandEqOn = rd(c.runOldMultiband) && s.oldMultiband.equalizerEnabled;
    float eqMax = 0.0f;
    for (int32_t b = 1; b <= 10; ++b) eqMax = std::max(eqMax, s.oldMultiband.equalizerPosition[b]);
    in.oldMultibandEqMax = eqMax;
    in.equalizerOn = rd(c.runEqualizer) != 0;
    in.equalizerMaxGain = curveMaxGain(s.mainEqualizer.eq);
    in.equalizerPlacement = s.mainEqualizer.placement;
    // A container without bands is left out, as the Bass EQ is.
    in.multiband1On = sn.multiband1On && s.multiband1.bandCount > 0;
    in.multiband1Factor = multibandFactor(s.multiband1, held.multibandEngineOutput[0]);
    in.multiband2On = sn.multiband2On && s.multiband2.bandCount > 0;
    in.multiband2Factor = multibandFactor(s.multiband2, held.multibandEngineOutput[1]);
    in.bassEqOn = rd(c.runBassEq) != 0;
    in.bassEqBandCount = s.bassEq.bandCount;
    in.bassEqPlacement = s.bassEq.placement;
    in.bassEqMaxBand = bassEqMaxBand(s.bassEq);
    in.bassGroupEqOn = rd(c.subBassBoostOn) != 0;
    in.bassGroupEqMaxGain = curveMaxGain(s.subBassBoostEq.eq);
    in.cleanupAgcOn = rd(c.runWidebandEngine2) != 0;
    in.cleanupAgcFactor = subFactors(&s.widebandAgcSub, true);

    in.bandEngineOn = rd(c.runAgcBandEngine) != 0;
    in.bandEngineFactor = subFactors(&s.postAgcSub, false);
    in.postAgcOn = rd(c.runPostAgcCompressor) != 0;
    in.postAgcFactor = subFactors(s.postAgcCompressor.subSettings, false);
    // The wideband band engine works on the detection record of compressor
    // type 1, which the wideband AGC shares.
    in.widebandEngineOn = rd(c.runWidebandEngine1) != 0;
    in.widebandEngineFactor = subFactors(&s.widebandAgcSub, true);
    in.levelHistoryBefore = sn.bs412On && sn.bs412Placement == 0;
    in.levelHistoryFactor = held.levelHistoryGain;
    in.stftLimiterOn = rd(c.runWidebandCompressor) && rd(c.widebandAgcStyle) && !rd(sc(f).stftLimiterBypass);
    in.widebandCompressorFactor = s.widebandCompressor.maximumVolume;
    in.bassExciterOn = mainStagesOn(f) && rd(c.runBassExciter);
    in.bassExciterDrive = s.bassExciter.drive;
    in.bassExciterAmount = s.bassExciter.amount;
    in.trueBassScale = s.trueBass.scaleFlag != 0;
    return in;
}

void gainBudgetAndSideBuffer(StageFrame& f)
{
    f.trueBassScale = cfg(f).trueBass.scaleFlag != 0;
    f.bassMixGain = 1.0f;
    if (f.bandSplitActive) {
        const GainBudget budget = computeGainBudget(gatherGainBudget(f));
        f.gainBudget = budget.gainBudget;
        f.bassMixGain = budget.bassMixGain;
        f.sideBuffer = claimScratch(f);
        if (f.sideBuffer && f.interleaveBuffer) {
            const float g = budget.sideScale;
            float* left = f.sideBuffer;
            float* right = channel(f.sideBuffer, 1);
            for (int32_t i = 0; i < f.length; ++i) {
                left[i] = f.interleaveBuffer[2 * i] * g;
                right[i] = f.interleaveBuffer[2 * i + 1] * g;
            }
        } else {
            releaseScratch(f, f.sideBuffer);
        }
    }
    f.channelOrderToggle = 0;
    if (f.agcRan && f.agcOutput) {
        releaseScratch(f, f.interleaveBuffer);
        f.interleaveBuffer = f.agcOutput;
        f.agcOutput = nullptr;
    }
}

namespace {

// The bass AGC on the interleave buffer, with the AGC's target, ratio,
// channel link and knee form.
void bassAgc(StageFrame& f, int32_t p)
{
    if (standIn(f, M::BassAgc, p, StageBuffer::Interleaved, f.interleaveBuffer)) return;
    BassAgc* m = slotObject(f.chain->bassAgc);
    if (!m || !f.blockInfo || !f.workC) return;
    const AgcSettings& a = cfg(f).agc;
    BassAgcValues values = m->values();
    if (const AgcEngineSubSettings* sub = a.engine) {
        values.target = readShared(sub->threshold, kAgcTargetRange);
        values.ratio = readShared(sub->ratio, kAgcRatioRange);
    }
    values.channelLink = clampTo(finiteOr(a.channelLink, AgcSettings{}.channelLink), 0.0f, 1.0f);
    values.reciprocalKnee = a.reciprocalKnee;
    m->setValues(values);
    BlockContext c = interleavedOf(blockContext(f));
    c.block = f.interleaveBuffer;
    c.work = f.workC;
    m->process(c);
}

}  // namespace

const StepRow kBassAgc = {
    .module = M::BassAgc,
    .hear = 25,
    .run = runFlag<&ChainControl::runBassAgc>,
    .placed = hasBuffer<&StageFrame::interleaveBuffer>,
    .present = present<&ProcessingChain::bassAgc>,
    .body = bassAgc,
    .flags = kBypassGate | kClearToggle,
};

void writeBackInterleaved(StageFrame& f)
{
    if (f.interleaveBuffer) deinterleaveBlock(f, f.interleaveBuffer, f.block);
}

// =====================================================================
// AG-C, AG-C2
// =====================================================================

namespace {

float bandEngineGain(const StageFrame& f, int32_t)
{
    return subFactors(&cfg(f).postAgcSub, false);
}

bool postAgcDifference(const StageFrame& f, int32_t)
{
    const AgcEngineSubSettings* s = cfg(f).postAgcCompressor.subSettings;
    return s && s->difference;
}

float postAgcGain(const StageFrame& f, int32_t)
{
    return subFactors(cfg(f).postAgcCompressor.subSettings, false);
}

// The AGC's target level g, which the compressor after the AGC works
// relative to (its "Relative threshold level" is a factor of it).
float agcTargetLevel(const StageFrame& f)
{
    const AgcEngineSubSettings* target = cfg(f).agc.engine;
    return target ? readShared(target->threshold, kAgcTargetRange) : 1.0f;
}

// The compressor after the AGC in its "Old" (Digital) style: the band
// engine, its threshold a factor of the AGC's target level.
void agcBandEngine(StageFrame& f, int32_t p)
{
    if (standIn(f, M::AgcBandEngine, p, StageBuffer::Block, f.block)) return;
    if (BandEngine* engine = slotObject(f.chain->bandEngine1))
        runStandAloneEngine(f, *engine, agcTargetLevel(f));
}

// The Post AGC compressor works relative to the AGC's target level g: its
// thresholds scale by g, its limits by g / 32768.
void postAgcCompressor(StageFrame& f, int32_t p)
{
    if (standIn(f, M::PostAgcCompressor, p, StageBuffer::Block, f.block)) return;
    AgcEngine& engine = *slotObject(f.chain->postAgcCompressor);
    passChainModes(f, engine);
    const float g = agcTargetLevel(f);
    engine.inAttackScale = g;
    engine.inReleaseScale = g * 3.0517578e-05f;
    runEngine(f, engine);
}

}  // namespace

const StepRow kAgcBandEngine = {
    .module = M::AgcBandEngine,
    .hear = 26,
    .run = runFlag<&ChainControl::runAgcBandEngine>,
    .present = present<&ProcessingChain::bandEngine1>,
    .difference = differenceOf<&ProcessorSettings::postAgcSub>,
    .gain = bandEngineGain,
    .body = agcBandEngine,
    .flags = kBypassGate,
};

const StepRow kPostAgcCompressor = {
    .module = M::PostAgcCompressor,
    .hear = 26,
    .run = runFlag<&ChainControl::runPostAgcCompressor>,
    .present = present<&ProcessingChain::postAgcCompressor>,
    .difference = postAgcDifference,
    .gain = postAgcGain,
    .body = postAgcCompressor,
    .flags = kBypassGate,
};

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
    c.difference = cfg(f).oldMultiband.difference != 0;
    slotObject(f.chain->oldMultiband)->process(c);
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

// =====================================================================
// SB1, SB2, ICN2
// =====================================================================

namespace {

bool widebandLimiterPresent(const StageFrame& f, int32_t)
{
    return rd(ctl(f).widebandAgcStyle) ? slotObject(f.chain->stftLimiterModule) != nullptr
                                       : slotObject(f.chain->widebandCompressor) != nullptr;
}

// The old compressor's difference is the input at its maximum volume minus
// its output; the RMS-style AGC's the plain difference.
float widebandLimiterGain(const StageFrame& f, int32_t)
{
    if (rd(ctl(f).widebandAgcStyle)) return f.tapGain;
    return finiteOr(cfg(f).widebandCompressor.maximumVolume, WidebandCompressorSettings{}.maximumVolume);
}

// SB1: the RMS-style AGC or the old wideband compressor on the block as
// interleaved pairs (a one-channel block twice), written back.
void widebandLimiter(StageFrame& f, int32_t p)
{
    float* pairs = f.interleaveBuffer;
    interleaveBlock(f, f.block, pairs);
    if (!standIn(f, M::WidebandLimiter, p, StageBuffer::Interleaved, pairs) && f.blockInfo) {
        if (rd(ctl(f).widebandAgcStyle)) {
            if (StftLimiterModule* m = slotObject(f.chain->stftLimiterModule)) {
                BlockContext c = blockContext(f);
                c.block = pairs;
                c.interleaved = true;
                m->process(c);
            }
        } else if (WidebandCompressor* w = slotObject(f.chain->widebandCompressor)) {
            BlockContext c = interleavedOf(blockContext(f));
            c.block = pairs;
            w->process(c);
        }
    }
    deinterleaveBlock(f, pairs, f.block);
}

}  // namespace

const StepRow kWidebandLimiter = {
    .module = M::WidebandLimiter,
    .hear = 62,
    .run = runFlag<&ChainControl::runWidebandCompressor>,
    .placed = hasBuffer<&StageFrame::interleaveBuffer>,
    .present = widebandLimiterPresent,
    .difference = differenceOf<&ProcessorSettings::widebandCompressor>,
    .gain = widebandLimiterGain,
    .body = widebandLimiter,
    .flags = kBypassGate | kClearToggle,
};

const StepRow kWidebandBandEngine = {
    .module = M::WidebandBandEngine,
    .hear = 62,
    .run = runFlag<&ChainControl::runWidebandEngine1>,
    .present = present<&ProcessingChain::widebandBandEngine>,
    .body = singleBandStage<&ProcessingChain::widebandBandEngine, M::WidebandBandEngine>,
    .flags = kBypassGate,
};

void releaseSide(StageFrame& f)
{
    releaseScratch(f, f.sideBuffer);
}

namespace {

void widebandAgc(StageFrame& f, int32_t p)
{
    if (standIn(f, M::WidebandAgc, p, StageBuffer::Block, f.block)) return;
    AgcEngine& engine = *slotObject(f.chain->widebandAgc);
    passChainModes(f, engine);
    runEngine(f, engine);
}

}  // namespace

const StepRow kWidebandAgc = {
    .module = M::WidebandAgc,
    .hear = 62,
    .run = runFlag<&ChainControl::runWidebandEngine2>,
    .present = present<&ProcessingChain::widebandAgc>,
    .difference = differenceOf<&ProcessorSettings::widebandAgcSub>,
    .body = widebandAgc,
    .flags = kBypassGate,
};

}  // namespace velorin::steps
