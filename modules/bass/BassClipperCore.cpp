// The bass clipper's work on its clipped bass after the clipping: flat tops
// in place of valleys, and the harmonics filter.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

#include "core/FftSpecs.h"
#include "dsp/BlockFraming.h"
#include "modules/bass/BassClipper.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr float kLogOffset = 1.000001f;
constexpr int32_t kSecondLogTable = 2080;  // where the clipped log magnitudes start in the scratch spectrum
constexpr int32_t kHarmonics = 9;          // odd harmonics 3 .. 19
constexpr float kHarmonicStep[kHarmonics] = {0.33333334f, 0.2f,        0.14285715f, 0.11111111f, 0.09090909f,
                                             0.07692308f, 0.06666667f, 0.05882353f, 0.05263158f};

inline float magnitude(const float* spectrum, int32_t k)
{
    return std::sqrt(spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1]);
}

// Linear interpolation of a table at q >= 0 (the table holds one entry past
// the last position read).
inline float interpolate(const float* table, float q)
{
    const int32_t i = static_cast<int32_t>(q);
    const float f = q - static_cast<float>(i);
    return (1.0f - f) * table[i] + f * table[i + 1];
}

}  // namespace

bool BassClipper::pushIntoValleys(const float* bass, float* clipped, const float* out, int32_t count,
                                  const float* window, float level)
{
    int32_t v = -1;  // start of a run on the positive side
    int32_t w = -1;  // and on the negative side
    bool changed = false;
    auto push = [&](int32_t j) {
        const float pushed = clipped[j] + 4.0f * (clipped[j] - out[j]);
        changed = changed || std::bit_cast<uint32_t>(pushed) != std::bit_cast<uint32_t>(clipped[j]);
        clipped[j] = pushed;
    };
    auto step = [&](int32_t i) {
        const float L = window[i] * level;
        const float b = bass[i];
        const float y = out[i];
        if (b < L) {
            v = y >= L ? i : -1;
        } else if (y >= L) {
            if (v != -1) {
                for (int32_t j = v + 1; j < i; ++j)
                    if (out[j] <= clipped[j]) push(j);
            }
            v = i;
        }
        if (b > -L) {
            w = y <= -L ? i : -1;
        } else if (y <= -L) {
            if (w != -1) {
                for (int32_t j = w + 1; j < i; ++j)
                    if (clipped[j] <= out[j]) push(j);
            }
            w = i;
        }
    };
    // Four samples a step while the bass of all four lies inside +-L (the
    // comparisons fail for NaN, as the one-sample step's): each then only
    // restarts both runs, so the last of the four decides them.
    const __m128 levels = _mm_set1_ps(level);
    const __m128 sign = _mm_set1_ps(-0.0f);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 L = _mm_mul_ps(_mm_loadu_ps(window + i), levels);
        const __m128 minusL = _mm_xor_ps(L, sign);
        const __m128 b = _mm_loadu_ps(bass + i);
        if (_mm_movemask_ps(_mm_and_ps(_mm_cmplt_ps(b, L), _mm_cmplt_ps(minusL, b))) == 0xf) {
            const __m128 y = _mm_loadu_ps(out + i);
            v = (_mm_movemask_ps(_mm_cmpge_ps(y, L)) & 8) ? i + 3 : -1;
            w = (_mm_movemask_ps(_mm_cmple_ps(y, minusL)) & 8) ? i + 3 : -1;
        } else {
            for (int32_t j = i; j < i + 4; ++j) step(j);
        }
    }
    for (; i < count; ++i) step(i);
    return changed;
}

namespace {

std::atomic<bool> keptValleySpectrumOn{true};

}  // namespace

bool BassClipper::useKeptValleySpectrum(bool on)
{
    return keptValleySpectrumOn.exchange(on, std::memory_order_relaxed);
}

bool BassClipper::keptValleySpectrumRuns()
{
    return keptValleySpectrumOn.load(std::memory_order_relaxed);
}

void BassClipper::fillValleys(const float* bass, float* clipped, float* out, int32_t count,
                              const float* window, float level, bool outFiltered, const float* keptSpectrum)
{
    const bool changed = pushIntoValleys(bass, clipped, out, count, window, level);
    if (!changed && outFiltered) return;
    if (!changed && keptSpectrum) {
        // (out's two floats past the samples as the in-place filter leaves them.)
        fkFftInvCCSToR32(keptSpectrum, out, fftSpec(fftOrder()), fftWorkBuffer());
        out[count] = keptSpectrum[count];
        out[count + 1] = keptSpectrum[count + 1];
        ++keptValleySpectra;
        return;
    }
    lowpassB(clipped, out, count, false);
}

void BassClipper::filterHarmonics(FftContext& fft, const FftWorkMemory& work, const BlockInfo& info,
                                  const float* rest, float* bassSpectrum, float* out, float amount,
                                  float offsetDb, float bypass, float* reference, int32_t type,
                                  const float* levels, const float* outLowpass, float* gains)
{
    fft.attachWorkMemory(work);
    const BlockFraming f = blockFramingOf(info, kMaxOrder, true);
    if (f.length <= 0 || !fft.fftWorkBuffer()) return;
    if (f.fftOrder != fft.fftOrder()) fft.setFftOrder(f.fftOrder);
    fft.setSampleRate(f.sampleRate);
    const int32_t N = f.length;
    const int32_t K = N / 2;
    if (reference) {
        for (int32_t i = 0; i < N; ++i) reference[i] = rest[i] + out[i];
    }
    if (!(amount > 0.0f)) return;
    const FkFftSpec32* spec = fftSpec(f.fftOrder);
    float* Y = out;
    const float* X = bassSpectrum;
    fkFftFwdRToCCS32(out, Y, spec, fft.fftWorkBuffer());

    if (type == 0) {
        // Every bin pulled towards its unclipped level.
        for (int32_t k = 0; k < K; ++k) {
            const double unclipped = static_cast<double>(outLowpass[k]) * magnitude(X, k);
            const float rho = std::min(static_cast<float>((unclipped + 0.01) / (magnitude(Y, k) + 0.01f)),
                                       1.0f);
            const float g = 1.0f + amount * (std::sqrt(rho) - 1.0f);
            Y[2 * k] *= g;
            Y[2 * k + 1] *= g;
        }
    } else if (N > 1) {
        const float rate = std::max(f.sampleRate, 1.0f);
        const int32_t kFade = std::min(static_cast<int32_t>(static_cast<float>(N * 2600) / rate), K);
        const int32_t kHigh = static_cast<int32_t>(static_cast<float>(N * 3200) / rate);
        const int32_t count = kHigh < K ? kHigh + 1 : K;
        float limits[kHarmonics];
        for (int32_t j = 0; j < kHarmonics; ++j)
            limits[j] = std::pow(10.0f, 0.05f * (levels[3 + 2 * j] + offsetDb));

        // Log magnitudes: LX over the bass spectrum's first floats, LY further on.
        float* LX = bassSpectrum;
        float* LY = bassSpectrum + kSecondLogTable;
        for (int32_t k = 0; k < count; ++k) LX[k] = std::log(magnitude(X, k) + kLogOffset);
        for (int32_t k = 0; k < count; ++k) LY[k] = std::log(magnitude(Y, k) + kLogOffset);
        LX[count] = LX[count - 1];
        LY[count] = LY[count - 1];

        float e1 = 1.0f;
        for (int32_t k = 0; k < count; ++k) {
            auto smaller = [&](float q) {
                return std::exp(std::min(interpolate(LY, q), interpolate(LX, q)));
            };
            float allowed = std::max(smaller(static_cast<float>(k)) * outLowpass[k], 0.0f);
            for (int32_t j = 0; j < kHarmonics; ++j)
                allowed = std::max(allowed, smaller(static_cast<float>(k) * kHarmonicStep[j]) * limits[j] *
                                                outLowpass[k]);
            const float my = magnitude(Y, k);
            const float g = std::pow(std::min((allowed + 0.01f) / (my + 0.01f), 1.0f), amount);
            gains[k] = g;
            e1 += my * my * g;
        }

        float t0 = 1.0f;
        if (bypass != 0.0f) {
            for (int32_t k = 0; k < count; ++k) {
                Y[2 * k] *= gains[k];
                Y[2 * k + 1] *= gains[k];
            }
        } else {
            // The cleanup filter: gains smoothed across frequency, the fall
            // and the rise per bin following the block's overlap.
            const float u = std::max(2.0f * static_cast<float>(f.hop) / static_cast<float>(N), 1e-3f);
            const float fall = 0.1f * u;
            const float rise = 0.1f / u;
            float* S = LX;  // LX is no longer needed
            float next = 0.0f;
            for (int32_t k = count - 1; k >= 0; --k) {
                S[k] = std::max(LY[k] * gains[k], fall * next);
                next = S[k];
            }
            float previous = 1.0f;
            for (int32_t k = 0; k < count; ++k) {
                S[k] = std::min({S[k] / LY[k], 1.0f, previous + rise});
                previous = S[k];
            }
            for (int32_t k = count - 2; k >= 0; --k) S[k] = std::min(S[k + 1] + rise, S[k]);
            float e2 = 1.0f;
            for (int32_t k = 0; k < count; ++k) {
                Y[2 * k] *= S[k];
                Y[2 * k + 1] *= S[k];
                e2 += Y[2 * k] * Y[2 * k] + Y[2 * k + 1] * Y[2 * k + 1];
            }
            t0 = e1 / e2;
            for (int32_t k = 0; k < count; ++k) {
                Y[2 * k] *= t0;
                Y[2 * k + 1] *= t0;
            }
        }
        const int32_t fading = count - kFade;
        if (fading > 0) {
            const float step = t0 / static_cast<float>(fading + 1);
            float v = t0 - step;
            for (int32_t k = kFade; k < count; ++k, v -= step) {
                Y[2 * k] *= v;
                Y[2 * k + 1] *= v;
            }
        }
        for (int32_t k = count; k <= K; ++k) Y[2 * k] = Y[2 * k + 1] = 0.0f;
    }
    fkFftInvCCSToR32(Y, out, spec, fft.fftWorkBuffer());
}

}  // namespace velorin
