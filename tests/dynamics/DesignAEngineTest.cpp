// The whole-band adaptive AGC of an engine (design A) on noise, block by
// block as a chain stage runs it: the Fam0 loop with every window shape and
// overload variant, the Direct loop and the families Fam1, Fam3 and Fam4
// give finite output, bring loud noise down, and settle after a level step.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dynamics/AgcEngine.h"
#include "tests/dynamics/EngineRig.h"

namespace velorin {

using namespace enginetest;

namespace {

// Pink-ish noise: white noise through a one-pole low pass mixed with itself.
struct Noise {
    explicit Noise(uint32_t seed) : rng(seed) {}
    float next()
    {
        const float w = dist(rng);
        low = 0.97f * low + 0.03f * w;
        return 0.5f * w + 4.0f * low;
    }
    std::mt19937 rng;
    std::normal_distribution<float> dist{0.0f, 1.0f};
    float low = 0.0f;
};

struct Variant {
    uint8_t direct;
    int32_t shape;
    float overload;
    uint8_t overloadPeak;
    int32_t peakMode = 0;    // "Peak mode": 1 runs Fam1, or Fam3 with the family byte clear
    uint8_t familyByte = 1;  // clear: Fam4 or Fam3
};

// Per block, the level of the processed middle of the block over that of
// the input, in dB; the input's level in dBFS follows levelDb(block).
template <class Level>
std::vector<double> gainsOverBlocks(const Variant& v, int32_t blocks, Level&& levelDb, bool& finite)
{
    EngineRig rig(64, Switches{0, v.direct, 0, 0});
    rig.sub->kind = 3;  // whole band: the adaptive loop
    rig.settings->windowShape = v.shape;
    rig.settings->vavazadoruvoOffset = v.overload;
    rig.settings->vavazadoruvoPeakMode = v.overloadPeak;
    rig.settings->adaptivePeakMode = v.peakMode;
    rig.engine->setBandSwitches(false, v.familyByte != 0);
    const int32_t n = rig.info.frameLength;
    const int32_t hop = rig.info.hop;
    Noise noise(11);
    std::vector<float> signal(static_cast<size_t>((blocks + 2) * hop), 0.0f);
    for (size_t t = 0; t < signal.size(); ++t) {
        const double db = levelDb(static_cast<int32_t>(t / hop));
        signal[t] = static_cast<float>(32768.0 * std::pow(10.0, db / 20.0)) * noise.next() / 2.1f;
    }
    std::vector<float> audio(2 * kRow);
    std::vector<double> gains;
    finite = true;
    for (int32_t b = 0; b < blocks; ++b) {
        const int64_t first = static_cast<int64_t>(b) * hop;
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < n; ++i)
                audio[c * kRow + i] = signal[first + i] * rig.tables->synthesisWindow[i];
        const std::vector<float> input = audio;
        rig.run(audio.data());
        double in = 0.0, out = 0.0;
        for (int32_t c = 0; c < 2; ++c) {
            for (int32_t i = n / 4; i < 3 * n / 4; ++i) {
                finite = finite && std::isfinite(audio[c * kRow + i]);
                in += static_cast<double>(input[c * kRow + i]) * input[c * kRow + i];
                out += static_cast<double>(audio[c * kRow + i]) * audio[c * kRow + i];
            }
        }
        gains.push_back(10.0 * std::log10((out + 1e-9) / (in + 1e-9)));
    }
    return gains;
}

}  // namespace

TEST(DesignAEngine, EveryVariantBringsLoudNoiseDownAndLeavesQuietNoiseAlone)
{
    std::vector<Variant> variants;
    for (int32_t shape : {0, 1, 2, 3, 5})
        for (const auto& [overload, peak] :
             {std::pair{1024.0f, 0}, std::pair{1.995f, 0}, std::pair{1.995f, 1}})
            variants.push_back({0, shape, overload, static_cast<uint8_t>(peak)});
    variants.push_back({1, 0, 1024.0f, 0});
    for (int32_t shape : {0, 3})
        for (const auto& [peakMode, familyByte] : {std::pair{1, 1}, std::pair{1, 0}, std::pair{0, 0}})
            for (const float overload : {1024.0f, 1.995f})
                variants.push_back({0, shape, overload, 1, peakMode, static_cast<uint8_t>(familyByte)});
    for (const Variant& v : variants) {
        SCOPED_TRACE(testing::Message() << "direct " << int(v.direct) << " shape " << v.shape << " overload "
                                        << v.overload << " peak " << int(v.overloadPeak) << " peak mode "
                                        << v.peakMode << " family byte " << int(v.familyByte));
        bool finite = false;
        const std::vector<double> loud = gainsOverBlocks(
            v, 60, [](int32_t) { return 0.0; }, finite);
        EXPECT_TRUE(finite);
        EXPECT_LT(loud.back(), -1.0);
        const std::vector<double> quiet = gainsOverBlocks(
            v, 60, [](int32_t) { return -40.0; }, finite);
        EXPECT_TRUE(finite);
        EXPECT_NEAR(quiet.back(), 0.0, 1.0);
    }
}

TEST(DesignAEngine, AStepOfTwelveDecibelsSettlesWithinTwoSeconds)
{
    for (uint8_t direct : {0, 1}) {
        bool finite = false;
        const int32_t stepBlock = 120;
        const std::vector<double> g = gainsOverBlocks(
            {direct, 0, 1024.0f, 0}, 300, [&](int32_t b) { return b < stepBlock ? -12.0 : 0.0; }, finite);
        ASSERT_TRUE(finite);
        const double final = g.back();
        const int32_t twoSeconds = stepBlock + 2 * 48000 / 2048 + 1;
        ASSERT_LT(final, -1.0);  // the loud part is brought down
        EXPECT_NEAR(g[twoSeconds], final, 1.5) << int(direct);
    }
}

}  // namespace velorin
