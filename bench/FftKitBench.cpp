// FFT kit speed: a forward and an inverse real transform per iteration;
// items are the samples transformed.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/FftSpecs.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

struct Arrays {
    float* input;
    float* spectrum;
    float* output;
    uint8_t* work;
    Arrays(int n, int workBytes)
    {
        input = fkMallocFloat(n + 4);
        spectrum = fkMallocFloat(n + 4);
        output = fkMallocFloat(n + 4);
        work = static_cast<uint8_t*>(fkMalloc(workBytes));
        for (int i = 0; i < n + 4; ++i) input[i] = static_cast<float>(1000.0 * std::sin(0.01 * i * i));
    }
    ~Arrays()
    {
        fkFree(input);
        fkFree(spectrum);
        fkFree(output);
        fkFree(work);
    }
};

// Forward into a separate spectrum, inverse into a separate output: the
// usual call with 64-byte aligned arrays.
void BM_FftForwardInverse(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0)), n = 1 << order;
    initFftSpecs();
    Arrays a(n, fftWorkBufferSize);
    for (auto _ : state) {
        fkFftFwdRToCCS32(a.input, a.spectrum, fftSpec(order), a.work);
        fkFftInvCCSToR32(a.spectrum, a.output, fftSpec(order), a.work);
        benchmark::DoNotOptimize(a.output);
    }
    state.SetItemsProcessed(state.iterations() * n);
    releaseFftSpecs();
}
BENCHMARK(BM_FftForwardInverse)->DenseRange(8, 16);

// Both transforms in place in one buffer of n + 2 floats.
void BM_FftForwardInverseInPlace(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0)), n = 1 << order;
    initFftSpecs();
    Arrays a(n, fftWorkBufferSize);
    for (auto _ : state) {
        fkFftFwdRToCCS32(a.spectrum, a.spectrum, fftSpec(order), a.work);
        fkFftInvCCSToR32(a.spectrum, a.spectrum, fftSpec(order), a.work);
        benchmark::DoNotOptimize(a.spectrum);
    }
    state.SetItemsProcessed(state.iterations() * n);
    releaseFftSpecs();
}
BENCHMARK(BM_FftForwardInverseInPlace)->DenseRange(8, 16, 4);

// Arrays one float off alignment: staged through the work buffer.
void BM_FftForwardInverseUnaligned(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0)), n = 1 << order;
    initFftSpecs();
    Arrays a(n, fftWorkBufferSize);
    for (auto _ : state) {
        fkFftFwdRToCCS32(a.input + 1, a.spectrum + 1, fftSpec(order), a.work);
        fkFftInvCCSToR32(a.spectrum + 1, a.output + 1, fftSpec(order), a.work);
        benchmark::DoNotOptimize(a.output);
    }
    state.SetItemsProcessed(state.iterations() * n);
    releaseFftSpecs();
}
BENCHMARK(BM_FftForwardInverseUnaligned)->DenseRange(8, 16, 4);

// Two forward and two inverse transforms as one paired call each (compare
// with two iterations of BM_FftForwardInverse).
void BM_FftPairForwardInverse(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0)), n = 1 << order;
    initFftSpecs();
    const FkFftPairSpec32* spec = fftPairSpec(order);
    Arrays a(n, fftWorkBufferSize), b(n, 0);
    for (int i = 0; i < n + 4; ++i) b.input[i] = static_cast<float>(300.0 * std::cos(0.003 * i * i));
    for (auto _ : state) {
        fkFftPairFwdRToCCS32(a.input, b.input, a.spectrum, b.spectrum, spec, a.work);
        fkFftPairInvCCSToR32(a.spectrum, b.spectrum, a.output, b.output, spec, a.work);
        benchmark::DoNotOptimize(a.output);
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
    releaseFftSpecs();
}
BENCHMARK(BM_FftPairForwardInverse)->DenseRange(6, 12);

// The complex inverse of n values (2n floats) from a separate aligned
// array: the kit's scaled copy (second argument 0) or an input the caller
// scaled (1), which the call reads where it lies.
void BM_FftPairComplexInverse(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0)), n = 1 << order;
    const bool callerScaled = state.range(1) != 0;
    initFftSpecs();
    const FkFftPairSpec32* spec = fftPairSpec(order);
    Arrays a(2 * n, fftWorkBufferSize);
    for (auto _ : state) {
        if (callerScaled)
            fkFftPairInvScaledCToC32(a.input, a.output, spec, a.work);
        else
            fkFftPairInvCToC32(a.input, a.output, spec, a.work);
        benchmark::DoNotOptimize(a.output);
    }
    state.SetItemsProcessed(state.iterations() * n);
    releaseFftSpecs();
}
BENCHMARK(BM_FftPairComplexInverse)->ArgsProduct({{8, 10, 12}, {0, 1}});

// Real DFTs of the rate conversions' lengths, in place as the converter runs them.
void BM_DftForwardInverse(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    FkDftSpec32* spec = nullptr;
    fkDftInit32(&spec, n);
    int workBytes = 0;
    fkDftGetSize32(n, nullptr, nullptr, &workBytes);
    Arrays a(n, workBytes);
    for (auto _ : state) {
        fkDftFwdRToCCS32(a.spectrum, a.spectrum, spec, a.work);
        fkDftInvCCSToR32(a.spectrum, a.spectrum, spec, a.work);
        benchmark::DoNotOptimize(a.spectrum);
    }
    state.SetItemsProcessed(state.iterations() * n);
    fkDftFree32(spec);
}
BENCHMARK(BM_DftForwardInverse)->Arg(3675)->Arg(14700);

// Creating the DFT spec when a converter's length changes.
void BM_DftCreate(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        FkDftSpec32* spec = nullptr;
        fkDftInit32(&spec, n);
        fkDftFree32(spec);
    }
}
BENCHMARK(BM_DftCreate)->Arg(3675)->Arg(14700)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velorin
