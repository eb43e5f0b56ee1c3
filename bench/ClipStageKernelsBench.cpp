// Kernels of the clip stage, the form a step replaced against the one that
// replaced it, over one block of 4,096 samples of noise (the segment
// energies of the highs, the bass clamp's window levels and segment
// envelope, the clip iterations' first sums and low part energies, the
// frame rows' spread): Arg(0) the earlier form, Arg(1) the one the stage
// runs now. Timings of the loops alone, for the processor the program runs
// on.
#include <benchmark/benchmark.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "clipping/ClipWideLoops.h"
#include "clipping/FrameRowSpread.h"
#include "core/CpuFeatures.h"

namespace velorin {

namespace {

constexpr int32_t kN = 4096;
constexpr int32_t kSegments = kN / 32;

std::vector<float> noise(uint32_t seed, float size)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<float> v(kN);
    for (float& x : v) x = size * unit(rng);
    return v;
}

// The whole segments of a block (1 .. 126 at 4,096 samples) as the stage
// takes them: before, groups of eight as two four-segment registers in the
// three-operand encoding; now groups of sixteen and eight in 256-bit ones.
__attribute__((target("avx"))) void segmentEnergiesBefore(const float* w, const float* x, float* out)
{
    int32_t s = 1;
    for (; s + 8 <= kSegments - 1; s += 8) segmentEnergiesFour<2>(w, x, s, out);
    for (; s + 4 <= kSegments - 1; s += 4) segmentEnergiesFour<1>(w, x, s, out);
}

void segmentEnergiesNow(const float* w, const float* x, float* out)
{
    int32_t s = 1;
    for (; s + 16 <= kSegments - 1; s += 16) wholeSegmentEnergiesWide(w, x, s, 16, out);
    for (; s + 8 <= kSegments - 1; s += 8) wholeSegmentEnergiesWide(w, x, s, 8, out);
    for (; s + 4 <= kSegments - 1; s += 4) wholeSegmentEnergiesWide(w, x, s, 4, out);
}

void BM_ClipStageSegmentEnergies(benchmark::State& state)
{
    detectCpu();
    if (!useWideClipLoops(true)) {
        state.SkipWithError("no AVX");
        return;
    }
    const std::vector<float> w = noise(1, 1.0f);
    const std::vector<float> x = noise(2, 20000.0f);
    std::vector<float> out(kSegments);
    const bool now = state.range(0) != 0;
    for (auto _ : state) {
        if (now)
            segmentEnergiesNow(w.data(), x.data(), out.data());
        else
            segmentEnergiesBefore(w.data(), x.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

// The bass clamp's window levels of a block (162 windows of 50 samples at
// 4,096): before, four windows a register from gathered samples; now eight
// a register from transposed rows, the rest as before.
void bassWindowsFour(const float* e, const float* a, const float* b, int32_t from, int32_t windows, float* u,
                     float* v, float* loudest)
{
    for (int32_t k = from; k < windows; k += 4) {
        int32_t at[4];
        for (int32_t t = 0; t < 4; ++t) at[t] = 25 * std::min(k + t, windows - 1);
        auto gather = [&](const float* x, int32_t j) {
            return _mm_setr_ps(x[at[0] + j], x[at[1] + j], x[at[2] + j], x[at[3] + j]);
        };
        __m128 su = _mm_set1_ps(0.001f);
        __m128 sv = su;
        __m128 sp = su;
        for (int32_t j = 0; j < 50; ++j) {
            const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), gather(e, j));
            const __m128 aj = gather(a, j);
            const __m128 as = _mm_mul_ps(aj, inverse);
            const __m128 bs = _mm_mul_ps(gather(b, j), inverse);
            su = _mm_add_ps(su, _mm_mul_ps(as, as));
            sv = _mm_add_ps(sv, _mm_mul_ps(bs, bs));
            sp = _mm_add_ps(sp, _mm_mul_ps(aj, aj));
        }
        float sums[3][4];
        _mm_storeu_ps(sums[0], su);
        _mm_storeu_ps(sums[1], sv);
        _mm_storeu_ps(sums[2], sp);
        for (int32_t t = 0; t < std::min(4, windows - k); ++t) {
            u[k + t] = std::sqrt(sums[0][t]);
            v[k + t] = std::sqrt(sums[1][t]);
            *loudest = std::max(*loudest, std::sqrt(sums[2][t]));
        }
    }
}

void BM_ClipStageBassWindows(benchmark::State& state)
{
    detectCpu();
    if (!useWideClipLoops(true)) {
        state.SkipWithError("no AVX");
        return;
    }
    constexpr int32_t kWindows = kN / 25 - 1;
    std::vector<float> e = noise(3, 1.0f);
    for (float& x : e) x = 0.5f + std::fabs(x);
    const std::vector<float> a = noise(4, 20000.0f);
    const std::vector<float> b = noise(5, 20000.0f);
    std::vector<float> u(kWindows);
    std::vector<float> v(kWindows);
    const bool now = state.range(0) != 0;
    for (auto _ : state) {
        float loudest = 0.0f;
        const int32_t done = now ? bassWindowLevelsEight(e.data(), a.data(), b.data(), kWindows, u.data(),
                                                         v.data(), &loudest)
                                 : 0;
        bassWindowsFour(e.data(), a.data(), b.data(), done, kWindows, u.data(), v.data(), &loudest);
        benchmark::DoNotOptimize(loudest);
        benchmark::ClobberMemory();
    }
}

// The clip iterations' first sums of a block: the envelope's sum, the band's
// energy and the eight sub-blocks' weighted and plain energies. Before, one
// loop after another, the sub-blocks one by one; now the envelope's sum in
// the energy's loop and the sub-blocks eight a register.
void firstSumsBefore(const float* w, const float* x, float* out)
{
    float envelopeSum = 0.0f;
    for (int32_t i = 0; i < kN; ++i) envelopeSum += w[i];
    float e = 0.0f;
    for (int32_t i = 0; i < kN; ++i) e += x[i] * x[i];
    for (int32_t b = 0; b < 8; ++b) {
        float sw = 0.0f;
        float se = 0.0f;
        for (int32_t i = b * 512; i < (b + 1) * 512; ++i) {
            const float xg = x[i] * w[i];
            sw += xg * xg;
            se += x[i] * x[i];
        }
        out[2 + b] = sw;
        out[10 + b] = se;
    }
    out[0] = envelopeSum;
    out[1] = e;
}

void firstSumsNow(const float* w, const float* x, float* out)
{
    float envelopeSum = 0.0f;
    float e = 0.0f;
    for (int32_t i = 0; i < kN; ++i) {
        e += x[i] * x[i];
        envelopeSum += w[i];
    }
    subBlockEnergiesEight(x, w, 512, out + 2, out + 10);
    out[0] = envelopeSum;
    out[1] = e;
}

void BM_ClipStageFirstSums(benchmark::State& state)
{
    detectCpu();
    if (!useWideClipLoops(true)) {
        state.SkipWithError("no AVX");
        return;
    }
    const std::vector<float> w = noise(6, 1.0f);
    const std::vector<float> x = noise(7, 20000.0f);
    std::vector<float> out(18);
    const bool now = state.range(0) != 0;
    for (auto _ : state) {
        if (now)
            firstSumsNow(w.data(), x.data(), out.data());
        else
            firstSumsBefore(w.data(), x.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

// The bass clamp's segment envelope over a block (160 segments of 25
// samples; after the first run the signal lies within its bounds, which
// takes the same operations): before, sample by sample; now eight samples
// a step.
void segmentClampBefore(float* q, const float* e, const float* g, int32_t segments)
{
    for (int32_t k = 1; k <= segments; ++k) {
        for (int32_t j = 0; j < 25; ++j) {
            const int32_t i = 12 + 25 * k + j;
            const float weight = 0.04f * static_cast<float>(j);
            const float l = e[i] * ((1.0f - weight) * g[k] + weight * g[k + 1]);
            q[i] = std::clamp(q[i], -l, l);
        }
    }
}

void BM_ClipStageSegmentClamp(benchmark::State& state)
{
    detectCpu();
    if (!useWideClipLoops(true)) {
        state.SkipWithError("no AVX");
        return;
    }
    constexpr int32_t kClampSegments = kN / 25 - 3;
    std::vector<float> e = noise(8, 1.0f);
    for (float& x : e) x = std::fabs(x);
    std::vector<float> g = noise(9, 20000.0f);
    for (float& x : g) x = std::fabs(x);
    std::vector<float> q = noise(10, 20000.0f);
    const bool now = state.range(0) != 0;
    for (auto _ : state) {
        if (now)
            clampToSegmentGainsEight(q.data(), e.data(), g.data(), kClampSegments);
        else
            segmentClampBefore(q.data(), e.data(), g.data(), kClampSegments);
        benchmark::DoNotOptimize(q.data());
        benchmark::ClobberMemory();
    }
}

// The medium frame rows' spread of 513 magnitudes (a 1,024-point frame, the
// cut at bin 400): before, the downward recurrence after the upward one;
// now both in one loop.
void spreadFrameRowBefore(float* row, const float* m, int32_t top, int32_t size, int32_t cutTop, float al)
{
    const float sizeF = static_cast<float>(size);
    float coefficient[kMaxFrameRowTop + 2];
    for (int32_t j = 0; j <= top + 1; ++j) coefficient[j] = al * (static_cast<float>(j) / sizeF);
    float value[kMaxFrameRowTop + 1];
    value[0] = m[0];
    value[1] = m[1];
    float previous = m[1];
    for (int32_t k = 2; k <= top; ++k) {
        previous = std::max(m[k], coefficient[k - 1] * previous);
        value[k] = previous;
    }
    value[top] = 0.0f;
    if (cutTop >= 1) {
        float d = std::max(m[cutTop - 1], coefficient[top + 1] * m[std::min(cutTop, top)]);
        value[cutTop - 1] = std::min(value[cutTop - 1], d);
        for (int32_t k = cutTop - 2; k >= 0; --k) {
            d = std::max(m[k], coefficient[k + 1] * d);
            value[k] = std::min(value[k], d);
        }
    }
    const int32_t last = std::max(top, 1);
    int32_t k = 0;
    for (; k + 4 <= last + 1; k += 4) {
        const __m128 v = _mm_loadu_ps(value + k);
        _mm_storeu_ps(row + 2 * k, _mm_unpacklo_ps(v, v));
        _mm_storeu_ps(row + 2 * k + 4, _mm_unpackhi_ps(v, v));
    }
    for (; k <= last; ++k) row[2 * k] = row[2 * k + 1] = value[k];
}

void BM_ClipStageFrameRowSpread(benchmark::State& state)
{
    std::vector<float> m = noise(11, 1000.0f);
    for (float& x : m) x = std::fabs(x);
    std::vector<float> row(2 * kMaxFrameRowTop + 8);
    const bool now = state.range(0) != 0;
    for (auto _ : state) {
        if (now)
            spreadFrameRow(row.data(), m.data(), kMaxFrameRowTop, 1024, 400, 0.9f);
        else
            spreadFrameRowBefore(row.data(), m.data(), kMaxFrameRowTop, 1024, 400, 0.9f);
        benchmark::DoNotOptimize(row.data());
        benchmark::ClobberMemory();
    }
}

// The clip iterations' low part of a block: its removal from the second
// band with the envelope's energy (from 1), and the history's energy (from
// 0). Before, the second energy in a loop of its own; now in the first.
void lowPartBefore(const float* x, float* band, float* out)
{
    float ex = 1.0f;
    for (int32_t i = 0; i < kN; ++i) {
        band[i] -= x[i];
        ex += x[i] * x[i];
    }
    float energy = 0.0f;
    for (int32_t i = 0; i < kN; ++i) energy += x[i] * x[i];
    out[0] = ex;
    out[1] = energy;
}

void lowPartNow(const float* x, float* band, float* out)
{
    float ex = 1.0f;
    float energy = 0.0f;
    for (int32_t i = 0; i < kN; ++i) {
        band[i] -= x[i];
        ex += x[i] * x[i];
        energy += x[i] * x[i];
    }
    out[0] = ex;
    out[1] = energy;
}

void BM_ClipStageLowPartEnergies(benchmark::State& state)
{
    const std::vector<float> x = noise(12, 20000.0f);
    std::vector<float> band = noise(13, 20000.0f);
    float out[2];
    const bool now = state.range(0) != 0;
    for (auto _ : state) {
        if (now)
            lowPartNow(x.data(), band.data(), out);
        else
            lowPartBefore(x.data(), band.data(), out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_ClipStageSegmentEnergies)->Arg(0)->Arg(1);
BENCHMARK(BM_ClipStageLowPartEnergies)->Arg(0)->Arg(1);
BENCHMARK(BM_ClipStageFrameRowSpread)->Arg(0)->Arg(1);
BENCHMARK(BM_ClipStageSegmentClamp)->Arg(0)->Arg(1);
BENCHMARK(BM_ClipStageFirstSums)->Arg(0)->Arg(1);
BENCHMARK(BM_ClipStageBassWindows)->Arg(0)->Arg(1);

}  // namespace velorin
