// The repair, processing-top and broadcasting pages: their counts and order
// as the walkers rely on them, their settings names, and the build-time
// states and texts of their rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TreeTestSupport.h"
#include "pages/AudioPageRules.h"
#include "params/PFloat.h"
#include "params/PString.h"
#include "settings/SettingsTree.h"

namespace velorin {

namespace {

TEST(AudioPages, CountsPerBuilder)
{
    BuiltTree tree;
    const int repairStart = tree.indexOf(ID_OPEN_VNK_HOME_NAME);
    ASSERT_GE(repairStart, 0);
    // Repair head to Phase issues, then the processing top page.
    EXPECT_EQ(tree.indexOf(ID_BEGIN_PROCESSING_START) - repairStart, 125 + 116);
    const int bassStart = tree.indexOf(ID_SUBLEVEL_BASSEFFECTS);
    // The processing pages come between the processing top and the bass pages.
    const int processingStart = tree.indexOf(ID_OPEN_PHASE_EFFECTS);
    EXPECT_EQ((processingStart >= 0 ? processingStart : bassStart) - repairStart, 321);
    // Bass (214), Immersive and True Bass (85), Sub Bass Boost to Bass
    // Exciter (91), highs (60); limiting and clipping 102, 57, 101, 69, 59.
    EXPECT_EQ(tree.indexOf(ID_SUBLEVEL_BASSPELTO) - bassStart, 214);
    EXPECT_EQ(tree.indexOf(ID_SUBLEVEL_LIMITINGCLIPPING) - bassStart, 450);
    EXPECT_EQ(tree.indexOf(ID_BEGIN_PROCESSING_END) - bassStart, 450 + 388);
    // The signal builder: 116 rows, the current data page, then 53.
    const int signalStart = tree.indexOf(ID_SUBLEVEL_SIGNAL);
    const int currentData = tree.indexOf(ID_SUBLEVEL_RDS_CURRENTDISPLAY);
    const int amStart = tree.indexOf(ID_SUBLEVEL_AM);
    EXPECT_EQ(currentData - signalStart, 116);
    EXPECT_EQ(amStart - currentData, 727);
    EXPECT_EQ(tree.indexOf(ID_BEGIN_AUDIOFM_END) - amStart, 53);
}

TEST(AudioPages, FamiliesInTheirOrder)
{
    BuiltTree tree;
    // Noise gate: level, label, meter per band, bands 1 to 7.
    const int gate = tree.indexOf(PARAM_NoiseGate_Band1);
    for (int b = 0; b < 7; ++b) {
        EXPECT_EQ(tree.indexOf(PARAM_NoiseGate_Band1 + b), gate + 3 * b);
        EXPECT_EQ(tree.indexOf(PARAM_NoiseGate_Label_Band1 + b), gate + 3 * b + 1);
        EXPECT_EQ(tree.indexOf(PARAM_NoiseGate_OutBar_Band1 + b), gate + 3 * b + 2);
    }
    // AF method B flags column by column of a 16-column grid.
    const int same = tree.indexOf(PARAM_RDS_AFB_SAME_875);
    const int order[] = {0, 16, 32};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tree.indexOf(PARAM_RDS_AFB_SAME_875 + order[i]), same + i);
    EXPECT_EQ(tree.indexOf(PARAM_RDS_AFB_SAME_875 + 1), same + 13);
    EXPECT_EQ(tree.indexOf(PARAM_RDS_AFB_SAME_875 + 191), same + 204);
    // UECP rows family by family: four enables, then four modes.
    EXPECT_EQ(tree.indexOf(PARAM_UECP_Enable_3) + 1, tree.indexOf(PARAM_UECP_Mode));
    EXPECT_EQ(tree.indexOf(PARAM_UECP_Enable) + 1, tree.indexOf(PARAM_UECP_Enable_1));
    // Monitoring: group types 0, 4, 8, 12, 1, ...
    EXPECT_EQ(tree.indexOf(NOSAVEPARAM_RDS_COUNT_0A) + 1, tree.indexOf(NOSAVEPARAM_RDS_COUNT_0A + 4));
    EXPECT_EQ(tree.indexOf(NOSAVEPARAM_RDS_COUNT_0A + 12) + 1, tree.indexOf(NOSAVEPARAM_RDS_COUNT_0A + 1));
    EXPECT_STREQ(tree.byId(NOSAVEPARAM_RDS_COUNT_0A)->caption(), " 0A");
    EXPECT_STREQ(tree.byId(NOSAVEPARAM_RDS_COUNT_0B + 15)->caption(), "15B");
}

TEST(AudioPages, SectionsNamesAndKeys)
{
    BuiltTree tree;
    const struct {
        int32_t id;
        const char* section;
        const char* name;
        const char* key;
    } rows[] = {
        {PARAM_pnr_diff, "PNR", "Differenec", "PnDiff"},
        {PARAM_PreAmp, "Common", "Pre amplifier", "MainPreA"},
        {PARAM_QUICK_ExtraLoudness, "Quick adjust", "Loudness", "QLoud"},
        {PARAM_VoiceDetection_On, "Speech Detection", "Enabled", "VDEnab"},
        {PARAM_NoiseGate_Band1 + 6, "Noise Gate", "Relative noise gate level - Band 7", "NoisLvl7"},
        {PARAM_SpikeProtection_preemphasize_emphasis_FM, "Lossy compression output optimization",
         "Spike Protation pre-emphasis time FM", "LoTimeFM"},
        {PARAM_MultipathStereo_on, "BS412", "Multipath Stereo Enabled", "MPImagEn"},
        {PARAM_RDS_AFB_SAME_875 + 204, "FM Transmitter", "AF same 107.9", "AFBS1079"},
        {PARAM_RDS_AFB_LOCAL_875, "FM Transmitter", "AF local 87.5", "AFBL875"},
        {PARAM_FM_RDS_AltFreq1 + 24, "FM Transmitter", "RDS Alternative frequency 25", "FmRAF25"},
        {PARAM_UECP_EonPsnPi_S000 + 8, "FM Transmitter", "EON PI   8", "EONPi008"},
        {PARAM_UECP_TCPUDP_1 + 2, "FM Transmitter", "UCP/UDP 3", "UECPTCP3"},
        {PARAM_UECP_HackProtection_0, "FM Transmitter", "Protect UECP 1 against text hacking", "UECPHac0"},
        {PARAM_AM_AsymmetryHeadroom, "AM Transmitter", nullptr, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(parameterIdName(r.id));
        const Parameter* p = tree.byId(r.id);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->settingsSectionName(), r.section);
        if (r.name != nullptr) {
            EXPECT_STREQ(p->settingsKey(0), r.name);
        }
        if (r.key != nullptr) {
            EXPECT_STREQ(p->shortKey(), r.key);
        }
    }
    EXPECT_STREQ(tree.byId(PARAM_RDS_AFB_SAME_875 + 204)->caption(), "107.9");
}

// Values the builders decide: status texts, greyed rows and set values.
TEST(AudioPages, BuildTimeStates)
{
    {
        BuiltTree tree;
        EXPECT_STREQ(dynamic_cast<PString*>(tree.byId(NOSAVEPARAM_stereo_phase_inversion))->text(), "Off.");
        EXPECT_NE(parameterValue(tree.byId(PARAM_cleanup_allow_harmonics_TEST)), 0.0);
        EXPECT_FALSE(tree.byId(PARAM_FM_RDS_AltFreq1 + 1)->isActiveInView(-1));
        EXPECT_FALSE(tree.byId(NOSAVEPARAM_dehummer_status)->isSaved());
        EXPECT_STREQ(tree.byId(PARAM_NoiseGate_Label_Band1)->caption(), "175 Hz");
    }
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        BuiltTree tree({}, [on](ProcessorSettings& s) { s.dehummer1.enable = on ? 1 : 0; });
        const char* status = dynamic_cast<PString*>(tree.byId(NOSAVEPARAM_dehummer_status))->text();
        EXPECT_STREQ(status,
                     on ? "No filter data, please train based on silence with ONLY the disturbing tones "
                          "present."
                        : "Off.");
        // Without training data the plain training switch is the one to use.
        EXPECT_TRUE(tree.byId(PARAM_analysis_collect_data)->isActiveInView(-1));
        EXPECT_FALSE(tree.byId(PARAM_analysis_collect_data_add)->isActiveInView(-1));
    }
}

TEST(AudioPages, PhaseInversionTexts)
{
    char buffer[128];
    EXPECT_STREQ(phaseInversionStatusText(false, 0.5f, buffer, 128), "Off.");
    EXPECT_STREQ(phaseInversionStatusText(true, 0.0005f, buffer, 128), "Input phase ok.");
    EXPECT_STREQ(phaseInversionStatusText(true, 0.5f, buffer, 128), "SHIFTING INPUT PHASE BY 90 DEGREES.");
    EXPECT_STREQ(phaseInversionStatusText(true, 0.999f, buffer, 128), "INPUT IS IN ANTI-PHASE, INVERTING.");
}

TEST(AudioPages, AlternativeFrequencyOrder)
{
    // 13 codes in columns 0..12, 12 in columns 13..15; every code once.
    bool seen[kAfCodes] = {};
    for (int pass = 0; pass < kAfCodes; ++pass) {
        const int code = afColumnMajor(pass);
        ASSERT_GE(code, 0);
        ASSERT_LT(code, kAfCodes);
        EXPECT_FALSE(seen[code]) << code;
        seen[code] = true;
    }
    EXPECT_EQ(afColumnMajor(12), 192);
    EXPECT_EQ(afColumnMajor(13), 1);
    EXPECT_EQ(afColumnMajor(13 * 13), 13);
    EXPECT_EQ(afColumnMajor(204), 191);
}

}  // namespace

}  // namespace velorin
