// The collect step's level and RMS history feeds: which view each history
// receives for the output mode and the flags.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "CollectFeedsFixture.h"
#include "FrameWorkTestSupport.h"
#include "chain/ProcessorSettings.h"
#include "dsp/RmsHistory.h"

using namespace velorin;

using namespace frametest;
using namespace collectfeeds;

template <>
struct velorin::ModuleStateAccess<RmsHistory> {
    static auto& total(RmsHistory& h) { return h.total; }
    static auto& writeIndex(RmsHistory& h) { return h.writeIndex; }
    static auto& ring(RmsHistory& h) { return h.ring; }
};
using Rms = ModuleStateAccess<RmsHistory>;

namespace {

// ---- Level and RMS histories ----

struct HistoryCase {
    const char* name;
    bool composite;
    bool rms, level, stereo, compositeMetering;
    uint8_t source;
    int32_t sourceValue;
    enum Level { None, CompositeStereo, CompositeMono, OutputStereo } levelFrom;
    enum Rms { Cleared, FromComposite, FromOutput, Untouched } rmsFrom;
    bool stereoAfter;
};

class HistoryDecisionTest : public CollectFeedsTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HistoryDecisionTest, FeedsTheViewTheFlagsSelect)
{
    const HistoryCase& k = GetParam();
    build(geometryAt(48000.0f), k.composite);
    source.first = constants;
    path->signal = inputConstants;
    fw->outputMode = 0;
    fw->outputGain = 1.0f;

    RecordingLevelHistory level;
    auto rms = std::make_unique<RmsHistory>();
    rms->setRate(48000.0f);
    for (int i = 0; i < 2048; ++i) rms->addSample(100.0f);
    const int64_t seeded = Rms::total(*rms).load();
    ASSERT_GT(seeded, 0);
    ASSERT_EQ(rms->filledBlocks(), 2);

    fw->levelHistory = &level;
    fw->rmsHistory = rms.get();
    MeterSwitches& m = fw->metering;
    m.rmsHistory = k.rms;
    m.levelHistory = k.level;
    m.levelHistoryStereo = k.stereo;
    m.compositeMetering = k.compositeMetering;
    m.meteringSource = k.source;
    m.meteringSourceValue = k.sourceValue;

    const int32_t blocks = 4;
    runBlocks(blocks);
    const int64_t samples = static_cast<int64_t>(blocks) * hop;

    switch (k.levelFrom) {
    case HistoryCase::None:
        EXPECT_EQ(level.pairs, 0);
        EXPECT_EQ(level.compositeSamples, 0);
        break;
    case HistoryCase::CompositeStereo:
        EXPECT_EQ(level.pairs, samples);
        EXPECT_EQ(level.lastLeft, 1000.0f);
        EXPECT_EQ(level.lastRight, -500.0f);
        EXPECT_EQ(level.compositeSamples, 0);
        break;
    case HistoryCase::CompositeMono:
        EXPECT_EQ(level.pairs, 0);
        EXPECT_EQ(level.compositeSamples, samples);
        EXPECT_EQ(level.programmeSamples, 0);  // no multiplex was built
        // The first block's view is silent.
        EXPECT_NEAR(level.compositeEnergy, (samples - hop) * 1e6, (samples - hop) * 1e6 * 1e-3);
        break;
    case HistoryCase::OutputStereo:
        EXPECT_EQ(level.pairs, samples);
        EXPECT_NEAR(level.lastLeft, 3000.0f, 0.05f);
        EXPECT_NEAR(level.lastRight, 2000.0f, 0.05f);
        break;
    }

    const int32_t last = Rms::writeIndex(*rms) - 1;
    switch (k.rmsFrom) {
    case HistoryCase::Cleared:
        EXPECT_EQ(Rms::total(*rms).load(), 0);
        EXPECT_EQ(rms->filledBlocks(), 0);
        break;
    case HistoryCase::Untouched:
        EXPECT_EQ(Rms::total(*rms).load(), seeded);
        EXPECT_EQ(rms->filledBlocks(), 2);
        break;
    case HistoryCase::FromComposite:
        EXPECT_EQ(rms->filledBlocks(), 2 + samples / 1024);
        EXPECT_EQ(Rms::ring(*rms)[last], 1024 * 1000000LL);
        break;
    case HistoryCase::FromOutput:
        EXPECT_EQ(rms->filledBlocks(), 2 + samples / 1024);
        EXPECT_NEAR(static_cast<double>(Rms::ring(*rms)[last]), 1024 * 9e6, 1024 * 9e6 * 1e-4);
        break;
    }
    EXPECT_EQ(m.levelHistoryStereo, k.stereoAfter);

    fw->levelHistory = nullptr;
    fw->rmsHistory = nullptr;
}

using H = HistoryCase;
INSTANTIATE_TEST_SUITE_P(Flags, HistoryDecisionTest,
                         ::testing::Values(H{"stereo_from_composite", true, true, true, true, false, 0, 0,
                                             H::CompositeStereo, H::FromComposite, true},
                                           H{"source_selects_output", true, true, true, true, false, 1, 0,
                                             H::OutputStereo, H::FromOutput, true},
                                           H{"composite_metering_keeps_composite", true, true, true, true,
                                             true, 1, 0, H::CompositeStereo, H::FromComposite, true},
                                           H{"negative_source_value_keeps_composite", true, true, true, true,
                                             false, 1, -1, H::CompositeStereo, H::FromComposite, true},
                                           H{"mono_from_composite_even_with_source", true, true, true, false,
                                             false, 1, 3, H::CompositeMono, H::FromOutput, false},
                                           H{"rms_off_clears_and_makes_stereo", true, false, true, false,
                                             false, 0, 0, H::CompositeStereo, H::Cleared, true},
                                           H{"all_off_clears_rms", true, false, false, true, false, 0, 0,
                                             H::None, H::Cleared, false},
                                           H{"rms_off_stereo_from_output", true, false, true, false, false, 1,
                                             0, H::OutputStereo, H::Cleared, true},
                                           H{"no_composite_level_from_output", false, true, true, true, false,
                                             0, 0, H::OutputStereo, H::Untouched, true},
                                           H{"no_composite_rms_left_alone", false, false, false, true, false,
                                             0, 0, H::None, H::Untouched, true}),
                         [](const ::testing::TestParamInfo<HistoryCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
