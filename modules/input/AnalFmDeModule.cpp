#include "modules/input/AnalFmDeModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "framework/base/FftSpecs.h"
#include "modules/input/AnalFmDeSettings.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr float kFullScale = 32768.0f;
constexpr float kHopSamples = static_cast<float>(AnalFmDeModule::kHop);

// Spectrum bin of a frequency, 0 .. 1,024.
int32_t binOf(float hz, float sampleRate)
{
    const float x = std::trunc(hz * static_cast<float>(AnalFmDeModule::kFrameLength) / sampleRate);
    if (!(x > 0.0f))
        return 0;
    return x >= static_cast<float>(AnalFmDeModule::kBins) ? AnalFmDeModule::kBins : static_cast<int32_t>(x);
}

// The root of the summed squared magnitudes of bins first .. last - 1 (0
// for an empty band).
float bandMagnitude(const float* spectrum, int32_t first, int32_t last)
{
    double sum = 0.0;
    for (int32_t k = first; k < last; ++k) {
        const double re = spectrum[2 * k];
        const double im = spectrum[2 * k + 1];
        sum += re * re + im * im;
    }
    return static_cast<float>(std::sqrt(sum));
}

// A step towards 1 per hop for a time constant in seconds; a time constant
// of 0 or less moves at once.
float hopWeight(float sampleRate, float seconds)
{
    const float span = sampleRate * seconds;
    return span > 0.0f ? kHopSamples / span : 1.0f;
}

// How far the ratio is above its threshold, 0..1 of the way to 1.
float aboveThreshold(float ratio, float threshold)
{
    const float room = 1.0f - threshold;
    return room > 0.0f ? std::min((ratio - threshold) / room, 1.0f) : 1.0f;
}

}  // namespace

AnalFmDeModule::AnalFmDeModule(const AnalFmDeSettings* settingsIn) : settings(settingsIn)
{
    for (int32_t i = 0; i < kFrameLength; ++i) {
        const double phase = 2.0 * std::numbers::pi * (static_cast<double>(i) + 0.5) / kFrameLength;
        window[i] = static_cast<float>(0.5 * (1.0 - std::cos(phase)));
    }
    setFftOrder(kFrameOrder);
    AnalFmDeModule::reset();
}

void AnalFmDeModule::reset()
{
    DspModule::reset();
    std::memset(rings, 0, sizeof rings);
    std::memset(spectra, 0, sizeof spectra);
    writePosition = 0;
    readPosition = 0;
    output = 0.0f;
    detectorState = 0.0f;
    for (BandState& b : bands)
        b = {{0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, 0.0f};
    measurements[0] = measurements[1] = measurements[2] = 1.0f;
    measurements[3] = 0.0f;
}

float AnalFmDeModule::analyse(const FftWorkMemory& work, const AnalFmDeBlock& block, const float* samples,
                              int32_t channels)
{
    attachWorkMemory(work);
    sampleRate = block.sampleRate;
    channels = std::clamp(channels, 1, kMaxChannels);
    if (!samples || !block.accumulationWindow || block.length <= 0 || block.length > kStride
        || block.overlap < 0 || block.overlap > block.length)
        return output;
    accumulate(block, samples, channels);

    // Frames start only where the ring has been written to their end: the
    // read position trails the write position by at least 1,536 samples.
    const int32_t written = (writePosition - readPosition) & kRingMask;
    const int32_t available = written - kTrail;
    if (available < kHop || !(block.sampleRate > 0.0f) || !fftWorkBuffer)
        return output;
    for (int32_t frames = available / kHop; frames > 0; --frames)
        analyseFrame(fftWorkBuffer, block.sampleRate, channels);
    return output;
}

void AnalFmDeModule::accumulate(const AnalFmDeBlock& block, const float* samples, int32_t channels)
{
    const int32_t l = block.length;
    const int32_t o = block.overlap;
    const int32_t advance = l - o;
    // The head overlaps what the previous block wrote ahead; the rest is new.
    const int32_t head = block.overlapOverHalf ? std::max(advance, o) : o;
    const float* v = block.accumulationWindow;
    for (int32_t c = 0; c < channels; ++c) {
        float* ring = rings[c];
        const float* x = samples + c * kStride;
        for (int32_t i = 0; i < l; ++i) {
            float& slot = ring[(writePosition + i) & kRingMask];
            const float value = x[i] * v[i];
            slot = i < head ? slot + value : value;
        }
    }
    writePosition = (writePosition + advance) & kRingMask;
}

void AnalFmDeModule::analyseFrame(uint8_t* fftWork, float rate, int32_t channels)
{
    const FkFftSpec32* spec = fftSpec(kFrameOrder);
    for (int32_t c = 0; c < channels; ++c) {
        float* frame = spectra[c];
        const float* ring = rings[c];
        for (int32_t k = 0; k < kFrameLength; ++k)
            frame[k] = ring[(readPosition + k) & kRingMask] * window[k];
        fkFftFwdRToCCS32(frame, frame, spec, fftWork);
    }
    readPosition = (readPosition + kHop) & kRingMask;

    float out = stereoCheck(rate, channels);
    if (settings->bandMeasurement)
        out *= bandMeasurement(rate, channels);
    output = out;
}

float AnalFmDeModule::stereoCheck(float rate, int32_t channels)
{
    const AnalFmDeSettings& s = *settings;
    if (!s.detector)
        return 1.0f;
    if (channels < 2) {
        detectorState = 0.0f;
        return 1.0f;
    }
    // Every value of the spectra (the imaginary parts of the end bins are 0).
    const float* l = spectra[0];
    const float* r = spectra[1];
    double total = 0.0;
    double difference = 0.0;
    for (int32_t k = 0; k < kSpectrumFloats; ++k) {
        const double a = l[k];
        const double b = r[k];
        total += a * a + b * b;
        difference += (b - a) * (b - a);
    }
    const float level = static_cast<float>(std::sqrt(total) / kBins);
    const float diff = static_cast<float>(std::sqrt(difference) / kBins);

    const float relative = s.referenceLevel > 0.0f ? std::min(level / s.referenceLevel, 1.0f) : 1.0f;
    const float w = relative * hopWeight(rate, s.timeConstantSeconds);
    const float a = std::pow(10.0f, 0.05f * s.levelThresholdDb);
    const float b = std::pow(10.0f, -0.05f * s.ratioThresholdDb);
    const float c = level > 0.0f ? std::clamp(diff / level * b - 1.0f, 0.0f, 1.0f) : 0.0f;
    const float g = std::clamp(diff / kFullScale / a - 1.0f, 0.0f, 1.0f);
    detectorState = std::min(1.0f, std::max(c * g, detectorState + 2.0f * w * (c - 0.5f)));
    return 1.0f - detectorState;
}

float AnalFmDeModule::bandMeasurement(float rate, int32_t channels)
{
    const AnalFmDeSettings& s = *settings;
    const float e = 44100.0f / rate;
    const float k1 = std::pow(0.9f, e);
    const float k2 = std::pow(0.99f, e);
    const float k3 = std::pow(0.99875f, e);
    const float u = hopWeight(rate, s.trackingSeconds);
    const float levelStep = hopWeight(rate, s.levelSeconds);
    const int32_t low[2] = {binOf(s.band1LowHz, rate), binOf(s.band2LowHz, rate)};
    const int32_t high[2] = {binOf(s.band1HighHz, rate), binOf(s.band2HighHz, rate)};

    float sums[4] = {};
    for (int32_t c = channels - 1; c >= 0; --c) {
        BandState& st = bands[c];
        const float m1 = bandMagnitude(spectra[c], low[0], high[0]);
        const float m2 = bandMagnitude(spectra[c], low[1], high[1]);
        st.slowAverage[0] = k3 * st.slowAverage[0] + 0.001f * m1;
        st.follower[0] = std::max({k1 * st.follower[0] + 0.1f * m1, k2 * st.follower[0], 0.25f * st.slowAverage[0]});
        // The second slow average follows the low band too.
        st.slowAverage[1] = k3 * st.slowAverage[1] + 0.001f * m1;
        st.follower[1] = std::max({k1 * st.follower[1] + 0.1f * m2, 0.075f * st.follower[0], k2 * st.follower[1],
                                   0.25f * st.slowAverage[1]});
        st.follower[0] = std::max(st.follower[0], 0.075f * st.follower[1]);

        // A follower that has reached 0 (after a long digital silence)
        // leaves the trackers as they are.
        const float q1 = st.follower[0] > 0.0f ? m1 / st.follower[0] : 0.0f;
        const float q2 = st.follower[1] > 0.0f ? m2 / st.follower[1] * s.band2Factor : 0.0f;
        if (st.follower[0] > 0.0f && st.follower[1] > 0.0f) {
            if (q1 > s.band1Threshold) {
                const float g = aboveThreshold(q1, s.band1Threshold) * u;
                st.tracker[1] = st.tracker[1] * (1.0f - g) + g * q2;
            }
            if (q2 > s.band2Threshold) {
                const float g = aboveThreshold(q2, s.band2Threshold) * u;
                st.tracker[0] = st.tracker[0] * (1.0f - g) + g * q1;
            }
        }

        const float v = std::max(st.tracker[0], st.tracker[1]);
        float d = 0.0f;
        if (v < s.raiseBelow)
            d = 2.0f * (1.0f - v / s.raiseBelow);
        else if (v > s.lowerAbove)
            d = -16.0f * std::min(v - s.lowerAbove, 1.0f);
        st.levelFactor = std::clamp(st.levelFactor + d * levelStep, 0.0f, 1.0f);

        sums[0] += st.tracker[0];
        sums[1] += st.tracker[1];
        sums[2] += v;
        sums[3] += st.levelFactor;
    }
    const float share = 1.0f / static_cast<float>(channels);
    for (int32_t i = 0; i < 4; ++i)
        measurements[i] = sums[i] * share;
    return measurements[3];
}

}  // namespace velorin
