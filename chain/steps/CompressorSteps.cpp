// AG-C and AG-C2, the compressors after the AGC, and SB1, SB2 and ICN2, the
// wideband section.
#include <cmath>

#include "chain/steps/DynamicsStepKit.h"
#include "chain/steps/DynamicsSteps.h"
#include "chain/steps/StepRules.h"
#include "dsp/SettingsFieldRows.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/BandEngine.h"
#include "modules/fftdynamics/WidebandCompressor.h"
#include "modules/spectral/StftLimiterModule.h"

namespace velorin::steps {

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
    if (BandEngine* engine = slotObject(f.chain->bandEngine1)) {
        runStandAloneEngine(f, *engine, agcTargetLevel(f));
        publishEngineMeter(f, StageMeter::AgcCompressor, *engine);
    }
}

// The Post AGC compressor works relative to the AGC's target level g: its
// thresholds scale by g, its limits by g / 32768.
void postAgcCompressor(StageFrame& f, int32_t p)
{
    if (standIn(f, M::PostAgcCompressor, p, StageBuffer::Block, f.block)) return;
    AgcEngine& engine = *slotObject(f.chain->postAgcCompressor);
    passChainModes(f, engine);
    const float g = agcTargetLevel(f);
    engine.setLevelScales(g, g * 3.0517578e-05f);
    if (runEngine(f, engine)) publishEngineMeter(f, StageMeter::AgcCompressor, engine);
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

// The energy of each channel of `count` interleaved pairs.
void pairEnergies(const float* pairs, int32_t count, double energy[2])
{
    energy[0] = energy[1] = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        energy[0] += static_cast<double>(pairs[2 * i]) * pairs[2 * i];
        energy[1] += static_cast<double>(pairs[2 * i + 1]) * pairs[2 * i + 1];
    }
}

// The RMS-style AGC's meter: its output to input level per channel (at most 1).
void publishLevelRatio(StageFrame& f, const double before[2], const double after[2])
{
    float ratio[2];
    for (int c = 0; c < 2; ++c)
        ratio[c] = before[c] > 0.0 && after[c] < before[c]
                       ? static_cast<float>(std::sqrt(after[c] / before[c]))
                       : 1.0f;
    f.chain->stageMeters.publish(StageMeter::OldWideband, ratio[0], f.channels > 1 ? ratio[1] : ratio[0]);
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
                double before[2];
                double after[2];
                pairEnergies(pairs, f.length, before);
                m->process(c);
                pairEnergies(pairs, f.length, after);
                publishLevelRatio(f, before, after);
            }
        } else if (WidebandCompressor* w = slotObject(f.chain->widebandCompressor)) {
            BlockContext c = interleavedOf(blockContext(f));
            c.block = pairs;
            w->process(c);
            f.chain->stageMeters.publish(StageMeter::OldWideband, w->meterGain(), w->meterGain());
        }
    }
    deinterleaveBlock(f, pairs, f.block);
}

// SB2: the new wideband compressor's Digital type.
void widebandBandEngine(StageFrame& f, int32_t p)
{
    if (standIn(f, M::WidebandBandEngine, p, StageBuffer::Block, f.block)) return;
    if (BandEngine* engine = slotObject(f.chain->widebandBandEngine)) {
        runStandAloneEngine(f, *engine, 1.0f);
        publishEngineMeter(f, StageMeter::NewWideband, *engine);
    }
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
    .body = widebandBandEngine,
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
    if (runEngine(f, engine)) publishEngineMeter(f, StageMeter::NewWideband, engine);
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
