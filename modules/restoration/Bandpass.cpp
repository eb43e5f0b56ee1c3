#include "modules/restoration/Bandpass.h"

#include <algorithm>
#include <cstring>

#include "dsp/BlockFraming.h"
#include "dsp/ChannelOrder.h"

namespace velorin {

namespace {

constexpr float kOutputOffset = 1e-10f;  // keeps the following stages out of denormals

}  // namespace

Bandpass::Bandpass(const BandpassSettings* bandpassSettings) : settings(bandpassSettings)
{
    bandpassSet(2, gridPoint);  // the table is built here, at construction
    cutoffHz = 0.0f;
    Bandpass::reset();
}

void Bandpass::reset()
{
    DspModule::reset();
    order = 1;
    std::memset(state, 0, sizeof state);
    std::memset(accumulator, 0, sizeof accumulator);
}

float Bandpass::filterSample(int32_t c, float x)
{
    double* w = state[c];
    const BandpassCoefficients& k = coefficients;
    float v = x;
    for (int32_t s = 0; s < k.sections; ++s) {
        const double in = s == 0 ? k.gain * static_cast<double>(v) : static_cast<double>(v);
        const double w1 = w[2 * s];
        const double w2 = w[2 * s + 1];
        const double wn = in - (k.a2[s] * w2 + k.a1[s] * w1);
        const double y = wn - 2.0 * w1 + w2;
        w[2 * s + 1] = w1;
        w[2 * s] = wn;
        v = static_cast<float>(y);
    }
    return v;
}

void Bandpass::restoreState(int32_t c)
{
    for (int32_t i = 0; i < kStateValues; ++i) {
        const double v = snapshot[c][i];
        state[c][i] = (v < kStateLimit && v > -kStateLimit) ? v : 0.0;
    }
}

void Bandpass::processChannel(int32_t c, float* x, const BlockFraming& f)
{
    const int32_t n = f.length;
    const int32_t d = f.overlap;
    const BlockWeights& w = f.weights;
    float* a = accumulator[c];
    if (!f.heavy) {
        for (int32_t i = 0; i < d; ++i) {
            const float y = filterSample(c, x[i] * w.input[i] + a[n - d + i]);
            x[i] = w.output[i] * y + kOutputOffset;
        }
        for (int32_t i = d; i < n - d; ++i) x[i] = filterSample(c, x[i]) + kOutputOffset;
        std::memcpy(snapshot[c], state[c], sizeof snapshot[c]);
        for (int32_t i = std::max(n - d, d); i < n; ++i) {
            a[i] = x[i] * w.input[i];
            const float y = filterSample(c, x[i] * w.tailFilter[i]);
            x[i] = w.tailOutput[i] * y + kOutputOffset;
        }
    } else {
        // The accumulator moves by h samples in place: a[h + i] is read
        // before a[i] is written.
        const int32_t h = f.hop;
        const int32_t m = std::max(h, d);
        auto accumulated = [&](int32_t i) {
            const float v = x[i] * w.input[i] + a[h + i];
            a[i] = v;
            const float y = filterSample(c, v * w.accumulated[i]);
            x[i] = w.output[i] * y + kOutputOffset;
        };
        for (int32_t i = 0; i < h; ++i) accumulated(i);
        std::memcpy(snapshot[c], state[c], sizeof snapshot[c]);
        for (int32_t i = h; i < m; ++i) accumulated(i);
        for (int32_t i = m; i < n; ++i) {
            a[i] = x[i] * w.input[i];
            const float y = filterSample(c, a[i] * w.accumulated[i]);
            x[i] = w.output[i] * y + kOutputOffset;
        }
    }
    restoreState(c);
}

void Bandpass::process(const BlockContext& context) noexcept
{
    if (!context.info) return;
    const AnalysisTableSpec& layout = *context.info;
    float* audio = context.block;
    const int32_t channels = context.channels;
    uint8_t* toggle = context.traversal;
    const BlockFraming f = blockFramingOf(layout, 16, false);
    if (f.length <= 0 || f.length > kStride || !audio) return;
    setSampleRate(f.sampleRate);
    BandpassSettings s;
    readSettingsBlock(*settings, s, kBandpassFields);
    order = s.order;

    // The set of the block: the cut-off at the 44,100 Hz design rate on the
    // design grid; an order outside the four keeps the set in use.
    const float rate = sampleRate() > 0.0f ? sampleRate() : 44100.0f;
    gridPoint = bandpassGridPoint(44100.0f * cutoffHz / rate);
    if (const BandpassCoefficients* set = bandpassSet(order, gridPoint)) coefficients = *set;

    forEachChannel(channels, toggle, [&](int32_t c) { processChannel(c, audio + c * kStride, f); });
}

}  // namespace velorin
