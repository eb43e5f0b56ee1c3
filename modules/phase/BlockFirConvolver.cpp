#include "modules/phase/BlockFirConvolver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/AlignedAlloc.h"
#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/BlockFraming.h"
#include "dsp/ChannelOrder.h"
#include "platform/FftKit.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

constexpr int32_t kLargestBlockOrder = 12;  // blocks of at most 4,096 samples

// Sum of a[j] x b[j] for j < count.
float dot(const float* a, const float* b, int32_t count)
{
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        s0 += a[j] * b[j];
        s1 += a[j + 1] * b[j + 1];
        s2 += a[j + 2] * b[j + 2];
        s3 += a[j + 3] * b[j + 3];
    }
    float s = (s0 + s1) + (s2 + s3);
    for (; j < count; ++j) s += a[j] * b[j];
    return s;
}

std::atomic<bool> wideLoopsOn{true};
std::atomic<bool> overlapRowsOn{true};

bool wideLoopsRun()
{
    return wideLoopsOn.load(std::memory_order_relaxed) && wideRegistersAvailable();
}

// multiplyScaled eight bins a step in 256-bit registers from bin 0; returns
// the first bin left. The lanes hold bins 0 1 4 5 | 2 3 6 7 (the in-lane
// shuffles' order), and the in-lane unpacks put them back in place.
__attribute__((target("avx"))) int32_t multiplyScaledWide(float* x, const float* k, int32_t bins, float scale)
{
    const __m256 s = _mm256_set1_ps(scale);
    int32_t b = 0;
    for (; b + 8 <= bins; b += 8) {
        const __m256 xlo = _mm256_loadu_ps(x + 2 * b), xhi = _mm256_loadu_ps(x + 2 * b + 8);
        const __m256 klo = _mm256_loadu_ps(k + 2 * b), khi = _mm256_loadu_ps(k + 2 * b + 8);
        const __m256 xr = _mm256_shuffle_ps(xlo, xhi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 xi = _mm256_shuffle_ps(xlo, xhi, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 kr = _mm256_shuffle_ps(klo, khi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 ki = _mm256_shuffle_ps(klo, khi, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 re = _mm256_mul_ps(
            _mm256_sub_ps(mulKeepingFirstWide(xr, kr), mulKeepingFirstWide(xi, ki)), s);
        const __m256 im = _mm256_mul_ps(
            addKeepingFirstWide(mulKeepingFirstWide(xr, ki), mulKeepingFirstWide(xi, kr)), s);
        _mm256_storeu_ps(x + 2 * b, _mm256_unpacklo_ps(re, im));
        _mm256_storeu_ps(x + 2 * b + 8, _mm256_unpackhi_ps(re, im));
    }
    return b;
}

// row[j] += O[j] for j < count with row[j] the sum's first operand (where
// both are NaN the row's is kept), eight values a step where the wide forms
// run.
__attribute__((target("avx"))) int32_t addOverlapWide(float* row, const float* O, int32_t count)
{
    int32_t j = 0;
    for (; j + 8 <= count; j += 8)
        _mm256_storeu_ps(row + j, addKeepingFirstWide(_mm256_loadu_ps(row + j), _mm256_loadu_ps(O + j)));
    return j;
}

void addOverlap(float* row, const float* O, int32_t count, bool wide)
{
    int32_t j = wide ? addOverlapWide(row, O, count) : 0;
    for (; j + 4 <= count; j += 4)
        _mm_storeu_ps(row + j, addKeepingFirst(_mm_loadu_ps(row + j), _mm_loadu_ps(O + j)));
    for (; j < count; ++j) row[j] = _mm_cvtss_f32(addKeepingFirst(_mm_set_ss(row[j]), _mm_set_ss(O[j])));
}

// Bins 0 .. bins-1 of the CCS spectrum x times those of k, each product
// then times scale: re = (xr kr - xi ki) scale, im = (xr ki + xi kr) scale.
// Four bins a step (eight where the wide forms run), each lane the one-bin
// form's operations in its order.
void multiplyScaled(float* x, const float* k, int32_t bins, float scale, bool wide)
{
    const __m128 s = _mm_set1_ps(scale);
    int32_t b = wide ? multiplyScaledWide(x, k, bins, scale) : 0;
    for (; b + 4 <= bins; b += 4) {
        const __m128 xlo = _mm_loadu_ps(x + 2 * b), xhi = _mm_loadu_ps(x + 2 * b + 4);
        const __m128 klo = _mm_loadu_ps(k + 2 * b), khi = _mm_loadu_ps(k + 2 * b + 4);
        const __m128 xr = _mm_shuffle_ps(xlo, xhi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 xi = _mm_shuffle_ps(xlo, xhi, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 kr = _mm_shuffle_ps(klo, khi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 ki = _mm_shuffle_ps(klo, khi, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 re = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(xr, kr), _mm_mul_ps(xi, ki)), s);
        const __m128 im = _mm_mul_ps(addKeepingFirst(_mm_mul_ps(xr, ki), _mm_mul_ps(xi, kr)), s);
        _mm_storeu_ps(x + 2 * b, _mm_unpacklo_ps(re, im));
        _mm_storeu_ps(x + 2 * b + 4, _mm_unpackhi_ps(re, im));
    }
    for (; b < bins; ++b) {
        const float xr = x[2 * b], xi = x[2 * b + 1];
        const float kr = k[2 * b], ki = k[2 * b + 1];
        x[2 * b] = (xr * kr - xi * ki) * scale;
        x[2 * b + 1] = (xr * ki + xi * kr) * scale;
    }
}

// The block's weights and geometry: output window U, crossfade ratio Q,
// inverse output window P, full-overlap weight W, length N, head overlap R
// and the offset C where the next block starts.
struct Framing {
    const float* U;
    const float* Q;
    const float* P;
    const float* W;
    int32_t N;
    int32_t R;
    int32_t C;
};

Framing framingOf(const AnalysisTableSpec& frame)
{
    const BlockWeights w = blockWeightsOf(frame);
    return {w.output,
            w.input,
            w.tailFilter,
            w.accumulated,
            frame.frameLength,
            frame.overlap,
            frame.frameLength - frame.tailOverlap};
}

}  // namespace

bool useWideConvolverLoops(bool on)
{
    wideLoopsOn.store(on, std::memory_order_relaxed);
    return wideLoopsRun();
}

bool useOverlapRowSwap(bool on)
{
    return overlapRowsOn.exchange(on, std::memory_order_relaxed);
}

template <int32_t MaxTaps, int32_t MaxOrder>
BlockFirConvolver<MaxTaps, MaxOrder>::BlockFirConvolver()
{
    resetScalars();
    changed = 0;
    cachedSize = size = fftOrderUsed = cachedTailLength = -1;
    cachedDesignValue = -1.0f;
    ringPosition[0] = ringPosition[1] = 0;
}

template <int32_t MaxTaps, int32_t MaxOrder>
bool BlockFirConvolver<MaxTaps, MaxOrder>::prepare(const BlockSpec&)
{
    if (block) return ready();
    constexpr int64_t kFloats = int64_t{MaxTaps} + 2 * kTailFloats + 7 * int64_t{kSpectrumFloats} +
                                4 * int64_t{MaxTaps};
    static_assert(kFloats * 4 < INT32_MAX);
    block = static_cast<float*>(allocAligned64Zeroed(static_cast<int32_t>(kFloats * 4)));
    if (block) {
        float* p = block;
        auto take = [&p](int64_t count) {
            float* q = p;
            p += count;
            return q;
        };
        taps = take(MaxTaps);
        for (float*& t : inputTail) t = take(kTailFloats);
        spectrum = take(kSpectrumFloats);
        work = take(kSpectrumFloats);
        inverse = take(kSpectrumFloats);
        for (float*& h : history) h = take(kSpectrumFloats);
        for (float*& o : overlap) o = take(kSpectrumFloats);
        rings = take(4 * int64_t{MaxTaps});
    }
    // The arrays start on freshly zeroed pages: the state of reset() without
    // its clears, so that pages the filter never uses are never touched.
    return ready();
}

template <int32_t MaxTaps, int32_t MaxOrder>
BlockFirConvolver<MaxTaps, MaxOrder>::~BlockFirConvolver()
{
    freeAligned(block);
}

template <int32_t MaxTaps, int32_t MaxOrder>
void BlockFirConvolver<MaxTaps, MaxOrder>::resetScalars()
{
    DspModule::reset();
    leadingTaps = 20;
    trailingTaps = 112;
    dryCountdown = 0;
}

template <int32_t MaxTaps, int32_t MaxOrder>
void BlockFirConvolver<MaxTaps, MaxOrder>::reset()
{
    resetScalars();
    if (!ready()) return;
    for (float* t : inputTail) std::memset(t, 0, sizeof(float) * kTailFloats);
    std::memset(spectrum, 0, sizeof(float) * kSpectrumFloats);
    std::memset(work, 0, sizeof(float) * kSpectrumFloats);
    for (int32_t c = 0; c < 2; ++c) {
        std::memset(history[c], 0, sizeof(float) * kSpectrumFloats);
        std::memset(overlap[c], 0, sizeof(float) * kSpectrumFloats);
        overlapOffset[c] = 0;
    }
}

template <int32_t MaxTaps, int32_t MaxOrder>
void BlockFirConvolver<MaxTaps, MaxOrder>::process(const BlockContext& context) noexcept
{
    if (!context.work || !context.info) return;
    const AnalysisTableSpec& frame = *context.info;
    float* audio = context.block;
    const int32_t channels = context.channels;
    uint8_t* toggle = context.traversal;
    attachWorkMemory(*context.work);
    if (!ready() || !audio || !fftWorkBuffer()) return;
    const BlockFraming f = blockFramingOf(frame, kLargestBlockOrder, true);
    if (f.length <= 0 || frame.tailOverlap < 0 || frame.tailOverlap > f.length) return;
    setSampleRate(f.sampleRate);
    if (slowSummation_) {
        processSlow(frame, audio, channels, toggle);
        return;
    }

    const int32_t n = std::clamp(filterLength(), 0, MaxTaps);
    const int32_t N = f.length;
    const int32_t C = N - frame.tailOverlap;
    // The smallest power of two that holds the block and the filter, capped.
    const int32_t order = std::min(MaxOrder,
                                   static_cast<int32_t>(std::log(2.0 * (N + n) - 1.0) * 1.4426950408889634));
    const int32_t S = 1 << order;
    if (S != cachedSize || designValue_ != cachedDesignValue || changed) {
        cachedDesignValue = designValue_;
        cachedSize = size = S;
        fftOrderUsed = order;
        changed = 0;
        ++rebuildCount;
        for (int32_t m = 0; m < n; ++m) spectrum[m] = taps[n - 1 - m];
        std::memset(spectrum + n, 0, sizeof(float) * static_cast<size_t>(S + 2 - n));
        fkFftFwdRToCCS32(spectrum, spectrum, fftSpec(order), fftWorkBuffer());
        if (C > 3 * N / 8) dryCountdown = S;
    }

    if (dryCountdown > 0) {
        dryCountdown = std::max(0, dryCountdown - C);
        ScratchClaim<1> saved(frame.scratchPool);
        if (!saved.ok()) return;  // no copy to restore from: the block passes as it came
        for (int32_t c = 0; c < std::clamp(channels, 0, 2); ++c)
            std::memcpy(saved[0] + c * kStride, audio + c * kStride, sizeof(float) * static_cast<size_t>(N));
        processFft(frame, audio, channels, toggle);
        for (int32_t c = 0; c < std::clamp(channels, 0, 2); ++c)
            std::memcpy(audio + c * kStride, saved[0] + c * kStride, sizeof(float) * static_cast<size_t>(N));
        return;
    }
    processFft(frame, audio, channels, toggle);
}

template <int32_t MaxTaps, int32_t MaxOrder>
void BlockFirConvolver<MaxTaps, MaxOrder>::processFft(const AnalysisTableSpec& frame, float* audio,
                                                      int32_t channels, uint8_t* toggle)
{
    // Plain locals, not a structured binding: the channel lambda below captures them.
    const Framing framing = framingOf(frame);
    const float *const U = framing.U, *const Q = framing.Q, *const P = framing.P, *const W = framing.W;
    const int32_t N = framing.N, R = framing.R, C = framing.C;
    const int32_t S = size;
    const int32_t n = std::clamp(filterLength(), 0, MaxTaps);

    int32_t tl = std::min(S - (N - R), n + R);
    tl = (tl + 7) & ~7;
    if (tl != cachedTailLength) {
        cachedTailLength = tl;
        for (int32_t c = 0; c < 2; ++c) {
            std::memset(inputTail[c], 0, sizeof(float) * static_cast<size_t>(N));
            std::memset(history[c], 0, sizeof(float) * static_cast<size_t>(N));
            std::memset(overlap[c], 0, sizeof(float) * static_cast<size_t>(tl));
            overlapOffset[c] = 0;
        }
    }

    const FkFftSpec32* spec = fftSpec(fftOrderUsed);
    const float* K = spectrum;
    const float scale = fkFftInvScale32(spec);
    const bool full = frame.overlapsHalf;
    const bool wide = wideLoopsRun();
    const bool swapRows = overlapRowsOn.load(std::memory_order_relaxed);
    forEachChannel(channels, toggle, [&](int32_t c) {
        // Below 2^15 points the forward writes the spectrum into a row of
        // its own (an in-place one is staged through the FFT kit's work area
        // and copied back) and the inverse writes the samples back over the
        // input row; from 2^15 points the kit runs an in-place plan of other
        // bits, so those stay in place. The rows are read per channel: the
        // inverse's row may have become the channel's overlap row.
        float* const X = work;
        float*& spectrumRow = S < (1 << 15) ? inverse : work;
        float*& inverseRow = S < (1 << 15) ? work : inverse;
        float* x = audio + c * kStride;
        float* T = inputTail[c];
        float* Y = history[c];
        float* O = overlap[c] + overlapOffset[c];
        if (!full) {
            for (int32_t k = 0; k < R; ++k) X[k] = Q[k] * x[k] + Q[k + C] * T[k + C] - Y[k + C];
            for (int32_t k = R; k < C; ++k) X[k] = x[k];
            for (int32_t k = std::max(C, R); k < N; ++k) {
                T[k] = x[k];
                X[k] = Y[k] = P[k] * x[k];
            }
        } else {
            const int32_t e = std::max(R, C);
            for (int32_t k = 0; k < N; ++k) {
                float u = Q[k] * x[k];
                if (k < e && k + C < N) u += T[k + C];
                T[k] = u;
                const float v = W[k] * u;
                X[k] = k + C < N ? v - Y[k + C] : v;
                if (k < e) {
                    if (k + C < N) Y[k] = v;
                } else {
                    Y[k] = X[k];
                }
            }
        }
        std::memset(X + N, 0, sizeof(float) * static_cast<size_t>(S + 2 - N));
        float* Z = spectrumRow;
        fkFftFwdRToCCS32(X, Z, spec, fftWorkBuffer());
        // The product with the filter's spectrum takes the inverse's 1/S
        // after it, value by value as the kit's scaled copy did.
        multiplyScaled(Z, K, S / 2, scale, wide);
        Z[S] = Z[S] * K[S] * scale;
        Z[S + 1] = 0.0f;
        float* const I = inverseRow;
        fkFftInvScaledCCSToR32(Z, I, S, spec, fftWorkBuffer());
        addOverlap(I, O, tl, wide);
        for (int32_t k = 0; k < N; ++k) x[k] = U[k] * I[k];
        // The next block's overlap: I[N - R + j] while N - R + j < S, then
        // zeros (at most seven, past the samples).
        const int32_t kept = std::clamp(S - (N - R), 0, std::max(tl, 0));
        if (swapRows) {
            // The row itself: it and the channel's overlap row change places.
            if (tl > kept) std::memset(I + (N - R) + kept, 0, sizeof(float) * static_cast<size_t>(tl - kept));
            inverseRow = overlap[c];
            overlap[c] = I;
            overlapOffset[c] = N - R;
        } else {
            float* const base = overlap[c];
            std::memcpy(base, I + (N - R), sizeof(float) * static_cast<size_t>(kept));
            if (tl > kept) std::memset(base + kept, 0, sizeof(float) * static_cast<size_t>(tl - kept));
            overlapOffset[c] = 0;
        }
    });
}

template <int32_t MaxTaps, int32_t MaxOrder>
float BlockFirConvolver<MaxTaps, MaxOrder>::ringStep(int32_t c, float value, int32_t n)
{
    float* B = rings + c * int64_t{MaxTaps};
    int32_t& pos = ringPosition[c];
    B[pos] = value;
    float y = 0.0f;
    if (n > 0) {
        // B[(pos - (n - 1) + j) mod L] for j < n: up to two contiguous runs.
        int32_t first = pos - (n - 1);
        if (first >= 0) {
            y = dot(B + first, taps, n);
        } else {
            first += MaxTaps;
            const int32_t run = MaxTaps - first;
            y = dot(B + first, taps, run) + dot(B, taps + run, n - run);
        }
    }
    pos = pos + 1 == MaxTaps ? 0 : pos + 1;
    return y;
}

template <int32_t MaxTaps, int32_t MaxOrder>
void BlockFirConvolver<MaxTaps, MaxOrder>::processSlow(const AnalysisTableSpec& frame, float* audio,
                                                       int32_t channels, uint8_t* toggle)
{
    // Plain locals, not a structured binding: the channel lambda below captures them.
    const Framing framing = framingOf(frame);
    const float *const U = framing.U, *const Q = framing.Q, *const P = framing.P;
    const int32_t N = framing.N, R = framing.R, C = framing.C;
    const int32_t n = std::clamp(filterLength(), 0, MaxTaps);
    forEachChannel(channels, toggle, [&](int32_t c) {
        float* x = audio + c * kStride;
        float* T = inputTail[c];
        float* B = rings + c * int64_t{MaxTaps};
        float* backup = rings + (2 + c) * int64_t{MaxTaps};
        for (int32_t k = 0; k < R; ++k) {
            const float crossfaded = Q[k + C] * T[k + C] + Q[k] * x[k];
            x[k] = ringStep(c, crossfaded, n) * U[k];
        }
        for (int32_t k = R; k < C; ++k) x[k] = ringStep(c, x[k], n);
        std::memcpy(backup, B, sizeof(float) * MaxTaps);
        savedRingPosition[c] = ringPosition[c];
        for (int32_t k = std::max(C, R); k < N; ++k) {
            T[k] = x[k];
            x[k] = ringStep(c, P[k] * x[k], n) * U[k];
        }
        std::memcpy(B, backup, sizeof(float) * MaxTaps);
        ringPosition[c] = savedRingPosition[c];
    });
}

template class BlockFirConvolver<12288, 14>;
template class BlockFirConvolver<61440, 16>;

}  // namespace velorin
