// The Pre-AGC page of the current and adaptive AGC.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/AgcGeneralRowKit.h"

namespace velorin {

namespace {

using namespace agc_general_rows;

// The row of a pre-AGC field of the engine record: its key and range from
// the field's row of the pre-AGC's table (the record's other fields are the
// AGC's), bound to the field.
template <auto Member>
consteval ParameterRow preAgcField(ParameterRow row)
{
    return featureField<&PS::preAgc, kPreAgcRows, Member>(row);
}
bool currentAgc(const RowContext& c) { return !legacyAgc(c); }

constexpr ParameterRow kRows[] = {
    // Pre-AGC (current and adaptive AGC). Its "Hear" is written as
    // "Pre-AGC Hear": "Hear" in this section is the AGC's own.
    withActive(currentAgc, page(ID_SUBLEVEL_AGC_PRE, kMask8, 3, "Pre-AGC", "Pre-AGC")),
    withActive(currentAgc, heading(ID_OPEN_AGC_PRE, kMask8, "Voice tracking pre-AGC")),
    preAgcField<&AgcEngineSettings::preAgcEnabled>(
        {.cls = RowClass::Bool, .id = PARAM_DualbandEnabled_PRE, .viewMask = kMask8, .caption = "Pre-AGC",
         .label = "Pre-AGC Enabled", .args = kSwitchArgs, .active = currentAgc}),
    {.cls = RowClass::Bool, .id = PARAM_DualbandHear_PRE, .viewMask = kMask8, .caption = "Hear",
     .label = "Pre-AGC Hear", .key = "PAHear", .args = kCheck, .bound = constant(0), .active = currentAgc},
    withActive(currentAgc, heading(ID_OPEN_AGC2_SPEEDS3_PRE, kMask8, "Levels")),
    preAgcField<&AgcEngineSettings::preAgcThreshold>(
        {.cls = RowClass::FloatDb, .id = PARAM_DualbandVol1_PRE, .viewMask = kMask8,
         .caption = "Relative threshold", .label = "Pre-AGC relative threshold",
         .args = {.decimals = 1, .scale = 100, .curve = 2, .reference = 1, .displayScale = kShownAsIs,
                  .format = "%+4.1f dB"},
         .active = currentAgc}),
    withActive(currentAgc, heading(ID_OPEN_AGC2_ATTACK3_PRE, kMask8, "Attack")),
    preAgcField<&AgcEngineSettings::preAgcAttackSpeedup>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_downspeed_PRE, .viewMask = kMask8,
         .caption = "Attack speedup", .label = "Pre-AGC Attack speedup",
         .args = {.decimals = 1, .scale = 1000, .curve = 1, .displayScale = kShownAsIs, .format = "x%.2f$"},
         .active = currentAgc}),
    withActive(currentAgc, heading(ID_OPEN_AGC2_RELEASE3_PRE, kMask8, "Release")),
    preAgcField<&AgcEngineSettings::preAgcReleaseSpeedup>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_upspeed_PRE, .viewMask = kMask8,
         .caption = "Release speedup", .label = "Pre-AGC Release speedup",
         .args = {.decimals = 1, .scale = 1000, .curve = 1, .displayScale = kShownAsIs, .format = "x%.2f$"},
         .active = currentAgc}),
};

}  // namespace

RowTable preAgcRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
