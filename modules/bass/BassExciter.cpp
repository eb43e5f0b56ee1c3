#include "modules/bass/BassExciter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/ScratchPool.h"
#include "dsp/SettingsFieldRows.h"

namespace velorin {

namespace {

constexpr float kHalfPi = 1.5707964f;

AlignedPtr<FftProcessor> crossover(bool keepSpectrum, float startHz, float lowPassHz)
{
    auto f = makePrepared<FftProcessor>(BlockSpec{}, 0, 0, 0, nullptr, keepSpectrum);
    if (f) {
        f->bandLimits()->lowPassRampStartHz = startHz;
        f->bandLimits()->lowPassHz = lowPassHz;
    }
    return f;
}

void setRamp(FftProcessor& f, float startHz, float lowPassHz)
{
    f.bandLimits()->lowPassRampStartHz = startHz;
    f.bandLimits()->lowPassHz = lowPassHz;
}

// Splits `samples` into its bass `low` and the rest, leaving the samples'
// pair spectrum in `samples`.
void split(FftProcessor& f, const FftWorkMemory& memory, float* spectrum, float* samples, float* low,
           float* rest, float* filtered, int32_t pairs)
{
    f.bandLimitPairKeepSpectrum(memory, filtered, spectrum, samples, low, rest, pairs);
}

// A harmonic generator's call: the excited pairs shaped against the
// reference spectrum into output, with `area` as its work space.
BlockContext shapingOf(const FftWorkMemory& memory, const AnalysisTableSpec& layout, float* area,
                       float* excited, float* output, const float* reference)
{
    BlockContext c = blockOf(excited, 2, layout, &memory, nullptr, output);
    c.interleaved = true;
    c.scratch = area;
    c.reference = reference;
    return c;
}

}  // namespace

BassExciter::BassExciter(const BassExciterSettings* block) : settings(block)
{
    DspModule::reset();
    setFftOrderKeepingSizes(0);
}

bool BassExciter::prepare(const BlockSpec&)
{
    if (prepared()) return true;
    bassSplit = crossover(true, 125.0f, 175.0f);
    harmonicsLowPass = crossover(false, 250.0f, 350.0f);
    secondSplit = crossover(true, 125.0f, 175.0f);
    secondHarmonicsLowPass = crossover(false, 250.0f, 350.0f);
    deepSplit = crossover(false, 0.0f, 125.0f);
    deepHarmonicsLowPass = crossover(false, 125.0f, 250.0f);
    generators[0] = makeAligned<HarmonicGenerator>();
    generators[1] = makeAligned<HarmonicGenerator>();
    return prepared();
}

bool BassExciter::prepared() const
{
    return bassSplit && harmonicsLowPass && secondSplit && secondHarmonicsLowPass && deepSplit &&
           deepHarmonicsLowPass && generators[0] && generators[1] && bassSplit->keptSpectrum() &&
           secondSplit->keptSpectrum();
}

void BassExciter::setOrder(int32_t order)
{
    setFftOrder(order);
    for (FftProcessor* f : {bassSplit.get(), harmonicsLowPass.get(), secondSplit.get(),
                            secondHarmonicsLowPass.get(), deepSplit.get(), deepHarmonicsLowPass.get()})
        f->configure(order, 0, 8);
    for (auto& g : generators) g->configure(order);
}

void BassExciter::process(const BlockContext& context) noexcept
{
    if (!context.info || !context.work || !context.interleaved) return;
    const FftWorkMemory& memory = *context.work;
    const AnalysisTableSpec& layout = *context.info;
    float* input = context.block;
    float* output = context.output;
    attachWorkMemory(memory);
    // The pair transforms need the record's work block for their channels.
    if (!settings || !input || !output || !layout.tables || !prepared() || !memory.workBlock) return;
    const int32_t order = layout.fftOrder;
    const int32_t n = layout.frameLength;
    if (order < 2 || order > 12 || n != (1 << order)) return;
    if (order != fftOrder()) setOrder(order);
    const BassExciterSettings s = readSettings(*settings, kBassExciterFloatRows);
    const float rate = std::max(1.0f, finiteOr(layout.sampleRate, 44100.0f));
    setSampleRate(rate);
    for (FftProcessor* f : {bassSplit.get(), harmonicsLowPass.get(), secondSplit.get(),
                            secondHarmonicsLowPass.get(), deepSplit.get(), deepHarmonicsLowPass.get()})
        f->setSampleRate(rate);
    for (auto& g : generators) g->setSampleRate(rate);
    if (s.twoSteps) {
        setRamp(*bassSplit, 62.5f, 87.5f);
        setRamp(*harmonicsLowPass, 125.0f, 175.0f);
    } else {
        setRamp(*bassSplit, 125.0f, 175.0f);
        setRamp(*harmonicsLowPass, 250.0f, 350.0f);
    }
    for (FftProcessor* f :
         {harmonicsLowPass.get(), secondHarmonicsLowPass.get(), deepSplit.get(), deepHarmonicsLowPass.get()})
        f->attachWorkMemory(memory);

    ScratchClaim<4> scratch(layout.scratchPool);
    if (!scratch.ok()) {
        std::memcpy(output, input, sizeof(float) * 2 * static_cast<size_t>(n));
        return;
    }
    float* S = scratch[0];
    float* W = scratch[1];
    float* R = scratch[2];
    float* T = scratch[3];
    const float* p = layout.tables->windowPairs;
    const float* a = layout.tables->reciprocalPairs;
    const float* b = layout.tables->floorPairs;
    const int32_t values = 2 * n;
    const float J = 327.68f * s.drive / (1.0f + finiteOr(drive, 0.0f));

    // The bass, clipped against the window-following level; the edges lift
    // the whole threshold when the block starts or ends above it.
    split(*bassSplit, memory, S, input, W, R, T, n);
    const float edge = std::max(
        {std::fabs(W[values - 1]) - p[values - 1] * J, std::fabs(W[0]) - p[0] * J, 0.0f});
    const float L = std::min(1.0f, edge / std::max(1.0f, J));
    for (int32_t i = 0; i < values; ++i) {
        const float t = (p[i] * (1.0f - L) + L) * J;
        W[i] = std::clamp(W[i], -t, t);
    }
    // The band limits take their spectra in a row the block has done with
    // (the split's filtered copy, later the pair spectrum), so the FFT kit
    // does not stage their forwards and copy them back.
    harmonicsLowPass->bandLimitThrough(W, T);
    for (int32_t i = 0; i < values; ++i) W[i] += R[i];

    const float deep = s.amount;
    if (deep > 0.0f) {
        generators[0]->setMode(HarmonicGenerator::kSpectrumMode);
        generators[0]->process(shapingOf(memory, layout, S, W, output, input));
        float* D = R;
        float* E = T;
        const int32_t half = n / 2;
        std::memcpy(S, output, sizeof(float) * 4 * static_cast<size_t>(half + 1));
        std::memset(S + 4 * half, 0, sizeof(float) * 4);
        FftProcessor::inversePair(this, S, order, output);
        deepSplit->applyBandLimits(S);
        FftProcessor::inversePair(this, S, order, E);
        for (int32_t i = 0; i < values; ++i) D[i] = output[i] - E[i];
        const float sl = std::sqrt(0.01f * deep);
        const float k = sl * kHalfPi / (1e-25f + J);
        const float g = J / (std::sin(kHalfPi * sl) + 1e-25f);
        for (int32_t i = 0; i < values; ++i)
            E[i] = std::sin(std::clamp(E[i] * a[i] * k, -kHalfPi, kHalfPi)) * g * b[i];
        deepHarmonicsLowPass->bandLimitThrough(E, S);
        for (int32_t i = 0; i < values; ++i) output[i] = D[i] + E[i];
    } else {
        generators[0]->setMode(HarmonicGenerator::kSignalMode);
        generators[0]->process(shapingOf(memory, layout, S, W, output, input));
    }

    if (s.twoSteps) {
        split(*secondSplit, memory, S, output, W, R, T, n);
        for (int32_t i = 0; i < values; ++i) W[i] = std::clamp(W[i], -p[i] * J, p[i] * J);
        secondHarmonicsLowPass->bandLimitThrough(W, T);
        for (int32_t i = 0; i < values; ++i) W[i] += R[i];
        generators[1]->setMode(HarmonicGenerator::kSignalMode);
        generators[1]->process(shapingOf(memory, layout, S, W, input, output));
        std::memcpy(output, input, sizeof(float) * static_cast<size_t>(values));
    }
}

}  // namespace velorin
