#include "modules/bass/Basstardizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/BlockFraming.h"
#include "dsp/ChannelOrder.h"
#include "dsp/SettingsFieldRows.h"
#include "platform/FftKit.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
constexpr float kStateLimit = 4e27f;
constexpr float kLogOffset = 1.000001f;
// The least softness the shaper divides by (its row lets it reach 0).
constexpr float kSoftnessFloor = 0.01f;
constexpr int32_t kSecondLogTable = 2080;  // where the rectified log magnitudes start in the mask buffer

std::atomic<bool> keptBlockSpectrumOn{true};
std::atomic<bool> pairedLowpassOn{true};
std::atomic<bool> fourBinMixOn{true};

inline float magnitude(const float* x, int32_t k)
{
    return std::sqrt(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
}

inline float squared(const float* x, int32_t k)
{
    return x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1];
}

inline void scaleBin(float* x, int32_t k, float g)
{
    x[2 * k] *= g;
    x[2 * k + 1] *= g;
}

// The mix of bin b: B's bin times inverseScale, the meter's sums. One
// compiled copy for every bin the one-bin form takes: a NaN's bits are
// whichever operand the compiled sums and products keep.
__attribute__((noinline)) void mixOneBin(float* B, const float* y, int32_t b, float up, float amt,
                                         float evenMinAmp, float inverseScale, double& before, double& after)
{
    const float mb = magnitude(B, b);
    const float my = magnitude(y, b);
    const float gm = std::max(std::min((mb + 1.0f) * up / (my + 1.0f), 1.0f), evenMinAmp) * amt;
    const float re = B[2 * b] + gm * y[2 * b + 1];
    const float im = B[2 * b + 1] - gm * y[2 * b];
    const float mixed = std::sqrt(re * re + im * im);
    const float scale = std::min((gm * my + mb + 1.0f) / (mixed + 1.0f), 4.0f);
    before += static_cast<double>(mb) * mb;
    const float mixedRe = re * scale;
    const float mixedIm = im * scale;
    after += static_cast<double>(mixedRe * mixedRe + mixedIm * mixedIm);
    B[2 * b] = mixedRe * inverseScale;
    B[2 * b + 1] = mixedIm * inverseScale;
}

// The mix's values of bins b .. b + 3 (four bins a step, each lane the
// one-bin steps in their order: SQRTPS and DIVPS round as SQRTSS and DIVSS,
// std::min(v, c) is MINPS(c, v) and std::max(v, c) MAXPS(c, v)): B's bins
// are written times inverseScale, each bin's mb and mixed power go to the
// rows for the meter's sums, taken in bin order by the caller. Where a NaN
// arises (in mb or the mixed values, which every NaN on the way reaches)
// nothing is written and the result is false: the one-bin form's NaN is
// whichever operand its compiled sums and products keep, so those bins take
// that form.
inline bool mixFourBins(float* B, const float* y, int32_t b, float up, float amt, float evenMinAmp,
                        float inverseScale, float* mbs, float* powers)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 lo = _mm_loadu_ps(B + 2 * b), hi = _mm_loadu_ps(B + 2 * b + 4);
    const __m128 ylo = _mm_loadu_ps(y + 2 * b), yhi = _mm_loadu_ps(y + 2 * b + 4);
    const __m128 br = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 bi = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 yr = _mm_shuffle_ps(ylo, yhi, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 yi = _mm_shuffle_ps(ylo, yhi, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 mb = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(br, br), _mm_mul_ps(bi, bi)));
    const __m128 my = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(yr, yr), _mm_mul_ps(yi, yi)));
    const __m128 q = _mm_div_ps(_mm_mul_ps(_mm_add_ps(mb, one), _mm_set1_ps(up)), _mm_add_ps(my, one));
    const __m128 gm = _mm_mul_ps(_mm_max_ps(_mm_set1_ps(evenMinAmp), _mm_min_ps(one, q)), _mm_set1_ps(amt));
    const __m128 re = _mm_add_ps(br, _mm_mul_ps(gm, yi));
    const __m128 im = _mm_sub_ps(bi, _mm_mul_ps(gm, yr));
    const __m128 mixed = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im)));
    const __m128 r = _mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(gm, my), mb), one), _mm_add_ps(mixed, one));
    const __m128 scale = _mm_min_ps(_mm_set1_ps(4.0f), r);
    const __m128 mixedRe = _mm_mul_ps(re, scale);
    const __m128 mixedIm = _mm_mul_ps(im, scale);
    const __m128 nan = _mm_or_ps(_mm_cmpunord_ps(mb, mb), _mm_cmpunord_ps(mixedRe, mixedIm));
    if (_mm_movemask_ps(nan) != 0) return false;
    _mm_storeu_ps(mbs, mb);
    _mm_storeu_ps(powers, _mm_add_ps(_mm_mul_ps(mixedRe, mixedRe), _mm_mul_ps(mixedIm, mixedIm)));
    const __m128 s = _mm_set1_ps(inverseScale);
    const __m128 outRe = _mm_mul_ps(mixedRe, s);
    const __m128 outIm = _mm_mul_ps(mixedIm, s);
    _mm_storeu_ps(B + 2 * b, _mm_unpacklo_ps(outRe, outIm));
    _mm_storeu_ps(B + 2 * b + 4, _mm_unpackhi_ps(outRe, outIm));
    return true;
}

// A held state back to 1 when it is not a number or runs away.
inline float saneState(float v)
{
    if (std::isnan(v) || v <= -kStateLimit || v >= kStateLimit) return 1.0f;
    return std::max(v, -3.9e27f);
}

inline float interpolate(const float* table, float q)
{
    const int32_t i = static_cast<int32_t>(q);
    const float f = q - static_cast<float>(i);
    return (1.0f - f) * table[i] + f * table[i + 1];
}

BasstardizerSettings readBlock(const BasstardizerSettings& live)
{
    return readSettings(live, kBasstardizerFloatRows);
}

}  // namespace

// What one block's settings and framing give, computed before the channels.
struct Basstardizer::Coefficients {
    int32_t n = 0;
    int32_t half = 0;
    int32_t head = 0;  // samples at the start that overlap the previous block
    int32_t hop = 0;   // where the next block starts
    bool heavy = false;
    float rate = 1.0f;
    const FkFftSpec32* spec = nullptr;
    const float* share = nullptr;       // the block's share of the overlap-added signal
    const float* tailWeight = nullptr;  // the plain tail
    const float* fullWeight = nullptr;  // the plain signal from the shares summed so far
    // Input low-pass.
    float inBin = 0.1f;
    float a = -1.0f, d = 0.0f, e = 0.0f;
    // Output filters.
    float outBin = 0.1f;
    float c = -1.0f;
    float highBin = 1.0f;
    // Legacy shaper.
    float softness = 0.01f;
    float z = 1.0f;
    float amount = 0.0f;
    int32_t lookahead = 0;
    // Immersive bands.
    int32_t m2 = 0, m3 = 0;
    float t0 = 0.0f;
};

Basstardizer::Basstardizer(bool immersive, const BasstardizerSettings* block)
    : legacy(!immersive)
    , settings(block)
{
    Basstardizer::reset();
}

void Basstardizer::reset()
{
    DspModule::reset();
    for (int32_t c = 0; c < 2; ++c) {
        peakHold[c] = peakSmooth[c] = 1.0f;
        levelIn[c] = levelOut[c] = 0.0f;
        firstBlock[c] = 1;
        std::memset(overlapTail[c], 0, sizeof(overlapTail[c]));
    }
    gainFactor = 1.0f;
}

bool Basstardizer::useFourBinMix(bool on)
{
    return fourBinMixOn.exchange(on, std::memory_order_relaxed);
}

bool Basstardizer::usePairedLowpass(bool on)
{
    return pairedLowpassOn.exchange(on, std::memory_order_relaxed);
}

bool Basstardizer::useKeptBlockSpectrum(bool on)
{
    keptBlockSpectrumOn.store(on, std::memory_order_relaxed);
    return on;
}

void Basstardizer::adaptiveLowpass(float* X, const Coefficients& k) const
{
    const int32_t K = k.half;
    const int32_t m2 = k.m2;
    // Mean level over the band.
    float sum = 1.0f;
    float count = static_cast<float>(m2);
    for (int32_t b = 0; b < m2; ++b) sum += magnitude(X, b);
    for (int32_t j = 0; m2 + j <= K; ++j) {
        const float w = std::clamp(k.t0 + 2.0f + static_cast<float>(j) * k.a, 0.0f, 1.0f);
        sum += w * magnitude(X, m2 + j);
        count += w;
    }
    const float kappa = 0.5f * std::max(count, 1.0f) / sum;

    // Upper bins: the gain falls faster where the bins are weak.
    float G = k.t0;
    float T = 2.0f * k.t0;
    for (int32_t b = m2; b <= K; ++b) {
        G = std::min(G, T);
        const float own = squared(X, b);
        scaleBin(X, b, G);
        const float below = squared(X, std::max(b - 1, 0));
        const float p = std::min(1.0f, std::sqrt(std::min(below, own)) * std::min(T, 1.0f) * kappa);
        G *= p + (1.0f - p) * k.e;
        T *= k.e;
    }
    // The estimate the lower bins start from, then the lower bins.
    float g = k.t0;
    for (int32_t b = m2 - 1; b >= k.m3; --b)
        g = std::min(1.0f, g + (std::min(magnitude(X, b) * g * kappa, 1.0f) - 1.0f) * k.a);
    const float gi = k.a / std::max(g, 0.75f);
    float U = k.t0;
    float V = k.t0 - 2.0f;
    for (int32_t b = m2 - 1; b >= 0; --b) {
        V = std::min(V + 1.0f - k.d, 1.0f);
        const float level = std::sqrt(std::min(squared(X, b), squared(X, b + 1)));
        U = std::min(1.0f, U + (std::min(level * U * kappa, 1.0f) - 1.0f) * gi);
        scaleBin(X, b, std::max(U, V));
    }
}

// adaptiveLowpass of two channels' spectra side by side, out of place: S0
// and S1 stay, D0 and D1 take the results. Each channel's steps are those
// of the in-place form in their order; where it reads a bin it has scaled
// by then, this reads the bin from D, else from S. Needs 0 <= m2 <= half.
void Basstardizer::adaptiveLowpassPair(const float* S0, float* D0, const float* S1, float* D1,
                                       const Coefficients& k) const
{
    const int32_t K = k.half;
    const int32_t m2 = k.m2;
    float sum0 = 1.0f, sum1 = 1.0f;
    float count = static_cast<float>(m2);
    for (int32_t b = 0; b < m2; ++b) {
        sum0 += magnitude(S0, b);
        sum1 += magnitude(S1, b);
    }
    for (int32_t j = 0; m2 + j <= K; ++j) {
        const float w = std::clamp(k.t0 + 2.0f + static_cast<float>(j) * k.a, 0.0f, 1.0f);
        sum0 += w * magnitude(S0, m2 + j);
        sum1 += w * magnitude(S1, m2 + j);
        count += w;
    }
    const float kappa0 = 0.5f * std::max(count, 1.0f) / sum0;
    const float kappa1 = 0.5f * std::max(count, 1.0f) / sum1;

    // Upper bins: bin b - 1 is scaled by now where it is m2 or above (and
    // bin 0 is itself where b is 0), so from D but for the first bin's.
    float G0 = k.t0, G1 = k.t0;
    float T = 2.0f * k.t0;
    const auto upper = [&](int32_t b, const float* below0Row, const float* below1Row) {
        G0 = std::min(G0, T);
        G1 = std::min(G1, T);
        const float own0 = squared(S0, b);
        const float own1 = squared(S1, b);
        D0[2 * b] = S0[2 * b] * G0;
        D0[2 * b + 1] = S0[2 * b + 1] * G0;
        D1[2 * b] = S1[2 * b] * G1;
        D1[2 * b + 1] = S1[2 * b + 1] * G1;
        const int32_t i = std::max(b - 1, 0);
        const float below0 = squared(below0Row, i);
        const float below1 = squared(below1Row, i);
        const float tl = std::min(T, 1.0f);
        const float p0 = std::min(1.0f, std::sqrt(std::min(below0, own0)) * tl * kappa0);
        const float p1 = std::min(1.0f, std::sqrt(std::min(below1, own1)) * tl * kappa1);
        G0 *= p0 + (1.0f - p0) * k.e;
        G1 *= p1 + (1.0f - p1) * k.e;
        T *= k.e;
    };
    if (m2 <= K) {
        if (m2 > 0)
            upper(m2, S0, S1);
        else
            upper(m2, D0, D1);
    }
    for (int32_t b = m2 + 1; b <= K; ++b) upper(b, D0, D1);
    // The lower bins are not scaled yet here.
    float g0 = k.t0, g1 = k.t0;
    for (int32_t b = m2 - 1; b >= k.m3; --b) {
        g0 = std::min(1.0f, g0 + (std::min(magnitude(S0, b) * g0 * kappa0, 1.0f) - 1.0f) * k.a);
        g1 = std::min(1.0f, g1 + (std::min(magnitude(S1, b) * g1 * kappa1, 1.0f) - 1.0f) * k.a);
    }
    const float gi0 = k.a / std::max(g0, 0.75f);
    const float gi1 = k.a / std::max(g1, 0.75f);
    // Bin b is scaled below, bin b + 1 by now.
    float U0 = k.t0, U1 = k.t0;
    float V = k.t0 - 2.0f;
    for (int32_t b = m2 - 1; b >= 0; --b) {
        V = std::min(V + 1.0f - k.d, 1.0f);
        const float level0 = std::sqrt(std::min(squared(S0, b), squared(D0, b + 1)));
        const float level1 = std::sqrt(std::min(squared(S1, b), squared(D1, b + 1)));
        U0 = std::min(1.0f, U0 + (std::min(level0 * U0 * kappa0, 1.0f) - 1.0f) * gi0);
        U1 = std::min(1.0f, U1 + (std::min(level1 * U1 * kappa1, 1.0f) - 1.0f) * gi1);
        const float h0 = std::max(U0, V);
        const float h1 = std::max(U1, V);
        D0[2 * b] = S0[2 * b] * h0;
        D0[2 * b + 1] = S0[2 * b + 1] * h0;
        D1[2 * b] = S1[2 * b] * h1;
        D1[2 * b + 1] = S1[2 * b + 1] * h1;
    }
}

void Basstardizer::legacyHarmonics(int32_t c, float* y, float* E, const Coefficients& k, const BlockInfo&)
{
    const int32_t n = k.n;
    const int32_t H = k.head;
    const int32_t o = k.hop;
    float* tail = overlapTail[c];
    if (k.heavy) {
        const int32_t joined = std::max(H, n - H);
        for (int32_t i = 0; i < n; ++i) {
            float v = k.share[i] * y[i];
            if (i < joined && o + i < n) v += tail[o + i];
            tail[i] = v;
            E[i] = std::fabs(v * k.fullWeight[i]) + 1.0f;
        }
    } else {
        for (int32_t i = 0; i < H; ++i)
            E[i] = std::fabs(k.share[i] * y[i] + tail[std::min(o + i, kStride - 1)]) + 1.0f;
        for (int32_t i = H; i < n; ++i) {
            tail[i] = k.share[i] * y[i];
            E[i] = std::fabs(k.tailWeight[i] * y[i]) + 1.0f;
        }
    }
    float P = peakHold[c];
    float Q = peakSmooth[c];
    const float s = k.softness;
    for (int32_t i = 0; i < n; ++i) {
        if (i == o) {  // the next block starts here
            peakHold[c] = P;
            peakSmooth[c] = Q;
        }
        P = std::max(0.9999f * P, std::fabs(E[std::min(i + k.lookahead, n - 1)]));
        const float alpha = 1e-4f / std::max(E[i] / std::max(P, 1.0f), 0.001f);
        Q = alpha * P + (1.0f - alpha) * Q;
        const float h = std::max(s * Q, 1e-4f);
        const float G = h * k.z * std::sin(std::clamp(E[i] / h, -kHalfPi, kHalfPi)) / E[i];
        y[i] = (G - 1.0f) * k.amount * y[i];
    }
    if (o >= n) {
        peakHold[c] = P;
        peakSmooth[c] = Q;
    }
}

void Basstardizer::cleanup(const FftWorkMemory& memory, const BlockInfo&, float* y, float* R, float* F,
                           float* M, const BasstardizerSettings& s, const Coefficients& k)
{
    cleanupFft.attachWorkMemory(memory);
    if (cleanupFft.fftOrder() != fftOrder()) cleanupFft.setFftOrder(fftOrder());
    cleanupFft.setSampleRate(sampleRate());
    const int32_t n = k.n;
    const int32_t K = k.half;
    fkFftFwdRToCCS32(y, R, k.spec, cleanupFft.fftWorkBuffer());
    const int32_t kHigh = std::min(
        static_cast<int32_t>(std::min(3200.0f * static_cast<float>(n) / k.rate, 1e6f)) + 1, K);
    const int32_t kFade = std::min(
        static_cast<int32_t>(std::min(2600.0f * static_cast<float>(n) / k.rate, 1e6f)), K);
    float* lF = F;  // over the fundamental's spectrum, each entry after its bin was read
    float* lR = M + kSecondLogTable;
    for (int32_t b = 0; b < kHigh; ++b) {
        lF[b] = std::log(magnitude(F, b) + kLogOffset);
        lR[b] = std::log(magnitude(R, b) + kLogOffset);
    }
    lF[kHigh] = lF[kHigh - 1];
    float weights[9];
    for (int32_t j = 0; j < 9; ++j)
        weights[j] = std::pow(10.0f, 0.05f * (s.harmonicLevelDb[j] + s.cleanupOffsetDb - 9.0f));
    for (int32_t b = 0; b < kHigh; ++b) {
        float ref = std::exp(interpolate(lF, static_cast<float>(b)));
        for (int32_t j = 0; j < 9; ++j) {
            const float order = static_cast<float>(2 * (j + 1));
            ref = std::max(ref, weights[j] * std::exp(interpolate(lF, static_cast<float>(b) / order)));
        }
        M[b] = std::pow(std::min(1.0f, (ref + 0.01f) / (magnitude(R, b) + 0.01f)), s.cleanupAmount);
    }
    if (s.bypassCleanupFilter) {
        for (int32_t b = 0; b < kHigh; ++b) scaleBin(R, b, M[b]);
    } else {
        const float u = std::max(2.0f * static_cast<float>(k.hop) / static_cast<float>(n), 1e-3f);
        const float fall = 0.1f * u;
        const float rise = 0.25f / u;
        float* t = lF;  // the fundamental's logs are no longer needed
        float hold = 0.0f;
        for (int32_t b = kHigh - 1; b >= 0; --b) {
            hold = std::max(hold * fall, lR[b] * M[b]);
            t[b] = hold;
        }
        float previous = 1.0f;
        for (int32_t b = 0; b < kHigh; ++b) {
            t[b] = std::min(previous + rise, std::min(t[b] / lR[b], 1.0f));
            previous = t[b];
        }
        for (int32_t b = kHigh - 2; b >= 0; --b) t[b] = std::min(t[b + 1] + rise, t[b]);
        for (int32_t b = 0; b < kHigh; ++b) scaleBin(R, b, t[b]);
    }
    const int32_t fading = kHigh - kFade;
    for (int32_t j = 0; j < fading; ++j)
        scaleBin(R, kFade + j, 1.0f - static_cast<float>(j + 1) / static_cast<float>(fading + 1));
    for (int32_t b = kHigh; b <= K; ++b) R[2 * b] = R[2 * b + 1] = 0.0f;
    fkFftInvCCSToR32(R, y, k.spec, cleanupFft.fftWorkBuffer());
}

// What a block's channel visits share: the block, the settings as the
// block reads them, the coefficients and the scratch rows.
struct Basstardizer::Visit {
    const FftWorkMemory& memory;
    const BlockInfo& info;
    float* block;
    const BasstardizerSettings& s;
    const Coefficients& k;
    float* E;  // a row per channel: the harmonics' spectrum (legacy: its look-ahead)
    float* X;  // a row per channel: the block's spectra
    // The cleanup's rows (null where it does not run this call).
    float* cleanupF;
    float* cleanupM;
    bool keep;  // the mix takes the block's spectrum kept from the first forward
};

Basstardizer::Coefficients Basstardizer::coefficientsOf(const BlockFraming& f, const BasstardizerSettings& s)
{
    Coefficients k;
    k.n = f.length;
    k.half = f.length / 2;
    k.head = f.overlap;
    k.hop = f.hop;
    k.heavy = f.heavy;
    k.rate = std::max(std::isfinite(f.sampleRate) ? f.sampleRate : 1.0f, 1.0f);
    k.spec = fftSpec(f.fftOrder);
    k.share = f.weights.input;
    k.tailWeight = f.weights.tailFilter;
    k.fullWeight = f.weights.accumulated;
    const float binsPerHz = static_cast<float>(k.n) / k.rate;
    const float baseIn = std::max(std::pow(0.5f, s.inLowpassSlope / 6.0f), 1e-6f);
    const float baseOut = std::max(std::pow(0.5f, s.outLowpassSlope / 6.0f), 1e-6f);
    k.inBin = std::max(0.1f, s.inLowpassHz * binsPerHz);
    const float q = std::pow(baseIn, -(k.inBin + 1.0f) / k.inBin) * baseIn;
    if (q <= 2.0f) {
        k.e = 2.0f - q;
        k.d = std::cbrt(k.e) * std::cbrt(k.e);
        k.a = k.d - 1.0f;
    }
    k.outBin = std::max(0.1f, s.outLowpassHz * binsPerHz);
    const float r = std::pow(baseOut, -(k.outBin + 1.0f) / k.outBin) * baseOut;
    k.c = r <= 2.0f ? 1.0f - r : -1.0f;
    k.highBin = std::max(1.0f, s.outHighpassHz * binsPerHz);
    k.softness = std::max(kSoftnessFloor, s.softness);
    k.z = 1.0f / std::max(k.softness * std::sin(std::min(1.0f / k.softness, kHalfPi)), 1e-10f);
    k.amount = s.multiplyEffect * s.effectScale * 6.25f * s.softness * s.softness;
    k.lookahead = static_cast<int32_t>(std::clamp(0.001f * k.rate * s.lookaheadMs + 0.5f, 0.0f, 8192.0f));
    const float D = (k.d + 1.0f) * k.inBin;
    k.m2 = static_cast<int32_t>(std::min((k.inBin + D) / 2.0f, static_cast<float>(k.half)));
    k.m3 = std::min(static_cast<int32_t>(std::min(k.inBin, 1e6f)), k.half);
    const float span = D - k.inBin;
    const float rest = D - static_cast<float>(k.m2);
    k.t0 = span > 0.0f ? std::clamp(rest / span, 0.0f, 1.0f) : (rest > 0.0f ? 1.0f : 0.0f);
    return k;
}

void Basstardizer::process(const BlockContext& context) noexcept
{
    uint8_t* toggle = context.traversal;
    if (!context.info || !context.work) {
        if (toggle) *toggle = !*toggle;
        return;
    }
    const FftWorkMemory& memory = *context.work;
    const BlockInfo& info = *context.info;
    float* block = context.block;
    const int32_t channels = context.channels;
    attachWorkMemory(memory);
    const BlockFraming f = blockFramingOf(info, kMaxOrder, true);
    if (!settings || !block || !fftWorkBuffer() || f.length <= 0) {
        if (toggle) *toggle = !*toggle;
        return;
    }
    const BasstardizerSettings s = readBlock(*settings);
    if (f.fftOrder != fftOrder()) setFftOrder(f.fftOrder);
    setSampleRate(f.sampleRate);
    const Coefficients k = coefficientsOf(f, s);

    const bool cleanupOn = !legacy && s.cleanupAmount > 0.0f;
    const bool cleanupRun = cleanupOn && (mode == kFirstOfPair || mode == kAlone);
    ScratchClaim<2> scratch(info.scratchPool);
    std::optional<ScratchClaim<2>> cleanupScratch;
    if (cleanupOn && scratch.ok()) cleanupScratch.emplace(info.scratchPool);
    if (!scratch.ok() || (cleanupOn && !cleanupScratch->ok())) {
        if (toggle) *toggle = !*toggle;
        return;
    }
    const Visit v{.memory = memory,
                  .info = info,
                  .block = block,
                  .s = s,
                  .k = k,
                  .E = scratch[0],
                  .X = scratch[1],
                  .cleanupF = cleanupRun ? (*cleanupScratch)[0] : nullptr,
                  .cleanupM = cleanupRun ? (*cleanupScratch)[1] : nullptr,
                  .keep = !legacy && keptBlockSpectrumOn.load(std::memory_order_relaxed)};

    // A stereo block of the immersive form: both channels' spectra in X,
    // both low-passed side by side into rows of their own (the low-pass
    // chains wait on square roots from bin to bin; the channels do not meet
    // there), then each channel's rest in its order. X keeps the block's
    // spectra for the mix. The toggle turns once, as for one visit.
    std::optional<ScratchClaim<1>> pairRows;
    if (!legacy && channels == 2 && k.m2 >= 0 && k.m2 <= k.half &&
        pairedLowpassOn.load(std::memory_order_relaxed))
        pairRows.emplace(info.scratchPool);
    if (pairRows && pairRows->ok()) {
        float* D = (*pairRows)[0];
        float* X = v.X;
        forEachChannel(channels, toggle, [&](int32_t c) {
            peakHold[c] = saneState(peakHold[c]);
            peakSmooth[c] = saneState(peakSmooth[c]);
            fkFftFwdRToCCS32(block + c * kStride, X + c * kStride, k.spec, fftWorkBuffer());
        });
        adaptiveLowpassPair(X, D, X + kStride, D + kStride, k);
        if (toggle) *toggle = !*toggle;
        forEachChannel(channels, toggle,
                       [&](int32_t c) { finishChannel(v, c, D + c * kStride, X + c * kStride); });
        return;
    }
    forEachChannel(channels, toggle, [&](int32_t c) { visitChannel(v, c); });
}

void Basstardizer::visitChannel(const Visit& v, int32_t c)
{
    const Coefficients& k = v.k;
    const int32_t n = k.n;
    const int32_t K = k.half;
    peakHold[c] = saneState(peakHold[c]);
    peakSmooth[c] = saneState(peakSmooth[c]);
    float* x = v.block + c * kStride;
    float* y = v.X + c * kStride;
    fkFftFwdRToCCS32(x, y, k.spec, fftWorkBuffer());
    // The block's samples are only read until the mix writes them: the
    // mix takes this spectrum, kept in the other channel's row of X
    // (free: the channels run one after the other).
    float* const blockSpectrum = v.X + (1 - c) * kStride;
    if (v.keep) std::memcpy(blockSpectrum, y, sizeof(float) * static_cast<size_t>(n + 2));
    if (legacy) {
        const int32_t from = static_cast<int32_t>(std::min(k.inBin, 1e6f)) + 1;
        for (int32_t b = from; b <= K; ++b)
            scaleBin(y, b, std::max(0.0f, 1.0f + (static_cast<float>(b) - k.inBin) * k.a));
    } else {
        adaptiveLowpass(y, k);
    }
    finishChannel(v, c, y, v.keep ? blockSpectrum : nullptr);
}

void Basstardizer::finishChannel(const Visit& v, int32_t c, float* y, float* kept)
{
    const Coefficients& k = v.k;
    float* spectrumRow = v.E + c * kStride;  // free but in the legacy form
    fkFftInvCCSToR32(y, y, k.spec, fftWorkBuffer());

    if (legacy) {
        legacyHarmonics(c, y, v.E + c * kStride, k, v.info);
    } else {
        float* F = v.cleanupF ? v.cleanupF + c * kStride : nullptr;
        if (F) fkFftFwdRToCCS32(y, F, k.spec, fftWorkBuffer());
        for (int32_t i = 0; i < k.n; ++i) y[i] = std::fabs(y[i]);
        if (F) cleanup(v.memory, v.info, y, spectrumRow, F, v.cleanupM + c * kStride, v.s, k);
    }
    y = outputFilters(v, y, spectrumRow);
    if (!legacy)
        mixHarmonics(v, c, y, kept);
    else
        addHarmonics(c, v.block + c * kStride, y, k);
    firstBlock[c] = 0;
}

float* Basstardizer::outputFilters(const Visit& v, float* y, float* spectrumRow)
{
    // The harmonics' spectrum goes into a row of its own where one is free
    // (the legacy form keeps its rows busy): the FFT kit would stage an
    // in-place forward and copy it back.
    const Coefficients& k = v.k;
    const int32_t K = k.half;
    if (!legacy) {
        fkFftFwdRToCCS32(y, spectrumRow, k.spec, fftWorkBuffer());
        y = spectrumRow;
    } else {
        fkFftFwdRToCCS32(y, y, k.spec, fftWorkBuffer());
    }
    if (!legacy) {
        const int32_t last = std::min(static_cast<int32_t>(std::min(k.highBin, 1e6f)), K);
        const float power = v.s.outHighpassSlope / 6.0f;
        for (int32_t b = 0; b <= last; ++b)
            scaleBin(y, b, std::pow(static_cast<float>(b) / k.highBin, power));
    }
    const int32_t from = static_cast<int32_t>(std::min(k.outBin, 1e6f)) + 1;
    for (int32_t b = from; b <= K; ++b)
        scaleBin(y, b, std::max(0.0f, 1.0f + (static_cast<float>(b) - k.outBin) * k.c));
    return y;
}

void Basstardizer::mixHarmonics(const Visit& v, int32_t c, float* y, float* kept)
{
    // The harmonics a quarter period out of phase, in the block's spectrum
    // (kept, or transformed again into the row of y's samples, read by now).
    const Coefficients& k = v.k;
    const BasstardizerSettings& s = v.s;
    const int32_t n = k.n;
    const int32_t K = k.half;
    float* x = v.block + c * kStride;
    float* B = kept;
    if (!B) {
        B = v.X + c * kStride;
        fkFftFwdRToCCS32(x, B, k.spec, fftWorkBuffer());
    }
    // The mix is each value's last gain: the inverse's 1 / N follows it.
    const float inverseScale = fkFftInvScale32(k.spec);
    const float up = std::max(s.evenMaxAmp - 1.0f, 0.0f);
    const float amt = 2.0f * s.multiplyEffect;
    double before = 0.0, after = 0.0;
    const auto oneBin = [&](int32_t b) {
        mixOneBin(B, y, b, up, amt, s.evenMinAmp, inverseScale, before, after);
    };
    int32_t b = 0;
    if (fourBinMixOn.load(std::memory_order_relaxed)) {
        alignas(16) float mbs[4], powers[4];
        for (; b + 4 <= K + 1; b += 4) {
            if (!mixFourBins(B, y, b, up, amt, s.evenMinAmp, inverseScale, mbs, powers)) {
                for (int32_t j = 0; j < 4; ++j) oneBin(b + j);
                continue;
            }
            for (int32_t j = 0; j < 4; ++j) {
                before += static_cast<double>(mbs[j]) * mbs[j];
                after += static_cast<double>(powers[j]);
            }
        }
    }
    for (; b <= K; ++b) oneBin(b);
    fkFftInvScaledCCSToR32(B, x, n, k.spec, fftWorkBuffer());
    const float added = static_cast<float>((std::sqrt(after) - std::sqrt(before)) / n) / 65536.0f;
    const float value = added * meterFactor(n) / std::max(0.01f, gainFactor);
    // The meter holds the largest scaled value since its restart.
    levelIn[c] = firstBlock[c] ? value : std::max(levelIn[c], value);
    levelOut[c] = -1.0f;
}

void Basstardizer::addHarmonics(int32_t c, float* x, float* y, const Coefficients& k)
{
    const int32_t n = k.n;
    fkFftInvCCSToR32(y, y, k.spec, fftWorkBuffer());
    double oldSum = 0.0, newSum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        oldSum += static_cast<double>(x[i]) * x[i];
        x[i] += y[i];
        newSum += static_cast<double>(x[i]) * x[i];
    }
    const float vIn = static_cast<float>(std::sqrt(oldSum / n) / 65536.0);
    const float vOut = static_cast<float>(std::sqrt(newSum / n) / 65536.0);
    levelIn[c] = firstBlock[c] ? vIn : std::max(levelIn[c], vIn);
    levelOut[c] = firstBlock[c] ? vOut : std::max(levelOut[c], vOut);
}

}  // namespace velorin
