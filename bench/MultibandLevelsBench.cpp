// The lane split's RMS detector levels of nine bands' two channel rows
// (4,096 samples, 44.1 kHz): a channel at a time (0: two fours and a single
// row a channel) against both channels in one call (1: four fours and a pair).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include <immintrin.h>

#include "dsp/SseMath.h"
#include "dynamics/BandEngine.h"
#include "platform/VectorForms.h"

namespace {

void BM_MultibandRmsLevels(benchmark::State& state)
{
    const bool together = state.range(0) != 0;
    constexpr int32_t kRows = 18;
    const int32_t n = 4096;
    std::vector<std::vector<float>> x(kRows, std::vector<float>(n)), level(kRows, std::vector<float>(n));
    const float* in[kRows];
    float* out[kRows];
    for (int32_t r = 0; r < kRows; ++r) {
        for (int32_t i = 0; i < n; ++i) x[r][i] = 3000.0f * std::sin(0.01f * static_cast<float>((r + 1) * i));
        in[r] = x[r].data();
        out[r] = level[r].data();
    }
    for (auto _ : state) {
        if (together) {
            velorin::BandEngine::measureLevels(in, out, kRows, n, true, 44100.0f);
        } else {
            velorin::BandEngine::measureLevels(in, out, kRows / 2, n, true, 44100.0f);
            velorin::BandEngine::measureLevels(in + kRows / 2, out + kRows / 2, kRows / 2, n, true, 44100.0f);
        }
        benchmark::DoNotOptimize(out[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MultibandRmsLevels)->Arg(0)->Arg(1);

// The former four-lane block peak.
float blockPeakFour(const float* level, int32_t n)
{
    __m128 lanes = _mm_setzero_ps();
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) lanes = _mm_max_ps(_mm_loadu_ps(level + i), lanes);
    alignas(16) float lane[4];
    _mm_store_ps(lane, lanes);
    float peak = 0.0f;
    for (const float v : lane) peak = velorin::sseMax(v, peak);
    for (; i < n; ++i) peak = velorin::sseMax(level[i], peak);
    return peak;
}

// A block-peak band's peak of one detector row (4,096 levels): four lanes
// (0) against BandEngine::blockPeakOf (1: eight lanes with AVX).
void BM_BandBlockPeak(benchmark::State& state)
{
    const bool current = state.range(0) != 0;
    std::vector<float> level(4096);
    for (int32_t i = 0; i < 4096; ++i) level[i] = 0.5f + 0.4f * std::sin(0.003f * static_cast<float>(i));
    for (auto _ : state) {
        const float peak = current ? velorin::BandEngine::blockPeakOf(level.data(), 4096)
                                   : blockPeakFour(level.data(), 4096);
        benchmark::DoNotOptimize(peak);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BandBlockPeak)->Arg(0)->Arg(1);

// A stereo band's level link (4,096 levels a channel into the two detector
// and the two peak rows): four lanes (0) against eight (1).
void BM_BandLevelLink(benchmark::State& state)
{
    const bool wide = state.range(0) != 0 && velorin::wideRegistersAvailable();
    std::vector<float> a(4096), b(4096), pa(4096), pb(4096);
    for (int32_t i = 0; i < 4096; ++i) {
        a[i] = 0.5f + 0.4f * std::sin(0.003f * static_cast<float>(i));
        b[i] = 0.5f + 0.4f * std::cos(0.002f * static_cast<float>(i));
    }
    for (auto _ : state) {
        velorin::BandEngine::linkLevelRows(a.data(), b.data(), pa.data(), pb.data(), 4096, wide);
        benchmark::DoNotOptimize(pb.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BandLevelLink)->Arg(0)->Arg(1);

}  // namespace
