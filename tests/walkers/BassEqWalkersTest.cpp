// The Bass EQ pages through the walkers: a settings file's values reach the
// Bass EQ block (its own values and every band's), and the block's values
// come back to the controls and into a file unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "WalkersTestSupport.h"
#include "pages/PageRules.h"
#include "settings/SettingsTree.h"

namespace velorin {

namespace {

constexpr const char* kSection = "Spectrum Bass Correction";

// A band value of the file: "<name> band <b + 1>" = value(b).
struct BandKey {
    const char* name;
    float (MultibandSettings::*element)[kMultibandMaxBands];
    float first;
    float step;
    float value(int b) const { return first + step * static_cast<float>(b); }
};

constexpr BandKey kBandKeys[] = {
    {"Effect strength band %d", &MultibandSettings::effectStrength, 0.125f, 0.0625f},
    {"Max cut band %d", &MultibandSettings::minimumLevel, -0.5f, -1.25f},
    {"Max boost band %d", &MultibandSettings::maximumLevel, 1.5f, 2.5f},
    {"Silence threshold band %d", &MultibandSettings::gateThreshold, 0.03125f, 0.03125f},
    {"Silence maximum move to target speed band %d", &MultibandSettings::gateTargetSpeed, 0.5f, 1.25f},
    {"Silence maximum recovery speed band %d", &MultibandSettings::gateRecoverySpeed, 11.5f, -1.25f},
};

std::string bandKeyName(const BandKey& k, int b)
{
    char name[96];
    std::snprintf(name, sizeof name, k.name, b + 1);
    return name;
}

// The block's own values, as file texts and as the fields read them.
struct BlockKey {
    const char* name;
    const char* text;
    double (*field)(const MultibandSettings&);
    double expected;
};

const BlockKey kBlockKeys[] = {
    {"Dorin mode", "1", [](const MultibandSettings& s) -> double { return s.bandMode; }, 1},
    {"RMS size (ms)", "25", [](const MultibandSettings& s) -> double { return s.rmsSizeMs; }, 25},
    {"Abrupt change protection", "1",
     [](const MultibandSettings& s) -> double { return s.abruptChangeProtection; }, 1},
    {"Abrupt change protection - Reduce effect", "3.5",
     [](const MultibandSettings& s) -> double { return s.abruptChangeReductionDb; }, 3.5},
    {"Reduce on speech", "0.75",
     [](const MultibandSettings& s) -> double { return s.speechReductionAllBands; }, 0.75},
    {"Number of bands", "7", [](const MultibandSettings& s) -> double { return s.bandCount; }, 7},
    {"Flat band tops", "1", [](const MultibandSettings& s) -> double { return s.flatBandTops; }, 1},
    {"Flat frequency response new", "0.25", [](const MultibandSettings& s) -> double { return s.flatness; },
     0.25},
    {"Immediate attack", "1", [](const MultibandSettings& s) -> double { return s.immediateAttack; }, 1},
};

SettingsTree bassEqFile()
{
    SettingsTree file;
    for (const BlockKey& k : kBlockKeys) file.setValue(kSection, k.name, k.text);
    for (const BandKey& k : kBandKeys) {
        for (int b = 0; b < kMultibandMaxBands; ++b) {
            char text[32];
            std::snprintf(text, sizeof text, "%.9g", k.value(b));
            file.setValue(kSection, bandKeyName(k, b), text);
        }
    }
    return file;
}

TEST(BassEqWalkers, FileValuesReachTheBlockAndEveryBand)
{
    WalkedTree t;
    ASSERT_TRUE(t.parSet().applySettingsTree(bassEqFile(), ID_SAVE_TOTALINI, false, -1));
    t.walkers.storeParametersInSettings();
    const MultibandSettings& s = t.tree.settings->bassEq;
    for (const BlockKey& k : kBlockKeys)
        EXPECT_FLOAT_EQ(static_cast<float>(k.field(s)), k.expected) << k.name;
    for (const BandKey& k : kBandKeys) {
        for (int b = 0; b < kMultibandMaxBands; ++b)
            EXPECT_FLOAT_EQ((s.*k.element)[b], k.value(b)) << bandKeyName(k, b);
    }
}

// The factory block leaves the controls where the pages start them: the
// silence gates off at their lowest threshold, two bands below the top
// band, the new values at zero.
TEST(BassEqWalkers, FactoryBlockKeepsThePagesStartValues)
{
    WalkedTree t;
    t.walkers.setParametersFromSettings();
    for (int b = 0; b < kMultibandMaxBands; ++b) {
        EXPECT_FLOAT_EQ(t.tree.settings->bassEq.gateThreshold[b], 0.015625f) << b;
        EXPECT_FLOAT_EQ(t.tree.settings->autoEq.gateThreshold[b], 0.5f) << b;
    }
    EXPECT_EQ(parameterValue(t.byId(PARAM_NCME_BASS_Bands)), 3.0);
    for (int32_t id :
         {PARAM_ncme_bass_mode_dorin, PARAM_NCME_BASS_rms_size, PARAM_NCME_BASS_sudden_jump_level_boost,
          PARAM_NCME_BASS_voice_effect_allbands, PARAM_BASSEQ_immediate_attack})
        EXPECT_EQ(parameterValue(t.byId(id)), 0.0) << id;
}

// Fields to controls to file: after the controls were reset, the walk from
// the block brings back the file that set it.
TEST(BassEqWalkers, BlockValuesExportAsTheFileThatSetThem)
{
    const SettingsTree in = bassEqFile();
    WalkedTree t;
    ASSERT_TRUE(t.parSet().applySettingsTree(in, ID_SAVE_TOTALINI, false, -1));
    t.walkers.storeParametersInSettings();
    for (Parameter* p : t.parSet().creationOrder) p->resetTo(-1, ValueCopy::Default, false);
    ASSERT_EQ(parameterValue(t.byId(PARAM_NCME_BASS_rms_size)), 0.0);
    t.walkers.setParametersFromSettings();

    SettingsTree out;
    t.parSet().writeSettingsTree(out, ID_SAVE_TOTALINI, 0, -1);
    for (const auto& [key, value] : in.sections().at(kSection)) {
        const std::string* back = out.findValue(kSection, key);
        ASSERT_NE(back, nullptr) << key;
        EXPECT_FLOAT_EQ(std::stof(*back), std::stof(value)) << key;
    }
}

}  // namespace

}  // namespace velorin
