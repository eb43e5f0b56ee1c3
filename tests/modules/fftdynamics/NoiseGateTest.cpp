// The noise gate: its band tables, the band split and the gate on real
// signals through the lane framing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "modules/ModuleTestSupport.h"
#include "modules/fftdynamics/NoiseGate.h"

namespace velorin {

template <>
struct ModuleStateAccess<NoiseGate> {
    static auto& shapes(NoiseGate& m) { return m.shapes; }
    static auto& current(NoiseGate& m) { return m.current; }
    static auto& clipCount(NoiseGate& m) { return m.clipCount; }
    static auto& estimate(NoiseGate& m) { return m.estimate; }
    static auto& removed(NoiseGate& m) { return m.removed; }
    static void reassemble(NoiseGate& m, const NoiseGateSettings& s, int32_t lowpassEnd)
    {
        m.reassemble(s, lowpassEnd);
    }
};
using GateState = ModuleStateAccess<NoiseGate>;

namespace {

constexpr double kFullScale = 32768.0;

// One lane block through the gate: subtract leaves the gated signal,
// otherwise the removed part.
void runGate(NoiseGate& gate, TestLane& lane, float* block, bool subtract)
{
    gate.setDifference(!subtract);
    gate.process(blockOf(block, 2, lane.layout, &lane.work));
}

struct GateRig {
    GateRig(int32_t length, int32_t overlap, float rate = 44100.0f) : lane(length, overlap, rate)
    {
        for (int b = 1; b <= 7; ++b)
            settings.bandThreshold[b] = 40.96f;  // the thresholds of the default levels
        gate = NoiseGate::create(&settings);
    }
    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& in, bool subtract = true)
    {
        return lane.run(in, [&](float* block) { runGate(*gate, lane, block, subtract); });
    }
    TestLane lane;
    NoiseGateSettings settings;
    AlignedPtr<NoiseGate> gate;
};

}  // namespace

TEST(NoiseGate, BandEdgesAt44100And2048)
{
    GateRig rig(2048, 1024);
    std::vector<float> block(2 * kTestStride, 0.0f);
    runGate(*rig.gate, rig.lane, block.data(), true);
    const BandEdges expected[8] = {{},
                                   {0, 0, 17, 28},
                                   {17, 28, 35, 57},
                                   {35, 57, 70, 115},
                                   {70, 115, 140, 230},
                                   {140, 230, 281, 460},
                                   {281, 460, 563, 921},
                                   {563, 921, 1024, 1024}};
    for (int b = 1; b <= 7; ++b) {
        const BandEdges& e = GateState::shapes(*rig.gate)[b].edges;
        EXPECT_EQ(e.riseStart, expected[b].riseStart) << b;
        EXPECT_EQ(e.riseEnd, expected[b].riseEnd) << b;
        EXPECT_EQ(e.fallStart, expected[b].fallStart) << b;
        EXPECT_EQ(e.fallEnd, expected[b].fallEnd) << b;
        EXPECT_EQ(GateState::shapes(*rig.gate)[b].curve[1024], 0.0f) << b;  // bin H belongs to no band
    }
    EXPECT_EQ(GateState::shapes(*rig.gate)[7].curve[921], 1.0f);
    EXPECT_EQ(GateState::shapes(*rig.gate)[7].curve[1023], 1.0f);
}

// With the raised-cosine curves the band signals of a block add up to it.
TEST(NoiseGate, FlatBandsSumToTheFrame)
{
    GateRig rig(2048, 1024);
    rig.settings.flatResponse = 0;
    std::vector<float> block(2 * kTestStride, 0.0f);
    const double tones[] = {60.0, 500.0, 1400.0, 2000.0, 4000.0, 7000.0, 15000.0};
    for (double hz : tones) {
        const std::vector<float> t = sine(2048, hz, 3000.0);
        for (int i = 0; i < 2048; ++i) {
            block[i] += t[i];
            block[kTestStride + i] += 0.5f * t[i];
        }
    }
    const std::vector<float> in = block;
    runGate(*rig.gate, rig.lane, block.data(), true);
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch) {
        // What the block holds at bin H, which no band carries.
        double nyquist = 0.0;
        for (int i = 0; i < 2048; ++i) nyquist += (i % 2 ? -1.0 : 1.0) * in[ch * kTestStride + i] / 2048.0;
        for (int i = 0; i < 2048; ++i) {
            double sum = 0.0;
            for (int b = 1; b <= 7; ++b) sum += GateState::current(*rig.gate)[b][2 * i + ch];
            const double expected = in[ch * kTestStride + i] - (i % 2 ? -nyquist : nyquist);
            worst = std::max(worst, std::fabs(sum - expected));
        }
    }
    EXPECT_LT(worst, 0.05);
}

TEST(NoiseGate, RateZeroPassesTheFrame)
{
    GateRig rig(2048, 1024, 0.0f);
    std::vector<float> block(2 * kTestStride, 0.0f);
    const std::vector<float> t = sine(2048, 1000.0, 10.0);
    std::copy(t.begin(), t.end(), block.begin());
    std::vector<float> copy = block;
    runGate(*rig.gate, rig.lane, block.data(), true);
    EXPECT_EQ(block, copy);
    runGate(*rig.gate, rig.lane, copy.data(), false);
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(copy[i], 0.0f);
}

// Defaults: -80 dBFS noise goes down by 20 dB or more, a -6 dBFS sine moves
// by less than 0.5 dB, and the difference output of the sine is at least
// 30 dB below it. Levels as AES17 reads them: RMS relative to the RMS of a
// full-scale sine.
TEST(NoiseGate, DefaultsOnNoiseAndASine)
{
    const int32_t total = 6 * 44100;
    const size_t from = 44100, to = total - 8192;
    {
        GateRig rig(4096, 2048);
        const double noiseRms = kFullScale / std::sqrt(2.0) * std::pow(10.0, -80.0 / 20.0);
        const std::vector<float> x = noise(total, noiseRms * std::sqrt(3.0), 5);
        const auto out = rig.run({x, x});
        EXPECT_LT(db(rms(out[0], from, to) / rms(x, from, to)), -20.0);
    }
    {
        GateRig rig(4096, 2048);
        const std::vector<float> x = sine(total, 997.0, kFullScale / 2.0);
        const auto out = rig.run({x, x});
        EXPECT_LT(std::fabs(db(rms(out[0], from, to) / rms(x, from, to))), 0.5);
        GateRig diff(4096, 2048);
        const auto removed = diff.run({x, x}, false);
        EXPECT_LT(db(rms(removed[0], from, to) / rms(x, from, to)), -30.0);
    }
}

// A band far below its threshold is removed; band 1 never limits with its
// clip position of 20; the other bands limit loud content.
TEST(NoiseGate, QuietBandRemovedLoudBandsLimited)
{
    const int32_t total = 3 * 44100;
    const size_t from = 44100, to = total - 8192;
    GateRig quiet(4096, 2048);
    for (int b = 1; b <= 7; ++b) quiet.settings.bandThreshold[b] = 2000.0f;
    const std::vector<float> x = sine(total, 2756.0, 20.0);
    const auto out = quiet.run({x, x});
    EXPECT_LT(db(rms(out[0], from, to) / rms(x, from, to)), -40.0);

    GateRig loud(4096, 2048);
    std::vector<float> y = sine(total, 90.0, 20000.0);
    const std::vector<float> mid = sine(total, 900.0, 20000.0);
    for (int32_t i = 0; i < total; ++i) y[i] += mid[i];
    int32_t clips[8] = {};
    loud.lane.run({y, y}, [&](float* block) {
        runGate(*loud.gate, loud.lane, block, true);
        for (int b = 1; b <= 7; ++b) clips[b] += GateState::clipCount(*loud.gate)[b];
    });
    EXPECT_EQ(clips[1], 0);
    EXPECT_GT(clips[3], 0);
}

// The four-band form (256-bit lanes) against the two-band form, bit for
// bit: the output, each block's clip counts and the shown gains, with
// thresholds, speeds and clip positions that differ band by band (two bands
// unlimited), unlike channels, the limiter on and off, gated and removed
// output, three framings.
TEST(NoiseGate, FourBandFormGivesTheTwoBandBits)
{
    struct FormsBack {
        ~FormsBack() { useWideGateLoop(true); }
    } back;
    if (!useWideGateLoop(true)) GTEST_SKIP() << "no 256-bit registers";
    const int32_t total = 44100;
    std::vector<float> left = noise(total, 300.0, 7), right = noise(total, 200.0, 8);
    for (const double hz : {90.0, 700.0, 2900.0, 9000.0}) {
        const std::vector<float> tone = sine(total, hz, 6000.0);
        const std::vector<float> other = sine(total, 1.3 * hz, 4000.0);
        for (int32_t i = 0; i < total; ++i) {
            left[i] += tone[i];
            right[i] += other[i];
        }
    }
    struct Case {
        int32_t length, overlap;
        bool limiter, subtract;
    } cases[] = {{4096, 2048, true, true}, {2048, 1024, true, false}, {1024, 256, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        struct Run {
            std::vector<std::vector<float>> out;
            std::vector<int32_t> clips;
            std::vector<float> gains;
        } runs[2];
        for (int form = 0; form < 2; ++form) {
            useWideGateLoop(form == 1);
            GateRig rig(c.length, c.overlap);
            for (int b = 1; b <= 7; ++b) {
                rig.settings.bandThreshold[b] = 20.0f + 150.0f * b;
                rig.settings.attackStrength[b] = 0.05f * b;
                rig.settings.releaseSpeed[b] = 2e-5f * b;
                rig.settings.clipPosition[b] = b == 5 ? 25.0f : 0.4f + 0.1f * b;
            }
            rig.settings.bandLimiterEnabled = c.limiter;
            Run& run = runs[form];
            run.out = rig.lane.run({left, right}, [&](float* block) {
                runGate(*rig.gate, rig.lane, block, c.subtract);
                for (int b = 1; b <= 7; ++b) {
                    run.clips.push_back(GateState::clipCount(*rig.gate)[b]);
                    for (int ch = 0; ch < 2; ++ch) run.gains.push_back(rig.gate->displayedGain(b, ch));
                }
            });
        }
        for (int ch = 0; ch < 2; ++ch) {
            ASSERT_EQ(runs[0].out[ch].size(), runs[1].out[ch].size());
            EXPECT_EQ(std::memcmp(runs[0].out[ch].data(), runs[1].out[ch].data(),
                                  runs[0].out[ch].size() * sizeof(float)),
                      0)
                << ch;
        }
        EXPECT_EQ(runs[0].clips, runs[1].clips);
        ASSERT_EQ(runs[0].gains.size(), runs[1].gains.size());
        EXPECT_EQ(
            std::memcmp(runs[0].gains.data(), runs[1].gains.data(), runs[0].gains.size() * sizeof(float)), 0);
        int32_t clipped = 0;
        for (int32_t v : runs[0].clips) clipped += v;
        EXPECT_EQ(clipped > 0, c.limiter);  // the limiter's lanes ran where it was on
    }
}

// The removed part's rows are the band estimates summed from +0, whatever
// the rows held before: bands added straight (awkward values: the sum from
// +0 turns -0 into +0) and bands that take the spectral path first, between
// or throughout.
TEST(NoiseGate, RemovedRowsAreSummedFromPositiveZero)
{
    const int32_t n = 1024;
    GateRig rig(n, 256);
    std::vector<float> block(2 * kTestStride, 0.0f);
    const std::vector<float> t = noise(n, 300.0, 3);
    std::copy(t.begin(), t.end(), block.begin());
    std::copy(t.begin(), t.end(), block.begin() + kTestStride);
    runGate(*rig.gate, rig.lane, block.data(), true);
    NoiseGate& gate = *rig.gate;

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float awkward[] = {-0.0f, -0.0f, 0.0f, nan, inf, -inf, 1e-40f, -1e-40f, 3.5f, -2.25f, -0.0f};
    auto fillEstimates = [&](bool finite) {
        for (int32_t b = 1; b <= NoiseGate::kBands; ++b) {
            for (int32_t i = 0; i < 2 * n; ++i) {
                GateState::estimate(gate)[b][i] = finite ? t[(i / 2 + 37 * b) % n] * (b % 2 ? 0.5f : -0.25f)
                                                         : awkward[(i + (i / 11) * b) % 11];
            }
        }
    };
    // The rows after reassembling with the rows first holding `before`.
    auto rowsFrom = [&](const NoiseGateSettings& s, float before) {
        std::fill(&GateState::removed(gate)[0][0], &GateState::removed(gate)[0][0] + 2 * kSplitMaxLength,
                  before);
        GateState::reassemble(gate, s, n / 2);
        std::vector<float> rows(GateState::removed(gate)[0], GateState::removed(gate)[0] + n);
        rows.insert(rows.end(), GateState::removed(gate)[1], GateState::removed(gate)[1] + n);
        return rows;
    };

    // Every band added straight, on awkward values: the sums from +0.
    fillEstimates(false);
    NoiseGateSettings straight = rig.settings;
    straight.bandLimiterEnabled = false;
    straight.flatResponse = false;
    const std::vector<float> rows = rowsFrom(straight, 7.0f);
    for (int32_t ch = 0; ch < 2; ++ch) {
        for (int32_t i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (int32_t b = 1; b <= NoiseGate::kBands; ++b) sum += GateState::estimate(gate)[b][2 * i + ch];
            // Which of two NaNs a sum passes on is the compiler's choice.
            if (std::isnan(sum))
                ASSERT_TRUE(std::isnan(rows[ch * n + i])) << ch << " " << i;
            else
                ASSERT_EQ(std::memcmp(&sum, &rows[ch * n + i], sizeof sum), 0) << ch << " " << i;
        }
    }

    // Spectral bands first, between and throughout, on music-like values:
    // the rows do not depend on what they held.
    fillEstimates(true);
    struct Case {
        const char* name;
        int32_t clippedBand;  // 0: none
        bool flat;
    } cases[] = {{"band 1 spectral", 1, false}, {"band 3 spectral", 3, false}, {"all spectral", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoiseGateSettings s = rig.settings;
        s.bandLimiterEnabled = true;
        s.flatResponse = c.flat;
        for (int32_t b = 1; b <= NoiseGate::kBands; ++b)
            GateState::clipCount(gate)[b] = b == c.clippedBand ? 2 : 0;
        const std::vector<float> cleared = rowsFrom(s, 0.0f);
        const std::vector<float> held = rowsFrom(s, 1.0f);
        EXPECT_EQ(std::memcmp(cleared.data(), held.data(), cleared.size() * sizeof(float)), 0);
    }
}

}  // namespace velorin
