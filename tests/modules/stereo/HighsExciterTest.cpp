// The highs exciter on band-limited noise through the lanes' framing.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "core/AlignedAlloc.h"
#include "core/FftSpecs.h"
#include "modules/ModuleTestSupport.h"
#include "modules/stereo/HighsExciter.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr int32_t kOrder = 16;
constexpr int32_t kLength = 1 << kOrder;

// Energy of x (kLength samples) in the band [lo, hi) Hz.
double bandEnergy(std::vector<float> x, FftWorkMemory& work, double lo, double hi)
{
    x.resize(kLength + 2, 0.0f);
    fkFftFwdRToCCS32(x.data(), x.data(), fftSpec(kOrder), work.fftBuffer);
    double e = 0.0;
    for (int32_t b = 0; b <= kLength / 2; ++b) {
        const double hz = b * 44100.0 / kLength;
        if (hz >= lo && hz < hi)
            e += static_cast<double>(x[2 * b]) * x[2 * b] + static_cast<double>(x[2 * b + 1]) * x[2 * b + 1];
    }
    return e;
}

// x brick-wall low-passed at `cut` Hz.
std::vector<float> lowPassed(std::vector<float> x, FftWorkMemory& work, double cut)
{
    x.resize(kLength + 2, 0.0f);
    fkFftFwdRToCCS32(x.data(), x.data(), fftSpec(kOrder), work.fftBuffer);
    for (int32_t b = 0; b <= kLength / 2; ++b)
        if (b * 44100.0 / kLength >= cut) x[2 * b] = x[2 * b + 1] = 0.0f;
    fkFftInvCCSToR32(x.data(), x.data(), fftSpec(kOrder), work.fftBuffer);
    x.resize(kLength);
    return x;
}

}  // namespace

TEST(HighsExciter, GainByInvertAndOversampling)
{
    struct Case {
        uint8_t invert;
        int32_t oversampling;
        float gain;
    };
    const Case cases[] = {{1, 2, -1.15f}, {0, 3, 1.15f}, {0, 1, 1.05f}, {0, 0, 1.0f}, {1, -4, -1.0f}};
    for (const Case& c : cases) {
        HighsExciterSettings s;
        s.invert = c.invert;
        s.oversampling = c.oversampling;
        EXPECT_FLOAT_EQ(HighsExciter::gainOf(s), c.gain) << c.oversampling;
    }
}

// Noise low-passed at 6 kHz gains at least 10 dB above 8 kHz; oversampling
// 3 gives what 2 gives; the band below the effect stays.
TEST(HighsExciter, AddsHighsAboveTheBand)
{
    TestLane lane(4096, 2048);
    const auto x = lowPassed(noise(kLength, 8000.0, 3), lane.work, 6000.0);
    auto run = [&](int32_t oversampling) {
        HighsExciterSettings s;
        s.oversampling = oversampling;
        auto m = makeAligned<HighsExciter>(&s);
        uint8_t toggle = 0;
        return lane.run({x},
                        [&](float* b) { m->process(blockOf(b, 1, lane.layout, &lane.work, &toggle)); })[0];
    };
    const auto y = run(2);
    const double before = bandEnergy(x, lane.work, 8000.0, 20000.0);
    const double after = bandEnergy(y, lane.work, 8000.0, 20000.0);
    EXPECT_GT(10.0 * std::log10(after / (before + 1e-9)), 10.0);
    const double lowBefore = bandEnergy(x, lane.work, 100.0, 2000.0);
    const double lowAfter = bandEnergy(y, lane.work, 100.0, 2000.0);
    EXPECT_NEAR(10.0 * std::log10(lowAfter / lowBefore), 0.0, 0.5);
    EXPECT_EQ(run(3), y);
}

// Swapped channels: each residue lands in the other channel; with one
// channel the second pass adds nothing and leaves channel 1 alone.
TEST(HighsExciter, SwapChannels)
{
    TestLane lane(4096, 2048);
    const auto x = lowPassed(noise(kLength, 8000.0, 5), lane.work, 6000.0);
    const std::vector<float> silent(kLength, 0.0f);
    HighsExciterSettings s;
    s.swapChannels = 1;
    auto m = makeAligned<HighsExciter>(&s);
    uint8_t toggle = 0;
    const auto out = lane.run({x, silent},
                              [&](float* b) { m->process(blockOf(b, 2, lane.layout, &lane.work, &toggle)); });
    for (int32_t i = 4096; i < kLength - 4096; ++i) ASSERT_NEAR(out[0][i], x[i], 0.01) << i;
    EXPECT_GT(bandEnergy(out[1], lane.work, 8000.0, 20000.0), 1e6);

    std::vector<float> block(2 * kTestStride, 0.0f);
    std::copy(x.begin(), x.begin() + 4096, block.begin());
    for (int32_t i = 0; i < 4096; ++i) block[kTestStride + i] = 7.0f;
    m->process(blockOf(block.data(), 1, lane.layout, &lane.work, &toggle));
    for (int32_t i = 0; i < 4096; ++i) {
        ASSERT_EQ(block[i], x[i]) << i;
        ASSERT_EQ(block[kTestStride + i], 7.0f) << i;
    }
}

// The slope excess in its chunked form against the one-sample loop, bit for
// bit: lengths that end anywhere in a chunk and its four-sample steps,
// decays and thresholds at their ends (a decay of 0 turns an infinite
// slope's peak into NaN), on samples of many scales with zeros, denormals,
// infinities and NaN of either sign.
TEST(HighsExciter, SlopeExcessIsTheOneSampleLoop)
{
    auto plain = [](std::vector<float> x, float decay, float r) {
        float previous = 0.0f, peak = 1.0f;
        for (size_t i = 1; i < x.size(); ++i) {
            const float slope = x[i] - previous;
            previous = x[i];
            peak = std::max(decay * peak, std::fabs(slope));
            x[i] = slope - std::clamp(slope, -r * peak, r * peak);
        }
        return x;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> signal = noise(16384, 1.0, 7);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = std::ldexp(signal[i], static_cast<int>(i % 61) - 30);
    for (size_t i = 300; i < 340; ++i) signal[i] = 0.0f;
    signal[400] = 1e-42f;
    signal[401] = -1e-40f;
    signal[5000] = nan;
    signal[5001] = -nan;
    signal[7000] = inf;
    signal[9000] = -inf;
    for (const int32_t count : {0, 1, 2, 5, 64, 65, 66, 68, 69, 130, 4097, 16384}) {
        for (const auto& [decay, r] : {std::pair{0.99f, 0.25f}, {0.0f, 0.25f}, {1.0f, 1.0f}, {0.9f, 0.0f}}) {
            SCOPED_TRACE(testing::Message() << count << " " << decay << " " << r);
            const std::vector<float> in(signal.begin(), signal.begin() + count);
            std::vector<float> chunked = in;
            HighsExciter::slopeExcess(chunked.data(), count, decay, r);
            const std::vector<float> expected = plain(in, decay, r);
            ASSERT_EQ(expected.size(), in.size());
            if (!in.empty()) {
                ASSERT_EQ(std::memcmp(chunked.data(), expected.data(), sizeof(float) * in.size()), 0);
            }
        }
    }
}

}  // namespace velorin
