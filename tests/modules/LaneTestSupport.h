// What a processing lane gives the stage modules it runs, for their tests:
// the scratch pool, the analysis tables of a block geometry and the FFT work
// memory; and the framework's framing of a signal into overlapping blocks.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dsp/FftWorkMemory.h"
#include "support/TestSupport.h"

namespace velorin::moduletest {

constexpr int32_t kStride = 4224;

class Lane {
public:
    Lane()
    {
        ensureFftSpecs();
        pool = ScratchPool::create();
        tables = AnalysisTables::create(4096);
        work.allocate(true);
    }
    ~Lane()
    {
        work.release();
        AnalysisTables::destroy(tables);
        ScratchPool::destroy(pool);
    }
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    // The block record of a geometry, with the lane's tables rebuilt for it
    // (or none).
    AnalysisTableSpec& geometry(int32_t length, int32_t overlap, float rate = 44100.0f,
                                bool withTables = true)
    {
        spec = AnalysisTableSpec();
        spec.frameLength = length;
        spec.overlap = overlap;
        spec.tailOverlap = overlap;
        int32_t order = 0;
        while ((1 << order) < length) ++order;
        spec.fftOrder = order;
        spec.sampleRate = rate;
        spec.scratchPool = pool;
        spec.hop = length - overlap;
        spec.overlapsHalf = length / 2 < overlap;
        spec.tables = withTables ? tables : nullptr;
        if (withTables) AnalysisTables::rebuild(tables, spec, 0);
        return spec;
    }

    // No scratch buffer of the pool is lent out.
    bool poolFree() const
    {
        for (int i = 0; i < max_ss; ++i)
            if (pool->ss_inuse[i]) return false;
        return true;
    }

    ScratchPool* pool = nullptr;
    AnalysisTables* tables = nullptr;
    FftWorkMemory work;
    AnalysisTableSpec spec;
};

// The framework's framing of a two-channel signal (interleaved, frames of
// two floats): block b starts at b x hop and arrives multiplied by the
// analysis window U; a processed block goes back through the synthesis
// window Z into the overlap-add. With no tables both windows count as 1 and
// the blocks are not overlapped on output (hop = length).
class Framing {
public:
    Framing(const AnalysisTableSpec& spec, const std::vector<float>& signal) : spec_(spec), signal_(signal) {}

    int32_t blocks() const
    {
        const int64_t frames = static_cast<int64_t>(signal_.size() / 2);
        return frames < spec_.frameLength
                   ? 0
                   : static_cast<int32_t>((frames - spec_.frameLength) / spec_.hop + 1);
    }
    float u(int32_t k) const { return spec_.tables ? spec_.tables->synthesisWindow[k] : 1.0f; }
    float z(int32_t k) const { return spec_.tables ? spec_.tables->analysisRatio[k] : 1.0f; }

    // Block b as interleaved pairs, times U.
    void pairs(int32_t b, float* out) const
    {
        const int64_t at = static_cast<int64_t>(b) * spec_.hop;
        for (int32_t k = 0; k < spec_.frameLength; ++k)
            for (int c = 0; c < 2; ++c) out[2 * k + c] = signal_[2 * (at + k) + c] * u(k);
    }
    // Block b channel-planar (stride 4,224), times U.
    void planar(int32_t b, float* out) const
    {
        const int64_t at = static_cast<int64_t>(b) * spec_.hop;
        for (int32_t k = 0; k < spec_.frameLength; ++k)
            for (int c = 0; c < 2; ++c) out[c * kStride + k] = signal_[2 * (at + k) + c] * u(k);
    }
    // Adds processed block b (interleaved pairs) into the output, times Z.
    void addPairs(int32_t b, const float* in, std::vector<double>& output) const
    {
        const int64_t at = static_cast<int64_t>(b) * spec_.hop;
        output.resize(signal_.size(), 0.0);
        for (int32_t k = 0; k < spec_.frameLength; ++k)
            for (int c = 0; c < 2; ++c) output[2 * (at + k) + c] += static_cast<double>(in[2 * k + c]) * z(k);
    }
    void addPlanar(int32_t b, const float* in, std::vector<double>& output) const
    {
        const int64_t at = static_cast<int64_t>(b) * spec_.hop;
        output.resize(signal_.size(), 0.0);
        for (int32_t k = 0; k < spec_.frameLength; ++k)
            for (int c = 0; c < 2; ++c)
                output[2 * (at + k) + c] += static_cast<double>(in[c * kStride + k]) * z(k);
    }

private:
    const AnalysisTableSpec& spec_;
    const std::vector<float>& signal_;
};

// A sine of the given peak in both channels (the right one a quarter turn
// later), frames of two floats.
inline std::vector<float> stereoSine(int64_t frames, float peak, float hz, float rate = 44100.0f)
{
    std::vector<float> s(2 * static_cast<size_t>(frames));
    for (int64_t t = 0; t < frames; ++t) {
        const double ph = 2.0 * M_PI * hz * static_cast<double>(t) / rate;
        s[2 * t] = static_cast<float>(peak * std::sin(ph));
        s[2 * t + 1] = static_cast<float>(peak * std::cos(ph));
    }
    return s;
}

// Deterministic noise in -amplitude .. amplitude, frames of two floats.
inline std::vector<float> stereoNoise(int64_t frames, float amplitude, unsigned seed)
{
    std::vector<float> s(2 * static_cast<size_t>(frames));
    unsigned x = seed * 2654435761u + 1u;
    for (float& v : s) {
        x = x * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
    }
    return s;
}

// RMS of the frames [from, to) of an interleaved signal, both channels.
template <class T>
double rmsOf(const std::vector<T>& s, int64_t from, int64_t to)
{
    double sum = 0.0;
    for (int64_t i = 2 * from; i < 2 * to; ++i) sum += static_cast<double>(s[i]) * static_cast<double>(s[i]);
    return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

}  // namespace velorin::moduletest
