// Look-ahead smoothing of the band gains (a centred moving average of half a
// period of "Lowpass below", then the look-ahead minimum) and the linking of
// the two channels' gains (matrix, separation and linking stages, with the
// centre-gain pair the meters report).
#include <algorithm>
#include <cmath>

#include <immintrin.h>

#include "dsp/SseMath.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/EngineMath.h"
#include "dynamics/MovingAverageRows.h"
#include "platform/VectorForms.h"

namespace velorin {

using namespace engine;

namespace {

// The factor that restores part of the level a coupling took away.
float constantSumFactor(float before, float after, float v)
{
    const float j = after / before;
    return j / ((1.0f - j) * (1.0f - v) - 1.0f) + 2.0f;
}

}  // namespace

// Multiples of 8 before the decimation shift; anything under 4 samples is 0.
AgcEngine::SmoothingLengths AgcEngine::smoothingLengths() const
{
    const AgcEngineSettings& s = *settings;
    SmoothingLengths l;
    l.n = fftSize();
    int32_t w = s.lowpassBelowHz > 0.0f ? truncatedIn(sampleRate() * 0.5f / s.lowpassBelowHz, 0, kMaxFftSize)
                                        : 0;
    w = std::min(w, fftSize() / 4);
    l.w = (w + 4) & ~7;
    const int32_t a = truncatedIn(sampleRate() * 0.001f * s.lookaheadMs + 0.5f, 0, kMaxFftSize);
    l.a = (a + 4) & ~7;
    if (decimator.decimated) {
        l.n >>= decimator.decimationShift;
        l.w >>= decimator.decimationShift;
        l.a >>= decimator.decimationShift;
    }
    l.w = std::min(l.w, l.n / 4);
    return l;
}

namespace {

// d[i] *= scale from i, eight values a step (where the processor has AVX);
// returns the index reached.
__attribute__((target("avx"))) int32_t scaleRowWide(float* d, int32_t i, int32_t hi, float scale)
{
    const __m256 s = _mm256_set1_ps(scale);
    for (; i + 8 <= hi; i += 8) _mm256_storeu_ps(d + i, _mm256_mul_ps(_mm256_loadu_ps(d + i), s));
    return i;
}

// d[i] *= scale for i in [lo, hi).
void scaleRow(float* d, int32_t lo, int32_t hi, float scale)
{
    const __m128 s = _mm_set1_ps(scale);
    int32_t i = wideRegistersAvailable() ? scaleRowWide(d, lo, hi, scale) : lo;
    for (; i + 4 <= hi; i += 4) _mm_storeu_ps(d + i, _mm_mul_ps(_mm_loadu_ps(d + i), s));
    for (; i < hi; ++i) d[i] *= scale;
}

template <bool Two>
void averageRows(const float* s0, float* d0, const float* s1, float* d1, int32_t n, int32_t w)
{
    float sum0 = 0.0f;
    float sum1 = 0.0f;
    for (int32_t j = 0; j < w; ++j) {
        sum0 += s0[j];
        if constexpr (Two) sum1 += s1[j];
    }
    for (int32_t i = 0; i < w; ++i) {
        const float count = static_cast<float>(i + w + 1);
        sum0 += s0[i + w];
        d0[i] = sum0 / count;
        if constexpr (Two) {
            sum1 += s1[i + w];
            d1[i] = sum1 / count;
        }
    }
    // The full windows: the running sums go into the rows as they are, and
    // a pass after the chain scales them, four values a vector.
    const float inv = 1.0f / static_cast<float>(2 * w + 1);
#pragma GCC unroll 4
    for (int32_t i = w; i < n - w; ++i) {
        sum0 += s0[i + w];
        d0[i] = sum0;
        sum0 -= s0[i - w];
        if constexpr (Two) {
            sum1 += s1[i + w];
            d1[i] = sum1;
            sum1 -= s1[i - w];
        }
    }
    scaleRow(d0, w, n - w, inv);
    if constexpr (Two) scaleRow(d1, w, n - w, inv);
    for (int32_t i = std::max(n - w, w); i < n; ++i) {
        const float count = static_cast<float>(n - i + w);
        d0[i] = sum0 / count;
        sum0 -= s0[i - w];
        if constexpr (Two) {
            d1[i] = sum1 / count;
            sum1 -= s1[i - w];
        }
    }
}

}  // namespace

void movingAverageRows(const float* s0, float* d0, const float* s1, float* d1, int32_t n, int32_t w)
{
    if (s1 && d1)
        averageRows<true>(s0, d0, s1, d1, n, w);
    else
        averageRows<false>(s0, d0, nullptr, nullptr, n, w);
}

void movingAverageQuad(const float* const* s, float* const* d, int32_t n, int32_t w)
{
    // The four rows side by side, lane r holding row r's running sum and
    // taking averageRows' operations for the row in its order: at the ends
    // the rows' values gathered a position at a time, over the full windows
    // turned four by four so that one register holds the four rows' values
    // at one position.
    auto at = [s](int32_t k) { return _mm_setr_ps(s[0][k], s[1][k], s[2][k], s[3][k]); };
    auto put = [d](int32_t k, __m128 v) {
        alignas(16) float lane[4];
        _mm_store_ps(lane, v);
        for (int32_t r = 0; r < 4; ++r) d[r][k] = lane[r];
    };
    __m128 sum = _mm_setzero_ps();
    for (int32_t j = 0; j < w; ++j) sum = _mm_add_ps(sum, at(j));
    for (int32_t i = 0; i < w; ++i) {
        const __m128 count = _mm_set1_ps(static_cast<float>(i + w + 1));
        sum = _mm_add_ps(sum, at(i + w));
        put(i, _mm_div_ps(sum, count));
    }
    const float inv = 1.0f / static_cast<float>(2 * w + 1);
    const __m128 invs = _mm_set1_ps(inv);
    int32_t i = w;
    for (; i + 4 <= n - w; i += 4) {
        __m128 a0 = _mm_loadu_ps(s[0] + i + w);
        __m128 a1 = _mm_loadu_ps(s[1] + i + w);
        __m128 a2 = _mm_loadu_ps(s[2] + i + w);
        __m128 a3 = _mm_loadu_ps(s[3] + i + w);
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        __m128 b0 = _mm_loadu_ps(s[0] + i - w);
        __m128 b1 = _mm_loadu_ps(s[1] + i - w);
        __m128 b2 = _mm_loadu_ps(s[2] + i - w);
        __m128 b3 = _mm_loadu_ps(s[3] + i - w);
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        sum = _mm_add_ps(sum, a0);
        __m128 o0 = sum;
        sum = _mm_sub_ps(sum, b0);
        sum = _mm_add_ps(sum, a1);
        __m128 o1 = sum;
        sum = _mm_sub_ps(sum, b1);
        sum = _mm_add_ps(sum, a2);
        __m128 o2 = sum;
        sum = _mm_sub_ps(sum, b2);
        sum = _mm_add_ps(sum, a3);
        __m128 o3 = sum;
        sum = _mm_sub_ps(sum, b3);
        _MM_TRANSPOSE4_PS(o0, o1, o2, o3);
        _mm_storeu_ps(d[0] + i, _mm_mul_ps(o0, invs));
        _mm_storeu_ps(d[1] + i, _mm_mul_ps(o1, invs));
        _mm_storeu_ps(d[2] + i, _mm_mul_ps(o2, invs));
        _mm_storeu_ps(d[3] + i, _mm_mul_ps(o3, invs));
    }
    for (; i < n - w; ++i) {
        sum = _mm_add_ps(sum, at(i + w));
        put(i, _mm_mul_ps(sum, invs));
        sum = _mm_sub_ps(sum, at(i - w));
    }
    for (i = std::max(n - w, w); i < n; ++i) {
        put(i, _mm_div_ps(sum, _mm_set1_ps(static_cast<float>(n - i + w))));
        sum = _mm_sub_ps(sum, at(i - w));
    }
}

void lookAheadMinimum(float* g, int32_t n, int32_t a)
{
    for (int32_t i = 0; i < n - a; ++i) g[i] = sseMin(g[i], g[i + a]);
    const float last = g[n - 1];
    for (int32_t i = std::max(n - a, 0); i < n; ++i) g[i] = sseMin(g[i], last);
}

void AgcEngine::movingAverage(const float* source, float* destination, int32_t channel, int32_t w)
{
    const int32_t n = std::min(fftSize() >> decimator.decimationShift, kRow);
    w = std::clamp(w, 0, n / 4);
    movingAverageRows(source + channel * kRow, destination + channel * kRow, nullptr, nullptr, n, w);
}

void AgcEngine::smoothInto(const float* source, float* destination, int32_t channel)
{
    if (!source || !destination) return;
    const SmoothingLengths l = smoothingLengths();
    const int32_t n = std::min(l.n, kRow);
    if (l.w > 0)
        movingAverage(source, destination, channel, l.w);
    else
        std::copy(source + channel * kRow, source + channel * kRow + n, destination + channel * kRow);
    const AgcEngineSettings& s = *settings;
    if (l.a > 0 && n > 0 && (!s.symmetricAgc || s.extraBandsOn))
        lookAheadMinimum(destination + channel * kRow, n, l.a);
}

void AgcEngine::lookaheadSmooth(int32_t channel)
{
    if (channel < 0 || channel >= kChannels) return;
    if (channelState.limiterGainsSet[channel])
        smoothInto(scratch.limiterGains, scratch.limiterGainsSmoothed, channel);
    smoothInto(scratch.bandGainBuffers[0], tables.gainArrays, channel);
}

void AgcEngine::lookaheadSmoothBuffer(int32_t channel, int32_t buffer)
{
    if (channel < 0 || channel >= kChannels || buffer < 0 || buffer >= kBands) return;
    if (channelState.limiterGainsSet[channel] && buffer % 2 == 0)
        smoothInto(scratch.limiterGains, scratch.limiterGainsSmoothed, channel);
    smoothInto(scratch.bandGainBuffers[buffer], buffer == 1 ? scratch.secondGains : tables.gainArrays,
               channel);
}

void AgcEngine::linkChannelGains(float* gains, int32_t channelCount, uint32_t linkCentreGains, bool fullRate)
{
    if (!gains || channelCount < 1) return;
    const AgcEngineSettings& s = *settings;
    const int32_t n = std::min(
        (decimator.decimated && !fullRate) ? fftSize() >> decimator.decimationShift : fftSize(), kRow);
    const bool centreCoupling = (linkCentreGains & 0xff) != 0 && coef.extraBandsFlag && !s.secondGainPath;
    float* ga = gains;
    float* gb = gains + kRow;
    const bool pair = channelCount >= 2;

    // 1. Matrix: the sum gain within limits of the difference gain.
    if (pair && s.midSide && s.neverReduceStereo) {
        const float b = s.sideGain;
        const float d = s.sideDetectGain;
        const float r = s.matrixRelativeRatio;
        const float o = b / d;
        const float v = o * 1.4142135f;
        float w = 0.0f, k = 1.0f, t = o, u = 1.0f / b;
        if (r < 1000.0f) {
            const float m = 1.0f / sseMax(r, 1.0f);
            w = m;
            k = 1.0f - m;
            t = o * (1.0f - m) + m;
            u = (1.0f / b) * (1.0f - m) + m;
        }
        for (int32_t i = 0; i < n; ++i) {
            const float x = sseMin(gb[i] * v, ga[i]);
            const float b1 = x * w + gb[i] * k;
            const float a1 = sseMin(b1 * t, x);
            ga[i] = a1;
            gb[i] = sseMax(a1 * u, b1);
        }
    }

    // 2. The centre gains.
    const int32_t mid = fftSize() / 2;
    float c0 = ga[mid] / channelState.extraMidRatio[0];
    float c1 = pair ? gb[mid] / channelState.extraMidRatio[1] : 1.0f;
    if (!pair) {
        channelState.centreGain[0] = c0;
        return;
    }
    const float v = s.constantSum;
    const bool keepSum = v != 0.0f && !std::isnan(v);

    // 3. Separation: each reduction moves towards the larger of the two.
    const float m = s.subSettings->channelSeparation;
    if (m < 1.0f) {
        const float sep = 1.0f - m;
        if (centreCoupling) {
            const float q = sep / sseMin(sseMin(c0, c1), 1.0f);
            const float r0 = 1.0f / c0;
            const float r1 = 1.0f / c1;
            c0 = 1.0f / sseMax(r0, m * r0 + q);
            c1 = 1.0f / sseMax(r1, m * r1 + q);
        }
        for (int32_t i = 0; i < n; ++i) {
            const float a = ga[i];
            const float b = gb[i];
            const float ra = 1.0f / a;
            const float rb = 1.0f / b;
            const float z = sseMax(ra, rb) * sep;
            const float a1 = 1.0f / sseMax(m * ra + z, ra);
            const float b1 = 1.0f / sseMax(m * rb + z, rb);
            const float f = keepSum ? constantSumFactor(a + b, a1 + b1, v) : 1.0f;
            ga[i] = a1 * f;
            gb[i] = b1 * f;
        }
    }

    // 4. Linking: the two gains stay within "Channel linking" dB.
    const float c = s.channelLinking;
    if (c < 32.0f) {
        const float t = std::pow(10.0f, c * 0.05f);
        if (centreCoupling) {
            const float g = sseMin(sseMin(c0, c1), 1.0f) * t;
            c0 = sseMin(g, c0);
            c1 = sseMin(g, c1);
        }
        for (int32_t i = 0; i < n; ++i) {
            const float a = ga[i];
            const float b = gb[i];
            const float a1 = sseMin(b * t, a);
            const float b1 = sseMin(a * t, b);
            const float f = keepSum ? constantSumFactor(a + b, a1 + b1, v) : 1.0f;
            ga[i] = a1 * f;
            gb[i] = b1 * f;
        }
    }
    channelState.centreGain[0] = c0;
    channelState.centreGain[1] = c1;
}

}  // namespace velorin
