// The whole-band adaptive AGC stage ("Wideband AGC", its engine in the
// adaptive mode) through the processor's per-sample entry, the framework's
// lanes and the real chain, on factory settings with the Direct byte set,
// on 48 kHz noise.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "chain/ProcessorSettings.h"
#include "tests/app/FramedProcessor.h"

namespace velorin {

namespace {

constexpr float kRate = 48000.0f;

std::vector<std::vector<float>> noise(float dbfs, int64_t frames)
{
    std::mt19937 rng(17);
    std::normal_distribution<float> d(0.0f, 32768.0f * std::pow(10.0f, dbfs / 20.0f));
    std::vector<std::vector<float>> in(2, std::vector<float>(static_cast<size_t>(frames)));
    for (auto& channel : in)
        for (float& s : channel)
            s = std::clamp(d(rng), -32767.0f, 32767.0f);
    return in;
}

// The stage on or off.
std::vector<std::vector<float>> run(int32_t lanes, bool on, const std::vector<std::vector<float>>& in)
{
    FramedProcessor path(lanes);
    EXPECT_NE(path.chain, nullptr);
    ProcessorSettings& s = *path.settings;
    s.widebandAgc.symmetricAgc = 1;
    s.widebandAgcSub.enabled = on ? 1 : 0;
    return path.run(in, kRate);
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
            if (!std::isfinite(s))
                return false;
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
    for (int32_t lanes : {0, 4}) {
        const auto other = run(lanes, true, loud);
        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (size_t t = 0; t < first[c].size(); ++t)
                worst = std::max(worst, std::fabs(other[c][t] - first[c][t]));
        EXPECT_LT(worst, 1e-5f) << lanes << " lanes";
    }
}

}  // namespace velorin
