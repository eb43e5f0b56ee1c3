// Helpers of the FM multiplex tests: a composite frame geometry with its
// window tables, the framework's and a lane's encoder with an RDS generator,
// a lock-in measurement of one frequency and a PRBS bit source.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/AlignedAlloc.h"
#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dsp/FftWorkMemory.h"
#include "fm/RdsGenerator.h"
#include "fm/StereoEncoder.h"
#include "platform/FftKit.h"
#include "support/TestSupport.h"

namespace velorin {

namespace fmtest {

constexpr double kTwoPi = 6.283185307179586;

// A composite processing frame: length 2^order, half overlap, its compact
// window tables.
class CompositeFrame {
public:
    CompositeFrame(int32_t order, float rate) : pool(ScratchPool::create())
    {
        spec.scratchPool = pool;
        spec.compactTables = CompactAnalysisTables::create(StereoEncoder::kMaxFrame);
        setGeometry(order, rate);
    }
    ~CompositeFrame()
    {
        CompactAnalysisTables::destroy(spec.compactTables);
        ScratchPool::destroy(pool);
    }
    CompositeFrame(const CompositeFrame&) = delete;
    CompositeFrame& operator=(const CompositeFrame&) = delete;

    void setGeometry(int32_t order, float rate)
    {
        spec.fftOrder = order;
        spec.frameLength = 1 << order;
        spec.overlap = spec.tailOverlap = spec.frameLength / 2;
        spec.overlapRatio = 1.0f;
        spec.sampleRate = rate;
        spec.refresh(0);
        AnalysisTables::rebuild(spec.compactTables, spec, 0);
    }
    int32_t length() const { return spec.frameLength; }
    int32_t hop() const { return spec.hop; }
    const float* window() const { return spec.compactTables->synthesisWindow; }
    const float* ratio() const { return spec.compactTables->analysisRatio; }

    ScratchPool* pool;
    AnalysisTableSpec spec;
};

// The framework's encoder, one lane's encoder and the RDS generator.
struct EncoderPair {
    EncoderPair()
    {
        ensureFftSpecs();
        first.allocate(true);
        second.allocate(false);
        laneFirst.allocate(true);
        laneSecond.allocate(false);
        shared = StereoEncoder::create(first, second);
        lane = StereoEncoder::create(laneFirst, laneSecond);
        generator = makeAligned<RdsGenerator>();
    }
    ~EncoderPair()
    {
        shared.reset();
        lane.reset();
        for (FftWorkMemory* m : {&first, &second, &laneFirst, &laneSecond}) m->release();
    }
    // One block's carriers at the generator's rate (set before) for the frame.
    void synthesize(const CarrierSettings& s, const CompositeFrame& frame)
    {
        shared->synthesizeCarriers(*generator, s, frame.spec, *lane);
    }

    FftWorkMemory first, second, laneFirst, laneSecond;
    AlignedPtr<StereoEncoder> shared;
    AlignedPtr<StereoEncoder> lane;
    AlignedPtr<RdsGenerator> generator;
};

// Seconds of music the multiplex signal tests run, both files together:
// VELORIN_MPX_SECONDS, or a short default for the suite (scripts/mpx-long.sh
// runs them for a minute).
inline double mpxTestSeconds(double fallback = 3.0)
{
    const char* text = std::getenv("VELORIN_MPX_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : fallback;
}

// Settings of the FM output with stereo, RDS and, when asked, RDS2 on.
inline CarrierSettings carriersOn(bool rds2 = true)
{
    CarrierSettings s;
    s.stereo = true;
    s.rds = true;
    s.fmEnabled = true;
    s.rds2Enabled = rds2;
    s.processingHop = 2048;
    s.processingRate = 48000.0f;
    return s;
}

// Amplitude and phase (of a sine: A sin(2 pi f t + phase)) of one
// frequency in x[0 .. count), over whole periods as far as they go.
struct Tone {
    double amplitude;
    double phase;  // radians
};

inline Tone lockIn(const float* x, int64_t count, double hz, double rate, int stride = 1, int64_t t0 = 0)
{
    double s = 0.0;
    double c = 0.0;
    for (int64_t i = 0; i < count; ++i) {
        const double a = kTwoPi * hz * static_cast<double>(i + t0) / rate;
        const double v = x[i * stride];
        s += v * std::sin(a);
        c += v * std::cos(a);
    }
    const double n = static_cast<double>(count);
    return {2.0 * std::hypot(s, c) / n, std::atan2(c, s)};
}

// Power of x[0 .. n) (n a power of two, Hann-windowed) between lo and hi Hz,
// relative to the whole signal's power.
inline double bandShare(const float* x, int32_t n, double rate, double lo, double hi)
{
    ensureFftSpecs();
    int32_t order = 0;
    while ((1 << order) < n) ++order;
    std::vector<float> buffer(static_cast<size_t>(n) + 2);
    for (int32_t i = 0; i < n; ++i)
        buffer[i] = x[i] * static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * i / n));
    uint8_t* work = allocFftWorkBuffer();
    fkFftFwdRToCCS32(buffer.data(), buffer.data(), fftSpec(order), work);
    fkFree(work);
    double band = 0.0;
    double total = 1e-30;
    for (int32_t k = 0; k <= n / 2; ++k) {
        const double p = static_cast<double>(buffer[2 * k]) * buffer[2 * k] +
                         static_cast<double>(buffer[2 * k + 1]) * buffer[2 * k + 1];
        const double hz = k * rate / n;
        total += p;
        if (hz >= lo && hz <= hi) band += p;
    }
    return band / total;
}

inline double decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// The difference of two angles, reduced to -pi .. pi.
inline double angleBetween(double a, double b)
{
    return std::remainder(a - b, kTwoPi);
}

// A maximal-length 15-bit sequence (x^15 + x^14 + 1), one sequence per
// stream; the bits handed out are recorded.
class PrbsSource : public RdsBitSource {
public:
    uint8_t nextBit(int32_t stream, int64_t) override
    {
        uint32_t& r = state[stream];
        const uint8_t bit = ((r >> 14) ^ (r >> 13)) & 1;
        r = ((r << 1) | bit) & 0x7fff;
        sent[stream].push_back(bit);
        return bit;
    }
    uint32_t state[kRdsStreams] = {1, 0x1234, 0x2bcd, 0x4f0f};
    std::vector<uint8_t> sent[kRdsStreams];
};

}  // namespace fmtest

}  // namespace velorin
