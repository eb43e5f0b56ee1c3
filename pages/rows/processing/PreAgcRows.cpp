// The Pre-AGC page of the current and adaptive AGC.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/AgcGeneralRowKit.h"

namespace velorin {

namespace {

using namespace agc_general_rows;

template <auto Member>
constexpr Binding preAgcField()
{
    return settingsField<&PS::preAgc, Member>();
}
bool currentAgc(const RowContext& c) { return !legacyAgc(c); }

constexpr ParameterRow kRows[] = {
    // Pre-AGC (current and adaptive AGC). Its "Hear" is written as
    // "Pre-AGC Hear": "Hear" in this section is the AGC's own.
    withActive(currentAgc, page(ID_SUBLEVEL_AGC_PRE, kMask8, 3, "Pre-AGC", "Pre-AGC")),
    withActive(currentAgc, heading(ID_OPEN_AGC_PRE, kMask8, "Voice tracking pre-AGC")),
    {.cls = RowClass::Bool, .id = PARAM_DualbandEnabled_PRE, .viewMask = kMask8, .caption = "Pre-AGC",
     .label = "Pre-AGC Enabled", .key = "PAEnable", .args = kSwitchArgs,
     .bound = settingsField<&ProcessorSettings::preAgc, &AgcEngineSettings::preAgcEnabled>(),
     .active = currentAgc},
    {.cls = RowClass::Bool, .id = PARAM_DualbandHear_PRE, .viewMask = kMask8, .caption = "Hear",
     .label = "Pre-AGC Hear", .key = "PAHear", .args = kCheck, .bound = constant(0), .active = currentAgc},
    withActive(currentAgc, heading(ID_OPEN_AGC2_SPEEDS3_PRE, kMask8, "Levels")),
    {.cls = RowClass::FloatDb, .id = PARAM_DualbandVol1_PRE, .viewMask = kMask8,
     .caption = "Relative threshold", .label = "Pre-AGC relative threshold", .key = "PATarget",
     .args = {.decimals = 1, .minimum = 1, .maximum = 36, .scale = 100, .curve = 2, .reference = 1,
              .displayScale = kShownAsIs, .format = "%+4.1f dB"},
     .bound = preAgcField<&AgcEngineSettings::preAgcThreshold>(), .active = currentAgc},
    withActive(currentAgc, heading(ID_OPEN_AGC2_ATTACK3_PRE, kMask8, "Attack")),
    {.cls = RowClass::Float, .id = PARAM_AGC2_downspeed_PRE, .viewMask = kMask8, .caption = "Attack speedup",
     .label = "Pre-AGC Attack speedup", .key = "PAAttX",
     .args = {.decimals = 1, .minimum = 1, .maximum = 40, .scale = 1000, .curve = 1,
              .displayScale = kShownAsIs, .format = "x%.2f$"},
     .bound = preAgcField<&AgcEngineSettings::preAgcAttackSpeedup>(), .active = currentAgc},
    withActive(currentAgc, heading(ID_OPEN_AGC2_RELEASE3_PRE, kMask8, "Release")),
    {.cls = RowClass::Float, .id = PARAM_AGC2_upspeed_PRE, .viewMask = kMask8, .caption = "Release speedup",
     .label = "Pre-AGC Release speedup", .key = "PARelX",
     .args = {.decimals = 1, .minimum = 1, .maximum = 20, .scale = 1000, .curve = 1,
              .displayScale = kShownAsIs, .format = "x%.2f$"},
     .bound = preAgcField<&AgcEngineSettings::preAgcReleaseSpeedup>(), .active = currentAgc},
};

}  // namespace

RowTable preAgcRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
