// The FFT stereo processor on blocks of real signals.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "modules/ModuleTestSupport.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "support/TestSupport.h"

namespace velorin {

template <>
struct ModuleStateAccess<FftStereoProcessor> {
    static auto& inputSideRatio(FftStereoProcessor& m) { return m.inputSideRatio; }
    static auto& outputSideRatio(FftStereoProcessor& m) { return m.outputSideRatio; }
    static auto& inputLevelDifference(FftStereoProcessor& m) { return m.inputLevelDifference; }
    static auto& outputLevelDifference(FftStereoProcessor& m) { return m.outputLevelDifference; }
    static auto& azimuthValid(FftStereoProcessor& m) { return m.azimuthValid; }
    static auto& candidateCount(FftStereoProcessor& m) { return m.candidateCount; }
    static auto& lastEstimate(FftStereoProcessor& m) { return m.lastEstimate; }
    static auto& azimuthState(FftStereoProcessor& m) { return m.azimuthState; }
    static auto& phaseFixState(FftStereoProcessor& m) { return m.phaseFixState; }
    static auto& maxSlope(FftStereoProcessor& m) { return m.maxSlope; }
    static auto& stft(FftStereoProcessor& m) { return m.stft; }
    static auto& candidates(FftStereoProcessor& m) { return m.candidates; }
    static void processFirstChannel(FftStereoProcessor& m, const BlockContext& context, float* first)
    {
        m.processFirstChannel(context, first);
    }
};
using FftStereoProcessorState = ModuleStateAccess<FftStereoProcessor>;

namespace {

struct ProcessorRig {
    explicit ProcessorRig(int32_t mode = 0) : lane(4096, 2048)
    {
        settings.mode = mode;
        settings.applyMode();
        processor.reset(new FftStereoProcessor(&settings));
        processor->prepare(chainBlockSpec());
        block.assign(2 * kTestStride, 0.0f);
    }
    void set(const std::vector<float>& left, const std::vector<float>& right)
    {
        std::copy(left.begin(), left.begin() + 4096, block.begin());
        std::copy(right.begin(), right.begin() + 4096, block.begin() + kTestStride);
    }
    void analyze()
    {
        processor->setAnalysisOnly(true);
        processor->process(blockOf(block.data(), 2, lane.layout, &lane.work, &toggle));
    }
    TestLane lane;
    StereoProcessorSettings settings;
    std::unique_ptr<FftStereoProcessor> processor;
    std::vector<float> block;
    uint8_t toggle = 0;
};

}  // namespace

TEST(FftStereoProcessor, IdenticalChannelsUnchanged)
{
    ProcessorRig rig;
    const std::vector<float> x = noise(4096, 5000.0, 21);
    rig.set(x, x);
    const std::vector<float> in = rig.block;
    rig.analyze();
    for (int i = 0; i < 4096; ++i) {
        ASSERT_NEAR(rig.block[i], in[i], 0.01) << i;
        ASSERT_NEAR(rig.block[kTestStride + i], in[i], 0.01) << i;
    }
    EXPECT_NEAR(FftStereoProcessorState::inputSideRatio(*rig.processor), 0.0f, 1e-6f);
    EXPECT_NEAR(FftStereoProcessorState::outputSideRatio(*rig.processor), 0.0f, 1e-6f);
    EXPECT_EQ(rig.toggle, 0);  // inverted twice
}

// An input of inverted polarity held above 155 degrees for more than five
// seconds engages the fix, which reaches a half turn in 20 blocks.
TEST(FftStereoProcessor, PolarityFixRampsInTwentyBlocks)
{
    ProcessorRig rig;
    rig.settings.phaseFixEnabled = 1;
    const double blockSeconds = 2048.0 / 44100.0;
    const int before = static_cast<int>(5.0 / blockSeconds);
    std::vector<float> minus(4096);
    int firstStep = -1, full = -1;
    for (int b = 0; b < before + 30; ++b) {
        const std::vector<float> x = noise(4096, 5000.0, 100 + b);
        for (int i = 0; i < 4096; ++i) minus[i] = -x[i];
        rig.set(x, minus);
        rig.analyze();
        if (firstStep < 0 && FftStereoProcessorState::phaseFixState(*rig.processor) > 0.0f) firstStep = b;
        if (full < 0 && FftStereoProcessorState::phaseFixState(*rig.processor) >= 1.0f) full = b;
    }
    EXPECT_GT(FftStereoProcessorState::inputSideRatio(*rig.processor), 155.0f / 180.0f);
    EXPECT_NEAR(firstStep * blockSeconds, 5.0, 2 * blockSeconds);
    EXPECT_EQ(full - firstStep, 19);
}

// Mode 3 (streaming) leaves what lies below 1,000 Hz to the multipliers'
// neutral values and applies them fully above 1,400 Hz.
TEST(FftStereoProcessor, ModeThreeRampsTheMultipliers)
{
    for (double hz : {400.0, 3000.0}) {
        ProcessorRig rig(3);
        rig.settings.enabled = 1;
        const std::vector<float> l = sine(4096, hz, 8000.0);
        const std::vector<float> r = sine(4096, hz, 3000.0, 44100.0, 0.6);
        rig.set(l, r);
        const std::vector<float> in = rig.block;
        rig.analyze();
        double change = 0.0;
        for (int i = 1000; i < 3000; ++i)
            change = std::max(
                change, std::fabs(static_cast<double>(rig.block[kTestStride + i]) - in[kTestStride + i]));
        if (hz < 1000.0)
            EXPECT_LT(change, 1.0) << hz;
        else
            EXPECT_GT(change, 300.0) << hz;
    }
}

// An azimuth limit so small that fewer than three candidates fit applies
// nothing; a huge one stops at the candidate table's end.
TEST(FftStereoProcessor, AzimuthCandidates)
{
    ProcessorRig tiny;
    tiny.settings.azimuthEnabled = 1;
    tiny.settings.azimuthLimit = 0.0001f;
    const std::vector<float> x = noise(4096, 5000.0, 31);
    tiny.set(x, x);
    FftStereoProcessorState::lastEstimate(*tiny.processor) = 0.25f;
    tiny.analyze();
    EXPECT_LT(FftStereoProcessorState::candidateCount(*tiny.processor), 3);
    EXPECT_EQ(FftStereoProcessorState::lastEstimate(*tiny.processor), 0.25f);
    EXPECT_LE(std::fabs(FftStereoProcessorState::azimuthState(*tiny.processor)),
              FftStereoProcessorState::maxSlope(*tiny.processor));

    ProcessorRig huge;
    huge.settings.azimuthEnabled = 1;
    huge.settings.azimuthLimit = 1e30f;
    huge.set(x, x);
    huge.analyze();
    EXPECT_EQ(FftStereoProcessorState::candidateCount(*huge.processor), FftStereoProcessor::kCandidates);
    for (int i = 0; i < 4096; ++i) ASSERT_TRUE(std::isfinite(huge.block[i]));
}

// The four-slope cost sums against the one-slope form, bit for bit: the
// candidates' costs, the state and the block, over limits that give a
// count short of four, counts that are no multiple of four, the full table
// and one so wide that the one-slope form must run, on channels that lag.
TEST(FftStereoProcessor, FourSlopeCostsAreTheOneSlopeCosts)
{
    struct FormsBack {
        ~FormsBack() { useWideAzimuthCosts(true); }
    } back;
    if (!useWideAzimuthCosts(true)) GTEST_SKIP() << "no 256-bit registers";
    const std::vector<float> x = noise(4096 + 3, 5000.0, 32);
    const std::vector<float> left(x.begin() + 3, x.end());
    for (const float limit : {0.0003f, 14.4f, 27.6f, 60.0f, 2000.0f, 1e30f}) {
        SCOPED_TRACE(limit);
        struct Run {
            std::vector<float> block;
            std::vector<FftStereoProcessor::Candidate> candidates;
            int32_t count = 0;
            float state = 0.0f;
        } runs[2];
        for (int form = 0; form < 2; ++form) {
            useWideAzimuthCosts(form == 1);
            ProcessorRig rig;
            rig.settings.azimuthEnabled = 1;
            rig.settings.azimuthLimit = limit;
            rig.settings.azimuthSpeed = 20.0f;
            for (int b = 0; b < 3; ++b) {
                rig.set(left, x);
                rig.analyze();
            }
            Run& run = runs[form];
            run.block = rig.block;
            run.count = FftStereoProcessorState::candidateCount(*rig.processor);
            const auto& c = FftStereoProcessorState::candidates(*rig.processor);
            run.candidates.assign(c, c + run.count);
            run.state = FftStereoProcessorState::azimuthState(*rig.processor);
        }
        ASSERT_EQ(runs[0].count, runs[1].count);
        for (int32_t j = 0; j < runs[0].count; ++j)
            ASSERT_EQ(std::bit_cast<uint32_t>(runs[0].candidates[j].cost),
                      std::bit_cast<uint32_t>(runs[1].candidates[j].cost))
                << j;
        EXPECT_EQ(std::bit_cast<uint32_t>(runs[0].state), std::bit_cast<uint32_t>(runs[1].state));
        EXPECT_EQ(
            std::memcmp(runs[0].block.data(), runs[1].block.data(), runs[0].block.size() * sizeof(float)), 0);
    }
}

// A right channel that lags the left by a fraction of a sample is found
// and the correction moves towards it.
TEST(FftStereoProcessor, AzimuthFollowsATimeOffset)
{
    ProcessorRig rig;
    rig.settings.azimuthEnabled = 1;
    rig.settings.azimuthSpeed = 20.0f;
    const double lag = 0.3;  // samples
    std::vector<float> l(4096), r(4096);
    for (int b = 0; b < 40; ++b) {
        for (int i = 0; i < 4096; ++i) {
            double a = 0.0, c = 0.0;
            for (double hz : {300.0, 1100.0, 2700.0, 5300.0, 9100.0}) {
                const double t = (b * 2048 + i) / 44100.0;
                a += 1500.0 * std::sin(2.0 * std::numbers::pi * hz * t + hz);
                c += 1500.0 * std::sin(2.0 * std::numbers::pi * hz * (t - lag / 44100.0) + hz);
            }
            l[i] = static_cast<float>(a);
            r[i] = static_cast<float>(c);
        }
        rig.set(l, r);
        rig.analyze();
    }
    // The first channel is turned by e^(-i k state), that is delayed by
    // state x N / (2 pi) samples: the state that lines it up with a second
    // channel lagging by `lag` is 2 pi x lag / N per bin.
    const float expected = static_cast<float>(2.0 * std::numbers::pi * lag / 4096.0);
    EXPECT_EQ(FftStereoProcessorState::azimuthValid(*rig.processor), 1);
    EXPECT_NEAR(FftStereoProcessorState::azimuthState(*rig.processor), expected, 0.15f * expected);
}

TEST(FftStereoProcessor, ProcessWithoutTheShortTimeStage)
{
    ProcessorRig rig;
    const std::vector<float> x = noise(4096, 5000.0, 41);
    rig.set(x, x);
    FftStereoProcessorState::stft(*rig.processor).reset();
    rig.processor->setAnalysisOnly(false);
    rig.processor->process(blockOf(rig.block.data(), 2, rig.lane.layout, &rig.lane.work, &rig.toggle));
    for (int i = 0; i < 4096; ++i) ASSERT_NEAR(rig.block[i], x[i], 0.01);
    int inUse = 0;
    for (int i = 0; i < max_ss; ++i) inUse += rig.lane.pool->ss_inuse[i];
    EXPECT_EQ(inUse, 0);
}

// The limit reads the processed block from its own row (transformed out of
// place from the block, paired or single transforms) and writes over the
// block: the channels it writes are those of a run writing both, the
// channel it leaves is the analysis' own, bit for bit.
TEST(FftStereoProcessor, LimitKeepsTheChannelItDoesNotWrite)
{
    const std::vector<float> left = noise(4096, 5000.0, 51);
    const std::vector<float> right = noise(4096, 3000.0, 52);
    for (const uint8_t fast : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(testing::Message() << "fast " << int(fast));
        auto run = [&](bool analysisOnly, bool firstOnly) {
            ProcessorRig rig(1);
            rig.set(left, right);
            rig.processor->setFastArithmetic(fast);
            rig.processor->setFirstChannelOnly(firstOnly);
            rig.processor->setAnalysisOnly(analysisOnly);
            rig.processor->process(
                blockOf(rig.block.data(), 2, rig.lane.layout, &rig.lane.work, &rig.toggle));
            return rig.block;
        };
        const std::vector<float> analysed = run(true, false);
        const std::vector<float> both = run(false, false);
        const std::vector<float> first = run(false, true);
        int limited = 0;
        for (int i = 0; i < 4096; ++i) {
            ASSERT_EQ(std::bit_cast<uint32_t>(first[i]), std::bit_cast<uint32_t>(both[i])) << i;
            ASSERT_EQ(std::bit_cast<uint32_t>(first[kTestStride + i]),
                      std::bit_cast<uint32_t>(analysed[kTestStride + i]))
                << i;
            limited += both[kTestStride + i] != analysed[kTestStride + i];
        }
        EXPECT_GT(limited, 0);  // the limit acts on this pair
    }
}

// The first channel handed to a row of its own (or to the block's first
// channel) is the first channel of the whole path with the first channel
// only, bit for bit, block after block, paired or single transforms.
TEST(FftStereoProcessor, FirstChannelIntoARowIsTheFirstChannelOfTheBlock)
{
    struct Case {
        uint8_t fast;
        bool ownRow;
    };
    for (const Case c : {Case{1, true}, Case{1, false}, Case{0, true}, Case{0, false}}) {
        ProcessorRig whole(1);
        ProcessorRig handed(1);
        for (ProcessorRig* rig : {&whole, &handed}) {
            rig->processor->setFastArithmetic(c.fast);
            rig->processor->setAnalysisOnly(false);
        }
        whole.processor->setFirstChannelOnly(true);
        std::vector<float> row(kTestStride, -1.0f);
        for (int block = 0; block < 3; ++block) {
            const std::vector<float> left = noise(4096, 5000.0, 61 + 2 * block);
            const std::vector<float> right = noise(4096, 3000.0, 62 + 2 * block);
            whole.set(left, right);
            handed.set(left, right);
            whole.processor->process(
                blockOf(whole.block.data(), 2, whole.lane.layout, &whole.lane.work, &whole.toggle));
            float* first = c.ownRow ? row.data() : handed.block.data();
            FftStereoProcessorState::processFirstChannel(
                *handed.processor,
                blockOf(handed.block.data(), 2, handed.lane.layout, &handed.lane.work, &handed.toggle),
                first);
            int changed = 0;
            for (int i = 0; i < 4096; ++i) {
                ASSERT_EQ(std::bit_cast<uint32_t>(first[i]), std::bit_cast<uint32_t>(whole.block[i]))
                    << "fast " << int(c.fast) << (c.ownRow ? ", own row" : ", block") << ", block " << block
                    << ", sample " << i;
                changed += whole.block[i] != left[i];
            }
            EXPECT_GT(changed, 0);
            EXPECT_EQ(handed.toggle, whole.toggle);
        }
    }
}

// The per-bin pass eight bins a step against four, bit for bit: the block,
// the four meters and the phase fix's state after each of four blocks, for
// every mode, with the pass's switches on one at a time and the fast
// path's merge, on music and on blocks with values that are not finite,
// signed zeros, subnormals and silence.
TEST(FftStereoProcessor, EightBinPassIsTheFourBinPass)
{
    struct FormsBack {
        ~FormsBack() { useWideStereoBins(true); }
    } back;
    if (!useWideStereoBins(true)) GTEST_SKIP() << "no 256-bit registers";
    struct Variant {
        const char* name;
        int32_t mode;
        uint8_t fast;
        std::function<void(StereoProcessorSettings&)> set;
    };
    const Variant variants[] = {
        {"mode 0", 0, 0, [](StereoProcessorSettings&) {}},
        {"mode 1, merged", 1, 1, [](StereoProcessorSettings&) {}},
        {"mode 2, limits", 2, 0, [](StereoProcessorSettings& s) { s.enabled = 1; }},
        {"mode 3, phase limit", 3, 0, [](StereoProcessorSettings& s) { s.phaseLimitEnabled = 1; }},
        {"centre bass", 0, 0,
         [](StereoProcessorSettings& s) {
             s.centerBass = 1;
             s.centerBassFrequency = 170.0f;
         }},
        {"centre bass phase", 2, 1, [](StereoProcessorSettings& s) { s.centerBassPhase = 1; }},
        {"separation", 0, 0, [](StereoProcessorSettings& s) { s.separationMultiplier = 1.6f; }},
        {"equalised", 1, 0, [](StereoProcessorSettings& s) { s.equalizeMagnitudes = 1; }},
        {"turned, stereo only below", 0, 0,
         [](StereoProcessorSettings& s) {
             s.phaseShift = 0.3f;
             s.stereoOnly = -0.4f;
         }},
        {"stereo only above, phase fix", 3, 1,
         [](StereoProcessorSettings& s) {
             s.stereoOnly = 0.3f;
             s.phaseFixEnabled = 1;
             s.phaseFixStep = 0.1f;
             s.phaseFixBadThreshold = 1.0f;
         }},
    };
    struct Input {
        std::string name;
        std::vector<float> left, right;  // four blocks of 4,096
    };
    std::vector<Input> inputs;
    for (const char* name : {"music-a.wav", "music-b.wav"}) {
        const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/" + name);
        ASSERT_GT(music.size(), 2u * 4 * 4096) << name;
        Input in{name, std::vector<float>(4 * 4096), std::vector<float>(4 * 4096)};
        for (int32_t i = 0; i < 4 * 4096; ++i) {
            in.left[i] = music[2 * (i + 20000)];
            in.right[i] = music[2 * (i + 20000) + 1];
        }
        inputs.push_back(std::move(in));
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const std::vector<float> quiet = noise(4 * 4096, 20.0, 81);
    auto awkward = [&](const char* name, float value, int32_t every, bool rightOnly) {
        Input in{name, quiet, quiet};
        for (int32_t i = 0; i < 4 * 4096; ++i) {
            in.right[i] = 0.7f * quiet[(i + 99) % (4 * 4096)];
            if (every == 0 || i % every == 0) {
                if (!rightOnly) in.left[i] = value;
                in.right[i] = every == 0 ? value : -value;
            }
        }
        inputs.push_back(std::move(in));
    };
    awkward("NaN", nan, 1777, false);
    awkward("+inf in the right channel", inf, 3001, true);
    awkward("-0 everywhere", -0.0f, 0, false);
    awkward("subnormals everywhere", tiny, 0, false);
    awkward("silence", 0.0f, 0, false);
    for (const Input& in : inputs) {
        for (const Variant& v : variants) {
            SCOPED_TRACE(in.name + ", " + v.name);
            std::vector<float> result[2];
            for (int form = 0; form < 2; ++form) {
                useWideStereoBins(form == 1);
                ProcessorRig rig(v.mode);
                v.set(rig.settings);
                rig.processor->setFastArithmetic(v.fast);
                for (int32_t b = 0; b < 4; ++b) {
                    rig.set(std::vector<float>(in.left.begin() + b * 4096, in.left.end()),
                            std::vector<float>(in.right.begin() + b * 4096, in.right.end()));
                    rig.analyze();
                    std::vector<float>& r = result[form];
                    r.insert(r.end(), rig.block.begin(), rig.block.end());
                    r.push_back(FftStereoProcessorState::inputSideRatio(*rig.processor));
                    r.push_back(FftStereoProcessorState::outputSideRatio(*rig.processor));
                    r.push_back(FftStereoProcessorState::inputLevelDifference(*rig.processor));
                    r.push_back(FftStereoProcessorState::outputLevelDifference(*rig.processor));
                    r.push_back(FftStereoProcessorState::phaseFixState(*rig.processor));
                }
            }
            ASSERT_EQ(result[0].size(), result[1].size());
            for (size_t i = 0; i < result[0].size(); ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(result[0][i]), std::bit_cast<uint32_t>(result[1][i]))
                    << "value " << i << ": " << result[0][i] << " against " << result[1][i];
        }
    }
}

}  // namespace velorin
