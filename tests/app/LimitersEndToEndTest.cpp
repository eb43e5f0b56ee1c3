// The limiters and gain controls of the chain in the real frame path, fed
// sample by sample as the console driver feeds the processor: the wideband
// compressor's level, the AGC on real music in one, two and three bands,
// the final limiter's ceiling, the hard limiter's full scale, and the same
// output with 0, 1 and 4 lanes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "FramedProcessor.h"
#include "dynamics/AgcEngineSettings.h"
#include "support/MusicData.h"

namespace velorin {

namespace {

constexpr float kRate = 44100.0f;

struct Output {
    std::vector<float> out;  // aligned with the input (the processing delay removed)
    int64_t frames = 0;
};

// The input through a processor with `lanes` lanes and the settings `set`
// makes; the output moved back by the processing delay (the last `delay`
// frames of the output are not written).
Output process(const std::vector<float>& in, int32_t lanes,
               const std::function<void(ProcessorSettings&)>& set)
{
    FramedProcessor rig(lanes);
    Output r;
    if (!rig.framework || !rig.chain) {
        ADD_FAILURE() << "no frame path";
        return r;
    }
    set(*rig.settings);
    rig.p->updateAgcTargetFactor(false);
    const int64_t frames = static_cast<int64_t>(in.size() / 2);
    std::vector<float> raw(in.size());
    for (int64_t t = 0; t < frames; ++t) {
        for (int c = 0; c < 2; ++c) {
            float s = in[2 * t + c];
            rig.p->processSample(s, c, kRate);
            raw[2 * t + c] = s;
        }
    }
    const int64_t delay = rig.p->latencyTotal / 2;
    r.frames = frames - delay;
    r.out.assign(raw.begin() + 2 * delay, raw.end());
    return r;
}

std::vector<float> sine(int64_t frames, float peak, float hz)
{
    std::vector<float> s(2 * static_cast<size_t>(frames));
    for (int64_t t = 0; t < frames; ++t)
        s[2 * t] = s[2 * t + 1] = peak * static_cast<float>(std::sin(2.0 * M_PI * hz * t / kRate));
    return s;
}

// The music excerpt looped to `seconds`, scaled so that its largest sample
// lies at `peakDbfs`.
std::vector<float> music(double seconds, double peakDbfs)
{
    const std::vector<float> m = musicFrames();
    if (m.empty()) return m;
    float peak = 0.0f;
    for (float v : m) peak = std::max(peak, std::fabs(v));
    const float g = static_cast<float>(32768.0 * std::pow(10.0, peakDbfs / 20.0) / peak);
    const size_t n = 2 * static_cast<size_t>(seconds * kRate);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = g * m[i % m.size()];
    return out;
}

double dbfs(double v)
{
    return 20.0 * std::log10(v / 32768.0);
}

double peakOf(const std::vector<float>& s, int64_t from, int64_t to)
{
    double p = 0.0;
    for (int64_t i = 2 * from; i < 2 * to; ++i) p = std::max(p, std::fabs(static_cast<double>(s[i])));
    return p;
}

double rmsOf(const std::vector<float>& s, int64_t from, int64_t to)
{
    double sum = 0.0;
    for (int64_t i = 2 * from; i < 2 * to; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

}  // namespace

// The old wideband compressor raises a -20 dBFS sine by its maximum volume
// (1.5: -16.48 dBFS); its limiter amount 0.05 adds sqrt(1.05) (+0.21 dB).
TEST(LimitersEndToEnd, WidebandCompressorLevels)
{
    const std::vector<float> in = sine(static_cast<int64_t>(4 * kRate), 3276.8f, 1000.0f);
    const Output plain = process(in, 1, [](ProcessorSettings& s) { s.widebandCompressor.enabled = 1; });
    const Output limited = process(in, 1, [](ProcessorSettings& s) {
        s.widebandCompressor.enabled = 1;
        s.widebandCompressor.limiterAmount = 0.05f;
    });
    const int64_t from = static_cast<int64_t>(2 * kRate);
    const double a = dbfs(peakOf(plain.out, from, plain.frames));
    const double b = dbfs(peakOf(limited.out, from, limited.frames));
    EXPECT_NEAR(a, -16.48, 0.2);
    EXPECT_NEAR(b - a, 0.21, 0.02);
}

// The AGC holds the level at its target: its limiters never raise the gain
// above 1, so the drive (here +30 dB) lifts the programme and the limiters
// turn it down to the target. Quiet music comes out at least 6 dB louder
// after 20 seconds, loud music lower, in one, two and three bands.
TEST(LimitersEndToEnd, AgcLevelsMusic)
{
    const std::vector<float> quiet = music(20.0, -30.0);
    const std::vector<float> loud = music(6.0, 0.0);
    ASSERT_FALSE(quiet.empty());
    for (int32_t bands : {1, 2, 3}) {
        SCOPED_TRACE(bands);
        const auto set = [bands](ProcessorSettings& s) {
            s.agc.engine->enabled = 1;
            s.agc.engine->kind = 1;  // the AGC module
            s.agc.bandCount = bands;
            s.agc.engine->threshold = 8192.0f;
            s.agc.engine->levelScale = 31.62f;
        };
        const Output up = process(quiet, 0, set);
        const int64_t from = static_cast<int64_t>(18 * kRate);
        const double gain = dbfs(rmsOf(up.out, from, up.frames)) - dbfs(rmsOf(quiet, from, up.frames));
        EXPECT_GE(gain, 6.0);
        const Output down = process(loud, 0, set);
        const int64_t later = static_cast<int64_t>(3 * kRate);
        EXPECT_LT(rmsOf(down.out, later, down.frames), rmsOf(loud, later, down.frames));
        for (float v : down.out) ASSERT_TRUE(std::isfinite(v));
    }
    // Without a drive the limiters only ever turn the programme down (after
    // the first block, whose output gain still starts from its reset value).
    const Output undriven = process(loud, 0, [](ProcessorSettings& s) {
        s.agc.engine->enabled = 1;
        s.agc.engine->kind = 1;  // the AGC module
        s.agc.engine->threshold = 30000.0f;
    });
    const int64_t settled = static_cast<int64_t>(kRate);
    EXPECT_LE(rmsOf(undriven.out, settled, undriven.frames), rmsOf(loud, settled, undriven.frames) * 1.0001);
}

// With the final limiter (ceiling 1.0 x 32,767, pre-amplification 2) and
// the hard limiter after the clippers, no sample leaves beyond +-32,768.
TEST(LimitersEndToEnd, NothingLeavesBeyondFullScale)
{
    std::vector<float> hot = music(5.0, 0.0);
    for (float& v : hot) v *= 2.0f;
    const auto hardLimit = [](ProcessorSettings& s) { s.hardLimit.enabled = 1; };
    const auto both = [](ProcessorSettings& s) {
        s.hardLimit.enabled = 1;
        s.finalLimiter.enabled = 1;
        s.finalLimiter.preLimit = 1;
        s.finalLimiter.preLimitVolume = 1.0f;
        s.finalLimiter.preAmp = 2.0f;
    };
    for (const auto& set : {std::function<void(ProcessorSettings&)>(hardLimit),
                            std::function<void(ProcessorSettings&)>(both)}) {
        const Output r = process(hot, 1, set);
        const double peak = peakOf(r.out, 0, r.frames);
        EXPECT_LE(peak, 32768.0);
        EXPECT_GT(peak, 20000.0);
    }
}

// Shared modules keep the blocks in order: 0, 1 and 4 lanes give the same
// output, bit for bit, with every module of these stages at work.
TEST(LimitersEndToEnd, LaneCountChangesNothing)
{
    const std::vector<float> in = music(3.0, -6.0);
    const auto set = [](ProcessorSettings& s) {
        s.agc.engine->enabled = 1;
        s.agc.engine->kind = 1;  // the AGC module
        s.agc.bandCount = 3;
        s.agc.separateBass = 1;
        s.agc.separateHigh = 1;
        s.bassAgc.enabled = 1;
        s.widebandCompressor.enabled = 1;
        s.finalLimiter.enabled = 1;
        s.finalLimiter.limiterMode = 1;
        s.hardLimit.enabled = 1;
    };
    const Output zero = process(in, 0, set);
    for (int32_t lanes : {1, 4}) {
        SCOPED_TRACE(lanes);
        const Output r = process(in, lanes, set);
        const int64_t frames = std::min(zero.frames, r.frames);
        ASSERT_GT(frames, static_cast<int64_t>(2 * kRate));
        EXPECT_EQ(
            0, std::memcmp(zero.out.data(), r.out.data(), sizeof(float) * 2 * static_cast<size_t>(frames)));
    }
}

}  // namespace velorin
