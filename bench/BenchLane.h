// The lanes' default framing for the module benchmarks: 44.1 kHz, blocks of
// N = 4,096 with an overlap of 2,048, two channels. One iteration is one
// block, that is 2,048 new samples; "x_realtime" is the speed against real
// time.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dsp/FftWorkMemory.h"

namespace velorin::bench {

constexpr int32_t kLength = 4096;
constexpr int32_t kOverlap = 2048;
constexpr float kRate = 44100.0f;
constexpr int32_t kStride = 4224;

// The lane's block record with its tables, pool and work memory, and a
// windowed stereo block of tones and noise.
struct BenchLane {
    BenchLane()
    {
        static bool ready = false;
        if (!ready) {
            initFftSpecs();
            detectCpu();
            ready = true;
        }
        pool = ScratchPool::create();
        tables = AnalysisTables::create(kStride);
        layout.frameLength = kLength;
        layout.overlap = layout.tailOverlap = kOverlap;
        layout.fftOrder = 12;
        layout.sampleRate = kRate;
        layout.tables = tables;
        layout.scratchPool = pool;
        layout.refresh(0);
        work.allocate(true);
        input.assign(2 * kStride, 0.0f);
        unsigned s = 7;
        for (int c = 0; c < 2; ++c) {
            for (int32_t i = 0; i < kLength; ++i) {
                s = s * 1664525u + 1013904223u;
                const double t = i / 44100.0;
                const double v = 6000.0 * std::sin(2.0 * M_PI * (c ? 210.0 : 190.0) * t) +
                                 3000.0 * std::sin(2.0 * M_PI * 2300.0 * t + c) +
                                 1500.0 * (static_cast<double>(s >> 8) / 8388608.0 - 1.0);
                input[c * kStride + i] = static_cast<float>(v) * tables->synthesisWindow[i];
            }
        }
        block = input;
    }
    ~BenchLane()
    {
        work.release();
        AnalysisTables::destroy(tables);
        ScratchPool::destroy(pool);
    }

    // Runs one block per iteration through `step` on a fresh copy of the
    // input block.
    void run(benchmark::State& state, const std::function<void(float*)>& step)
    {
        for (auto _ : state) {
            state.PauseTiming();
            block = input;
            pool->reset();
            state.ResumeTiming();
            step(block.data());
            benchmark::DoNotOptimize(block[100]);
        }
        const double seconds = static_cast<double>(state.iterations()) * (kLength - kOverlap) / kRate;
        state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    }

    AnalysisTableSpec layout;
    AnalysisTables* tables = nullptr;
    ScratchPool* pool = nullptr;
    FftWorkMemory work;
    std::vector<float> input;
    std::vector<float> block;
};

}  // namespace velorin::bench
