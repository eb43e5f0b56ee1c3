// The multiband container's band power measures (the sudden-drop measure,
// the spectrum correction): the sums of squares of nine bands' two channel
// rows (1,024 values each), one row after the other as the container took
// them before (0) against four rows side by side (1).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include <emmintrin.h>

#include "dynamics/SquareSums.h"

namespace {

// The former one-row form: the products two at a time, the sum in order.
double squaresOneRow(double sum, const float* x, int32_t n)
{
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128d v = _mm_cvtps_pd(
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x + i))));
        const __m128d squares = _mm_mul_pd(v, v);
        sum += _mm_cvtsd_f64(squares);
        sum += _mm_cvtsd_f64(_mm_unpackhi_pd(squares, squares));
    }
    for (; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
    return sum;
}

void BM_MultibandSquareSums(benchmark::State& state)
{
    const bool lanes = state.range(0) != 0;
    const int32_t rows = 18;
    const int32_t n = 1024;
    std::vector<std::vector<float>> x(rows, std::vector<float>(n));
    std::vector<const float*> p(rows);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t i = 0; i < n; ++i) x[r][i] = 0.3f * std::sin(0.001f * static_cast<float>((r + 1) * i));
        p[r] = x[r].data();
    }
    std::vector<double> sums(rows);
    for (auto _ : state) {
        if (lanes) {
            for (double& s : sums) s = 0.0;
            velorin::addSquaresRows(p.data(), sums.data(), rows, n);
        } else {
            for (int32_t r = 0; r < rows; ++r) sums[r] = squaresOneRow(0.0, p[r], n);
        }
        benchmark::DoNotOptimize(sums.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MultibandSquareSums)->Arg(0)->Arg(1);

}  // namespace
