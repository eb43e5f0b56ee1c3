// The whole-band adaptive AGC stage ("Wideband AGC", its engine in the
// adaptive mode) through the processor's per-sample entry, the framework's
// lanes and the real chain, on factory settings with the Direct byte set,
// on 48 kHz noise; and with "Peak mode" Peak (the family with the adaptive
// gain ceiling) on real music.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "chain/ProcessorSettings.h"
#include "dynamics/kernels/DesignAKeys.h"
#include "tests/app/FramedProcessor.h"
#include "tests/support/MusicFiles.h"

namespace velorin {

namespace {

constexpr float kRate = 48000.0f;

std::vector<std::vector<float>> noise(float dbfs, int64_t frames)
{
    std::mt19937 rng(17);
    std::normal_distribution<float> d(0.0f, 32768.0f * std::pow(10.0f, dbfs / 20.0f));
    std::vector<std::vector<float>> in(2, std::vector<float>(static_cast<size_t>(frames)));
    for (auto& channel : in)
        for (float& s : channel) s = std::clamp(d(rng), -32767.0f, 32767.0f);
    return in;
}

// The stage on or off; peakMode < 0 runs the Direct loop, else the family
// loop of that "Peak mode".
std::vector<std::vector<float>> run(int32_t lanes, bool on, const std::vector<std::vector<float>>& in,
                                    int32_t peakMode = -1, float rate = kRate)
{
    FramedProcessor path(lanes);
    EXPECT_NE(path.chain, nullptr);
    ProcessorSettings& s = *path.settings;
    s.widebandAgc.symmetricAgc = peakMode < 0 ? 1 : 0;
    s.widebandAgc.adaptivePeakMode = std::max(peakMode, 0);
    s.widebandAgcSub.enabled = on ? 1 : 0;
    return path.run(in, rate);
}

float worstDifference(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (size_t t = 0; t < a[c].size(); ++t) worst = std::max(worst, std::fabs(a[c][t] - b[c][t]));
    return worst;
}

// Level in dB of both channels over the last half.
double levelDb(const std::vector<std::vector<float>>& x)
{
    double sum = 0.0;
    size_t n = 0;
    for (const auto& channel : x)
        for (size_t t = channel.size() / 2; t < channel.size(); ++t, ++n)
            sum += static_cast<double>(channel[t]) * channel[t];
    return 10.0 * std::log10(sum / static_cast<double>(n) + 1e-20);
}

bool finite(const std::vector<std::vector<float>>& x)
{
    for (const auto& channel : x)
        for (float s : channel)
            if (!std::isfinite(s)) return false;
    return true;
}

}  // namespace

TEST(WholeBandAgcEndToEnd, LoudNoiseComesDownQuietNoiseStaysAndLanesAgree)
{
    const int64_t frames = static_cast<int64_t>(1.0 * kRate);
    const auto loud = noise(-3.0f, frames);
    const auto quiet = noise(-40.0f, frames);
    const double loudOff = levelDb(run(1, false, loud));
    const double quietOff = levelDb(run(1, false, quiet));
    const auto first = run(1, true, loud);
    ASSERT_TRUE(finite(first));
    EXPECT_LT(levelDb(first), loudOff - 0.5);
    EXPECT_NEAR(levelDb(run(1, true, quiet)), quietOff, 1.0);
    for (int32_t lanes : {0, 4})
        EXPECT_LT(worstDifference(run(lanes, true, loud), first), 1e-5f) << lanes << " lanes";
}

TEST(WholeBandAgcEndToEnd, PeakModeRunsTheCeilingFamilyOnMusicAndLanesAgree)
{
    int32_t rate = 0;
    const std::vector<float> wave = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-a.wav", &rate);
    ASSERT_GT(rate, 0);
    const size_t frames = std::min(wave.size() / 2, static_cast<size_t>(2 * rate));
    std::vector<std::vector<float>> music(2, std::vector<float>(frames));
    for (size_t t = 0; t < frames; ++t)
        for (int c = 0; c < 2; ++c)
            music[c][t] = std::clamp(4.0f * wave[2 * t + c], -32767.0f, 32767.0f);  // +12 dB
    // Inline, the calls run on this thread: the family's default member is
    // the one that counts them.
    const BlockRowA row = kBuiltBlockRows[static_cast<int32_t>(BlockA::Fam1Plain)];
    ASSERT_EQ(row.family, FamilyA::Fam1);
    const int32_t member = static_cast<int32_t>(BlockA::Fam1Plain) * kMembersPerBlock + 15;
    const uint32_t before = designAMemberCalls[member];
    const auto inline0 = run(0, true, music, 1, static_cast<float>(rate));
    EXPECT_GT(designAMemberCalls[member], before);
    ASSERT_TRUE(finite(inline0));
    const double off = levelDb(run(1, false, music, 1, static_cast<float>(rate)));
    EXPECT_LT(levelDb(inline0), off - 0.5);
    // Lanes change where the blocks run, not what they compute.
    for (int32_t lanes : {1, 4})
        EXPECT_EQ(worstDifference(run(lanes, true, music, 1, static_cast<float>(rate)), inline0), 0.0f)
            << lanes << " lanes";
}

}  // namespace velorin
