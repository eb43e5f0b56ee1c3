// Multiband 1 with band engines ("Digital") through the processor's
// per-sample entry, the framework's lanes and the real chain, on real music
// 12 dB up: full feedback, burst protection and 2 ms look-ahead compress,
// and inline, one and four lanes give the same output bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chain/ProcessorSettings.h"
#include "dynamics/MultibandDynamics.h"
#include "tests/app/FramedProcessor.h"
#include "tests/support/MusicFiles.h"

namespace velorin {

namespace {

struct MultibandRun {
    std::vector<std::vector<float>> out;
    std::vector<int32_t> labels;
};

MultibandRun runMultiband(int32_t lanes, bool on, const std::vector<std::vector<float>>& in, float rate)
{
    FramedProcessor path(lanes);
    EXPECT_NE(path.chain, nullptr);
    MultibandSettings& mb = path.settings->multiband1;
    mb.enabled = on ? 1 : 0;
    mb.engineKind = 1;
    for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
        AgcEngineSubSettings& sub = *mb.bandEngine[b];
        sub.feedback = 1.0f;
        sub.detectionType = 0;
        sub.ratio = 3.0f;
        sub.threshold = 2000.0f;
        mb.bandCompressor[b]->fastAttackOn = 1;
        mb.bandCompressor[b]->lookaheadMs = 2.0f;
    }
    MultibandRun r{path.run(in, rate), {}};
    stopFramePath(path.framework);  // the lanes' last writes come before the reads
    if (const MultibandDynamics* m = path.chain->multiband1.get())
        for (int32_t b = 0; b < m->runningBandCount(); ++b)
            r.labels.push_back(m->bandEngine(b) ? m->bandEngine(b)->memberLabel() : -1);
    return r;
}

double levelDb(const std::vector<std::vector<float>>& x)
{
    double sum = 0.0;
    size_t n = 0;
    for (const auto& channel : x)
        for (size_t t = channel.size() / 2; t < channel.size(); ++t, ++n)
            sum += static_cast<double>(channel[t]) * channel[t];
    return 10.0 * std::log10(sum / static_cast<double>(n) + 1e-20);
}

}  // namespace

TEST(MultibandEndToEnd, FullFeedbackBandsCompressMusicAndLanesAgree)
{
    int32_t rate = 0;
    const std::vector<float> wave = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-b.wav", &rate);
    ASSERT_GT(rate, 0);
    const size_t frames = std::min(wave.size() / 2, static_cast<size_t>(rate));
    std::vector<std::vector<float>> music(2, std::vector<float>(frames));
    for (size_t t = 0; t < frames; ++t)
        for (int c = 0; c < 2; ++c)
            music[c][t] = std::clamp(4.0f * wave[2 * t + c], -32767.0f, 32767.0f);  // +12 dB
    const float fs = static_cast<float>(rate);
    const MultibandRun inline0 = runMultiband(0, true, music, fs);
    ASSERT_FALSE(inline0.labels.empty());
    for (int32_t label : inline0.labels)
        EXPECT_TRUE(label >= 41 && label <= 44) << label;  // look-ahead members with burst protection
    for (const auto& channel : inline0.out)
        for (float s : channel) ASSERT_TRUE(std::isfinite(s));
    EXPECT_LT(levelDb(inline0.out), levelDb(runMultiband(0, false, music, fs).out) - 1.0);
    for (int32_t lanes : {1, 4}) {
        const MultibandRun r = runMultiband(lanes, true, music, fs);
        for (int c = 0; c < 2; ++c)
            for (size_t t = 0; t < frames; ++t)
                ASSERT_EQ(r.out[c][t], inline0.out[c][t]) << lanes << " lanes, channel " << c << " at " << t;
    }
}

}  // namespace velorin
