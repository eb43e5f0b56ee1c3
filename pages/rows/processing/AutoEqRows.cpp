// The "Auto EQ" page.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/AutoEqRowKit.h"

namespace velorin {

namespace {

using namespace auto_eq_rows;

// The row of one of the Auto EQ's own fields of its multiband container:
// its key and range from the field's row of the Auto EQ's table (the
// container's kind is the other multiband containers' too), bound to the
// field.
template <auto Member>
consteval ParameterRow autoEqField(ParameterRow row)
{
    return featureField<&PS::autoEq, kAutoEqRows, Member>(row);
}

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_NCME, kMask8, 2, "Auto EQ", "Auto EQ"),
    heading(ID_NCME_MAIN, kMask8, "Main"),
    autoEqField<&MultibandSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_NCME_on, .viewMask = kMask8, .caption = "Enable Auto EQ",
         .label = "Enabled", .args = kSwitchArgs}),
    heading(ID_OPEN_NCME_BANDCONTROLS, kMask8, "Band controls"),
    heading(ID_OPEN_NCME_BANDSETTINGS, kMask8, "Band settings"),
    heading(ID_NCME_SPEEDETC, kMask8, "Responsiveness"),
    {.cls = RowClass::Bool, .id = PARAM_NCME_Hear, .viewMask = kMask8, .caption = "Hear", .label = "Hear",
     .key = "NCMHear", .args = kCheck, .bound = constant(0)},
    heading(ID_NCME_SPEED, kMask8, "Response speed"),
    featureKeyed<kAutoEqRows, &MultibandSettings::releaseMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_NCME_ReleaseMultiplier, .viewMask = kMask8,
         .caption = "Adjustment time", .label = "Adjust time", 
         .args = {.decimals = -2, .scale = 25000, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.1f sec"}, .bound = constant(500.0),
         .after = fixedDisplay<kAdjustTimeFactor>}),
    featureKeyed<kAutoEqRows, &MultibandSettings::attackMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_NCME_AttackMultiplier, .viewMask = kMask8,
         .caption = "Acceleration at sudden gain jumps", .label = "Relative kick time", 
         .args = {.decimals = 1, .scale = 1024, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.1f", .reciprocal = 1}, .bound = constant(1.0)}),
    autoEqField<&MultibandSettings::rmsSizeMs>(
        {.cls = RowClass::Int, .id = PARAM_NCME_rms_size, .viewMask = kMask8, .caption = "RMS size",
         .label = "RMS size (ms)",
         .args = {.scale = 500, .format = "%d ms", .hasDefault = 1, .defaultValue = 0}}),
    heading(ID_NCME_ABRUPT, kMask8, "Loud bands protection"),
    autoEqField<&MultibandSettings::abruptChangeProtection>(
        {.cls = RowClass::Bool, .id = PARAM_NCME_sudden_jump_protection_on, .viewMask = kMask8,
         .caption = "Abrupt change protection", .label = "Abrupt change protection", .args = kCheck}),
    autoEqField<&MultibandSettings::abruptChangeReductionDb>(
        {.cls = RowClass::Float, .id = PARAM_NCME_sudden_jump_level_boost, .viewMask = kMask8,
         .caption = "Reduce boost at sudden jumps (per band) above",
         .label = "Abrupt change protection - Reduce effect",
         .args = {.decimals = 1, .scale = 96, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB"}}),
    heading(ID_OPEN_NCME_NOFBANDS, kMask8, "Bands"),
    autoEqField<&MultibandSettings::bandCount>(
        {.cls = RowClass::Enum, .id = PARAM_NCME_Bands, .viewMask = kMask8, .caption = "Bands",
         .label = "Number of bands",
         .args = {.scale = 32, .list = &bandCountOptions, .warningId = PARAM_WARNING_NCMEBANDS}}),
    heading(ID_OPEN_NCME_FLATNESS, kMask8, "Flat frequency response"),
    {.cls = RowClass::Float, .id = PARAM_NCME_flat_frequency_response, .viewMask = kMask8,
     .caption = "Flat frequency response", .label = "Flat frequency response", .key = "NCMFlat",
     .args = kPercent, .bound = constant(0.0),
     .flags = kNoSettingsEntry | kNotFromPresets},
    autoEqField<&MultibandSettings::flatBandTops>(
        {.cls = RowClass::Bool, .id = PARAM_NCME_wavessquared, .viewMask = kMask8,
         .caption = "Flat band tops", .label = "Flat band tops", .args = kCheck}),
    autoEqField<&MultibandSettings::flatness>(
        {.cls = RowClass::Float, .id = PARAM_NCME_flat_frequency_response_new, .viewMask = kMask8,
         .caption = "Flat frequency response", .label = "Flat frequency response new",
         .args = rangeFromTableRow(kPercent), .active = isOff<PARAM_NCME_wavessquared>}),
    autoEqField<&MultibandSettings::protectOddShapes>(
        {.cls = RowClass::Bool, .id = PARAM_NCME_protect_weird_shapes, .viewMask = kMask8,
         .caption = "Protect", .label = "Flat band tops - Protect weird shapes", .args = kCheck,
         .flags = kNoSettingsEntry | kNotFromPresets}),
    {.cls = RowClass::Bool, .id = PARAM_NCME_HIDEMEDIAN, .viewMask = kMask8, .caption = "Show median display",
     .label = "Hide median", .key = "NCMHiMed", .args = {.style = kCheckBox, .inverted = 1},
     .bound = constant(0), .flags = kNoSettingsEntry | kNotFromPresets},
    heading(ID_NCME_COMPAT, kMask8, "Compatibility"),
    heading(ID_OPEN_NCME_MISC, kMask8, "Compatibility"),
    {.cls = RowClass::Bool, .id = PARAM_NCME_no_symmetry, .viewMask = kMask8, .caption = "Legacy mode",
     .label = "Legacy mode", .key = "NCMNSym",
     .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 1}, .bound = constant(0),
     .flags = kDeprecated},
    {.cls = RowClass::Bool, .id = PARAM_AUTOEQ_allow_SPEEDUP, .viewMask = kMask8,
     .caption = "Heavy CPU (compatibility)", .label = "Low CPU", .key = "NCMEFast",
     .args = {.style = kCheckBox, .inverted = 1, .hasDefault = 1, .defaultValue = 0}, .bound = constant(0),
     .flags = kDeprecated},
    {.cls = RowClass::Bool, .id = PARAM_AUTOEQ_symmetric_release_threshold_autopow2, .viewMask = kMask8,
     .caption = "Legacy relative release distance", .label = "Fix symmetry behavior", .key = "NCMESRTA",
     .args = {.style = kCheckBox, .inverted = 1, .hasDefault = 1, .defaultValue = 0}, .bound = constant(0),
     .flags = kDeprecated},
    autoEqField<&MultibandSettings::immediateAttack>(
        {.cls = RowClass::Bool, .id = PARAM_AUTOEQ_immediate_attack, .viewMask = kMask8,
         .caption = "Legacy attack", .label = "Immediate attack",
         .args = {.style = kCheckBox, .inverted = 1, .hasDefault = 1, .defaultValue = 0},
         .flags = kDeprecated}),
    heading(ID_OPEN_NCME_OVERVIEW, kMask8, "Overview"),
    loopRow(kMultibandMaxBands),
    {.cls = RowClass::DisplayTwo, .id = ID_NCME_OutBar_band0, .idStep = 1, .viewMask = kMask8, .caption = "",
     .args = {.meter = atEntry(kAutoEqMeter, 253, 262, 1)}, .active = bandInUse<PARAM_NCME_Bands>, .flags = kFollowBypass},
    {.cls = RowClass::Bool, .id = PARAM_NCME_monitor_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "Monitor", .label = "Monitor", .key = {"NCMMo%2d", Numbering::IndexPlus1},
     .args = kSwitchArgs, .bound = settingsArray<&PS::autoEq, &MultibandSettings::monitor>(),
     .active = bandInUse<PARAM_NCME_Bands>, .flags = kNoSettingsEntry},
    loopEnd(),
};

}  // namespace

RowTable autoEqRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
