// The final limiter, the hard limiter and the wideband compressor on real
// and constructed signals: their scaling paths, their ceilings against a
// double-precision check of every output sample, the hard limiter's
// recovery ramps and composite mode with a stand-in FM encoder, and the
// wideband compressor's settling levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/AlignedAlloc.h"
#include "dsp/CompositeEncoder.h"
#include "dsp/FftProcessor.h"
#include "dsp/OverlapEstimate.h"
#include "modules/LaneTestSupport.h"
#include "modules/fftdynamics/WidebandCompressor.h"
#include "modules/stages/FinalLimiter.h"
#include "modules/stages/HardLimiter.h"

namespace velorin {

template <>
struct ModuleStateAccess<FinalLimiter> {
    static float& applied(FinalLimiter& m) { return m.applied; }
    static uint8_t activeFlag(const FinalLimiter& m) { return m.activeFlag; }
    static auto& settings(FinalLimiter& m) { return m.settings; }
    static auto& unity(FinalLimiter& m) { return m.unity; }
    static auto& minimumGain(FinalLimiter& m) { return m.minimumGain; }
    static auto& outputPeak(FinalLimiter& m) { return m.outputPeak; }
    static auto& outputPeakHistory(FinalLimiter& m) { return m.outputPeakHistory; }
    static int32_t meteredSamples(const FinalLimiter& m) { return m.meteredSamples; }
    static int32_t historyIndex(const FinalLimiter& m) { return m.historyIndex; }
    static void meter(FinalLimiter& m, int32_t c, const float* x, int32_t n) { m.meter(c, x, n); }
    static float windowReduction(const FinalLimiter& m) { return m.window.reduction; }
};
using LimiterState = ModuleStateAccess<FinalLimiter>;

namespace {

using moduletest::kStride;
using moduletest::Lane;

std::vector<float> planarNoise(int32_t n, float amplitude, unsigned seed)
{
    const std::vector<float> pairs = moduletest::stereoNoise(n, amplitude, seed);
    std::vector<float> planar(2 * kStride, 0.0f);
    for (int32_t i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c) planar[c * kStride + i] = pairs[2 * i + c];
    return planar;
}

}  // namespace

// ---- Final limiter ----

TEST(FinalLimiter, InactiveAndScalingPaths)
{
    Lane lane;
    const AnalysisTableSpec& spec = lane.geometry(1024, 512);
    const std::vector<float> in = planarNoise(1024, 50000.0f, 1);
    struct Case {
        uint8_t active, enabled, preLimit, unity;
        float preAmp;
        float scale;  // what the block is multiplied by; 0: untouched, toggle kept
        uint8_t flag;
    };
    const Case cases[] = {
        {0, 1, 1, 0, 2.0f, 0.0f, 0},  // not active: nothing at all
        {1, 1, 0, 0, 2.0f, 2.0f, 1},  // enabled without a limiting mode: the pre-amplification only
        {1, 0, 1, 0, 2.0f, 2.0f, 0},  // not enabled: scaled too
        {1, 1, 0, 1, 2.0f, 1.0f, 1},  // unity: not scaled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.active) << int(c.enabled) << int(c.preLimit) << int(c.unity));
        FinalLimiterSettings s;
        s.active = c.active;
        s.enabled = c.enabled;
        s.preLimit = c.preLimit;
        s.preAmp = c.preAmp;
        AlignedPtr<FinalLimiter> m = makeAligned<FinalLimiter>(&s);
        LimiterState::unity(*m) = c.unity;
        LimiterState::applied(*m) = 7.0f;
        std::vector<float> x = in;
        uint8_t toggle = 1;
        m->process(blockOf(x.data(), 2, spec, nullptr, &toggle));
        if (c.scale == 0.0f) {
            EXPECT_EQ(x, in);
            EXPECT_EQ(toggle, 1);
            EXPECT_EQ(m->appliedFactor(), 7.0f);
            continue;
        }
        EXPECT_EQ(toggle, 0);
        EXPECT_EQ(m->appliedFactor(), c.preAmp);
        EXPECT_EQ(LimiterState::activeFlag(*m), c.flag);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1024; ++i) ASSERT_EQ(x[ch * kStride + i], in[ch * kStride + i] * c.scale);
    }
}

// The output meter against the per-sample form written plainly (the three
// maxima stored every sample, the history slot moved on every 2,048
// samples): blocks of 1,024 and 4,096 samples, the traversal order turning
// every block, NaN of either sign, infinities and signed zeros among noise;
// every maximum and the slot and count bit for bit after every block.
TEST(FinalLimiter, OutputMeterIsThePlainMeter)
{
    struct Meter {
        float peak[2][2] = {};
        float history[FinalLimiter::kHistory][2] = {};
        int32_t metered = 0, index = 0;
        void run(int32_t c, const float* x, int32_t n)
        {
            for (int32_t i = 0; i < n; ++i) {
                const float a = std::fabs(x[i]);
                peak[0][c] = std::max(peak[0][c], a);
                peak[1][c] = std::max(peak[1][c], a);
                history[index][c] = std::max(history[index][c], a);
                if (++metered >= 2048) {
                    metered = 0;
                    index = (index + 1) % FinalLimiter::kHistory;
                    history[index][0] = history[index][1] = 0.0f;
                }
            }
        }
    };
    Lane lane;
    for (const int32_t length : {1024, 4096}) {
        SCOPED_TRACE(length);
        const AnalysisTableSpec& spec = lane.geometry(length, length / 2);
        FinalLimiterSettings s;
        s.enabled = 1;
        s.preLimit = 1;
        s.preAmp = 1.5f;
        AlignedPtr<FinalLimiter> m = makeAligned<FinalLimiter>(&s);
        m->setBlockOptions(true, false, false);
        Meter plain;
        uint8_t toggle = 0;
        for (int32_t block = 0; block < 40; ++block) {
            std::vector<float> x = planarNoise(length, 40000.0f, static_cast<unsigned>(block + 3));
            if (block == 5) {
                x[17] = std::numeric_limits<float>::quiet_NaN();
                x[kStride + 18] = -std::numeric_limits<float>::quiet_NaN();
            }
            if (block == 7) {
                x[100] = std::numeric_limits<float>::infinity();
                x[kStride + 101] = -std::numeric_limits<float>::infinity();
            }
            if (block == 9) {
                for (int32_t i = 0; i < length; ++i) x[i] = i % 2 ? -0.0f : 0.0f;
            }
            const bool descending = toggle != 0;
            m->process(blockOf(x.data(), 2, spec, nullptr, &toggle));
            for (int32_t k = 0; k < 2; ++k) {
                const int32_t c = descending ? 1 - k : k;
                plain.run(c, x.data() + c * kStride, length);
            }
            ASSERT_EQ(std::memcmp(LimiterState::outputPeak(*m), plain.peak, sizeof plain.peak), 0) << block;
            const auto& history = LimiterState::outputPeakHistory(*m);
            ASSERT_EQ(std::memcmp(history, plain.history, sizeof plain.history), 0) << block;
            ASSERT_EQ(LimiterState::meteredSamples(*m), plain.metered);
            ASSERT_EQ(LimiterState::historyIndex(*m), plain.index);
        }
    }

    // The meter alone on calls of odd lengths (every tail of the eight-sample
    // step, runs that end inside a call), with the largest magnitude before
    // a NaN in its lane, NaN of either sign and payload, infinities, signed
    // zeros and subnormals.
    FinalLimiterSettings s;
    AlignedPtr<FinalLimiter> m = makeAligned<FinalLimiter>(&s);
    Meter plain;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int32_t call = 0;
    for (const int32_t n : {1, 7, 8, 9, 15, 17, 31, 100, 2047, 2049, 4096, 3, 5000}) {
        std::vector<float> x(static_cast<size_t>(n));
        unsigned seed = static_cast<unsigned>(n) * 2654435761u;
        for (float& v : x) {
            seed = seed * 1664525u + 1013904223u;
            v = 3000.0f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
        if (n >= 9) {
            x[1] = 50000.0f;  // the largest, then a NaN in its lane
            x[(n / 8) * 8 > 9 ? 9 : 1] = call % 2 ? -nan : nan;
        }
        if (n >= 17) {
            x[12] = -std::numeric_limits<float>::infinity();
            x[13] = -0.0f;
            x[14] = 1e-42f;
            x[n - 1] = std::bit_cast<float>(0xFFC01234u);
        }
        for (int32_t c = 0; c < 2; ++c) {
            if (c == 1)
                for (float& v : x) v = -0.5f * v;
            LimiterState::meter(*m, c, x.data(), n);
            plain.run(c, x.data(), n);
            ASSERT_EQ(std::memcmp(LimiterState::outputPeak(*m), plain.peak, sizeof plain.peak), 0) << n;
            const auto& history = LimiterState::outputPeakHistory(*m);
            ASSERT_EQ(std::memcmp(history, plain.history, sizeof plain.history), 0) << n;
            ASSERT_EQ(LimiterState::meteredSamples(*m), plain.metered);
            ASSERT_EQ(LimiterState::historyIndex(*m), plain.index);
        }
        ++call;
    }
}

// A single sample whose scaled value is twice the ceiling leaves at the
// ceiling times D, whatever the pre-amplification (below 0.01 counts as 0.01).
TEST(FinalLimiter, PeakLeavesAtTheCeiling)
{
    Lane lane;
    const AnalysisTableSpec& spec = lane.geometry(4096, 2048);
    struct Case {
        float preAmp, volume;
        uint8_t unity;
    };
    for (const Case& c :
         {Case{1.0f, 1.75f, 0}, Case{2.0f, 1.0f, 0}, Case{0.001f, 1.0f, 0}, Case{0.5f, 1.2f, 1}}) {
        SCOPED_TRACE(c.preAmp);
        FinalLimiterSettings s;
        s.enabled = 1;
        s.preLimit = 1;
        s.preAmp = c.preAmp;
        s.preLimitVolume = c.volume;
        AlignedPtr<FinalLimiter> m = makeAligned<FinalLimiter>(&s);
        LimiterState::unity(*m) = c.unity;
        const float l = c.volume / std::max(0.01f, c.preAmp);
        const float inScale = 1.0f / l;
        const float outScale = c.unity ? l : c.preAmp * l;
        std::vector<float> x(2 * kStride, 0.0f);
        x[2000] = 65534.0f / inScale;
        x[kStride + 3000] = -65534.0f / inScale;
        uint8_t toggle = 0;
        m->process(blockOf(x.data(), 2, spec, nullptr, &toggle));
        EXPECT_NEAR(x[2000], 32767.0f * outScale, 32767.0f * outScale * 1e-4f);
        EXPECT_NEAR(x[kStride + 3000], -32767.0f * outScale, 32767.0f * outScale * 1e-4f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4096; ++i)
                ASSERT_LE(std::fabs(x[ch * kStride + i]), 32767.0f * outScale * 1.0001f) << i;
        EXPECT_NEAR(LimiterState::minimumGain(*m)[0][0], 0.5f, 1e-4f);
    }
}

// The limiter's channel passes (the window's run form) against the same
// passes through PeakWindow::update sample by sample, bit for bit: the
// output samples and the smallest gains over 30 blocks of loud noise, with
// the pre-limit and the limiter mode, the difference output, unity, blocks
// of 1,024 and 4,096 samples, and NaN, infinities, signed zeros and
// subnormals among the samples.
TEST(FinalLimiter, ChannelPassesAreThePerSampleWindow)
{
    Lane lane;
    struct Case {
        int32_t length;
        uint8_t limiterMode, difference, unity;
        float preAmp, volume;
    };
    for (const Case& c : {Case{4096, 0, 0, 0, 1.5f, 1.2f}, Case{1024, 0, 0, 1, 2.0f, 1.0f},
                          Case{4096, 1, 1, 0, 2.0f, 1.0f}, Case{1024, 1, 0, 0, 0.5f, 1.75f}}) {
        SCOPED_TRACE(testing::Message() << c.length << " mode " << int(c.limiterMode) << " difference "
                                        << int(c.difference) << " unity " << int(c.unity));
        const AnalysisTableSpec& spec = lane.geometry(c.length, c.length / 2);
        FinalLimiterSettings s;
        s.enabled = 1;
        s.preLimit = c.limiterMode ? 0 : 1;
        s.limiterMode = c.limiterMode;
        s.difference = c.difference;
        s.preAmp = c.preAmp;
        s.preLimitVolume = c.volume;
        AlignedPtr<FinalLimiter> m = makeAligned<FinalLimiter>(&s);
        LimiterState::unity(*m) = c.unity;
        PeakWindow window;
        float minimum[2] = {1.0f, 1.0f};
        const float l = c.volume / std::max(0.01f, c.preAmp);
        const float inScale = 1.0f / l;
        const float outScale = c.unity ? l : c.preAmp * l;
        const int32_t count = c.length;
        const int32_t ahead = std::min(1024, count);
        uint8_t toggle = 0;
        for (int32_t block = 0; block < 30; ++block) {
            std::vector<float> x = planarNoise(count, block % 3 ? 90000.0f : 20000.0f,
                                               static_cast<unsigned>(block));
            if (block == 4) {
                x[10] = std::numeric_limits<float>::quiet_NaN();
                x[kStride + 700] = std::numeric_limits<float>::infinity();
            }
            if (block == 8) {
                for (int32_t i = 0; i < 64; ++i) {
                    x[100 + i] = i % 2 ? -0.0f : 0.0f;
                    x[kStride + 200 + i] = i % 2 ? -1e-42f : 1e-40f;
                }
            }
            std::vector<float> plain = x;
            const bool descending = toggle != 0;
            m->process(blockOf(x.data(), 2, spec, nullptr, &toggle));
            for (int32_t k = 0; k < 2; ++k) {
                const int32_t ch = descending ? 1 - k : k;
                float* y = plain.data() + ch * kStride;
                window.prepare(c.limiterMode ? c.difference != 0 : false);
                float gain = 1.0f;
                for (int32_t p = -PeakWindow::kRing; p < PeakWindow::kRing; ++p)
                    window.update(inScale * y[p & (count - 1)], &gain);
                float least = 1e16f;
                for (int32_t i = 0; i + ahead < count; ++i) {
                    y[i] = window.update(inScale * y[i + ahead], &gain) * outScale;
                    least = std::min(least, gain);
                }
                for (int32_t i = count - ahead; i < count; ++i) y[i] = window.update(0.0f, &gain) * outScale;
                minimum[ch] = std::min(minimum[ch], least);
            }
            ASSERT_EQ(std::memcmp(x.data(), plain.data(), x.size() * sizeof(float)), 0) << block;
            for (int32_t ch = 0; ch < 2; ++ch)
                ASSERT_EQ(std::bit_cast<uint32_t>(LimiterState::minimumGain(*m)[0][ch]),
                          std::bit_cast<uint32_t>(minimum[ch]))
                    << block;
        }
    }
}

// The run boundaries' eight-value scan of the ring against the one-value
// scan, bit for bit: the limiter's output, its smallest gains and the
// window's reduction over blocks of loud noise whose runs hold a NaN after
// their largest value (either sign, in lanes of both halves), infinities,
// signed zeros and subnormals, runs entirely of zeros of either sign, in
// both modes and with the difference output.
TEST(FinalLimiter, RunScanIsTheOneValueScan)
{
    struct WideBack {
        ~WideBack() { PeakWindow::useWideRunScan(true); }
    } back;
    if (!PeakWindow::useWideRunScan(true)) GTEST_SKIP() << "no 256-bit registers";
    Lane lane;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const uint8_t mode : {0, 1}) {
        SCOPED_TRACE(int(mode));
        const AnalysisTableSpec& spec = lane.geometry(4096, 2048);
        std::vector<float> out[2];
        float least[2][2] = {};
        float reduction[2] = {};
        for (int k = 0; k < 2; ++k) {
            PeakWindow::useWideRunScan(k == 0);
            FinalLimiterSettings s;
            s.enabled = 1;
            s.preLimit = mode ? 0 : 1;
            s.limiterMode = mode;
            s.difference = mode;
            s.preAmp = 1.5f;
            AlignedPtr<FinalLimiter> m = makeAligned<FinalLimiter>(&s);
            uint8_t toggle = 0;
            for (int32_t block = 0; block < 12; ++block) {
                std::vector<float> x = planarNoise(4096, 60000.0f, static_cast<unsigned>(block + 40));
                for (int32_t run = 0; run < 8; ++run) {
                    float* r = x.data() + (block % 2) * kStride + 512 * run;
                    r[3 + run] = 200000.0f * (run % 2 ? -1.0f : 1.0f);  // the run's extreme
                    r[11 + run + 8 * (run % 3)] = run % 2 ? -nan : nan;
                }
                if (block == 5) {
                    x[600] = std::numeric_limits<float>::infinity();
                    x[kStride + 900] = -std::numeric_limits<float>::infinity();
                }
                if (block == 7) {
                    for (int32_t i = 1024; i < 2048; ++i) x[i] = i % 2 ? -0.0f : 1e-42f * (i % 3);
                }
                m->process(blockOf(x.data(), 2, spec, nullptr, &toggle));
                out[k].insert(out[k].end(), x.begin(), x.end());
            }
            for (int32_t c = 0; c < 2; ++c) least[k][c] = LimiterState::minimumGain(*m)[0][c];
            reduction[k] = LimiterState::windowReduction(*m);
        }
        ASSERT_EQ(out[0].size(), out[1].size());
        EXPECT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(least[0], least[1], sizeof least[0]), 0);
        EXPECT_EQ(std::bit_cast<uint32_t>(reduction[0]), std::bit_cast<uint32_t>(reduction[1]));
    }

    // A boundary whose run wraps round the ring's end (the limiter's runs
    // line up with the ring; a window may be placed anywhere), its extreme
    // in the wrapped part, with and without a NaN beside it.
    for (const int32_t position : {0, 300, 511, 512, 700, 1023}) {
        for (const bool withNan : {false, true}) {
            SCOPED_TRACE(testing::Message() << position << " " << withNan);
            float steps[2] = {};
            float envelopes[2][PeakWindow::kEnvelope] = {};
            for (int k = 0; k < 2; ++k) {
                PeakWindow::useWideRunScan(k == 0);
                PeakWindow w;
                w.prepare(false);
                for (int32_t i = 0; i < w.ringLength; ++i) w.ring[i] = 1000.0f * std::sin(0.37f * i);
                w.ring[(position - 5) & w.ringMask] = -90000.0f;
                w.ring[(position - 500) & w.ringMask] = 70000.0f;
                if (withNan) w.ring[(position - 499) & w.ringMask] = nan;
                w.ringIndex = position;
                w.runCounter = w.runLength - 1;
                float g = 0.0f;
                w.update(0.0f, &g);
                steps[k] = w.reductionStep;
                std::memcpy(envelopes[k], w.envelope, sizeof w.envelope);
            }
            EXPECT_EQ(std::bit_cast<uint32_t>(steps[0]), std::bit_cast<uint32_t>(steps[1]));
            EXPECT_EQ(std::memcmp(envelopes[0], envelopes[1], sizeof envelopes[0]), 0);
        }
    }
}

TEST(FinalLimiter, FirstRunBoundaryAfter513Samples)
{
    PeakWindow w;
    w.prepare(false);
    float g = 0.0f;
    w.update(100000.0f, &g);
    for (int i = 1; i < 512; ++i) w.update(0.0f, &g);
    EXPECT_EQ(w.reduction, 0.0f);
    EXPECT_EQ(g, 1.0f);
    w.update(0.0f, &g);
    EXPECT_GT(w.reduction, 0.0f);
    EXPECT_LT(g, 1.0f);
}

// Loud blocks in a row: no output sample, checked in double precision,
// passes preLimitVolume x 32,767 x d / max(0.01, d); the difference output
// is what the limiting removes.
TEST(FinalLimiter, NothingPassesTheCeiling)
{
    Lane lane;
    const AnalysisTableSpec& spec = lane.geometry(4096, 2048);
    FinalLimiterSettings s;
    s.enabled = 1;
    s.limiterMode = 1;
    s.preAmp = 2.0f;
    s.preLimitVolume = 1.0f;
    FinalLimiterSettings diff = s;
    diff.difference = 1;
    AlignedPtr<FinalLimiter> m = makeAligned<FinalLimiter>(&s);
    const double ceiling = 1.0 * 32767.0 * 2.0 / 2.0;
    double worst = 0.0;
    uint8_t toggle = 0;
    for (int b = 0; b < 12; ++b) {
        std::vector<float> x = planarNoise(4096, 8000.0f + 4000.0f * b, 100 + b);
        x[static_cast<size_t>(b) * 301] = 90000.0f;
        const std::vector<float> in = x;
        AlignedPtr<FinalLimiter> removed = makeAligned<FinalLimiter>(*m);
        LimiterState::settings(*removed) = &diff;
        uint8_t t2 = toggle;
        std::vector<float> y = in;
        removed->process(blockOf(y.data(), 2, spec, nullptr, &t2));
        m->process(blockOf(x.data(), 2, spec, nullptr, &toggle));
        for (int ch = 0; ch < 2; ++ch) {
            for (int i = 0; i < 4096; ++i) {
                const double v = x[ch * kStride + i];
                worst = std::max(worst, std::fabs(v));
                ASSERT_NEAR(v + y[ch * kStride + i], 2.0 * in[ch * kStride + i],
                            1e-2 + 1e-5 * std::fabs(2.0 * in[ch * kStride + i]))
                    << i;
            }
        }
    }
    EXPECT_LE(worst, ceiling * (1.0 + 1e-6));
    EXPECT_GT(worst, ceiling * 0.9);
}

// ---- Hard limiter ----

namespace {

// A stand-in for the FM stereo encoder: the composite of type 3 is the sum
// of the two channels (no subcarrier, no pilot); with its quadrature on it
// reports its kept component as used.
class SumEncoder : public CompositeEncoder {
public:
    void encode(int32_t type, float* left, float* right, int32_t n, bool quadrature) override
    {
        calls.push_back(type);
        for (int32_t i = 0; i < 4 * n; ++i) left[i] += right[i];
        markComponentUsed(quadrature);
    }
    std::vector<int32_t> calls;
};

// One call of the limiter with the upsampler, the composite switch and the
// encoder the chain would name in its options.
void hardLimit(HardLimiter& limiter, FftWorkMemory& work, const AnalysisTableSpec& spec, float* x,
               FftProcessor* fft, int32_t channels, bool composite, CompositeEncoder* encoder, uint8_t* order)
{
    HardLimiterOptions options = limiter.options();
    options.upsampler = fft;
    options.composite = composite;
    options.encoder = encoder;
    limiter.setOptions(options);
    limiter.process(blockOf(x, channels, spec, &work, order));
}

template <class T>
void setOption(HardLimiter& limiter, T HardLimiterOptions::*field, T value)
{
    HardLimiterOptions options = limiter.options();
    options.*field = value;
    limiter.setOptions(options);
}

struct HardRig {
    explicit HardRig(const HardLimitSettings* s)
        : limiter(makeAligned<HardLimiter>(s))
        , fft(makePrepared<FftProcessor>(BlockSpec{}, -14, 0, 2, nullptr, false))
    {}
    AlignedPtr<HardLimiter> limiter;
    AlignedPtr<FftProcessor> fft;
};

}  // namespace

// -40,000 needs 0.8192; its neighbours share it and then recover by 0.0004
// a sample (44.1 kHz), on both sides. Peak factors below 0.5 act as 0.5.
TEST(HardLimiter, PlainGainAndRecovery)
{
    Lane lane;
    const AnalysisTableSpec& spec = lane.geometry(1024, 512, 44100.0f, false);
    HardLimitSettings s;
    struct Case {
        float sample;
        float positive, negative;
        float gain;
    };
    const Case cases[] = {
        {-40000.0f, 1.0f, 1.0f, 0.8192f}, {20000.0f, 0.5f, 1.0f, 0.8192f}, {20000.0f, 0.2f, 1.0f, 0.8192f},
        {-20000.0f, 1.0f, 0.1f, 0.8192f}, {30000.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sample << " " << c.positive << " " << c.negative);
        HardRig rig(&s);
        HardLimiterOptions options;
        options.positivePeakFactor = c.positive;
        options.negativePeakFactor = c.negative;
        rig.limiter->setOptions(options);
        std::vector<float> x(2 * kStride, 0.0f);
        for (int i = 0; i < 1024; ++i) x[i] = x[kStride + i] = 1000.0f;
        x[500] = c.sample;
        uint8_t order = 0;
        hardLimit(*rig.limiter, lane.work, spec, x.data(), rig.fft.get(), 2, false, nullptr, &order);
        EXPECT_EQ(order, 1);
        EXPECT_NEAR(x[500], c.sample * c.gain, 0.05f);
        for (int j = 0; j < 10; ++j) {
            const float g = std::min(1.0f, c.gain + std::max(0, j - 1) * 0.0004f);
            EXPECT_NEAR(x[500 + j], (j == 0 ? c.sample : 1000.0f) * g, 0.02f) << j;
            EXPECT_NEAR(x[500 - j], (j == 0 ? c.sample : 1000.0f) * g, 0.02f) << j;
        }
        EXPECT_EQ(x[kStride + 500], 1000.0f);  // the other channel has nothing to limit
    }
}

// A 4x oversampled measurement finds the peak between the samples.
TEST(HardLimiter, OversampledPeaks)
{
    Lane lane;
    const AnalysisTableSpec& spec = lane.geometry(1024, 512, 44100.0f, false);
    HardLimitSettings s;
    std::vector<float> tone(2 * kStride, 0.0f);
    for (int i = 0; i < 1024; ++i)
        tone[i] = tone[kStride + i] = 40000.0f * std::sin(M_PI / 2.0 * i + M_PI / 4.0);  // samples at 28,284
    for (uint8_t oversample : {0, 1}) {
        HardRig rig(&s);
        setOption(*rig.limiter, &HardLimiterOptions::oversamplePeaks, oversample);
        SumEncoder encoder;
        encoder.markComponentUsed(true);
        std::vector<float> x = tone;
        uint8_t order = 0;
        hardLimit(*rig.limiter, lane.work, spec, x.data(), rig.fft.get(), 2, false, &encoder, &order);
        EXPECT_FALSE(encoder.componentUsed());  // plain modes clear it, and touch nothing else
        EXPECT_TRUE(encoder.calls.empty());
        const float g = x[300] / tone[300];
        EXPECT_NEAR(g, oversample ? 0.8192f : 1.0f, 0.002f);
    }
}

// An upsampler without its channel buffer writes nothing: the oversampled
// and the composite modes then take the plain gains, so the peaks over full
// scale are still limited (the limiter's own upsampling buffer is never
// read unwritten).
TEST(HardLimiter, UpsamplerWithoutChannelBufferTakesThePlainGains)
{
    Lane lane;
    const AnalysisTableSpec& spec = lane.geometry(1024, 512, 44100.0f, false);
    HardLimitSettings s;
    std::vector<float> in = planarNoise(1024, 20000.0f, 5);
    in[300] = 50000.0f;
    in[kStride + 700] = -45000.0f;
    HardRig plainRig(&s);
    std::vector<float> plain = in;
    uint8_t plainOrder = 0;
    hardLimit(*plainRig.limiter, lane.work, spec, plain.data(), nullptr, 2, false, nullptr, &plainOrder);
    ASSERT_NEAR(plain[300], 32768.0f, 0.5f);
    ASSERT_NEAR(plain[kStride + 700], -32768.0f, 0.5f);
    AlignedPtr<FftProcessor> bare = makePrepared<FftProcessor>(BlockSpec{}, 0, 0, 0, nullptr, false);
    for (bool composite : {false, true}) {
        SCOPED_TRACE(composite ? "composite" : "oversampled");
        HardRig rig(&s);
        setOption(*rig.limiter, &HardLimiterOptions::oversamplePeaks, uint8_t{1});
        SumEncoder encoder;
        std::vector<float> x = in;
        uint8_t order = 0;
        hardLimit(*rig.limiter, lane.work, spec, x.data(), bare.get(), 2, composite, &encoder, &order);
        EXPECT_TRUE(encoder.calls.empty());
        EXPECT_EQ(std::memcmp(x.data(), plain.data(), x.size() * sizeof(float)), 0);
    }
}

// Composite mode with an in-range block: every sample takes the margin of
// the block order; the kept quadrature component is scaled once per block
// (with two channels too), not by the square of the gain.
TEST(HardLimiter, CompositeMarginAndQuadratureComponent)
{
    Lane lane;
    HardLimitSettings s;
    struct Case {
        int32_t length;
        float margin;
    };
    for (const Case& c : {Case{4096, 0.9993f}, Case{2048, 0.99901f}, Case{512, 0.99860f}}) {
        for (int32_t channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.length << " x " << channels);
            const AnalysisTableSpec& spec = lane.geometry(c.length, c.length / 2, 44100.0f, false);
            HardRig rig(&s);
            setOption(*rig.limiter, &HardLimiterOptions::quadratureRequest, uint8_t{1});
            SumEncoder encoder;
            encoder.setQuadratureSwitch(true);
            std::vector<float> kept(4 * static_cast<size_t>(c.length), 1.0f);
            encoder.keepComponentIn(kept.data());
            std::vector<float> x(2 * kStride, 0.0f);
            for (int i = 0; i < c.length; ++i)
                x[i] = x[kStride + i] = 10000.0f * std::sin(2.0 * M_PI * 32.0 * i / c.length);
            const std::vector<float> in = x;
            uint8_t order = 0;
            hardLimit(*rig.limiter, lane.work, spec, x.data(), rig.fft.get(), channels, true, &encoder,
                      &order);
            ASSERT_EQ(encoder.calls, std::vector<int32_t>{3});
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < c.length; ++i)
                    ASSERT_NEAR(x[ch * kStride + i], in[ch * kStride + i] * c.margin, 0.01f) << i;
            for (size_t j = 0; j < kept.size(); j += 13) ASSERT_NEAR(kept[j], c.margin, 1e-5f) << j;
        }
    }
}

// ---- Wideband compressor ----

template <>
struct ModuleStateAccess<WidebandCompressor> {
    static float committedGain(const WidebandCompressor& m) { return m.committedGain; }
    static float committedRamp(const WidebandCompressor& m) { return m.committedRamp; }
};
using WidebandState = ModuleStateAccess<WidebandCompressor>;

namespace {

// The compressor's context of 1,024 interleaved pairs.
BlockContext pairsOf(const AnalysisTableSpec& spec, std::vector<float>& pairs)
{
    BlockContext c = interleavedOf(blockOf(pairs.data(), 2, spec));
    c.length = 1024;
    return c;
}

// The gain a steady block of pairs of value a settles to.
float settledGain(WidebandCompressorSettings& s, const AnalysisTableSpec& spec, float a)
{
    AlignedPtr<WidebandCompressor> w = makeAligned<WidebandCompressor>(&s);
    std::vector<float> pairs;
    for (int b = 0; b < 200; ++b) {
        pairs.assign(2 * 1024, a);
        w->process(pairsOf(spec, pairs));
    }
    return pairs[2 * 1023] / a;
}

}  // namespace

// Below the threshold the gain rises to the maximum volume; above it, it
// settles a little above threshold / level (the recovery pulls it up). The
// limiter amount raises the output by sqrt(1 + amount) and adds amount x
// 32,767 to every detected level.
TEST(WidebandCompressor, SettlingLevels)
{
    Lane lane;
    const AnalysisTableSpec& spec = lane.geometry(1024, 512, 44100.0f, false);
    auto gainFor = [&](float amount, float level) {
        WidebandCompressorSettings s;
        s.enabled = 1;
        s.limiterAmount = amount;
        return settledGain(s, spec, level);
    };
    const float k = std::sqrt(1.05f);
    EXPECT_NEAR(gainFor(0.0f, 1000.0f), 1.5f, 1.5f * 0.005f);
    EXPECT_NEAR(gainFor(0.0f, 21000.0f), 1.5f, 1.5f * 0.005f);  // 21,000 x 1.5 stays below 32,767
    EXPECT_NEAR(gainFor(0.05f, 1000.0f), 1.5f * k, 1.5f * k * 0.005f);
    const float offset = 0.05f * 32767.0f;
    const float withOffset = gainFor(0.0f, 21000.0f + offset);
    EXPECT_LT(withOffset, 1.49f);  // with the level offset it no longer does
    EXPECT_NEAR(gainFor(0.05f, 21000.0f) / k, withOffset, withOffset * 1e-5f);
    const float floor = 32767.0f / 30000.0f;
    const float loud = gainFor(0.0f, 30000.0f);
    EXPECT_GT(loud, floor);
    EXPECT_LT(loud, floor * 1.03f);
}

TEST(WidebandCompressor, ResetRestartsAtUnityGain)
{
    Lane lane;
    const AnalysisTableSpec& spec = lane.geometry(1024, 512, 44100.0f, false);
    WidebandCompressorSettings s;
    AlignedPtr<WidebandCompressor> w = makeAligned<WidebandCompressor>(&s);
    std::vector<float> pairs(2 * 1024, 1000.0f);
    for (int b = 0; b < 20; ++b) {
        std::fill(pairs.begin(), pairs.end(), 1000.0f);
        w->process(pairsOf(spec, pairs));
    }
    EXPECT_GT(WidebandState::committedGain(*w), 1.4f);
    w->reset();
    EXPECT_EQ(WidebandState::committedGain(*w), 1.0f);
    EXPECT_EQ(WidebandState::committedRamp(*w), 0.0f);
    std::fill(pairs.begin(), pairs.end(), 1000.0f);
    w->process(pairsOf(spec, pairs));
    EXPECT_NEAR(pairs[0], 1000.0f * (1.0f + 0.004095f * 2.0f * 0.004095f * 0.5f), 0.01f);
}

namespace {

// The compressor's rule one sample at a time, each level detected where its
// gain is taken: what the block must give bit for bit.
struct WidebandReference {
    float g = 1.0f, h = 0.0f, committedGain = 1.0f, committedRamp = 0.0f;
    std::vector<float> tail = std::vector<float>(2 * WidebandCompressor::kTailPairs, 0.0f);

    void process(const WidebandCompressorSettings& s, const AnalysisTableSpec& block, float* pairs,
                 int32_t count)
    {
        const OverlapEstimate estimate = OverlapEstimate::of(block);
        const float threshold = static_cast<float>(s.threshold);
        const float offset = s.limiterAmount * threshold;
        const float makeUp = std::sqrt(1.0f + s.limiterAmount);
        g = committedGain;
        h = committedRamp;
        for (int32_t i = 0; i < count; ++i) {
            for (int c = 0; c < 2; ++c) {
                float& x = pairs[2 * i + c];
                const float u = x;
                const float d = estimate.valid() ? estimate.at(i, u, tail.data() + c, 2) : u;
                const float e = std::fabs(d) + offset;
                if (e * g > threshold) {
                    g = g * (1.0f - s.downSpeed) + s.downSpeed * threshold / e;
                    if (g < s.minimumGain)
                        g = s.minimumGain;
                    else
                        h = 0.0f;
                }
                h = std::min(h + 2.0f * s.upSpeed, 1.0f);
                const float rho = h * s.upSpeed;
                g = (1.0f - rho) * g + rho * s.maximumVolume;
                x = g * makeUp * u;
            }
            if (i == count - block.overlap) {
                committedGain = g;
                committedRamp = h;
            }
        }
    }
};

}  // namespace

// The levels are detected for the whole block before the gain loop: light
// and heavy framing, no tables, even and odd pair counts, with passages
// above the threshold, at the gain floor, and a NaN, a -0 and an infinity
// among the samples, give the per-sample rule's output and committed state
// bit for bit, block after block.
TEST(WidebandCompressor, BlocksAreThePerSampleRuleBitForBit)
{
    struct Case {
        int32_t length, overlap, count;
        bool tables;
    };
    const Case cases[] = {
        {1024, 512, 1024, true}, {1024, 256, 1024, true}, {1024, 768, 1024, true},  {1024, 512, 1024, false},
        {1024, 512, 1023, true}, {1024, 768, 1021, true}, {1024, 512, 1021, false}, {512, 128, 509, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.length << "/" << k.overlap << " count " << k.count
                                        << (k.tables ? "" : " without tables"));
        Lane lane;
        const AnalysisTableSpec& spec = lane.geometry(k.length, k.overlap, 44100.0f, k.tables);
        WidebandCompressorSettings s;
        s.enabled = 1;
        s.limiterAmount = 0.05f;
        s.downSpeed = 0.02f;
        s.minimumGain = 0.9f;
        AlignedPtr<WidebandCompressor> w = makeAligned<WidebandCompressor>(&s);
        WidebandReference ref;
        std::vector<float> pairs(2 * k.length);
        std::vector<float> expected;
        for (int32_t b = 0; b < 12; ++b) {
            const float level = b % 4 == 1 ? 60000.0f : b % 4 == 3 ? 25000.0f : 3000.0f;
            for (int32_t i = 0; i < k.length; ++i) {
                pairs[2 * i] = level * std::sin(0.013f * static_cast<float>(i + 97 * b));
                pairs[2 * i + 1] = 0.7f * level * std::cos(0.021f * static_cast<float>(i + 53 * b));
            }
            if (b == 5) pairs[2 * 301] = std::nanf("");
            if (b == 6) pairs[2 * 17 + 1] = -0.0f;
            if (b == 7) pairs[2 * 400] = std::numeric_limits<float>::infinity();
            expected = pairs;
            ref.process(s, spec, expected.data(), k.count);
            BlockContext c = interleavedOf(blockOf(pairs.data(), 2, spec));
            c.length = k.count;
            w->process(c);
            ASSERT_EQ(std::memcmp(pairs.data(), expected.data(), pairs.size() * sizeof(float)), 0)
                << "block " << b;
            ASSERT_EQ(std::bit_cast<uint32_t>(WidebandState::committedGain(*w)),
                      std::bit_cast<uint32_t>(ref.committedGain))
                << "block " << b;
            ASSERT_EQ(std::bit_cast<uint32_t>(WidebandState::committedRamp(*w)),
                      std::bit_cast<uint32_t>(ref.committedRamp))
                << "block " << b;
        }
    }
}

}  // namespace velorin
