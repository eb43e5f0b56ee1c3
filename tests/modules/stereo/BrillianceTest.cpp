// The brilliance module: a tone's octave below, nothing without strength,
// the stop and the AM instance's channel low-pass, the frame order, the
// fast arithmetic against the exact steps on music, and an output that old
// scratch contents do not reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

#include "core/AlignedAlloc.h"
#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "modules/ModuleTestSupport.h"
#include "modules/stereo/BrillianceModule.h"

namespace velorin {

namespace {

struct Rig {
    Rig() : module(makeAligned<BrillianceModule>(&settings)) { prepared = module->prepare(chainBlockSpec()); }

    std::vector<std::vector<float>> run(const std::vector<float>& x)
    {
        uint8_t toggle = 0;
        return lane.run({x, x}, [&](float* block) {
            module->process(withScratch(blockOf(block, 2, lane.layout, &lane.work, &toggle), common.data()));
        });
    }

    TestLane lane{4096, 2048};
    BrillianceSettings settings;
    AlignedPtr<BrillianceModule> module;
    bool prepared = false;
    std::vector<float> common = std::vector<float>(2 * kTestStride + 64, 0.0f);
};

}  // namespace

TEST(Brilliance, FrameOrder)
{
    struct Case {
        int32_t setting;
        int32_t blockOrder;
        int32_t expected;
    };
    for (const Case c : {Case{8, 12, 8}, Case{2, 12, 6}, Case{-5, 12, 6}, Case{11, 12, 10}, Case{30, 12, 10},
                         Case{8, 5, 3}, Case{6, 9, 6}, Case{8, 9, 7}})
        EXPECT_EQ(BrillianceModule::frameOrderFor(c.setting, c.blockOrder), c.expected)
            << c.setting << " " << c.blockOrder;
}

// A steady 8 kHz tone gains brilliance around 4 kHz and nothing at 8 kHz.
TEST(Brilliance, ToneGainsItsOctaveBelow)
{
    Rig rig;
    ASSERT_TRUE(rig.prepared);
    const auto x = sine(44100, 8000.0, 8000.0);
    const auto out = rig.run(x);
    for (float v : out[0]) ASSERT_TRUE(std::isfinite(v));
    std::vector<float> added(x.size());
    for (size_t i = 0; i < x.size(); ++i) added[i] = out[0][i] - x[i];
    const double octave = windowedAmplitude(added, 8192, 16384, 4000.0);
    const double tone = windowedAmplitude(added, 8192, 16384, 8000.0);
    const double far = windowedAmplitude(added, 8192, 16384, 1000.0);
    EXPECT_GT(octave, 10.0);
    EXPECT_LT(tone, 0.1 * octave);
    EXPECT_LT(far, 0.1 * octave);
}

// Strength 0, and a stop at two thirds of the start, leave the block as it
// was; the AM instance's low-pass with the stop only applies to the row,
// without it to the whole channel.
TEST(Brilliance, StrengthStopAndChannelLowPass)
{
    const auto x = sine(44100, 8000.0, 8000.0);
    {
        Rig rig;
        rig.settings.effectStrength = 0.0f;
        const auto out = rig.run(x);
        EXPECT_LT(maxAbs(out[0], 4096, 40000), 1.01 * 8000.0);
        EXPECT_NEAR(windowedAmplitude(out[0], 8192, 16384, 4000.0), 0.0, 0.05);
    }
    {
        Rig rig;
        rig.settings.stopAboveHz = rig.settings.hpfStartHz * 2.0f / 3.0f;
        const auto out = rig.run(x);
        EXPECT_NEAR(windowedAmplitude(out[0], 8192, 16384, 4000.0), 0.0, 0.05);
    }
    {
        Rig rig;
        rig.settings.effectStrength = 0.0f;
        rig.module->setLowPass(3000.0f);
        rig.module->setLowPassAllowed(0);
        const auto out = rig.run(x);
        EXPECT_LT(windowedAmplitude(out[0], 8192, 16384, 8000.0), 1.0);
        rig.module->setLowPassAllowed(1);
        const auto kept = rig.run(x);
        EXPECT_NEAR(windowedAmplitude(kept[0], 8192, 16384, 8000.0), 8000.0, 80.0);
    }
}

// The fast arithmetic (paired transforms, bins merged in one step) changes
// the module's output by rounding only: over five
// seconds of music (full scale 32,768), for the default settings and for
// short blocks with long frames, double strength and the AM low-pass, the
// fast output stays within 1e-5 of full scale of the output with every
// step exact and the difference's energy 100 dB below that of the
// brilliance the module adds. The last block, which runs from the music
// into the silence after its end, is only held within 1e-4 of full scale:
// at such a cut the limits of the stages turn rounding differences into
// larger ones. Both paths run (the outputs differ).
TEST(Brilliance, FastArithmeticChangesMusicByRoundingOnly)
{
    struct Case {
        const char* name;
        int32_t length;
        std::function<void(BrillianceSettings&, BrillianceModule&)> set;
    };
    const Case cases[] = {
        {"defaults", 4096, [](BrillianceSettings&, BrillianceModule&) {}},
        {"short blocks, long frames, AM low-pass", 2048,
         [](BrillianceSettings& s, BrillianceModule& m) {
             s.frameOrder = 9;
             s.effectStrength = 2.0f;
             m.setLowPass(4000.0f);
             m.setLowPassAllowed(false);
         }},
    };
    constexpr double kFullScale = 32768.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t frames = 0;
        const auto in = planarMusic(5 * 44100, 1.0f, &frames);
        ASSERT_EQ(frames, in[0].size()) << "music-a.wav holds five seconds";
        std::vector<std::vector<float>> out[2];
        for (const int fast : {0, 1}) {
            TestLane lane(c.length, c.length / 2);
            BrillianceSettings settings;
            auto module = makeAligned<BrillianceModule>(&settings);
            ASSERT_TRUE(module->prepare(chainBlockSpec()));
            c.set(settings, *module);
            module->setFastArithmetic(static_cast<uint8_t>(fast));
            std::vector<float> common(2 * kTestStride + 64, 0.0f);
            uint8_t toggle = 0;
            out[fast] = lane.run(in, [&](float* block) {
                module->process(
                    withScratch(blockOf(block, 2, lane.layout, &lane.work, &toggle), common.data()));
            });
        }
        ASSERT_NE(fftPairSpec(8), nullptr);
        const size_t steady = frames - static_cast<size_t>(c.length);
        double worst = 0.0, worstSteady = 0.0, error = 0.0, added = 0.0;
        for (int32_t ch = 0; ch < 2; ++ch) {
            for (size_t i = 0; i < frames; ++i) {
                const double d = std::fabs(static_cast<double>(out[1][ch][i]) - out[0][ch][i]);
                worst = std::max(worst, d);
                if (i >= steady) continue;
                const double a = static_cast<double>(out[0][ch][i]) - in[ch][i];
                worstSteady = std::max(worstSteady, d);
                error += d * d;
                added += a * a;
            }
        }
        EXPECT_GT(worstSteady, 0.0) << "the fast path did not run";
        EXPECT_LE(worstSteady, 1e-5 * kFullScale);
        EXPECT_LE(worst, 1e-4 * kFullScale);
        ASSERT_GT(added, 0.0);
        EXPECT_LT(10.0 * std::log10(error / added), -100.0);
        std::printf(
            "%s: largest difference %.3g of full scale (%.3g in the last block), error %.1f dB below the "
            "brilliance\n",
            c.name, worstSteady / kFullScale, worst / kFullScale, -10.0 * std::log10(error / added));
    }
}

// The chain's lanes each run a module of their own, out of the block order:
// blocks taken in turn by two modules give the bytes of one module taking
// them all (a module keeps nothing of a block for the next), in both
// arithmetic forms and with the AM instance's low-pass.
TEST(Brilliance, BlocksSharedOverTwoModulesGiveTheBytesOfOne)
{
    struct Case {
        const char* name;
        uint8_t fast;
        float lowPassHz;
    };
    size_t frames = 0;
    const auto in = planarMusic(3 * 44100, 1.0f, &frames);
    for (const Case& c :
         {Case{"exact", 0, -1.0f}, Case{"fast", 1, -1.0f}, Case{"fast, AM low-pass", 1, 5000.0f}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<float>> out[2];
        for (const int modules : {1, 2}) {
            TestLane lane(4096, 2048);
            BrillianceSettings settings;
            settings.effectStrength = 2.0f;
            AlignedPtr<BrillianceModule> pair[2];
            for (AlignedPtr<BrillianceModule>& m : pair) {
                m = makeAligned<BrillianceModule>(&settings);
                ASSERT_TRUE(m->prepare(chainBlockSpec()));
                m->setFastArithmetic(c.fast);
                m->setLowPass(c.lowPassHz);
                m->setLowPassAllowed(false);
            }
            std::vector<float> common(2 * kTestStride + 64, 0.0f);
            int32_t blockIndex = 0;
            out[modules - 1] = lane.run(in, [&](float* block) {
                // The chain's block frame starts each block's toggle afresh.
                uint8_t toggle = static_cast<uint8_t>(blockIndex % 2);
                BrillianceModule& m = *pair[modules == 2 ? blockIndex % 2 : 0];
                m.process(withScratch(blockOf(block, 2, lane.layout, &lane.work, &toggle), common.data()));
                ++blockIndex;
            });
        }
        for (size_t ch = 0; ch < 2; ++ch) {
            ASSERT_EQ(out[0][ch].size(), out[1][ch].size());
            for (size_t i = 0; i < out[0][ch].size(); ++i)
                ASSERT_EQ(out[0][ch][i], out[1][ch][i]) << ch << " " << i;
        }
        // The module did add to the music.
        double added = 0.0;
        for (size_t i = 0; i < frames; ++i) added += std::fabs(out[0][0][i] - in[0][i]);
        EXPECT_GT(added, 1.0 * static_cast<double>(frames) / 100.0);
    }
}

// What the module's scratch rows held before does not reach its output:
// every frame order and both block lengths, exact and fast, give the same
// bits whether the lane's scratch rows hold what the pool left or hold
// NaN before every block (the guard float at the end of each row kept).
TEST(Brilliance, OutputDoesNotDependOnWhatTheScratchRowsHeld)
{
    size_t frames = 0;
    const auto in = planarMusic(22050, 1.0f, &frames);
    ASSERT_EQ(frames, in[0].size());
    for (const int32_t length : {4096, 2048}) {
        for (int32_t order = BrillianceModule::kSmallestFrameOrder; order <= 10; ++order) {
            for (const int fast : {0, 1}) {
                std::vector<std::vector<float>> out[2];
                for (const bool dirty : {false, true}) {
                    TestLane lane(length, length / 2);
                    BrillianceSettings settings;
                    settings.frameOrder = order;
                    settings.filterStrength = 0.5f;
                    auto module = makeAligned<BrillianceModule>(&settings);
                    ASSERT_TRUE(module->prepare(chainBlockSpec()));
                    module->setFastArithmetic(static_cast<uint8_t>(fast));
                    std::vector<float> common(2 * kTestStride + 64, 0.0f);
                    uint8_t toggle = 0;
                    out[dirty] = lane.run(in, [&](float* block) {
                        if (dirty) {
                            for (int32_t i = 0; i < max_ss; ++i) {
                                std::fill(lane.pool->ss[i], lane.pool->ss[i] + kScratchFloats - 1,
                                          std::numeric_limits<float>::quiet_NaN());
                                lane.pool->ss_filled[i] = true;
                            }
                        }
                        module->process(
                            withScratch(blockOf(block, 2, lane.layout, &lane.work, &toggle), common.data()));
                    });
                }
                for (int32_t ch = 0; ch < 2; ++ch) {
                    ASSERT_EQ(0, std::memcmp(out[0][ch].data(), out[1][ch].data(), frames * sizeof(float)))
                        << "length " << length << ", frame order " << order << ", fast " << fast;
                }
            }
        }
    }
}

}  // namespace velorin
