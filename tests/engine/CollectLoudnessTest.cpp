// The collect step's live loudness feed: the meter's window levels against a
// meter fed directly, at 4 x 48 kHz, with subcarrier tones, only when
// switched on, and the low-pass ahead of its rate conversion.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "CollectFeedsFixture.h"
#include "FrameWorkTestSupport.h"
#include "dsp/LoudnessMeter.h"

using namespace velorin;

using namespace frametest;
using namespace collectfeeds;

namespace {

// ---- Live loudness ----

// The meter's window levels after the same stream went into a second live
// meter directly (at 48 kHz, or through its own converters at the rate).
void expectSameAsDirect(const LoudnessMeter& framework, float rate, Signal signal, int32_t hop,
                        int64_t samples)
{
    LoudnessMeter* direct = LoudnessMeter::createLive();
    ASSERT_NE(direct, nullptr);
    if (rate != 48000.0f) {
        LoudnessMeter::setSampleRate(direct->resampler(0), 4, true, rate);
        LoudnessMeter::setSampleRate(direct->resampler(1), 4, false, rate);
    }
    for (int64_t t = 0; t < samples; ++t) {
        for (int c = 0; c < 2; ++c) {
            const float x = viewSample(signal, t, hop, c);
            if (rate == 48000.0f)
                direct->filterSample48kLive(c, 2, x);
            else
                direct->resampler(c)->process(x, [&](float y) { direct->filterSample48kLive(c, 2, y); });
        }
    }
    EXPECT_GT(direct->blockCount(), 3);
    EXPECT_EQ(framework.blockCount(), direct->blockCount());
    for (int w = 0; w < LoudnessMeter::kWindowCount; ++w)
        EXPECT_EQ(framework.windowLevel(w), direct->windowLevel(w)) << w;
    LoudnessMeter::destroy(direct);
}

TEST_F(CollectFeedsTest, LiveLoudnessAgreesWithTheMeterFedDirectly)
{
    for (const float rate : {48000.0f, 44100.0f}) {
        build(geometryAt(rate));
        source.first = lowSines;
        fw->metering.liveLoudness = true;
        runBlocks(24);
        EXPECT_EQ(fw->loudnessMeter->inputRate, static_cast<int32_t>(rate));
        expectSameAsDirect(*fw->loudnessMeter->meter, rate, lowSines, hop, 24 * hop);
        TearDown();
    }
}

float tone1k192(int64_t t, int c)
{
    return (c ? 7000.0f : 9000.0f) * static_cast<float>(std::sin(kTwoPi * 1000.0 * t / 192000.0));
}
float tone1k48(int64_t t, int c)
{
    return (c ? 7000.0f : 9000.0f) * static_cast<float>(std::sin(kTwoPi * 1000.0 * t / 48000.0));
}

TEST_F(CollectFeedsTest, LiveLoudnessAtFourTimes48kHzMatchesTheToneAt48kHz)
{
    build(fourTimes(48000.0f));
    source.first = tone1k192;
    fw->metering.liveLoudness = true;
    runBlocks(16);
    EXPECT_EQ(fw->loudnessMeter->inputRate, 48000);
    EXPECT_EQ(fw->loudnessMeter->step, 4);

    LoudnessMeter* direct = LoudnessMeter::createLive();
    for (int64_t t = 0; t < 16 * hop / 4; ++t)
        for (int c = 0; c < 2; ++c) direct->filterSample48kLive(c, 2, viewSample(tone1k48, t, hop / 4, c));
    const LoudnessMeter& m = *fw->loudnessMeter->meter;
    EXPECT_EQ(m.blockCount(), direct->blockCount());
    for (int w = 0; w < 2; ++w) EXPECT_NEAR(m.windowLoudness(w), direct->windowLoudness(w), 0.02) << w;
    LoudnessMeter::destroy(direct);
}

// A tone of the given frequency at 176.4 kHz on both composite channels.
void setToneAt176k(double hz)
{
    static double frequency;
    frequency = hz;
    source.first = [](int64_t t, int) {
        return static_cast<float>(10000.0 * std::sin(kTwoPi * frequency * t / 176400.0));
    };
}

TEST_F(CollectFeedsTest, SubcarrierTonesDoNotMoveTheLiveLoudness)
{
    struct Case {
        double hz;
        bool heard;
    };
    const Case cases[] = {
        {1000.0, true}, {15000.0, true}, {38000.0, false}, {57000.0, false}, {76000.0, false}};
    float heardLevel = 0.0f;
    for (const Case& c : cases) {
        build(BlockParameters());
        setToneAt176k(c.hz);
        fw->metering.liveLoudness = true;
        runBlocks(16);
        const LiveLoudnessMeter& live = *fw->loudnessMeter;
        EXPECT_EQ(live.inputRate, 44100);
        EXPECT_EQ(live.step, 4);
        ASSERT_GT(live.meter->blockCount(), 2) << c.hz;
        const float lufs = live.meter->windowLoudness(0);
        if (c.heard) {
            // A 10,000 peak sine on both channels: about -10 LUFS.
            EXPECT_GT(lufs, -14.0f) << c.hz;
            heardLevel = lufs;
        } else {
            // Below the absolute gate; without the low-pass the 38 kHz tone
            // would fold to 6.1 kHz and read about as loud as the 1 kHz one.
            EXPECT_LT(lufs, -80.0f) << c.hz;
        }
        TearDown();
    }
    EXPECT_NE(heardLevel, 0.0f);
}

TEST_F(CollectFeedsTest, LiveLoudnessIsFedOnlyWhenSwitchedOn)
{
    build(geometryAt(48000.0f));
    source.first = lowSines;
    runBlocks(12);
    EXPECT_EQ(fw->loudnessMeter->inputRate, -1);
    EXPECT_EQ(fw->loudnessMeter->meter->blockCount(), 0);
}

TEST(LiveLoudnessLowPass, PassesTheKeptBandAndStopsWhatWouldFold)
{
    LiveLoudnessMeter* live = LiveLoudnessMeter::create();
    ASSERT_NE(live, nullptr);
    for (const int32_t step : {2, 4, 8}) {
        live->designLowPass(step);
        ASSERT_GT(live->tapCount, 0);
        ASSERT_EQ(live->tapCount % 2, 1);
        // Response at frequency f (relative to the kept rate) by direct
        // evaluation of the taps.
        auto gainAt = [&](double f) {
            double re = 0.0, im = 0.0;
            for (int32_t k = 0; k < live->tapCount; ++k) {
                re += live->taps[k] * std::cos(kTwoPi * f / step * k);
                im += live->taps[k] * std::sin(kTwoPi * f / step * k);
            }
            return std::sqrt(re * re + im * im);
        };
        EXPECT_NEAR(gainAt(0.0), 1.0, 1e-6) << step;
        for (double f = 0.0; f <= 0.4; f += 0.01) EXPECT_NEAR(gainAt(f), 1.0, 1e-3) << step << " " << f;
        for (double f = 0.5; f <= step * 0.5; f += 0.013)
            EXPECT_LT(gainAt(f), 1e-4) << step << " " << f;  // -80 dB
    }
    live->designLowPass(1);
    EXPECT_EQ(live->tapCount, 0);
    LiveLoudnessMeter::destroy(live);
}

// The low-pass and decimation written out plainly, one channel at a time:
// four partial sums over the taps' groups of four, the taps beyond the last
// group added to the first, then (s0 + s1) + (s2 + s3).
struct PlainDecimator {
    const LiveLoudnessMeter* live;
    std::vector<float> history;  // every sample so far, after tapCount zeros
    int32_t phase = 0;

    bool push(float x, float* y)
    {
        if (history.empty()) history.assign(live->tapCount, 0.0f);
        history.push_back(x);
        const bool keep = phase == 0;
        phase = phase + 1 >= live->step ? 0 : phase + 1;
        if (!keep) return false;
        const float* h = history.data() + history.size() - live->tapCount;
        const float* taps = live->taps;
        const int32_t n = live->tapCount;
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        int32_t k = 0;
        for (; k + 4 <= n; k += 4) {
            s0 += taps[k] * h[k];
            s1 += taps[k + 1] * h[k + 1];
            s2 += taps[k + 2] * h[k + 2];
            s3 += taps[k + 3] * h[k + 3];
        }
        for (; k < n; ++k) s0 += taps[k] * h[k];
        *y = (s0 + s1) + (s2 + s3);
        return true;
    }
};

// The kept samples of the live meter's low-pass, bit for bit, against the
// plain decimation, in blocks whose lengths are no multiple of the step:
// stereo throughout, and stereo with a run of mono blocks (the second
// channel falls out of step with the first and stays so).
TEST(LiveLoudnessLowPass, KeptSamplesMatchThePlainDecimationBitForBit)
{
    struct Case {
        int32_t step;
        int32_t monoFrom, monoTo;  // blocks fed as mono
    };
    const Case cases[] = {{2, 0, 0}, {4, 0, 0}, {8, 0, 0}, {4, 7, 11}, {2, 0, 3}};
    for (const Case& cs : cases) {
        LiveLoudnessMeter* live = LiveLoudnessMeter::create();
        ASSERT_NE(live, nullptr);
        live->designLowPass(cs.step);
        PlainDecimator plain[2] = {{live, {}, 0}, {live, {}, 0}};
        const int32_t lengths[] = {37, 1001, 3, 514, 129, 2047};
        std::vector<float> left, right;
        int64_t t = 0;
        int64_t kept = 0;
        for (int32_t b = 0; b < 6 * 4; ++b) {
            const int32_t count = lengths[b % 6];
            const int32_t c = b >= cs.monoFrom && b < cs.monoTo ? 1 : 2;
            left.resize(count);
            right.resize(count);
            for (int32_t j = 0; j < count; ++j, ++t) {
                left[j] = static_cast<float>(9000.0 * std::sin(0.0327 * t) + 3000.0 * std::sin(1.37 * t));
                right[j] = static_cast<float>(7000.0 * std::sin(0.0981 * t + 0.3));
            }
            const float* channels[2] = {left.data(), right.data()};
            std::vector<std::pair<int32_t, float>> got, want;
            live->feedSamples(channels, count, c, [&](int32_t i, float y) { got.emplace_back(i, y); });
            for (int32_t j = 0; j < count; ++j) {
                for (int32_t i = 0; i < c; ++i) {
                    float y;
                    if (plain[i].push(channels[i][j], &y)) want.emplace_back(i, y);
                }
            }
            ASSERT_EQ(got.size(), want.size()) << cs.step << " block " << b;
            for (size_t q = 0; q < got.size(); ++q) {
                ASSERT_EQ(got[q].first, want[q].first) << cs.step << " block " << b << " " << q;
                ASSERT_EQ(std::bit_cast<uint32_t>(got[q].second), std::bit_cast<uint32_t>(want[q].second))
                    << cs.step << " block " << b << " " << q;
            }
            kept += static_cast<int64_t>(got.size());
        }
        EXPECT_GT(kept, t / cs.step) << cs.step;
        LiveLoudnessMeter::destroy(live);
    }
}

// At a step of 4 the two channels in step take two or four kept samples a
// pass (256-bit registers where the processor has them): both forms against the
// plain decimation over blocks of every length to 9 and long ones, so that
// pairs meet the block's end and the history's wrap at every offset, with
// values from denormals to 1e30, -0 and an infinity that passes out of the
// window again.
TEST(LiveLoudnessLowPass, PairedKeptSamplesOfBothFormsMatchThePlainDecimation)
{
    for (const bool wide : {true, false}) {
        LiveLoudnessMeter::pairedWideSums = wide;
        LiveLoudnessMeter* live = LiveLoudnessMeter::create();
        ASSERT_NE(live, nullptr);
        live->designLowPass(4);
        PlainDecimator plain[2] = {{live, {}, 0}, {live, {}, 0}};
        std::vector<float> left, right;
        int64_t t = 0;
        for (int32_t b = 0; b < 81; ++b) {
            // Short blocks, long ones, then blocks of 10 to 16 frames around
            // the thirteen a pass of four kept samples needs.
            const int32_t count = b < 40 ? b % 10 : b < 60 ? 700 + 13 * b : 10 + b % 7;
            left.resize(count);
            right.resize(count);
            for (int32_t j = 0; j < count; ++j, ++t) {
                left[j] = static_cast<float>(9000.0 * std::sin(0.0327 * t));
                right[j] = static_cast<float>(1e-40 * std::sin(0.0981 * t + 0.3));
                if (t % 97 == 5) left[j] = -0.0f;
                if (t % 389 == 11) right[j] = 1e30f;
                if (t == 3001) left[j] = std::numeric_limits<float>::infinity();
            }
            const float* channels[2] = {left.data(), right.data()};
            std::vector<std::pair<int32_t, uint32_t>> got, want;
            live->feedSamples(channels, count, 2,
                              [&](int32_t i, float y) { got.emplace_back(i, std::bit_cast<uint32_t>(y)); });
            for (int32_t j = 0; j < count; ++j) {
                for (int32_t i = 0; i < 2; ++i) {
                    float y;
                    if (plain[i].push(channels[i][j], &y)) want.emplace_back(i, std::bit_cast<uint32_t>(y));
                }
            }
            ASSERT_EQ(got, want) << (wide ? "wide" : "narrow") << ", block " << b << " of " << count;
        }
        EXPECT_GT(t, 4 * LiveLoudnessMeter::kHistory);
        LiveLoudnessMeter::destroy(live);
    }
    LiveLoudnessMeter::pairedWideSums = true;
}
}  // namespace
