// Linked stereo: one gain-loop run serving both channels of a band gives
// exactly what two runs give, and falls back to two runs whenever the
// channels' states or meter restarts differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "BandEngineState.h"
#include "dsp/BlockContract.h"
#include "dynamics/BandEngine.h"

namespace velorin {
namespace {

constexpr int32_t kRow = BandEngine::kRow;
constexpr int32_t kLength = 2048;

struct PairSetup {
    float feedback;
    float lookaheadMs;
    uint8_t fastAttack;
    uint8_t slew;
    uint8_t keepGain;
    uint8_t blockPeak = 0;
};

struct PairRig {
    AgcEngineSubSettings sub;
    CompressorTypeSettings settings;
    AlignedPtr<BandEngine> engine;
    std::vector<float> gains = std::vector<float>(2 * kRow, 1.0f);

    explicit PairRig(const PairSetup& s)
    {
        settings.engine = &sub;
        sub.feedback = s.feedback;
        sub.threshold = 1000.0f;
        sub.ratio = 4.0f;
        sub.attackMs = 5.0f;
        sub.releaseMs = 80.0f;
        sub.limitLevel = 5000.0f;
        settings.lookaheadMs = s.lookaheadMs;
        settings.fastAttackOn = s.fastAttack;
        settings.fastMinimumDrop = 1.1f;
        settings.slewSmoothing = s.slew;
        settings.variant = s.blockPeak;
        engine = makeBandEngine(&settings);
        engine->setBandSignal(gains.data());
    }

    // One linked block: equal levels on both channels, gain rows at 1.
    void block(int32_t k, bool paired, uint8_t keepGain)
    {
        prepare(k, keepGain);
        BandEngine& e = *engine;
        if (paired) {
            e.runKernelBothChannels();
        } else {
            e.runKernel(0);
            e.runKernel(1);
        }
    }

    void prepare(int32_t k, uint8_t keepGain)
    {
        BandEngine& e = *engine;
        e.setBlock(kLength, 512, 48000.0f);
        for (int32_t i = 0; i < kLength; ++i) {
            const float v = 2500.0f + 2400.0f * std::sin(0.003f * (i + 1536 * k)) +
                            ((i + k * 97) % 700 < 20 ? 9000.0f : 0.0f);
            e.detectorRow(0)[i] = e.detectorRow(1)[i] = std::fabs(v);
        }
        e.linkLevels(kLength);
        std::fill(gains.begin(), gains.end(), 1.0f);
        e.refresh(keepGain);
    }
};

void expectSame(const PairRig& a, const PairRig& b, bool keptGain, const char* what)
{
    for (int32_t c = 0; c < 2; ++c) {
        const BandEngine::Channel& x = a.engine->channelState(c);
        const BandEngine::Channel& y = b.engine->channelState(c);
        EXPECT_EQ(x.gain, y.gain) << what << c;
        EXPECT_EQ(x.fastGain, y.fastGain) << what << c;
        EXPECT_EQ(x.releaseRamp, y.releaseRamp) << what << c;
        EXPECT_EQ(x.limiterGain, y.limiterGain) << what << c;
        EXPECT_EQ(x.burstHold, y.burstHold) << what << c;
        EXPECT_EQ(x.limiterMeter.load(), y.limiterMeter.load()) << what << c;
        EXPECT_EQ(x.appliedGainMeter.load(), y.appliedGainMeter.load()) << what << c;
        EXPECT_EQ(x.meterReset.load(), y.meterReset.load()) << what << c;
        EXPECT_EQ(0, std::memcmp(x.gainHistogram, y.gainHistogram, sizeof x.gainHistogram)) << what << c;
        EXPECT_EQ(0,
                  std::memcmp(a.gains.data() + c * kRow, b.gains.data() + c * kRow, sizeof(float) * kLength))
            << what << c;
        EXPECT_EQ(0, std::memcmp(a.engine->detectorRow(c), b.engine->detectorRow(c), sizeof(float) * kLength))
            << what << c;
        if (keptGain) {
            EXPECT_EQ(
                0, std::memcmp(a.engine->finalGainRow(c), b.engine->finalGainRow(c), sizeof(float) * kLength))
                << what << c;
        }
    }
}

TEST(BandEnginePair, OneRunServesBothLinkedChannels)
{
    const PairSetup setups[] = {{1.0f, 2.0f, 1, 0, 0},      // look-ahead, fast attack, full feedback
                                {0.0f, 0.0f, 0, 0, 0},      // direct output
                                {0.5f, 0.0f, 1, 1, 0},      // slew smoothing
                                {1.0f, 1.0f, 0, 0, 1},      // kept gain
                                {1.0f, 2.0f, 0, 0, 0, 1},   // block peak, look-ahead
                                {0.0f, 0.0f, 1, 0, 0, 1}};  // block peak, direct output
    for (const PairSetup& s : setups) {
        PairRig paired(s);
        PairRig apart(s);
        paired.prepare(0, s.keepGain);
        ASSERT_EQ(paired.engine->path(),
                  s.blockPeak ? BandEngine::Path::BlockPeak : BandEngine::Path::Member);
        for (int32_t k = 0; k < 6; ++k) {
            if (k == 2) {
                // Channel 1 alone restarts its meter: the channels run apart.
                paired.engine->restartLimiterMeter(1);
                apart.engine->restartLimiterMeter(1);
            }
            if (k == 4) {
                // Different states: the channels run apart.
                BandEngineState::channels(*paired.engine)[1].gain = 0.3f;
                BandEngineState::channels(*apart.engine)[1].gain = 0.3f;
            }
            paired.block(k, true, s.keepGain);
            apart.block(k, false, s.keepGain);
            expectSame(paired, apart, s.keepGain != 0, "block ");
        }
        // After the restart of channel 1 alone the channels differ.
        EXPECT_NE(paired.engine->channelState(0).gain, paired.engine->channelState(1).gain);
    }
}

TEST(BandEnginePair, TwoBandsSideBySideGiveTheirOwnRuns)
{
    // Two bands of one member (thresholds apart) run in one loop give what
    // each band's own run gives, linked or per channel, and when one band's
    // channels run apart.
    const PairSetup setups[] = {{1.0f, 2.0f, 1, 0, 0},      // look-ahead, fast attack, full feedback
                                {0.0f, 0.0f, 0, 0, 0},      // direct output
                                {0.5f, 0.0f, 1, 1, 0},      // slew smoothing
                                {1.0f, 2.0f, 1, 1, 0},      // look-ahead and slew smoothing
                                {1.0f, 1.0f, 0, 0, 1},      // kept gain
                                {1.0f, 2.0f, 0, 0, 0, 1},   // block peak, look-ahead
                                {0.5f, 0.0f, 1, 1, 0, 1}};  // block peak, slew smoothing
    for (const PairSetup& s : setups) {
        for (const bool linked : {true, false}) {
            PairRig together[2] = {PairRig(s), PairRig(s)};
            PairRig apart[2] = {PairRig(s), PairRig(s)};
            together[1].sub.threshold = apart[1].sub.threshold = 1700.0f;
            for (int32_t k = 0; k < 5; ++k) {
                if (k == 2) {
                    BandEngineState::channels(*together[1].engine)[1].gain = 0.3f;
                    BandEngineState::channels(*apart[1].engine)[1].gain = 0.3f;
                }
                for (int32_t b = 0; b < 2; ++b) {
                    together[b].prepare(k, s.keepGain);
                    apart[b].prepare(k, s.keepGain);
                }
                ASSERT_EQ(together[0].engine->memberLabel(), together[1].engine->memberLabel());
                if (linked) {
                    together[0].engine->runKernelBothChannelsWith(*together[1].engine);
                    for (PairRig& r : apart) r.engine->runKernelBothChannels();
                } else {
                    for (int32_t c = 0; c < 2; ++c) {
                        together[0].engine->runKernelWith(*together[1].engine, c);
                        for (PairRig& r : apart) r.engine->runKernel(c);
                    }
                }
                expectSame(together[0], apart[0], s.keepGain != 0, "first band ");
                expectSame(together[1], apart[1], s.keepGain != 0, "second band ");
            }
        }
    }
}

TEST(BandEnginePair, StandAloneStereoOneRunGivesEachChannelsOwnRun)
{
    // A stand-alone stereo block (different audio, linked levels) gives the
    // audio and states of the two runs its steps make one channel after
    // the other, whether one run serves both channels or not.
    struct Case {
        const char* what;
        PairSetup s;
        float trim;
    };
    const Case cases[] = {{"slew smoothing", {1.0f, 0.0f, 1, 1, 0}, 1.0f},
                          {"deferred gain without slew", {0.5f, 0.0f, 0, 0, 0, 1}, 0.8f},
                          {"look-ahead", {1.0f, 2.0f, 1, 1, 0}, 1.0f},
                          {"direct output", {0.0f, 0.0f, 0, 0, 0}, 1.3f}};
    constexpr int32_t kOverlap = 512;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PairRig together(c.s);
        PairRig apart(c.s);
        together.sub.thresholdTrim = apart.sub.thresholdTrim = c.trim;
        BlockInfo info;
        info.frameLength = kLength;
        info.overlap = kOverlap;
        info.sampleRate = 48000.0f;
        std::vector<float> a(2 * kRow), b(2 * kRow);
        BandEngine::PeakFollower followers[2];
        for (int32_t k = 0; k < 6; ++k) {
            if (k == 3) {
                // Channel 1 alone restarts its meter: the channels run apart.
                together.engine->restartLimiterMeter(1);
                apart.engine->restartLimiterMeter(1);
            }
            for (int32_t ch = 0; ch < 2; ++ch)
                for (int32_t i = 0; i < kLength; ++i) {
                    const float t = static_cast<float>(i + (kLength - kOverlap) * k);
                    a[ch * kRow + i] = 6000.0f * std::sin(0.002f * t + ch) * std::sin(0.3f * t) +
                                       (ch ? 900.0f : -400.0f) * std::sin(0.05f * t);
                }
            b = a;
            together.engine->process(blockOf(a.data(), 2, info));
            BandEngine& e = *apart.engine;
            e.setBlock(kLength, kOverlap, 48000.0f);
            const BandEngine::PeakSmoothing smoothing = BandEngine::peakSmoothing(*e.settings(), 48000.0f);
            for (int32_t ch = 0; ch < 2; ++ch)
                BandEngine::smoothPeakLevel(b.data() + ch * kRow, e.detectorRow(ch), kLength, kLength - kOverlap,
                                            smoothing, followers[ch]);
            e.linkLevels(kLength);
            e.setBandSignal(b.data());
            e.setBlockScales(c.trim, 1.0f, 1.0f);
            e.refresh(0);
            e.runKernel(0);
            e.runKernel(1);
            for (int32_t ch = 0; ch < 2; ++ch)
                EXPECT_EQ(0, std::memcmp(a.data() + ch * kRow, b.data() + ch * kRow, sizeof(float) * kLength))
                    << "block " << k << " channel " << ch;
            together.gains = a;
            apart.gains = b;
            expectSame(together, apart, false, "block ");
        }
    }
}

}  // namespace
}  // namespace velorin

namespace velorin {
namespace {

// The centred RMS as one running sum from the block's start: the window
// [i - half, i + half] clipped to the block, squares in double.
std::vector<float> plainCentredRms(const std::vector<float>& x, int32_t n, float rate)
{
    const int32_t half = std::max(static_cast<int32_t>(0.0025f * std::max(rate, 1.0f)), 0);
    std::vector<float> level(static_cast<size_t>(n));
    double sum = 0.0;
    int32_t lo = 0;
    int32_t hi = 0;
    for (int32_t i = 0; i < n; ++i) {
        for (; hi < std::min(i + half + 1, n); ++hi) sum += static_cast<double>(x[hi]) * x[hi];
        for (; lo < std::max(i - half, 0); ++lo) sum -= static_cast<double>(x[lo]) * x[lo];
        level[i] = static_cast<float>(std::sqrt(std::max(sum, 0.0) / std::max(hi - lo, 1)));
    }
    return level;
}

}  // namespace

// Rows one at a time, in pairs and in fours (seven rows: a four, a pair and
// one) give the running sum's bits whether the window fits the block many
// times, just once, or not at all (half-widths 0, 10 and 110 samples;
// blocks of 1 to 4,096).
TEST(BandEngineLevels, CentredRmsGivesTheRunningSumsBits)
{
    struct Case {
        float rate;
        int32_t n;
    } cases[] = {{44100.0f, 4096}, {44100.0f, 221}, {44100.0f, 222}, {44100.0f, 223}, {44100.0f, 100},
                 {4000.0f, 21},    {4000.0f, 22},   {4000.0f, 1},    {200.0f, 7},     {200.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.n << " samples");
        constexpr int32_t kRows = 7;
        std::vector<std::vector<float>> x(kRows, std::vector<float>(static_cast<size_t>(c.n)));
        for (size_t r = 0; r < x.size(); ++r)
            for (int32_t i = 0; i < c.n; ++i)
                x[r][i] = 3000.0f * std::sin(0.37f * static_cast<float>(i) + static_cast<float>(r)) *
                          (i % 50 < 25 ? 1.0f : 1e-3f);
        std::vector<std::vector<float>> level(kRows, std::vector<float>(static_cast<size_t>(c.n)));
        const float* in[kRows];
        float* out[kRows];
        for (int32_t r = 0; r < kRows; ++r) {
            in[r] = x[r].data();
            out[r] = level[r].data();
        }
        BandEngine::measureLevels(in, out, kRows, c.n, true, c.rate);
        for (size_t r = 0; r < x.size(); ++r) {
            const std::vector<float> expected = plainCentredRms(x[r], c.n, c.rate);
            ASSERT_EQ(std::memcmp(level[r].data(), expected.data(), sizeof(float) * c.n), 0) << "row " << r;
        }
    }
}

}  // namespace velorin

namespace velorin {

// The window of the RMS detection is the one asked for: a lone impulse
// shows in exactly 2 floor(ms rate / 2000) + 1 levels centred on it, each
// the impulse's square spread over that many samples, in every row of a
// four, a pair and a single row (the 5 ms default, a stand-alone engine's
// 10 ms "RMS block size" and the row's ends).
TEST(BandEngineLevels, RmsWindowIsTheBlockAskedFor)
{
    struct Case {
        float ms;
        float rate;
        int32_t width;
    } cases[] = {{5.0f, 44100.0f, 221},   {10.0f, 44100.0f, 441},   {0.1f, 44100.0f, 5},
                 {40.0f, 48000.0f, 1921}, {10.0f, 192000.0f, 1921}, {0.1f, 8000.0f, 1}};
    constexpr int32_t kN = 4096;
    constexpr int32_t kAt = 2000;
    constexpr int32_t kRows = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ms << " ms at " << c.rate << " Hz");
        std::vector<std::vector<float>> x(kRows, std::vector<float>(kN, 0.0f));
        std::vector<std::vector<float>> level(kRows, std::vector<float>(kN, -1.0f));
        const float* in[kRows];
        float* out[kRows];
        for (int32_t r = 0; r < kRows; ++r) {
            x[r][kAt] = 1000.0f;
            in[r] = x[r].data();
            out[r] = level[r].data();
        }
        BandEngine::measureLevels(in, out, kRows, kN, true, c.rate, c.ms);
        const int32_t half = c.width / 2;
        const float inside = static_cast<float>(std::sqrt(1e6 / c.width));
        for (int32_t r = 0; r < kRows; ++r) {
            int32_t shown = 0;
            for (int32_t i = 0; i < kN; ++i) shown += level[r][i] > 0.0f;
            EXPECT_EQ(shown, c.width) << "row " << r;
            EXPECT_EQ(level[r][kAt - half], inside) << "row " << r;
            EXPECT_EQ(level[r][kAt + half], inside) << "row " << r;
            EXPECT_EQ(level[r][kAt + half + 1], 0.0f) << "row " << r;
        }
    }
}

}  // namespace velorin
