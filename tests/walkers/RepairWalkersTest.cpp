// The repair and processing-top pages' live loudness rows: the measuring
// switch and the seven loudness displays follow the processor's measuring.
#include <gtest/gtest.h>

#include "WalkersTestSupport.h"
#include "pages/PageRules.h"

namespace velorin {

namespace {

constexpr int32_t kLoudnessDisplays[] = {
    ID_r128_normal_level,     ID_r128_normal_level_400ms,   ID_r128_normal_level_3s, ID_r128_normal_level_10s,
    ID_r128_normal_level_30s, ID_r128_normal_level_400m_3s, ID_r128_normal_level_DBS};

// Without a processor no measuring is available and the displays are
// hidden; with one they are shown.
TEST(RepairWalkers, LoudnessDisplaysNeedTheProcessorsMeasuring)
{
    for (const bool withProcessor : {false, true}) {
        SCOPED_TRACE(withProcessor ? "processor" : "no processor");
        WalkedTree t;
        uint8_t measuring = 0;
        if (withProcessor) t.tree.sources.processor.loudnessMeasuring = &measuring;
        t.walkers.updateVisibility();
        for (int32_t id : kLoudnessDisplays) EXPECT_EQ(t.byId(id)->enabled, withProcessor ? 1 : 0) << id;
    }
}

// Settings to controls: the switch takes the measuring flag, which then
// becomes the availability (on); the store walk sets it from the CPU-heavy
// displays switch again.
TEST(RepairWalkers, LoadShowsTheMeasuringFlagAndMakesItAvailable)
{
    for (const uint8_t before : {uint8_t{0}, uint8_t{1}}) {
        WalkedTree t;
        uint8_t measuring = before;
        t.tree.sources.processor.loudnessMeasuring = &measuring;
        t.walkers.setParametersFromSettings();
        EXPECT_EQ(parameterValue(t.byId(PARAM_itu1770_Display)), before);
        EXPECT_EQ(measuring, 1);
        ASSERT_NE(t.byId(OUTPUT_FM_RF_On), nullptr);
        setParameterValue(t.byId(OUTPUT_FM_RF_On), 0);
        t.walkers.storeParametersInSettings();
        EXPECT_EQ(measuring, 0);
    }
}

}  // namespace

}  // namespace velorin
