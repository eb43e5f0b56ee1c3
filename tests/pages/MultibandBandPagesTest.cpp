// The band pages of Multiband Compressors 1 and 2 (speeds, levels, behavior,
// burst protection, attack, release, dynamic speeds) and the old multiband
// compressor's pages: their order, file names and keys, and the start states
// the builder computes from the settings record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "../app/DriverTestSupport.h"
#include "TreeTestSupport.h"
#include "pages/PageRules.h"
#include "params/PFloat.h"

namespace velorin {

namespace {

bool activeOf(const BuiltTree& tree, int32_t id)
{
    const Parameter* p = tree.byId(id);
    EXPECT_NE(p, nullptr) << parameterIdName(id);
    return p != nullptr && p->active != 0;
}

float displayFactorOf(const BuiltTree& tree, int32_t id)
{
    const auto* slider = dynamic_cast<const PFloat*>(tree.byId(id));
    EXPECT_NE(slider, nullptr) << parameterIdName(id);
    return slider != nullptr ? slider->displayMultiplier : 0.0f;
}

float valueOfId(const BuiltTree& tree, int32_t id)
{
    const Parameter* p = tree.byId(id);
    return p != nullptr ? static_cast<float>(parameterValue(p)) : -1.0f;
}

void setType(ProcessorSettings& s, MultibandSettings ProcessorSettings::*block, int32_t type, int32_t bands)
{
    (s.*block).engineKind = type;
    (s.*block).bandCount = bands;
}

}  // namespace

// Each page holds its headings and nine passes of its band rows, in builder
// order, and a pass makes its members in the order the pages give.
TEST(MultibandBandPages, PagesFollowOneAnotherWithTheirBandRows)
{
    BuiltTree tree;
    const struct {
        int32_t from;
        int32_t to;
        int size;
    } pages[] = {
        {ID_SUBLEVEL_MULTIBAND3, ID_SUBLEVEL_MULTIBAND3_SPEEDS, 90},
        {ID_SUBLEVEL_MULTIBAND3_SPEEDS, ID_SUBLEVEL_MULTIBAND3_LEVELS, 100},
        {ID_SUBLEVEL_MULTIBAND3_LEVELS, ID_SUBLEVEL_MULTIBAND3_BEHAVIOR, 67},
        {ID_SUBLEVEL_MULTIBAND3_BEHAVIOR, ID_SUBLEVEL_MULTIBAND3_BURST, 47},
        {ID_SUBLEVEL_MULTIBAND3_BURST, ID_SUBLEVEL_MULTIBAND4_ATTACK, 48},
        {ID_SUBLEVEL_MULTIBAND4_ATTACK, ID_SUBLEVEL_MULTIBAND4_RELEASE, 56},
        {ID_SUBLEVEL_MULTIBAND4_RELEASE, ID_SUBLEVEL_MULTIBAND4_DYNAMIC, 74},
        {ID_SUBLEVEL_MULTIBAND4_DYNAMIC, PARAM_Multiband4A_ADAPTIVE_matrix_threshold_band0 + 8, 335},
        {ID_SUBLEVEL_MULTIBAND, ID_SUBLEVEL_MULTIBAND_BANDS, 30},
        {ID_SUBLEVEL_MULTIBAND, ID_SUBLEVEL_MULTIBAND5, 112},
        {ID_SUBLEVEL_MULTIBAND5, ID_SUBLEVEL_MULTIBAND5_ATTACK, 119},
        {ID_SUBLEVEL_MULTIBAND5_ATTACK, ID_SUBLEVEL_MULTIBAND5_RELEASE, 65},
        {ID_SUBLEVEL_MULTIBAND5_RELEASE, ID_SUBLEVEL_MULTIBAND5_DYNAMIC, 83},
        {ID_SUBLEVEL_MULTIBAND5_DYNAMIC, PARAM_Multiband5A_ADAPTIVE_matrix_threshold_band0 + 8, 335},
    };
    for (const auto& p : pages)
        EXPECT_EQ(tree.indexOf(p.to) - tree.indexOf(p.from), p.size) << parameterIdName(p.from);
    // Members that follow one another within a pass (or from one pass to
    // the next).
    const int32_t next[][2] = {
        {PARAM_Multiband3_brake_band0, PARAM_Multiband3_ratio_band0 + 1},
        {PARAM_Multiband4_attackSpeedThreshold_band0, PARAM_Multiband4_peak_mode_attack_speedup_band0},
        {PARAM_Multiband4_attack_oil_temperature_rise_speed_band0,
         PARAM_Multiband4_attackSpeedThreshold_band0 + 1},
        {PARAM_Multiband5_downspeed_band0, PARAM_Multiband5_attackSpeedThreshold_band0},
        {PARAM_Multiband5_upspeed_band0 + 8, PARAM_Multiband5_releaseSpeedThreshold_band0 + 8},
        {PARAM_Multiband4A_ADAPTIVE_green_line_soft_gate_band0,
         PARAM_Multiband4A_ADAPTIVE_green_line_hold_time_band0},
        {PARAM_Multiband5A_ADAPTIVE_green_line_soft_gate_band0 + 3,
         PARAM_Multiband5A_ADAPTIVE_green_line_hold_time_band0 + 3},
        {PARAM_MultibandClip1, ID_Multiband_OutBar_Band1},
        {ID_Multiband_OutBar_Band1, ID_MultibandLegacy_Label_band1 + 1},
    };
    for (const auto& pair : next)
        EXPECT_EQ(tree.indexOf(pair[1]), tree.indexOf(pair[0]) + 1) << parameterIdName(pair[0]);
    // Multiband 1 keeps its band times on the speeds page only.
    EXPECT_LT(tree.indexOf(PARAM_Multiband3_downspeed_band0), tree.indexOf(ID_SUBLEVEL_MULTIBAND3_LEVELS));
}

// Names and keys as files and presets know them: percent signs printed once,
// keys with and without a leading zero, the old bands numbered two below
// their keys.
TEST(MultibandBandPages, NamesAndKeysInTheirSections)
{
    BuiltTree tree;
    const struct {
        int32_t id;
        const char* section;
        const char* name;
        const char* key;
    } cases[] = {
        {PARAM_Multiband3_downspeed_band0, "Multiband Compressor 3", "Attack (time to drop 86% in ms) band 1",
         "Mb3Dwn01"},
        {PARAM_Multiband5_downspeed_band0 + 8, "Multiband Compressor 5",
         "Attack (time to drop 86% in ms) band 9", "Mb5Dwn9"},
        {PARAM_Multiband4_attackSpeedThreshold_band0, "Multiband Compressor 3", "Max Attack Speed band 1",
         "M4AThr01"},
        {PARAM_Multiband4_peak_mode_attack_speedup_band0, "Multiband Compressor 3",
         "Speedup start of attack band 1", "M4AFasA1"},
        {PARAM_Multiband5_attackSpeedThreshold_band0, "Multiband Compressor 5", "Max Attack Speed band 1",
         "M5AThr1"},
        {PARAM_Multiband4_releaseSpeedThreshold_band0 + 2, "Multiband Compressor 3",
         "Max Release Speed band 3", "M4RThr3"},
        {PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_band0, "Multiband Compressor 3",
         "Maximum dynamic attack/release speed adjustment band 1", "M4ADA01"},
        {PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_band0, "Multiband Compressor 5",
         "Maximum dynamic attack speed adjustment band 1", "M5ADA01"},
        {PARAM_Multiband4A_ADAPTIVE_green_line_hold_time_band0, "Multiband Compressor 3",
         "Adaptive - Green line hold time band 1", "M4WowGT1"},
        {PARAM_Multiband4A_ADAPTIVE_green_line_release_time_band0, "Multiband Compressor 3",
         "Adaptive - Green line release time band 1", "M4WowGt1"},
        {PARAM_Multiband5A_ADAPTIVE_matrix_ratio_band0, "Multiband Compressor 5",
         "Matrix mode relative ratio band 1", "Mb5MRRa1"},
        {PARAM_Multiband3_ratio_progressive_UPDATED_band0, "Multiband Compressor 3",
         "Ratio progressive band 1 __UPDATED__", "MB3RaU01"},
        {PARAM_Multiband3_fast_enable_minimum_drop_band0 + 8, "Multiband Compressor 3",
         "Loud burst minimum drop band 9", "Mb3FMi09"},
        {PARAM_MultibandEnabled, "Multiband Compressor", "Enabled", "MbEnable"},
        {PARAM_Multiband_Freq1, "Multiband Compressor", "Center frequency - Band -1", "MbFrqB01"},
        {PARAM_Multiband_Freq1 + 1, "Multiband Compressor", "Center frequency - Band 0", "MbFrqB02"},
        {PARAM_MultibandClip1 + 9, "Multiband Compressor", "Relative clip position - Band 8", "MbClpB10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(parameterIdName(c.id));
        const Parameter* p = tree.byId(c.id);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->settingsSectionName(), c.section);
        EXPECT_STREQ(p->settingsKey(0), c.name);
        EXPECT_STREQ(p->shortKey(), c.key);
    }
    EXPECT_STREQ(tree.byId(ID_MultibandLegacy_Label_band1 + 9)->caption(), "Band 10");
    // Two switches of these pages are neither saved nor loaded.
    EXPECT_FALSE(tree.byId(PARAM_Multiband3_attack_compatibility_mode_band0)->isSaved());
}

// Which band controls are active follows the compressor type and the band
// count of each compressor.
TEST(MultibandBandPages, GreyingFollowsTypeAndBandCount)
{
    struct Check {
        int32_t id;
        bool active;
    };
    struct Case {
        const char* name;
        MultibandSettings ProcessorSettings::*block;
        int32_t type;
        int32_t bands;
        std::vector<Check> checks;
    };
    const Case cases[] = {
        {"digital, 3 bands",
         &ProcessorSettings::multiband1,
         1,
         3,
         {{ID_SUBLEVEL_MULTIBAND3_SPEEDS, true},
          {ID_SUBLEVEL_MULTIBAND4_ATTACK, false},
          {PARAM_Multiband3_ratio_band0 + 2, true},
          {PARAM_Multiband3_ratio_band0 + 3, false},
          {PARAM_Multiband3_ratio_progressive_band0, false},
          {PARAM_Multiband3_brake_band0 + 2, true},
          {PARAM_Multiband3_clip_band0 + 2, true},
          {PARAM_Multiband3_clip_band0 + 3, false},
          {PARAM_Multiband3_attack_compatibility_mode_band0 + 8, true},
          {PARAM_Multiband3_fast_attack_on_band0 + 2, true},
          {PARAM_Multiband4_attackSpeedThreshold_band0, false},
          {PARAM_Multiband4_release_hold_band0, false},
          {PARAM_Multiband4A_ADAPTIVE_limiter_band0, false},
          {ID_OPEN_MULTIBAND4_MORE_RELEASE_SPEEDUP, false},
          {ID_OPEN_MULTIBAND4_MORE_DETECTION_PEAK, false}}},
        {"analog, 4 bands",
         &ProcessorSettings::multiband1,
         2,
         4,
         {{ID_SUBLEVEL_MULTIBAND3_SPEEDS, false},
          {ID_SUBLEVEL_MULTIBAND4_ATTACK, true},
          {PARAM_Multiband3_ratio_band0 + 3, true},
          {PARAM_Multiband3_ratio_progressive_band0 + 3, true},
          {PARAM_Multiband3_brake_band0, false},
          {PARAM_Multiband3_threshold_band0 + 3, true},
          {PARAM_Multiband4_attackSpeedThreshold_band0 + 3, true},
          {PARAM_Multiband4_attackSpeedThreshold_band0 + 4, false},
          {PARAM_Multiband4_releaseResistance_band0, true},
          {PARAM_Multiband4_nonlinearRelease_band0 + 3, true},
          {PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_band0, true},
          {ID_MULTIBAND4_DYNAMIC, true},
          {ID_OPEN_MULTIBAND4A_DYNAMIC_COMPRESSOR, false},
          {PARAM_Multiband4A_ADAPTIVE_peak_band0, false},
          {ID_Multiband4A_ADAPTIVE_OUT_ravivi_band0, false},
          // No band has the traditional limiter or a detection with a peak
          // mode (every band detects "Peak").
          {PARAM_Multiband4A_ADAPTIVE_limiter_band0 + 3, false},
          {PARAM_Multiband4A_ADAPTIVE_limiter_band0 + 4, false},
          {PARAM_Multiband4A_ADAPTIVE_limiter_release_band0 + 3, false},
          {ID_OPEN_MULTIBAND4_MORE_RELEASE_SPEEDUP, true},
          {ID_OPEN_MULTIBAND4_MORE_DETECTION_PEAK, false},
          {ID_OPEN_MULTIBAND4_MORE_DEPRECATED, false}}},
        {"adaptive, 4 bands",
         &ProcessorSettings::multiband1,
         3,
         4,
         {{PARAM_Multiband4_attackSpeedThreshold_band0, false},
          {PARAM_Multiband4_release_hold_band0 + 3, true},
          {PARAM_Multiband4_releaseSpeedThresholdIncreasesUpto_band0, false},
          {PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_band0, false},
          {PARAM_Multiband4_dynamicattackrelease_dynamic_threshold_fast_band0, false},
          {PARAM_Multiband4A_ADAPTIVE_peak_band0 + 3, true},
          {PARAM_Multiband4A_ADAPTIVE_peak_band0 + 4, false},
          {PARAM_Multiband4A_ADAPTIVE_green_line_gate_band0, true},
          {ID_Multiband4A_ADAPTIVE_OUT_ravivi_band0, true},
          {ID_OPEN_Multiband4A_ADAPTIVE_matrix, true},
          {ID_MULTIBAND4_DYNAMIC, false},
          {PARAM_Multiband4A_ADAPTIVE_matrix_reducestereo_channelmix_band0, false}}},
        {"second, analog, 3 bands",
         &ProcessorSettings::multiband2,
         2,
         3,
         {{ID_SUBLEVEL_MULTIBAND5_ATTACK, true},
          {PARAM_Multiband5_downspeed_band0 + 2, true},
          {PARAM_Multiband5_downspeed_band0 + 3, false},
          {PARAM_Multiband5_attackSpeedThreshold_band0 + 2, true},
          {PARAM_Multiband5_release_hold_band0 + 2, true},
          {PARAM_Multiband5_releaseResistance_band0, true},
          {PARAM_Multiband5A_ADAPTIVE_peak_band0, false},
          {PARAM_Multiband5A_ADAPTIVE_limiter_band0 + 2, false}}},
        {"second, adaptive, 3 bands",
         &ProcessorSettings::multiband2,
         3,
         3,
         {{PARAM_Multiband5_attackSpeedThreshold_band0, false},
          {PARAM_Multiband5_upspeed_band0 + 2, true},
          {PARAM_Multiband5_nonlinearRelease_band0 + 2, true},
          {PARAM_Multiband5A_ADAPTIVE_peak_band0 + 2, true},
          {PARAM_Multiband5A_ADAPTIVE_peak_band0 + 3, false},
          {PARAM_Multiband5A_ADAPTIVE_green_line_gate_band0, false},
          {ID_Multiband5A_ADAPTIVE_OUT_ravivi_band0, false},
          {PARAM_Multiband5A_ADAPTIVE_green_line_s_gap_protection_booster_band0, false},
          {ID_Multiband5A_ADAPTIVE_OUT_vavazadoruvo_band0, true}}},
        {"second, fully adaptive, 3 bands",
         &ProcessorSettings::multiband2,
         7,
         3,
         {{PARAM_Multiband5A_ADAPTIVE_green_line_gate_band0 + 2, true},
          {ID_Multiband5A_ADAPTIVE_OUT_ravivi_band0, true},
          {PARAM_Multiband5A_ADAPTIVE_green_line_release_time_band0, true},
          {PARAM_Multiband5A_ADAPTIVE_green_line_gate_band0 + 3, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltTree tree({}, [&](ProcessorSettings& s) { setType(s, c.block, c.type, c.bands); });
        for (const Check& check : c.checks)
            EXPECT_EQ(activeOf(tree, check.id), check.active) << parameterIdName(check.id);
    }
}

// Controls whose greying summarises all bands in use: a later band's values
// reach the earlier bands, and a band out of use counts for nothing.
TEST(MultibandBandPages, GreyingThatSummarisesAllBands)
{
    // All speeds unlimited and every auto-compensation on: the "exceed"
    // sliders and the auto-compensation switches are greyed.
    BuiltTree plain({}, [](ProcessorSettings& s) { setType(s, &ProcessorSettings::multiband1, 2, 4); });
    EXPECT_FALSE(activeOf(plain, PARAM_Multiband4_attackSpeedLetThrough_band0));
    EXPECT_FALSE(activeOf(plain, PARAM_Multiband4_releaseResistance_AutoFix_band0));
    EXPECT_FALSE(activeOf(plain, ID_OPEN_MULTIBAND4_MORE_ATTACK_OIL));
    // Band 3 limits its attack speed, its release auto-compensation is off
    // and its dynamic adjustment is above "off".
    BuiltTree limited({}, [](ProcessorSettings& s) {
        setType(s, &ProcessorSettings::multiband1, 2, 4);
        s.multiband1.bandAgc[3]->maxAttackSpeed = 10.0f;
        s.multiband1.bandAgc[3]->maxReleaseSpeed = 10.0f;
        s.multiband1.bandAgc[3]->autoFixReleaseShape = 0;
        s.multiband1.bandAgc[3]->maxDynamicAdjust = 2.0f;
        s.multiband1.bandAgc[6]->autoFixAttackShape = 0;  // not in use
    });
    for (int32_t b : {0, 3}) {
        EXPECT_TRUE(activeOf(limited, PARAM_Multiband4_attackSpeedLetThrough_band0 + b)) << b;
        EXPECT_TRUE(activeOf(limited, PARAM_Multiband4_release_oil_temperature_rise_speed_band0 + b)) << b;
        EXPECT_TRUE(activeOf(limited, PARAM_Multiband4_releaseResistance_AutoFix_band0 + b)) << b;
        EXPECT_TRUE(
            activeOf(limited, PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_fast_band0 + b))
            << b;
    }
    EXPECT_FALSE(activeOf(limited, PARAM_Multiband4_attackSpeedLetThrough_band0 + 4));
    EXPECT_FALSE(activeOf(limited, PARAM_Multiband4_attackResistance_AutoFix_band0));
    EXPECT_TRUE(activeOf(limited, ID_OPEN_MULTIBAND4_MORE_ATTACK_OIL));
    // The same rule for the second compressor, whose types never grey a band.
    BuiltTree second({}, [](ProcessorSettings& s) {
        setType(s, &ProcessorSettings::multiband2, 3, 2);
        s.multiband2.bandAgc[1]->maxAttackSpeed = 10.0f;
    });
    EXPECT_TRUE(activeOf(second, PARAM_Multiband5_attackSpeedLetThrough_band0));
    EXPECT_FALSE(activeOf(second, PARAM_Multiband5_attackSpeedLetThrough_band0 + 2));
    EXPECT_FALSE(activeOf(second, PARAM_Multiband5_releaseSpeedLetThrough_band0));
}

// Build-time values: the maximum speeds show against their band's time and
// the master times, the shapes against the band engine's automatic factor,
// the dynamic gate slowdown starts at least at its freeze.
TEST(MultibandBandPages, DisplayFactorsAndGateFloor)
{
    BuiltTree tree({}, [](ProcessorSettings& s) {
        s.multiband1.bandEngine[0]->attackMs = 1.0f;
        s.multiband1.bandEngine[1]->attackMs = 10.0f;
        s.multiband2.bandEngine[0]->releaseMs = 2.0f;
        s.multiband1.bandAgc[0]->shapeDisplay->attack = 2.5f;
        s.multiband1.bandAgc[1]->autoFixAttackShape = 0;
        s.multiband1.bandAgc[1]->shapeDisplay->attack = 2.5f;
        s.multiband2.bandAgc[0]->dynGateFreeze = 0.5f;
        s.multiband2.bandAgc[0]->dynGateSlowdown = 0.25f;
        s.multiband2.bandAgc[1]->dynGateFreeze = 0.5f;
        s.multiband2.bandAgc[1]->dynGateSlowdown = 0.7f;
    });
    // Master times 1 and "Hotter" 1: the attack times show a quarter, the
    // release times 0.4 of their values, over the quick-adjust
    // aggressiveness A.
    const Parameter* quick = tree.byId(PARAM_QUICK_Aggressiveness);
    const float a = quick != nullptr ? std::max(static_cast<float>(parameterValue(quick)), 0.01f) : 1.0f;
    EXPECT_FLOAT_EQ(displayFactorOf(tree, PARAM_Multiband3_downspeed_band0), 0.25f / a);
    EXPECT_FLOAT_EQ(displayFactorOf(tree, PARAM_Multiband5_upspeed_band0), 0.4f / a);
    EXPECT_FLOAT_EQ(displayFactorOf(tree, PARAM_Multiband3_brake_band0), 1.0f / a);
    EXPECT_FLOAT_EQ(displayFactorOf(tree, PARAM_Multiband4_attackSpeedThreshold_band0), 3000.0f * a);
    EXPECT_FLOAT_EQ(displayFactorOf(tree, PARAM_Multiband4_attackSpeedThreshold_band0 + 1), 300.0f * a);
    EXPECT_FLOAT_EQ(displayFactorOf(tree, PARAM_Multiband5_releaseSpeedThreshold_band0),
                    504.0f / (2.0f * 0.4f / a));
    EXPECT_FLOAT_EQ(displayFactorOf(tree, PARAM_Multiband4_attackResistance_band0), 2.5f);
    EXPECT_FLOAT_EQ(displayFactorOf(tree, PARAM_Multiband4_attackResistance_band0 + 1), 1.0f);
    EXPECT_FLOAT_EQ(valueOfId(tree, PARAM_Multiband5A_ADAPTIVE_green_line_soft_gate_band0), 0.5f);
    EXPECT_FLOAT_EQ(valueOfId(tree, PARAM_Multiband5A_ADAPTIVE_green_line_soft_gate_band0 + 1), 0.7f);
}

// The old multiband compressor: greyed while Multiband Compressor 1 is on,
// its band equalizers and clips follow their switches, the total controls
// the total soft limit.
TEST(MultibandBandPages, OldMultibandFollowsItsSwitches)
{
    BuiltTree defaults({}, [](ProcessorSettings& s) {
        s.multiband1.enabled = 1;
        s.oldMultiband.equalizerEnabled = 0;
        s.oldMultiband.clippingEnabled = 1;
    });
    EXPECT_FALSE(activeOf(defaults, ID_SUBLEVEL_MULTIBAND));
    EXPECT_FALSE(activeOf(defaults, PARAM_MultibandEnabled));
    EXPECT_FALSE(activeOf(defaults, PARAM_MultibandEqualize1 + 9));
    EXPECT_FALSE(activeOf(defaults, PARAM_MultibandEqualizerBeforeMultiband));
    EXPECT_TRUE(activeOf(defaults, PARAM_MultibandClip1 + 9));
    EXPECT_FALSE(activeOf(defaults, PARAM_MultibandFinalLimiterDecaySpeed));
    // The band arrays are read by band number.
    EXPECT_FLOAT_EQ(valueOfId(defaults, PARAM_MultibandVol1), 6270.0f);
    EXPECT_FLOAT_EQ(valueOfId(defaults, PARAM_Multiband_Freq1 + 9), 15000.0f);

    BuiltTree changed({}, [](ProcessorSettings& s) {
        s.multiband1.enabled = 0;
        s.oldMultiband.equalizerEnabled = 1;
        s.oldMultiband.totalSoftLimit = 0.5f;
    });
    EXPECT_TRUE(activeOf(changed, ID_SUBLEVEL_MULTIBAND));
    EXPECT_TRUE(activeOf(changed, PARAM_MultibandEqualize1));
    EXPECT_TRUE(activeOf(changed, PARAM_MultibandFinalLimiterClipValue));
}

}  // namespace velorin

namespace velorin {

namespace {

// The line "key=value" of "[section]" in a settings text replaced by
// "key=value"; false when it is not there.
bool replaceValue(std::string& text, const std::string& section, const std::string& key,
                  const std::string& value)
{
    const size_t start = text.find("[" + section + "]\n");
    if (start == std::string::npos) return false;
    const size_t end = text.find("\n[", start + 1);
    const size_t at = text.find("\n" + key + "=", start);
    if (at == std::string::npos || (end != std::string::npos && at > end)) return false;
    const size_t lineEnd = text.find('\n', at + 1);
    text.replace(at + 1, lineEnd - at - 1, key + "=" + value);
    return true;
}

// A relative home for the program runs of a test: settings-only runs then
// keep their files in the scratch folder and measure no FFT plans.
class RelativeHome {
public:
    RelativeHome()
    {
        if (const char* home = std::getenv("HOME")) saved_ = home;
        setenv("HOME", ".", 1);
    }
    ~RelativeHome()
    {
        if (saved_.empty())
            unsetenv("HOME");
        else
            setenv("HOME", saved_.c_str(), 1);
    }

private:
    std::string saved_;
};

std::string valueInSection(const std::string& text, const std::string& section, const std::string& key)
{
    const size_t start = text.find("[" + section + "]\n");
    if (start == std::string::npos) return "";
    const size_t end = text.find("\n[", start + 1);
    const size_t at = text.find("\n" + key + "=", start);
    if (at == std::string::npos || (end != std::string::npos && at > end)) return "";
    const size_t from = at + key.size() + 2;
    return text.substr(from, text.find('\n', from) - from);
}

}  // namespace

// Through the program: values of these pages written into a settings file
// reach the settings record and come back in the next export.
TEST(MultibandBandPagesProgram, ValuesReadBackThroughTheSettings)
{
    using namespace driver_test;
    const RelativeHome home;
    unlink("mb-pages-a.vnx");
    ASSERT_EQ(velorin({"-x", "mb-pages-a.vnx"}).exitCode, 0);
    std::string text = readText("mb-pages-a.vnx");
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"Multiband Compressor 3", "Ratio band 2", "4"},
        {"Multiband Compressor 3", "Attack (time to drop 86% in ms) band 3", "12"},
        {"Multiband Compressor 3", "Fast Attack Ratio band 9", "3"},
        {"Multiband Compressor 3", "Max Release Speed band 1", "20"},
        {"Multiband Compressor 3", "Adaptive - Green line release time band 4", "5"},
        {"Multiband Compressor 5", "Release (time to rise 10 dB in ms) band 2", "300"},
        {"Multiband Compressor 5", "Progressive release band 1", "Progressive"},
        {"Multiband Compressor 5", "Matrix mode relative ratio band 9", "8"},
        {"Multiband Compressor", "Center frequency - Band 0", "90"},
        {"Multiband Compressor", "Voice protection last band", "9"},
    };
    for (const auto& c : cases) ASSERT_TRUE(replaceValue(text, c.section, c.key, c.value)) << c.key;
    writeFile("mb-pages-b.vnx", Bytes(text.begin(), text.end()));
    unlink("mb-pages-c.vnx");
    const RunResult r = velorin({"-s", "mb-pages-b.vnx", "-x", "mb-pages-c.vnx"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("unknown key"), std::string::npos) << r.err;
    const std::string back = readText("mb-pages-c.vnx");
    for (const auto& c : cases) EXPECT_EQ(valueInSection(back, c.section, c.key), c.value) << c.key;
}

}  // namespace velorin
