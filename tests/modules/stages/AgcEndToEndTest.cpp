// The Post AGC compressor through the whole program path: the processor's
// per-sample entry, the framework's lanes and the real chain, on factory
// settings with the AGC switch and the compressor on (threshold 0.5 of the
// AGC target, ratio 1000), the AGC in one band at ratio 1 (unity gain), and a 48 kHz
// stereo 1 kHz sine.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "chain/ProcessorSettings.h"
#include "tests/app/FramedProcessor.h"

namespace velorin {

namespace {

constexpr float kRate = 48000.0f;

// The processor with its framework, lanes and chain; the Post AGC
// compressor switched on behind the AGC.
struct CompressorPath : FramedProcessor {
    explicit CompressorPath(int32_t lanes) : FramedProcessor(lanes)
    {
        ProcessorSettings& s = *settings;
        s.agc.engine->enabled = 1;
        s.agc.engine->kind = 1;  // the AGC module
        // The AGC itself in one band (no crossovers) at ratio 1: unity gain,
        // so that only the compressor acts.
        s.agc.bandCount = 1;
        s.agc.engine->ratio = 1.0f;
        s.postAgcSub.enabled = 1;
        s.postAgcSub.threshold = 0.5f;  // relative to the AGC target
        s.postAgcSub.ratio = 1000.0f;
    }

    // The stereo output of amplitude(t) x the sine, realigned by the latency.
    std::vector<float> run(const std::function<float(int64_t)>& amplitude, int64_t frames)
    {
        std::vector<float> out(2 * static_cast<size_t>(frames), 0.0f);
        int64_t delay = -1;
        for (int64_t t = 0; t < frames + 20000; ++t) {
            const double phase = 2.0 * std::numbers::pi * 1000.0 * static_cast<double>(t) / kRate;
            const float a = t < frames ? amplitude(t) : 0.0f;
            for (int32_t c = 0; c < 2; ++c) {
                float s = a * static_cast<float>(std::sin(phase + (c ? 0.3 : 0.0)));
                p->processSample(s, c, kRate);
                if (delay < 0) delay = p->latencyTotal / 2;
                const int64_t at = t - delay;
                if (at >= 0 && at < frames) out[2 * at + c] = s;
            }
        }
        return out;
    }
};

// The largest magnitude of both channels in [from, to) seconds.
float peak(const std::vector<float>& out, double from, double to)
{
    float m = 0.0f;
    for (auto t = static_cast<size_t>(from * kRate); t < static_cast<size_t>(to * kRate); ++t)
        m = std::max({m, std::fabs(out[2 * t]), std::fabs(out[2 * t + 1])});
    return m;
}

float db(float a, float b)
{
    return 20.0f * std::log10(a / b);
}

// The AGC target the compressor's threshold is relative to.
float target(const CompressorPath& path)
{
    return path.settings->agc.engine->threshold;
}

}  // namespace

TEST(AgcEndToEnd, PostAgcCompressorHoldsTheLevel)
{
    struct Case {
        float amplitude;
        bool limited;
    };
    for (const Case& c : {Case{16384.0f, true}, Case{32000.0f, true}, Case{4096.0f, false}}) {
        SCOPED_TRACE(c.amplitude);
        CompressorPath path(1);
        ASSERT_NE(path.chain, nullptr);
        const float level = 0.5f * target(path);
        EXPECT_NEAR(level, 10672.0f, 1.0f);
        const std::vector<float> out = path.run([&](int64_t) { return c.amplitude; },
                                                static_cast<int64_t>(1.5 * kRate));
        const float p = peak(out, 1.0, 1.5);
        if (c.limited)
            EXPECT_NEAR(db(p, level), 0.0f, 1.0f) << p;
        else
            EXPECT_NEAR(db(p, c.amplitude), 0.0f, 0.1f) << p;
    }
}

TEST(AgcEndToEnd, StepUpAndDownSettleAndLanesAgree)
{
    // 4096 until 1 s, 32000 until 2 s, 4096 again until 2.75 s.
    auto amplitude = [](int64_t t) {
        const double s = static_cast<double>(t) / kRate;
        return (s >= 1.0 && s < 2.0) ? 32000.0f : 4096.0f;
    };
    const auto frames = static_cast<int64_t>(2.75 * kRate);
    std::vector<float> first;
    for (int32_t lanes : {0, 1, 4}) {
        SCOPED_TRACE(lanes);
        CompressorPath path(lanes);
        ASSERT_NE(path.chain, nullptr);
        const std::vector<float> out = path.run(amplitude, frames);
        if (first.empty()) {
            first = out;
            const float level = 0.5f * target(path);
            // Every 5 ms from 0.25 s after the step up until the step down.
            for (double s = 1.25; s + 0.005 <= 2.0; s += 0.005)
                ASSERT_NEAR(db(peak(out, s, s + 0.005), level), 0.0f, 1.0f) << s;
            // Back at unity gain within 0.5 s of the step down.
            for (double s = 2.5; s + 0.005 <= 2.75; s += 0.005)
                ASSERT_NEAR(db(peak(out, s, s + 0.005), 4096.0f), 0.0f, 1.0f) << s;
        } else {
            // The same gains in every lane layout; the chain's own noise
            // floor (about 1e-9) differs from lane to lane.
            float worst = 0.0f;
            for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::fabs(out[i] - first[i]));
            EXPECT_LT(worst, 1e-5f);
        }
    }
}

}  // namespace velorin
