// The sudden-drop protection rows of the AGC's four bands reach their band
// records and come back from them.
#include <gtest/gtest.h>

#include "WalkersTestSupport.h"
#include "pages/PageRules.h"

namespace velorin {

TEST(ProcessingAgcSuddenDrop, EveryBandsRowsAreItsRecordsFields)
{
    struct Row {
        const char* name;
        int32_t firstId;  // band 0's; bands follow one by one
        double stored;    // set through band b's parameter, + b / 16
        float loaded;     // written into band 2's field, loaded back
        float AgcEngineSettings::*field;
    };
    const Row rows[] = {
        {"threshold", PARAM_AGC2_sdp_threshold_band0, 0.25, 0.75f, &AgcEngineSettings::suddenDropThreshold},
        {"threshold end", PARAM_AGC2_sdp_threshold_end_band0, 0.0625, 0.03125f,
         &AgcEngineSettings::suddenDropThresholdEnd},
        {"speed-up", PARAM_AGC2_sdp_speedup_band0, 3.0, 5.0f, &AgcEngineSettings::suddenDropRelativeSpeedup},
    };
    WalkedTree t;
    MultibandSettings& agc = t.tree.settings->agcMultiband;
    // The speed-ups start at x1, in the pages and in the records.
    for (int32_t b = 0; b < 4; ++b) {
        EXPECT_EQ(parameterValue(t.byId(PARAM_AGC2_sdp_speedup_band0 + b)), 1.0) << b;
        EXPECT_EQ(agc.bandAgc[b]->suddenDropRelativeSpeedup, 1.0f) << b;
    }
    t.update();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const float fifth = agc.bandAgc[4]->*r.field;
        for (int32_t b = 0; b < 4; ++b) setParameterValue(t.byId(r.firstId + b), r.stored + b / 16.0);
        t.update();
        for (int32_t b = 0; b < 4; ++b) EXPECT_FLOAT_EQ(agc.bandAgc[b]->*r.field, r.stored + b / 16.0) << b;
        EXPECT_EQ(agc.bandAgc[4]->*r.field, fifth) << "band 5 has no rows";
        agc.bandAgc[2]->*r.field = r.loaded;
        t.walkers.setParametersFromSettings();
        EXPECT_FLOAT_EQ(parameterValue(t.byId(r.firstId + 2)), r.loaded);
    }
    // The switches, one band on at a time.
    for (int32_t on = 0; on < 4; ++on) {
        for (int32_t b = 0; b < 4; ++b)
            setParameterValue(t.byId(PARAM_AGC2_sudden_drop_protection_band0 + b), b == on);
        t.update();
        for (int32_t b = 0; b < 4; ++b)
            EXPECT_EQ(agc.bandAgc[b]->suddenDropOn, b == on ? 1 : 0) << on << " " << b;
    }
    agc.bandAgc[3]->suddenDropOn = 0;
    t.walkers.setParametersFromSettings();
    EXPECT_EQ(parameterValue(t.byId(PARAM_AGC2_sudden_drop_protection_band3)), 0.0);
}

}  // namespace velorin
