#include "chain/steps/DynamicsSteps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chain/steps/DynamicsStepKit.h"
#include "chain/steps/StepRules.h"
#include "chain/steps/VoiceTracker.h"
#include "core/ChainJobSlot.h"
#include "dsp/DifferenceTap.h"
#include "dsp/SettingsFieldRows.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/MultibandDynamics.h"
#include "modules/stages/Agc.h"

namespace velorin::steps {

// =====================================================================
// ND, PE, AG
// =====================================================================

void runMultiband(StageFrame& f, MultibandDynamics* container, int32_t lane, bool deferSynthesis)
{
    if (!container || !f.blockInfo || !f.workA) return;
    ChainJobSlot& slot = f.instance->jobs[1];
    container->setBlockInputs(snap(f).qualityFlag, f.instance ? f.instance->voiceValue : 0.0f);
    container->setDeferSynthesis(deferSynthesis);
    BlockContext c = blockContext(f);
    c.work = f.workA;
    c.worker = slot.worker ? &slot : nullptr;
    c.lane = lane;
    container->process(c);
}

namespace {

// A band's gain of channel c in the last block: the gain its engine applied
// (1 without an engine).
float bandEngineGain(const StageFrame&, const MultibandDynamics& container, int32_t band, int32_t c)
{
    if (container.bandEnginesRun()) {
        const BandEngine* e = container.bandEngine(band);
        return e != nullptr ? e->channelState(c).appliedGainMeter.load(std::memory_order_relaxed) : 1.0f;
    }
    const AgcEngine* e = container.agcEngine(band);
    return e != nullptr ? e->meterGain(c) : 1.0f;
}

}  // namespace

void publishBandMeters(StageFrame& f, const MultibandDynamics& container, StageMeter first, StageMeter least)
{
    const int32_t bands = std::min(container.runningBandCount(), int32_t{kBandMeterBands});
    float lowest[2] = {1.0f, 1.0f};
    for (int32_t b = 0; b < bands; ++b) {
        const float g0 = bandEngineGain(f, container, b, 0);
        const float g1 = f.channels > 1 ? bandEngineGain(f, container, b, 1) : g0;
        f.chain->stageMeters.publish(bandMeter(first, b), g0, g1);
        lowest[0] = std::min(lowest[0], g0);
        lowest[1] = std::min(lowest[1], g1);
    }
    if (least != StageMeter::Count && bands > 0) f.chain->stageMeters.publish(least, lowest[0], lowest[1]);
}

namespace {

// The stage of the container in Slot. Where the block's split was the
// lane's and no difference tap takes the step's output right after it, the
// container's synthesis (and the band engines' gain stages before it) is
// left to follow the early post of 16 (naturalDynamicsFinish).
template <auto Slot, StageModule Id, StageMeter MeterFamily>
void multibandStage(StageFrame& f, int32_t p)
{
    if (standIn(f, Id, p, StageBuffer::Block, f.block)) return;
    MultibandDynamics* container = slotObject(f.chain->*Slot);
    if (container) container->setLowCut(f.moduleLowCut);
    const bool splitAhead = container && f.multibandAhead == container;
    if (splitAhead) f.multibandAhead = nullptr;
    const bool defer = splitAhead && !(f.tap && f.tap->heldCopy());
    runMultiband(f, container, splitAhead ? f.lane : -1, defer);
    if (defer) f.multibandFinish = container;
    if (container) publishBandMeters(f, *container, MeterFamily);
}

}  // namespace

const StepRow kNaturalDynamics = {
    .module = M::NaturalDynamics,
    .hear = 15,
    .run = runFlag<&ChainControl::runNaturalDynamics>,
    .present = present<&ProcessingChain::naturalDynamics>,
    .difference = differenceOf<&ProcessorSettings::naturalDynamics>,
    .body = multibandStage<&ProcessingChain::naturalDynamics, M::NaturalDynamics,
                           StageMeter::NaturalDynamicsBand0>,
    .flags = kBypassGate | kClearToggle,
};

namespace {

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
    second->setExtraInput(true);
    const bool ran = runEngine(f, *first);
    if (!runEngine(f, *second) || !ran) return;
    const float k = first->settingsBlock()->boostMaxGain;
    const int32_t mid = f.length / 2;
    const bool descending = f.channelOrderToggle != 0;
    f.channelOrderToggle = descending ? 0 : 1;
    for (int32_t n = 0; n < f.channels; ++n) {
        const int32_t c = descending ? f.channels - 1 - n : n;
        const float* g1 = first->gainRow(c);
        const float* g2 = second->gainRow(c);
        float* x = channel(f.block, c);
        for (int32_t i = 0; i < f.length; ++i) x[i] *= std::max(1.0f, std::min(g1[i], g2[i]) * k);
        if (c < AgcEngine::kChannels) {
            first->reportGains(c, g1[mid] * 0.0625f * k, std::min(g1[mid], g2[mid]) * 0.0625f * k);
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
    agc.setSideChainLowCut(f.moduleLowCut2);
    const int32_t values = 2 * f.length;
    const float drive = agcDrive(sub);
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
            agc.selectEntry(Agc::Entry::SeparateBands);
            agc.process(c);
            agc.selectEntry(Agc::Entry::Level);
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
    agc.useSideChainEq(sub.sidechainEqOn ? &sub.sidechainEq : nullptr);
    BlockContext c = interleavedOf(blockContext(f));
    c.block = pairs;
    c.output = out;
    c.work = f.workC;
    c.scratch = spectrum;
    agc.process(c);
    if (matrix) {
        const float k = readByRow<&AgcSettings::reduceStereo>(s);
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
    if (!readField(agc.widebandLinkField()) || f.length <= 0) return;
    float level[2] = {};
    for (int32_t c = 0; c < std::min(f.channels, 2); ++c) {
        const float* x = channel(f.block, c);
        double sum = 0.0;
        for (int32_t i = 0; i < f.length; ++i) sum += static_cast<double>(x[i]) * x[i];
        level[c] = static_cast<float>(std::sqrt(sum / f.length) / 32768.0);
    }
    if (f.channels < 2) level[1] = level[0];
    agc.publishWidebandLevel(level);
}

// The voice-tracking pre-AGC on the block, while its switch is on: with the
// AGC main band's settings (on the chain's copy of its record, refreshed
// here), its threshold raised by its own relative threshold and the chain's
// mode values. It detects on the main band's detector record, so it takes
// the band values the main band's engine was handed (shareAgcMainValues):
// the last block's, since it runs first.
void voiceTracker(StageFrame& f, const MultibandDynamics* container)
{
    AgcEngine* engine = slotObject(f.chain->preAgc);
    const AgcEngineSettings* mainBand = cfg(f).agcMultiband.bandAgc[1].get();
    if (!engine || !mainBand) return;
    const AgcEngineSettings& record = cfg(f).preAgc;
    if (!rd(record.preAgcEnabled)) return;
    AgcEngineSettings* own = f.chain->voiceTrackerSettings.get();
    if (!own || own != engine->settingsBlock()) return;
    // The whole record, its padding as the pre-AGC record's (the engine
    // compares its record byte by byte).
    const AgcEngineSettings fresh = voiceTrackerRecord(record, *mainBand);
    std::memcpy(static_cast<void*>(own), &fresh, sizeof fresh);
    if (const AgcEngine* main = container ? container->agcEngine(MultibandDynamics::kAgcMainBand) : nullptr)
        engine->takeSharedBandValues(*main);
    if (own->subSettings) engine->setSharedDrive(agcDrive(*own->subSettings));
    const float relative = finiteOr(rd(own->preAgcThreshold),
                                    kBlockDefaults<AgcEngineSettings>.preAgcThreshold);
    engine->setGainExponent(levelRatioExponent(relative, rd(own->chainGainBase)));
    passChainModes(f, *engine);
    runEngine(f, *engine);
    f.chain->stageMeters.publish(StageMeter::PreAgc, engine->meterGain(0), engine->meterGain(1));
}

// A band's "Relative threshold" (a level factor of the AGC's target;
// anything else counts as 1).
float relativeTarget(const MultibandSettings& agc, int32_t band)
{
    const float r = readField(agc.relativeThreshold[band]);
    return std::isfinite(r) && r > 0.0f ? std::clamp(r, 0.25f, 2.0f) : 1.0f;
}

// The AGC page's "Drive", "Target level" and "AGC type" are held by the main
// band's record; every band of the container takes them as per-block values
// of its engine, and the records keep what the settings walkers stored: the
// drive lifts the whole programme, each band aims at the target times its
// "Relative threshold", and the adaptive type runs every band on its
// adaptive loop (whose per-band rows the "Bands" page offers for each band
// in use). The main band keeps its own target and type; its own relative
// threshold (shown from two bands on) raises its engine's threshold through
// the engine's gain exponent. The AGC's bands detect on the symmetric gate
// levels, which have no row: each band's engine takes its gate freeze and
// gate level for them. While the speech detection finds speech every band's
// target also takes the main band's "Reduction on speech" by the lane's
// voice value (0 .. 1): at 1 the factor is exactly 1.
void shareAgcMainValues(const MultibandSettings& agc, MultibandDynamics* container, float voice)
{
    constexpr int32_t kMain = MultibandDynamics::kAgcMainBand;
    const AgcEngineSubSettings* main = agc.bandEngine[kMain].get();
    if (!main || !container) return;
    const float drive = agcDrive(*main);
    const float target = readShared(main->threshold, kAgcTargetRange);
    const int32_t type = readField(main->kind) == 3 ? 3 : 2;
    float onSpeech = 1.0f;
    if (const AgcEngineSettings* record = agc.bandAgc[kMain].get()) {
        const float reduction = readShared(readField(record->speechThreshold), kAgcSpeechReductionRange);
        onSpeech = 1.0f - clampTo(finiteOr(voice, 0.0f), 0.0f, 1.0f) * (1.0f - reduction);
    }
    if (container->agcEngine(kMain) && agc.bandAgc[kMain]) {
        const float relative = readField(agc.bandCount) > 1 ? relativeTarget(agc, kMain) : 1.0f;
        container->agcEngine(kMain)->setGainExponent(
            levelRatioExponent(relative * onSpeech, readField(agc.bandAgc[kMain]->chainGainBase)));
        // One band runs on the main band's records in band 0's engine, which
        // takes the main band's target but not its exponent: the speech
        // factor reaches it here (with more bands band 0 is the bass band,
        // whose shared target carries the factor).
        if (AgcEngine* single = container->agcEngine(0); single && single != container->agcEngine(kMain)) {
            const bool oneBand = readField(agc.bandCount) <= 1;
            single->setGainExponent(
                oneBand && onSpeech != 1.0f
                    ? levelRatioExponent(onSpeech, readField(agc.bandAgc[kMain]->chainGainBase))
                    : 0.0f);
        }
    }
    for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
        const AgcEngineSubSettings* band = agc.bandEngine[b].get();
        AgcEngine* engine = container->agcEngine(b);
        if (!band || !engine) continue;
        engine->setSharedDrive(drive);
        if (band != main)
            engine->setSharedTarget(target * relativeTarget(agc, b) * onSpeech, type);
        else
            engine->setSharedTarget(0.0f, 0);  // its record's own
        // The adaptive type gates each band by its own input gate rows; the
        // other types gate every band by the wideband release gate.
        const AgcEngineSubSettings& gateRecord = type == 3 ? *band : *main;
        const AgcEngineSettings* gateEngine = agc.bandAgc[type == 3 ? b : kMain].get();
        const float level = readShared(readField(gateRecord.gateLevel), kAgcGateRange);
        const float freeze = agc.bandAgc[b] && gateEngine
                                 ? readShared(readField(gateEngine->gateFreeze), kAgcGateFreezeRange)
                                 : -1.0f;
        engine->setSharedGate(level, freeze);
    }
}

// The AGC page's bars: with more than one band bar 1 is the bass band
// (band 0), bar 2 the main band and bars 3 and 4 the bands above; a single
// band is bar 2.
void publishAgcMeters(StageFrame& f, const MultibandDynamics& agc)
{
    const int32_t bands = std::min(agc.runningBandCount(), int32_t{kBandMeterBands});
    if (bands <= 0) return;
    float gains[kBandMeterBands][2];
    float lowest[2] = {1.0f, 1.0f};
    for (int32_t b = 0; b < bands; ++b) {
        gains[b][0] = bandEngineGain(f, agc, b, 0);
        gains[b][1] = f.channels > 1 ? bandEngineGain(f, agc, b, 1) : gains[b][0];
        lowest[0] = std::min(lowest[0], gains[b][0]);
        lowest[1] = std::min(lowest[1], gains[b][1]);
    }
    StageMeters& meters = f.chain->stageMeters;
    constexpr StageMeter kBars[] = {StageMeter::AgcBar1, StageMeter::AgcBar2, StageMeter::AgcBar3,
                                    StageMeter::AgcBar4};
    if (bands == 1) {
        meters.publish(StageMeter::AgcBar2, gains[0][0], gains[0][1]);
    } else {
        for (int32_t b = 0; b < std::min(bands, int32_t{4}); ++b)
            meters.publish(kBars[b], gains[b][0], gains[b][1]);
        meters.publish(StageMeter::AgcBass, gains[0][0], gains[0][1]);
        meters.publish(StageMeter::AgcHigh, gains[bands - 1][0], gains[bands - 1][1]);
    }
    meters.publish(StageMeter::AgcLeast, lowest[0], lowest[1]);
}

// The voice-tracking pre-AGC, then the AGC's multiband container.
void agcContainerStage(StageFrame& f, int32_t p)
{
    if (standIn(f, M::PreAgc, p, StageBuffer::Block, f.block)) return;
    MultibandDynamics* agc = slotObject(f.chain->multiband110);
    voiceTracker(f, agc);
    shareAgcMainValues(cfg(f).agcMultiband, agc, f.instance ? f.instance->voiceValue : 0.0f);
    if (agc) agc->setLowCut(f.moduleLowCut2);
    runMultiband(f, agc);
    if (agc) {
        publishWidebandLevel(f, *agc);
        publishAgcMeters(f, *agc);
    }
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

}  // namespace velorin::steps
