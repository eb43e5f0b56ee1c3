// Helpers of the module tests: a block record with real analysis tables and
// the framing of the lanes (blocks windowed on the way in, weighted and
// overlap-added on the way out), a lane's FFT work memory, sine and noise
// signals and levels.
#pragma once

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dsp/FftWorkMemory.h"
#include "platform/FftKit.h"
#include "support/MusicData.h"
#include "support/TestSupport.h"

namespace velorin {

constexpr int32_t kTestStride = 4224;

// A lane's block record of N samples, overlap O, the FFT order of N and a
// rate, with its full analysis tables, and the lane's work memory.
class TestLane {
public:
    TestLane(int32_t length, int32_t overlap, float rate = 44100.0f)
    {
        ensureFftSpecs();
        pool = ScratchPool::create();
        tables = AnalysisTables::create(kTestStride);
        layout.frameLength = length;
        layout.overlap = overlap;
        layout.tailOverlap = overlap;
        int32_t order = 0;
        while ((1 << order) < length) ++order;
        layout.fftOrder = order;
        layout.sampleRate = rate;
        layout.tables = tables;
        layout.scratchPool = pool;
        layout.refresh(0);
        work.allocate(true);
    }
    ~TestLane()
    {
        work.release();
        AnalysisTables::destroy(tables);
        ScratchPool::destroy(pool);
    }
    TestLane(const TestLane&) = delete;
    TestLane& operator=(const TestLane&) = delete;

    int32_t length() const { return layout.frameLength; }
    int32_t hop() const { return layout.frameLength - layout.overlap; }

    // Runs the signal (per channel, equal lengths) through the framing:
    // block j covers samples j x hop .. j x hop + N - 1 of the signal (zeros
    // outside), arrives multiplied by the synthesis window, goes through
    // `module` and is added to the output weighted by the analysis ratio.
    // With a module that returns its block the output is the input.
    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& in,
                                        const std::function<void(float* block)>& module)
    {
        const int32_t channels = static_cast<int32_t>(in.size());
        const int32_t total = static_cast<int32_t>(in[0].size());
        const int32_t n = length();
        std::vector<std::vector<float>> out(channels, std::vector<float>(total, 0.0f));
        std::vector<float> block(2 * kTestStride + 64, 0.0f);
        for (int32_t start = 0; start < total; start += hop()) {
            std::fill(block.begin(), block.end(), 0.0f);
            for (int32_t c = 0; c < channels; ++c) {
                for (int32_t i = 0; i < n && start + i < total; ++i)
                    block[c * kTestStride + i] = in[c][start + i] * tables->synthesisWindow[i];
            }
            pool->reset();
            module(block.data());
            for (int32_t c = 0; c < channels; ++c) {
                for (int32_t i = 0; i < n && start + i < total; ++i) {
                    const float y = block[c * kTestStride + i] * tables->analysisRatio[i];
                    if (i < layout.overlap)
                        out[c][start + i] += y;
                    else
                        out[c][start + i] = y;
                }
            }
        }
        return out;
    }

    AnalysisTableSpec layout;
    AnalysisTables* tables = nullptr;
    ScratchPool* pool = nullptr;
    FftWorkMemory work;
};

// Values a settings file or a request can put into a field: 0, -1, 1e30,
// not a number, both infinities and the integer extremes.
inline constexpr double kHostileSettingValues[] = {0.0,
                                                   -1.0,
                                                   1e30,
                                                   std::numeric_limits<double>::quiet_NaN(),
                                                   std::numeric_limits<double>::infinity(),
                                                   -std::numeric_limits<double>::infinity(),
                                                   -2147483648.0,
                                                   2147483647.0};

inline std::vector<float> sine(int32_t count, double hz, double amplitude, double rate = 44100.0,
                               double phase = 0.0)
{
    std::vector<float> x(count);
    for (int32_t i = 0; i < count; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate + phase));
    return x;
}

inline std::vector<float> noise(int32_t count, double amplitude, unsigned seed)
{
    std::vector<float> x(count);
    unsigned s = seed * 2654435761u + 1u;
    for (int32_t i = 0; i < count; ++i) {
        s = s * 1664525u + 1013904223u;
        x[i] = static_cast<float>(amplitude * (static_cast<double>(s >> 8) / 8388608.0 - 1.0));
    }
    return x;
}

// RMS of x[from, to).
inline double rms(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

inline double db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

inline double maxAbs(const std::vector<float>& x, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = from; i < to; ++i) m = std::max(m, std::fabs(static_cast<double>(x[i])));
    return m;
}

// The first 2^order samples of x brick-wall band-passed to [lo, hi) Hz
// over the whole signal (zeros past its end).
inline std::vector<float> brickwallBand(std::vector<float> x, FftWorkMemory& work, int32_t order, double lo,
                                        double hi, double rate = 44100.0)
{
    const int32_t total = 1 << order;
    x.resize(total + 2, 0.0f);
    fkFftFwdRToCCS32(x.data(), x.data(), fftSpec(order), work.fftBuffer);
    for (int32_t b = 0; b <= total / 2; ++b) {
        const double hz = b * rate / total;
        if (hz < lo || hz >= hi) x[2 * b] = x[2 * b + 1] = 0.0f;
    }
    fkFftInvCCSToR32(x.data(), x.data(), fftSpec(order), work.fftBuffer);
    x.resize(total);
    return x;
}

// The first `total` frames of music-a.wav as two channels times `gain`
// (zeros past its end); `frames` receives how many came from the file.
inline std::vector<std::vector<float>> planarMusic(int32_t total, float gain, size_t* frames)
{
    const auto music = musicFrames();
    const size_t n = std::min<size_t>(music.size() / 2, static_cast<size_t>(total));
    std::vector<std::vector<float>> in(2, std::vector<float>(total, 0.0f));
    for (size_t i = 0; i < n; ++i) {
        in[0][i] = gain * music[2 * i];
        in[1][i] = gain * music[2 * i + 1];
    }
    *frames = n;
    return in;
}

// The same floats, bit for bit (NaN payloads and the signs of zeros too).
inline bool sameBits(const float* a, const float* b, size_t count)
{
    return std::memcmp(a, b, count * sizeof(float)) == 0;
}
inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && sameBits(a.data(), b.data(), a.size());
}

// Two channels of music (longer than 30,064 frames) with a NaN, both
// infinities, a run of alternating signed zeros and one of subnormals put
// in: the awkward values a bit-for-bit comparison of two forms meets.
inline std::vector<std::vector<float>> withAwkwardValues(std::vector<std::vector<float>> music)
{
    music[0][9000] = std::numeric_limits<float>::quiet_NaN();
    music[1][15000] = std::numeric_limits<float>::infinity();
    music[0][21000] = -std::numeric_limits<float>::infinity();
    for (int32_t i = 0; i < 64; ++i) {
        music[1][26000 + i] = i % 2 ? -0.0f : 0.0f;
        music[0][30000 + i] = i % 2 ? -1e-42f : 1e-40f;
    }
    return music;
}

// `frames` frames of music-a.wav as two channels times `gain`, the file
// looped where it is shorter.
inline std::vector<std::vector<float>> loopedPlanarMusic(float gain, int32_t frames)
{
    const auto music = musicFrames();
    std::vector<std::vector<float>> in(2, std::vector<float>(static_cast<size_t>(frames)));
    for (int32_t i = 0; i < frames; ++i) {
        in[0][i] = gain * music[(2 * static_cast<size_t>(i)) % music.size()];
        in[1][i] = gain * music[(2 * static_cast<size_t>(i) + 1) % music.size()];
    }
    return in;
}

// Amplitude of the component at `hz` in x[from, from + n), Blackman-Harris
// windowed (side lobes below -92 dB).
inline double windowedAmplitude(const std::vector<float>& x, size_t from, size_t n, double hz,
                                double rate = 44100.0)
{
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) -
                         0.01168 * std::cos(3 * t);
        const double ph = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        re += w * x[from + i] * std::cos(ph);
        im += w * x[from + i] * std::sin(ph);
        wsum += w;
    }
    return 2.0 * std::hypot(re, im) / wsum;
}

}  // namespace velorin
