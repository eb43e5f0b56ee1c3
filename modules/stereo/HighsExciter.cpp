#include "modules/stereo/HighsExciter.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/BlockFraming.h"
#include "dsp/ChannelOrder.h"
#include "dsp/SettingsFieldRows.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr int32_t kLargestBlockOrder = 12;

std::atomic<bool> pairedChannelsOn{true};

// x rounded to a multiple of 8.
inline int32_t roundTo8(int32_t x)
{
    return (x + 4) & ~7;
}

// Bins below `from` cleared, the ramp up to `to` (exclusive) weighted by
// ((j + 1) / (to - from + 1))^2; bins above `last` take no ramp. The
// inverse transform's 1/n is folded in: every value below `end` is then
// multiplied by scale, as the kit's scaled copy multiplies it (the ramp's
// value times its weight first).
void highPassScaled(float* spectrum, int32_t from, int32_t to, int32_t last, int32_t end, float scale)
{
    const int32_t zeroBins = std::max(0, std::min(from, last + 1));
    for (int32_t b = 0; b < zeroBins; ++b) spectrum[2 * b] = spectrum[2 * b + 1] = 0.0f;
    const float span = static_cast<float>(to - from + 1);
    const int32_t rampBins = std::max(0, std::min(to - from, last + 1 - from));
    // Four bins a step: CVTDQ2PS and DIVPS round as the one-bin casts and
    // division, and each value takes its weight, then the scale.
    const __m128 spans = _mm_set1_ps(span);
    const __m128 scales = _mm_set1_ps(scale);
    int32_t j = 0;
    for (; j + 4 <= rampBins; j += 4) {
        const __m128 w = _mm_div_ps(_mm_cvtepi32_ps(_mm_setr_epi32(j + 1, j + 2, j + 3, j + 4)), spans);
        const __m128 weights = _mm_mul_ps(w, w);
        float* bins = spectrum + 2 * (from + j);
        _mm_storeu_ps(bins,
                      _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(bins), _mm_unpacklo_ps(weights, weights)), scales));
        _mm_storeu_ps(
            bins + 4,
            _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(bins + 4), _mm_unpackhi_ps(weights, weights)), scales));
    }
    for (; j < rampBins; ++j) {
        const float w = static_cast<float>(j + 1) / span;
        spectrum[2 * (from + j)] = spectrum[2 * (from + j)] * (w * w) * scale;
        spectrum[2 * (from + j) + 1] = spectrum[2 * (from + j) + 1] * (w * w) * scale;
    }
    for (int32_t i = std::max(2 * zeroBins, 2 * (from + j)); i < end; ++i) spectrum[i] *= scale;
}

}  // namespace

// In chunks of 64 samples: the slopes and their magnitudes four at a time,
// the peak's serial recurrence over the magnitudes (in their row, four
// samples a pass), then the clamp and the difference four at a time
// (std::clamp is std::min(std::max(v, lo), hi): max_ps(lo, v) then
// min_ps(hi, m), each the second operand where the two are unordered or
// equal, as the std forms keep their first).
void HighsExciter::slopeExcess(float* x, int32_t count, float decay, float r)
{
    constexpr int32_t kChunk = 64;
    alignas(16) float slopes[kChunk];
    alignas(16) float peaks[kChunk];  // the slopes' magnitudes, then the peaks
    const __m128 his = _mm_set1_ps(r);
    const __m128 los = _mm_set1_ps(-r);
    const __m128 sign = _mm_set1_ps(-0.0f);
    float previous = 0.0f;  // the input sample before the chunk
    float peak = 1.0f;
    auto step = [&](int32_t j) {
        peak = std::max(decay * peak, peaks[j]);
        peaks[j] = peak;
    };
    for (int32_t start = 1; start < count; start += kChunk) {
        float* v = x + start;
        const int32_t n = std::min(kChunk, count - start);
        slopes[0] = v[0] - previous;
        peaks[0] = std::fabs(slopes[0]);
        int32_t j = 1;
        for (; j + 4 <= n; j += 4) {
            const __m128 slope = _mm_sub_ps(_mm_loadu_ps(v + j), _mm_loadu_ps(v + j - 1));
            _mm_storeu_ps(slopes + j, slope);
            _mm_storeu_ps(peaks + j, _mm_andnot_ps(sign, slope));
        }
        for (; j < n; ++j) {
            slopes[j] = v[j] - v[j - 1];
            peaks[j] = std::fabs(slopes[j]);
        }
        previous = v[n - 1];
        for (j = 0; j + 4 <= n; j += 4) {
            step(j);
            step(j + 1);
            step(j + 2);
            step(j + 3);
        }
        for (; j < n; ++j) step(j);
        for (j = 0; j + 4 <= n; j += 4) {
            const __m128 slope = _mm_load_ps(slopes + j);
            const __m128 p = _mm_load_ps(peaks + j);
            const __m128 held = _mm_min_ps(_mm_mul_ps(his, p), _mm_max_ps(_mm_mul_ps(los, p), slope));
            _mm_storeu_ps(v + j, _mm_sub_ps(slope, held));
        }
        for (; j < n; ++j) v[j] = slopes[j] - std::clamp(slopes[j], -r * peaks[j], r * peaks[j]);
    }
}

void HighsExciter::slopeExcessPair(float* x0, float* x1, int32_t count, float decay, float r)
{
    constexpr int32_t kChunk = 64;
    alignas(16) float slopes[2][kChunk];
    alignas(16) float peaks[2][kChunk];  // the slopes' magnitudes, then the peaks
    const __m128 his = _mm_set1_ps(r);
    const __m128 los = _mm_set1_ps(-r);
    const __m128 sign = _mm_set1_ps(-0.0f);
    float* const rows[2] = {x0, x1};
    float previous[2] = {0.0f, 0.0f};  // each row's input sample before the chunk
    float peak0 = 1.0f, peak1 = 1.0f;
    float* const p0 = peaks[0];
    float* const p1 = peaks[1];
    auto step = [&](int32_t j) {
        peak0 = std::max(decay * peak0, p0[j]);
        peak1 = std::max(decay * peak1, p1[j]);
        p0[j] = peak0;
        p1[j] = peak1;
    };
    for (int32_t start = 1; start < count; start += kChunk) {
        const int32_t n = std::min(kChunk, count - start);
        for (int32_t c = 0; c < 2; ++c) {
            const float* v = rows[c] + start;
            float* slope = slopes[c];
            float* magnitude = peaks[c];
            slope[0] = v[0] - previous[c];
            magnitude[0] = std::fabs(slope[0]);
            int32_t j = 1;
            for (; j + 4 <= n; j += 4) {
                const __m128 d = _mm_sub_ps(_mm_loadu_ps(v + j), _mm_loadu_ps(v + j - 1));
                _mm_storeu_ps(slope + j, d);
                _mm_storeu_ps(magnitude + j, _mm_andnot_ps(sign, d));
            }
            for (; j < n; ++j) {
                slope[j] = v[j] - v[j - 1];
                magnitude[j] = std::fabs(slope[j]);
            }
            previous[c] = v[n - 1];
        }
        int32_t j = 0;
        for (; j + 4 <= n; j += 4) {
            step(j);
            step(j + 1);
            step(j + 2);
            step(j + 3);
        }
        for (; j < n; ++j) step(j);
        for (int32_t c = 0; c < 2; ++c) {
            float* v = rows[c] + start;
            const float* slope = slopes[c];
            const float* p = peaks[c];
            for (j = 0; j + 4 <= n; j += 4) {
                const __m128 d = _mm_load_ps(slope + j);
                const __m128 q = _mm_load_ps(p + j);
                const __m128 held = _mm_min_ps(_mm_mul_ps(his, q), _mm_max_ps(_mm_mul_ps(los, q), d));
                _mm_storeu_ps(v + j, _mm_sub_ps(d, held));
            }
            for (; j < n; ++j) v[j] = slope[j] - std::clamp(slope[j], -r * p[j], r * p[j]);
        }
    }
}

bool HighsExciter::usePairedChannels(bool on)
{
    pairedChannelsOn.store(on, std::memory_order_relaxed);
    return on;
}

HighsExciter::HighsExciter(const HighsExciterSettings* block) : settings(block)
{
    DspModule::reset();
    setFftOrder(12);
    setSampleRate(0.0f);
}

float HighsExciter::gainOf(const HighsExciterSettings& s)
{
    float g = s.invert ? -s.strength : s.strength;
    if (s.oversampling == 1)
        g *= 1.05f;
    else if (s.oversampling > 1)
        g *= 1.15f;
    return g;
}

void HighsExciter::process(const BlockContext& context) noexcept
{
    if (!context.info || !context.work) return;
    const FftWorkMemory& memory = *context.work;
    const AnalysisTableSpec& frame = *context.info;
    float* audio = context.block;
    const int32_t channels = context.channels;
    uint8_t* toggle = context.traversal;
    attachWorkMemory(memory);
    if (!settings || !audio || !fftWorkBuffer()) return;
    const BlockFraming f = blockFramingOf(frame, kLargestBlockOrder, true);
    if (f.length <= 0) return;
    const HighsExciterSettings s = readSettings(*settings, kHighsExciterFloatRows);
    setSampleRate(f.sampleRate);
    if (f.fftOrder != fftOrder()) setFftOrder(f.fftOrder);
    const int32_t order = f.fftOrder;
    const int32_t N = 1 << order;

    ScratchClaim<1> scratch(frame.scratchPool);
    if (!scratch.ok()) return;
    float* E = scratch[0];
    const float G = gainOf(s);
    const int32_t count = std::clamp(channels, 0, 2);
    if (count > 0) {
        const float rate = std::max(std::isfinite(f.sampleRate) ? f.sampleRate : 1.0f, 1.0f);
        const int32_t g = s.oversampling;  // held in 0 .. 2 by the read
        const float decay = 1.0f - s.tightness;
        const float r = s.roughness;
        const int32_t upOrder = order + g;
        const int32_t M = N << g;
        const int32_t kB = std::min(static_cast<int32_t>(s.fullHz * static_cast<float>(N) / rate + 0.5f),
                                    N / 2);
        const int32_t kA = std::min(
            {static_cast<int32_t>(s.startHz * static_cast<float>(N) / rate + 0.5f), N / 2, kB});
        const int32_t a1 = roundTo8(kA / 2), b1 = roundTo8(kB / 2);
        const int32_t a2 = roundTo8(kA), b2 = roundTo8(kB);
        float* const spectrum = spectrumBuffer;
        // The upsampled waveform in a row of its own, so that its forward
        // transform runs out of place (no staging copy in the kit).
        float* const x = waveformBuffer;
        const float upScale = fkFftInvScale32(fftSpec(upOrder));
        const float scale = fkFftInvScale32(fftSpec(order));

        // The high-passed block upsampled into row x of channel c.
        const auto upsampled = [&](int32_t c, float* x) {
            fkFftFwdRToCCS32(audio + c * kStride, spectrum, fftSpec(order), fftWorkBuffer());
            // The inverses take the 1/n in the high-pass's pass (the
            // upsampled spectrum's zero padding stays zero).
            highPassScaled(spectrum, a1, b1, N / 2, N, upScale);
            std::memset(spectrum + N, 0, sizeof(float) * static_cast<size_t>(M + 2 - N));
            fkFftInvScaledCCSToR32(spectrum, x, M, fftSpec(upOrder), fftWorkBuffer());
        };
        // The excess in row x high-passed back down into channel c's residue,
        // added to the block unless the channels swap their residues.
        const auto residue = [&](int32_t c, float* x) {
            fkFftFwdRToCCS32(x, spectrum, fftSpec(upOrder), fftWorkBuffer());
            highPassScaled(spectrum, a2, b2, M / 2, N + 1, scale);
            spectrum[N + 1] = 0.0f;
            fkFftInvScaledCCSToR32(spectrum, E + c * kStride, N, fftSpec(order), fftWorkBuffer());
            if (!(s.swapChannels && c <= 1)) {
                float* y = audio + c * kStride;
                const float* e = E + c * kStride;
                for (int32_t k = 0; k < N; ++k) y[k] += G * e[k];
            }
        };
        // The channels do not meet until the swap below: in any order (and
        // both slope passes in one) the bits are the same.
        if (count == 2 && !s.climbingOffset && pairedChannelsOn.load(std::memory_order_relaxed)) {
            float* const second = secondWaveform;
            forEachChannel(count, toggle, [&](int32_t c) { upsampled(c, c == 0 ? x : second); });
            slopeExcessPair(x, second, M, decay, r);
            if (toggle) *toggle = !*toggle;  // one visit's turn of the toggle, as below
            forEachChannel(count, toggle, [&](int32_t c) { residue(c, c == 0 ? x : second); });
        } else {
            forEachChannel(count, toggle, [&](int32_t c) {
                upsampled(c, x);
                if (!s.climbingOffset) {
                    slopeExcess(x, M, decay, r);
                } else {
                    float peak = 1.0f;
                    float follower = 0.0f;
                    for (int32_t i = 1; i < M; ++i) {
                        const float slope = x[i] - follower;
                        peak = std::max(decay * peak, std::fabs(slope));
                        follower += std::clamp(slope, -r * peak, r * peak);
                        x[i] -= follower;
                    }
                }
                residue(c, x);
            });
        }
    }
    // Each channel's residue into the other; one channel has no other.
    if (s.swapChannels && count == 2) {
        forEachChannel(count, toggle, [&](int32_t c) {
            float* y = audio + c * kStride;
            const float* e = E + (1 - c) * kStride;
            for (int32_t k = 0; k < N; ++k) y[k] += G * e[k];
        });
    } else if (s.swapChannels && toggle) {
        *toggle = !*toggle;
    }
}

}  // namespace velorin
