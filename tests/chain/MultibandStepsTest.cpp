// The multiband containers and the single-band engines in the main chain:
// which job codes their channel-1 share posts to the lane's worker, and that
// a compressing Natural Dynamics changes the block while one at unity
// leaves it as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "StageTestSupport.h"
#include "chain/ChainChannelThread.h"
#include "core/ChainJobSlot.h"
#include "dynamics/BandEngine.h"
#include "dynamics/MultibandDynamics.h"

namespace velorin {
namespace {

using stagetest::ChainHarness;

std::mutex codesLock;
std::vector<int32_t> codes;

// Records the code, then does what the chain's own job does.
template <int32_t Code>
void recordingJob(ChainInstance& instance, int32_t channel)
{
    {
        std::lock_guard<std::mutex> lock(codesLock);
        codes.push_back(Code);
    }
    if (const ChainJob* job = findChainJob(kChainJobs, kChainJobCount, Code); job && job->run)
        job->run(instance, channel);
}

const ChainJob kRecordingJobs[] = {
    {21, "B", recordingJob<21>}, {22, "C", recordingJob<22>}, {23, "BB", recordingJob<23>},
    {61, "I", recordingJob<61>}, {62, "J", recordingJob<62>}, {63, "IJ", recordingJob<63>},
};

// Natural Dynamics alone, or with Multiband 2 (serial, after Multiband 1).
void switchOn(ChainHarness& h, bool multiband2)
{
    h.controls().runNaturalDynamics = 1;
    h.settings->naturalDynamics.enabled = 1;
    if (multiband2) {
        h.chain->snapshot.multiband2On = 1;
        h.settings->multiband2.enabled = 1;
    }
}

TEST(MultibandSteps, ChannelOneSharesPostTheContainersCodes)
{
    ChainHarness h;
    ASSERT_NE(h.chain->naturalDynamics.get(), nullptr);
    ASSERT_NE(h.chain->instance(0)->jobs[1].worker, nullptr);
    h.chain->jobTable = kRecordingJobs;
    h.chain->jobTableSize = static_cast<int32_t>(sizeof kRecordingJobs / sizeof kRecordingJobs[0]);
    h.setGeometry(2048, 512, 11, 2);
    switchOn(h, true);
    codes.clear();
    std::vector<float> b = h.testBlock();
    h.runBlock(b.data());
    // Natural Dynamics runs band engines (split, then gains); Multiband 2 AGC
    // engines, whose split and steps run both channels on the lane.
    ASSERT_GE(h.chain->multiband2->runningBandCount(), 1);
    const std::vector<int32_t> expected{21, 22};
    EXPECT_EQ(codes, expected);
}

TEST(MultibandSteps, NaturalDynamicsCompressesAndPassesAtUnity)
{
    for (bool compress : {false, true}) {
        ChainHarness h;
        h.setGeometry(2048, 512, 11, 2);
        switchOn(h, false);
        MultibandSettings& nd = h.settings->naturalDynamics;
        for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
            AgcEngineSubSettings& sub = *nd.bandEngine[b];
            sub.ratio = compress ? 8.0f : 1.0f;
            sub.threshold = 50.0f;
            sub.limitLevel = 1e9f;
            nd.bandCompressor[b]->variant = 0;  // no block-peak mode
        }
        const std::vector<float> in = h.testBlock();
        std::vector<float> b = in;
        h.runBlock(b.data());
        double in2 = 0.0;
        double out2 = 0.0;
        double diff = 0.0;
        for (size_t i = 0; i < b.size(); ++i) {
            in2 += static_cast<double>(in[i]) * in[i];
            out2 += static_cast<double>(b[i]) * b[i];
            diff = std::max(diff, std::fabs(static_cast<double>(b[i]) - in[i]));
        }
        if (compress)
            EXPECT_LT(out2, 0.5 * in2);
        else
            EXPECT_LT(diff, 1e-3);
    }
}

TEST(MultibandSteps, WidebandBandEngineStageSitsOnTheStaticCurve)
{
    // The second single-band engine as the chain runs it: ratio 4, knee 0, a
    // 1 kHz tone 14 dB over the threshold; after a second the output lies
    // 14 / 4 = 3.5 dB over it without feedback, x = 14 - 0.75 x = 8.0 dB
    // with full feedback and about 5.9 dB with half.
    struct Case {
        float feedback, over, tolerance;
    };
    const Case cases[] = {{0.0f, 3.5f, 0.5f}, {1.0f, 8.0f, 1.0f}, {0.5f, 5.9f, 1.0f}};
    for (const Case& c : cases) {
        ChainHarness h;
        h.setGeometry(2048, 0, 11, 2);
        h.controls().runWidebandEngine1 = 1;
        ASSERT_NE(h.chain->widebandBandEngine.get(), nullptr);
        AgcEngineSubSettings& sub = *h.settings->compressorType1.engine;
        sub.feedback = c.feedback;
        sub.ratio = 4.0f;
        sub.knee = 0.0f;
        sub.threshold = 2000.0f;
        sub.detectionType = 0;
        const float amplitude = 2000.0f * std::pow(10.0f, 14.0f / 20.0f);
        float peak = 0.0f;
        std::vector<float> b(2 * stagetest::kStride);
        int64_t t = 0;
        for (int32_t k = 0; k < 24; ++k) {
            for (int32_t i = 0; i < 2048; ++i)
                b[i] = b[stagetest::kStride + i] = amplitude *
                                                   static_cast<float>(std::sin(2.0 * 3.14159265358979 *
                                                                               1000.0 * (t + i) / 48000.0));
            t += 2048;
            h.runBlock(b.data());
            if (k == 23)
                for (int32_t i = 0; i < 2048; ++i) peak = std::max(peak, std::fabs(b[i]));
        }
        EXPECT_NEAR(20.0f * std::log10(peak / 2000.0f), c.over, c.tolerance) << "feedback " << c.feedback;
        const int32_t label = h.chain->widebandBandEngine->memberLabel();
        EXPECT_TRUE(c.feedback == 0.0f   ? label <= 40
                    : c.feedback == 1.0f ? (label >= 41 && label <= 56)
                                         : (label >= 82 && label <= 97))
            << label;
    }
}

}  // namespace
}  // namespace velorin
