// The "Bass" page: the bass/highs master switch and the before/after meters of
// the bass effects.
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

// Meter arguments (style, range, offset, grid, sub-step, bytes, colour).
constexpr MeterArgs kMeter1 = {.style = 0, .range = 0, .offset = 0, .grid = -1, .subStep = -1, .byteA = 0,
                               .byteB = 1, .colour = 12, .value64 = 0, .intValue = -1, .byteC = 0};
constexpr MeterArgs kMeter3 = {.style = 1, .range = -12, .offset = 0, .grid = 6, .subStep = 1, .byteA = 0,
                               .byteB = 0, .colour = 14, .value64 = 0, .intValue = -1, .byteC = 0};

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_BASSEFFECTS, .viewMask = kMask8, .caption = "Bass",
     .args = {.level = 1, .groupName = "Bass effects"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_BASSHIGHS_ALL, .viewMask = kMask8, .caption = "Bass & Highs"},
    sectionRow(SettingsSection::TrueBass),
    {.cls = RowClass::Bool, .id = PARAM_AllBassHighs_Enabled, .viewMask = kMask8,
     .caption = "All bass/highs effects", .label = "All bass/highs effects Enabled", .key = "BHEnable",
     .args = kSwitchArgs, .flags = kNoSettingsEntry},
    {.cls = RowClass::DisplayTwo, .id = OUTPUT_BASSPELTO, .viewMask = kMask8,
     .args = {.meter = atEntry(kMeter1, 60, 61)}, .flags = kFollowBypass},
    sectionRow(SettingsSection::TrueBass),
    {.cls = RowClass::Hr, .id = ID_OPEN_TB_AMP_0, .viewMask = kMask8, .caption = "Bass before/after"},
    {.cls = RowClass::DisplayTwo, .id = OUTPUT_WB1, .viewMask = kMask8,
     .args = {.meter = atEntry(kMeter2, 66, 67)}, .flags = kFollowBypass | kActiveFollowsVisibility},
    {.cls = RowClass::DisplayTwo, .id = OUTPUT_WB2, .viewMask = kMask8,
     .args = {.meter = atEntry(kMeter2, 68, 69)}, .flags = kActiveFollowsVisibility},
    {.cls = RowClass::DisplayTwo, .id = OUTPUT_WB1_AA, .viewMask = kMask8,
     .args = {.meter = atEntry(kMeter2, 66, 67)}, .flags = kActiveFollowsVisibility},
    {.cls = RowClass::DisplayTwo, .id = OUTPUT_WB2_AA, .viewMask = kMask8, .args = {.meter = atEntry(kMeter2, 68, 69)}},
    sectionRow(SettingsSection::BassBoost),
    {.cls = RowClass::Hr, .id = ID_OPEN_BB_AMP_0, .viewMask = kMask8, .caption = "Bass before/after"},
    {.cls = RowClass::DisplayTwo, .id = OUTPUT_BB, .viewMask = kMask8, .args = {.meter = atEntry(kMeter2, 62, 63)}},
    sectionRow(SettingsSection::BassClipper),
    {.cls = RowClass::Hr, .id = ID_OPEN_BC_RED_0, .viewMask = kMask8, .caption = "Bass reduction"},
    {.cls = RowClass::DisplayTwo, .id = OUTPUT_BASSCLIPPER, .viewMask = kMask8,
     .args = {.meter = atEntry(kMeter3, 64, 65)}, .flags = kFollowBypass},
};

}  // namespace

RowTable bassRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
