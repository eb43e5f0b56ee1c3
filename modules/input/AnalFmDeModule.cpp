#include "modules/input/AnalFmDeModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/FftSpecs.h"
#include "dsp/AnalysisTables.h"
#include "modules/input/VoiceDetectionSettings.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr float kFullScale = 32768.0f;
constexpr float kHopSamples = static_cast<float>(AnalFmDeModule::kHop);

// Spectrum bin of a frequency, 0 .. 1,024.
int32_t binOf(float hz, float sampleRate)
{
    const float x = std::trunc(hz / sampleRate * static_cast<float>(AnalFmDeModule::kFrameLength));
    if (!(x > 0.0f)) return 0;
    return x >= static_cast<float>(AnalFmDeModule::kBins) ? AnalFmDeModule::kBins : static_cast<int32_t>(x);
}

// The root of the summed squared magnitudes of bins first .. last - 1 (0
// for an empty band).
float bandEnergy(const float* spectrum, int32_t first, int32_t last)
{
    float sum = 0.0f;
    for (int32_t k = first; k < last; ++k)
        sum += spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1];
    return std::sqrt(sum);
}

// The share of the way to the target that one hop moves for a time constant
// in seconds; a time constant shorter than a hop moves at once.
float hopWeight(float sampleRate, float seconds)
{
    const float span = sampleRate * seconds;
    return span > kHopSamples ? kHopSamples / span : 1.0f;
}

// How far the ratio is above its threshold, 0..1 of the way to 1.
float aboveThreshold(float ratio, float threshold)
{
    const float room = 1.0f - threshold;
    return room > 0.0f ? std::min((ratio - threshold) / room, 1.0f) : 1.0f;
}

}  // namespace

AnalFmDeModule::AnalFmDeModule(const VoiceDetectionSettings* settingsIn) : settings(settingsIn)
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
    vowelsMeter_ = sibilanceMeter_ = maximumMeter_ = 1.0f;
    decisionMeter_ = stereoMeter_ = voiceResult_ = 0.0f;
    stereoState = 1.0f;
    for (ChannelState& c : channelState) c = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
}

void AnalFmDeModule::process(const BlockContext& context) noexcept
{
    if (!context.work) return;
    AnalFmDeBlock block;
    block.length = context.length;
    if (const BlockInfo* info = context.info) {
        block.overlap = info->overlap;
        block.overlapOverHalf = info->overlapsHalf;
        block.sampleRate = info->sampleRate;
        block.accumulationWindow = info->tables ? info->tables->analysisRatio : nullptr;
    }
    const float* samples = context.block;
    attachWorkMemory(*context.work);
    setSampleRate(block.sampleRate);
    const int32_t channels = std::clamp(context.channels, 1, kMaxChannels);
    if (!samples || !block.accumulationWindow || block.length <= 0 || block.length > kStride ||
        block.overlap < 0 || block.overlap > block.length)
        return;
    accumulate(block, samples, channels);

    // Frames start only where the ring has been written to their end: the
    // read position trails the write position by at least 1,536 samples.
    const int32_t written = (writePosition - readPosition) & kRingMask;
    const int32_t available = written - kTrail;
    if (available < kHop || !(block.sampleRate > 0.0f) || !fftWorkBuffer()) return;
    const VoiceDetectionSettings s = readSettings(*settings, kVoiceDetectionFloatRows);
    for (int32_t frames = available / kHop; frames > 0; --frames)
        analyseFrame(s, fftWorkBuffer(), block.sampleRate, channels);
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

void AnalFmDeModule::analyseFrame(const VoiceDetectionSettings& s, uint8_t* fftWork, float rate,
                                  int32_t channels)
{
    const FkFftSpec32* spec = fftSpec(kFrameOrder);
    for (int32_t c = 0; c < channels; ++c) {
        const float* ring = rings[c];
        for (int32_t k = 0; k < kFrameLength; ++k)
            frameRow[k] = ring[(readPosition + k) & kRingMask] * window[k];
        fkFftFwdRToCCS32(frameRow, spectra[c], spec, fftWork);
    }
    readPosition = (readPosition + kHop) & kRingMask;

    const float speech = stereoCheck(s, rate, channels);
    if (!s.sibilanceOn) {
        voiceResult_ = speech;
        return;
    }
    vowelSibilance(s, rate, channels);
    voiceResult_ = speech * decisionMeter_;
}

float AnalFmDeModule::stereoCheck(const VoiceDetectionSettings& s, float rate, int32_t channels)
{
    if (!s.monoOn) return 1.0f;
    if (channels < 2) {
        stereoState = 0.0f;
        stereoMeter_ = 1.0f;
        return 1.0f;
    }
    // Bins 0 .. 1,023 of both channels.
    const float* l = spectra[0];
    const float* r = spectra[1];
    float total = 0.0f;
    float difference = 0.0f;
    for (int32_t k = 0; k < 2 * kBins; ++k) {
        total += l[k] * l[k] + r[k] * r[k];
        difference += (l[k] - r[k]) * (l[k] - r[k]);
    }
    const float t = static_cast<float>(std::sqrt(static_cast<double>(total)) / kBins);
    const float d = static_cast<float>(std::sqrt(static_cast<double>(difference)) / kBins);

    const float g = std::min(t / s.levelReference, 1.0f) * hopWeight(rate, s.monoAdjustSeconds);
    const float a = std::pow(10.0f, 0.05f * s.stereoMusicAbove);
    const float b = std::pow(10.0f, -0.05f * s.stereoVoiceBelow);
    float floor = 0.0f;
    float step = -0.5f;
    if (t > 0.0f) {
        const float x = d / t * b;
        floor = x <= 2.0f ? std::max(x - 1.0f, 0.0f) : 1.0f;
        step = x <= 2.0f ? floor - 0.5f : 0.5f;
    }
    const float y = d / kFullScale / a;
    if (y <= 2.0f) floor *= std::max(y - 1.0f, 0.0f);
    stereoState = std::min(std::max(floor, stereoState + 2.0f * step * g), 1.0f);
    stereoMeter_ = 1.0f - stereoState;
    return stereoMeter_;
}

void AnalFmDeModule::vowelSibilance(const VoiceDetectionSettings& s, float rate, int32_t channels)
{
    const float e = 44100.0f / rate;
    const float p1 = std::pow(0.9f, e);
    const float p2 = std::pow(0.99f, e);
    const float p3 = std::pow(0.99875f, e);
    const float levelRate = hopWeight(rate, s.levelAdjustSeconds);
    const float decisionRate = hopWeight(rate, s.decisionSeconds);
    const int32_t kv0 = binOf(s.vowelsStart, rate);
    const int32_t kv1 = binOf(s.vowelsStop, rate);
    const int32_t ks0 = binOf(s.sibilancesStart, rate);
    const int32_t ks1 = binOf(s.sibilancesStop, rate);

    float sums[4] = {};
    for (int32_t c = 0; c < channels; ++c) {
        ChannelState& st = channelState[c];
        const float ev = bandEnergy(spectra[c], kv0, kv1);
        const float es = bandEnergy(spectra[c], ks0, ks1);
        st.slowLevel = st.slowLevel * p3 + 0.001f * ev;
        st.peakVowel = std::max({p1 * st.peakVowel + 0.1f * ev, p2 * st.peakVowel, 0.25f * st.slowLevel});
        st.peakSibilance = std::max({p1 * st.peakSibilance + 0.1f * es, 0.075f * st.peakVowel,
                                     p2 * st.peakSibilance, 0.25f * st.slowLevel});
        st.peakVowel = std::max(st.peakVowel, 0.075f * st.peakSibilance);

        // A peak tracker that has reached 0 (slowLevel underflows after a
        // long digital silence) leaves the band levels as they are.
        if (st.peakVowel > 0.0f && st.peakSibilance > 0.0f) {
            const float rV = ev / st.peakVowel;
            const float rS = es / st.peakSibilance * s.sibilanceMultiplier;
            if (rV > s.vowelThreshold) {
                const float q = aboveThreshold(rV, s.vowelThreshold) * levelRate;
                st.sibilanceLevel = st.sibilanceLevel * (1.0f - q) + q * rS;
            }
            if (rS > s.sibilanceThreshold) {
                const float q = aboveThreshold(rS, s.sibilanceThreshold) * levelRate;
                st.vowelLevel = st.vowelLevel * (1.0f - q) + q * rV;
            }
        }

        const float m = std::max(st.vowelLevel, st.sibilanceLevel);
        float d = 0.0f;
        if (m < s.voiceThreshold)
            d = 2.0f * (1.0f - m / s.voiceThreshold);
        else if (m > s.musicThreshold)
            d = -16.0f * std::min(m - s.musicThreshold, 1.0f);
        st.voiceState = std::clamp(st.voiceState + d * decisionRate, 0.0f, 1.0f);

        sums[0] += st.vowelLevel;
        sums[1] += st.sibilanceLevel;
        sums[2] += m;
        sums[3] += st.voiceState;
    }
    const float share = 1.0f / static_cast<float>(channels);
    vowelsMeter_ = sums[0] * share;
    sibilanceMeter_ = sums[1] * share;
    maximumMeter_ = sums[2] * share;
    decisionMeter_ = sums[3] * share;
}

}  // namespace velorin
