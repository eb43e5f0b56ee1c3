// The clipper record's factory values as a settings file sees them: every
// keyed row of a defaulted record holds its factory value, and the rows
// nothing controls keep theirs.
#include <gtest/gtest.h>

#include "clipping/ClipperSettings.h"

namespace velorin {

namespace {

struct KeyDefault {
    const char* key;
    double value;
};

// Settings key and factory value of each keyed row.
constexpr KeyDefault kKeyDefaults[] = {
    {"COMPLimP", 0},    {"COMPLimV", 1.3},  {"COMPMpPO", 0},     {"TrvkMUp", 0},           {"LdTrvkAQ", 3},
    {"LdTrvkUA", 0.9},  {"LdTrvkSL", 40},   {"LdTrvkMn", 0},     {"LdTrvkSF", 1},          {"COMPQ", 0},
    {"COMPQSt", 3},     {"COMPQLvl", 0.1},  {"LdTrvAlt", 0},     {"LdLegacy", 0},          {"LdQual", 6},
    {"LdQualCo", 15},   {"LdRefl", 0.1},    {"LdSomeLq", 0},     {"LdOverLq", 1},          {"LdDisMi", 0},
    {"LdDisBs", 0},     {"LdDisHi", 0},     {"LdDisPr", 1},      {"LdDDiHi", 0},           {"LdBsEnab", 1},
    {"LdBsClDy", 0.71}, {"LdBsC1On", 0},    {"LdBsC1F1", 0},     {"LdBsC1F2", 55},         {"LdBsN1A", 0.08},
    {"LdBsC1St", 1},    {"LdBsC1Bo", 1},    {"LdBsC3On", 0},     {"LdBsC3F1", 100},        {"LdBsC3F2", 300},
    {"LdBsN3A", 0.88},  {"LdBsC3St", 1},    {"LdBsClF1", 80},    {"LdBsClF2", 220},        {"LdBsNRA", 0.91},
    {"LdSensMi", 1.5},  {"LdSensHi", 1},    {"LdSmooW", 4},      {"LdSmooSt", 0.27863947}, {"LdHiDiAl", 0.01},
    {"LdHiDiAT", 0.25}, {"LdHiClip", 1.19}, {"LdMdClip", 1.19},  {"LdMBClip", 1},          {"LdDisPur", 0.25},
    {"LdDisBig", 2},    {"LdDisSmS", 0},    {"LdDisSpr", 1},     {"LdDisSpM", 1.5},        {"ClipAsym", 4},
    {"LdAsymBs", 1},    {"LdBsSmSl", 1},    {"LdBsDely", 0.033}, {"LdBsDeMx", 1},          {"LdBsDeRs", 20},
    {"LdBsDeSt", 0.5},  {"LdBsShSt", 0},    {"LdBsShFr", 160},   {"LdBsShBa", 1},          {"LdHiPrio", 0.05},
    {"LdHiPrTh", 0.05}, {"LdTimeSh", 0.35}, {"LdTimeMi", 0.35},  {"LdAirSho", 0.6},        {"LdAirLon", 3.5},
    {"LdAirSen", 0.5},  {"LdAirSaf", 2},    {"LdGapAlw", 0},     {"LdGapAHq", 0},          {"LdGapPre", 0},
    {"LdGapPHq", 0},    {"LdGapNw", 5},     {"LdGapABO", 0},     {"LdGapNB", 0},           {"LdGapNBT", 2},
    {"LdGapABF", 40},   {"LdGapHBT", 2.25}, {"LdGapHFO", 0},     {"LdGapHFS", 2.5},        {"LdGapHPO", 1},
    {"LdGapHPL", 1},    {"LdGapHHO", 2600}, {"LdGapSE", 0},      {"LdBsBCLe", 0},          {"LdBsBCSt", 1.25},
    {"LdBsBCST", 0.05}, {"LdBsBCSF", 40},   {"LdBsBMSt", 3.5},   {"LdBsBMST", 0.025},      {"LdBsBMSF", 40},
    {"LdBsClSt", 1},    {"LdHiPrRe", 3},    {"LdMdClSt", 1},     {"LdBsSlop", 1},          {"LdVoice", 1},
    {"LdDisCo", 0},     {"LdDisCB", 0.1},   {"LdDisCS", 15},     {"LdDisCT", 3.5},         {"LdDisSW", 4000},
    {"LdDisST", 0.4},   {"COMPOST", 0},     {"COMPOSH", 1},      {"LdPreOn", 0},           {"LdPreBnd", 8},
    {"LdPreLvC", 1},    {"LdPreLvT", 0.95}, {"LdPreSmo", 1},     {"LdPreAB", 0},           {"LdPreHea", 0},
    {"LdPreDIF", 0},    {"LdProDIF", 0},    {"LdPreTon", 0},     {"LdPreToT", 0.5},        {"LdSmallF", 1},
    {"LdBsHClp", 0},    {"LdMQOrvo", 1},    {"LdQualCL", 8},     {"LdQualUp", 3},          {"LdN7R20", 0},
    {"LdPMid", 0},      {"LdRAL", 0},       {"LdLAtt", 2},       {"LdLRel", 1000},         {"LdLIBS", 0.5},
    {"LdLRelHz", 150},  {"LdLIMRT", 0.1},   {"LdLIMAt", 1},      {"LdLISRT", 250},         {"LdLIMLg", 0},
    {"LdBsL855", 1},    {"LdBs900S", 2},    {"LdGapMe", 2},      {"LdGapHHH", 0.7},        {"LdGapHHL", 0},
    {"LdEvenOn", 1},    {"LdEvenFr", 400},  {"LdEvenTo", 800},   {"LdEvenMl", 0.5},        {"LdEvenLm", 2},
    {"FiLossy", 1},     {"LdValCom", 1},
};

}  // namespace

TEST(ClipperDefaults, EveryKeyedRowHoldsItsFactoryValue)
{
    ClipperSettings s;
    s.clipReps = -7;
    s.evenHarmonicsLimit = 99.0f;
    s.setDefaults();
    for (const KeyDefault& row : kKeyDefaults) {
        const FieldRow<ClipperSettings>* key = findClipperSettingsKey(row.key);
        ASSERT_NE(key, nullptr) << row.key;
        EXPECT_FLOAT_EQ(static_cast<float>(key->value(s)), static_cast<float>(row.value)) << row.key;
    }
    EXPECT_EQ(findClipperSettingsKey("NoSuchKy"), nullptr);
}

// The rows without a control that the clipper's set-up reads: the fixed
// crossover and the shaping constants.
TEST(ClipperDefaults, FixedRowsKeepTheirValues)
{
    ClipperSettings s;
    s.crossoverManual = 1;
    s.crossoverLowHz = 1.0f;
    s.setDefaults();
    EXPECT_EQ(s.crossoverManual, 0);
    EXPECT_EQ(s.crossoverLowHz, 3000.0f);
    EXPECT_EQ(s.crossoverHighHz, 5100.0f);
    EXPECT_EQ(s.preclipLevelScale, 1.27f);
    EXPECT_EQ(s.subBandOption, 1);
}

}  // namespace velorin
