// The "Dynamics" group page and the "Natural Dynamics" main page with its
// overview.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/MultibandDetailRows.h"
#include "pages/rows/processing/NaturalDynamicsRowKit.h"

namespace velorin {

namespace {

using namespace natural_dynamics_rows;

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_DYNAMICS, kMask8, 1, "Dynamics", "Dynamics"),
    sectionRow(SettingsSection::NaturalDynamics2),
    page(ID_SUBLEVEL_NATURALYDYNAMICS3, kMask8, 2, "Natural Dynamics", "Natural Dynamics"),
    heading(ID_SUBLEVEL_NATURALYDYNAMICS3_SUB, kMask8, "Effect"),
    heading(ID_OPEN_NATURALDYNAMICS_Compatibility, kMask8, "Compatibility settings"),
    heading(ID_OPEN_NATURALDYNAMICS_BAND_INTERACTIONS, kMask8, "Band interactions"),
    heading(ID_NATURALDYNAMICS_MAIN, kMask8, "Main"),
    featureKeyed<kNaturalDynamicsFields, &MultibandSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_NATURALDYNAMICS_On, .viewMask = kMask8, .caption = "Natural Dynamics",
         .label = "Enabled", .args = kSwitchArgs, .bound = constant(0)}),
    heading(ID_NATURALDYNAMICS_MAIN_BANDS_DETAILS2, kMask8, "Band frequencies"),
    heading(ID_NATURALDYNAMICS_MAIN_BANDS_DETAILS3, kMask8, "Bands"),
    heading(ID_NATURALDYNAMICS_MAIN_BANDS_DETAILS4, kMask8, "Settings per band"),
    featureKeyed<kNaturalDynamicsFields, &MultibandSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_NATURALDYNAMICS_Diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .args = kCheck, .bound = constant(0),
         .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Bool, .id = PARAM_NATURALDYNAMICS_Hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "NDHear", .args = kCheck, .bound = constant(0)},
    multiband_detail::containerField<&PS::naturalDynamics, kNaturalDynamicsFields, &MultibandSettings::expansionStrength>(
        {.cls = RowClass::Float, .id = PARAM_Expander_Multiplier_total, .viewMask = kMask8,
         .caption = "Effect strength", .label = "Global multiplier", .args = {.decimals = 1, .scale = 10, .curve = 2, .displayScale = kShownAsIs,
                  .format = "x%.1f"}}),
    heading(ID_OPEN_NATURALDYNAMICS_NOFBANDS, kMask8, "Bands"),
    heading(ID_OPEN_NATURALDYNAMICS_BANDSETTINGS, kMask8, "Band settings"),
    multiband_detail::containerField<&PS::naturalDynamics, kNaturalDynamicsFields, &MultibandSettings::bandCount>(
        {.cls = RowClass::Enum, .id = PARAM_NATURALDYNAMICS_Bands, .viewMask = kMask8, .caption = "Bands",
         .label = "Number of bands", .args = {.scale = 32, .list = &bandCountOptions, .warningId = PARAM_WARNING_NDBANDS}}),
    heading(ID_NATURALDYNAMICS_SPEECH, kMask8, "Speech"),
    multiband_detail::containerField<&PS::naturalDynamics, kNaturalDynamicsFields, &MultibandSettings::speechReductionAllBands>(
        {.cls = RowClass::Float, .id = PARAM_NATURALDYNAMICS_voice_effect_allbands, .viewMask = kMask8,
         .caption = "Reduce Natural Dynamics for speech by", .label = "Reduce on speech", .args = {.decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f %%"}}),
    heading(ID_OPEN_NATURALDYNAMICS_COUPLING, kMask8, "Band coupling"),
    multiband_detail::containerField<&PS::naturalDynamics, kNaturalDynamicsFields, &MultibandSettings::expansionCoupling>(
        {.cls = RowClass::Float, .id = PARAM_NATURALDYNAMICS_band_coupling, .viewMask = kMask8,
         .caption = "Band coupling", .label = "Band coupling", .args = {.decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%", .lowLabel = "off", .lowLabelAt = 0}}),
    multiband_detail::containerField<&PS::naturalDynamics, kNaturalDynamicsFields, &MultibandSettings::lowestBandFreedom>(
        {.cls = RowClass::Float, .id = PARAM_NATURALDYNAMICS_loosen_lowest, .viewMask = kMask8,
         .caption = "Lowest band freedom", .label = "Band coupling - First band freedom", .args = rangeFromTableRow(kPercent),
         .active = betweenLabels<PARAM_NATURALDYNAMICS_band_coupling>}),
    multiband_detail::containerField<&PS::naturalDynamics, kNaturalDynamicsFields, &MultibandSettings::highestBandFreedom>(
        {.cls = RowClass::Float, .id = PARAM_NATURALDYNAMICS_loosen_highest, .viewMask = kMask8,
         .caption = "Highest band freedom", .label = "Band coupling - Last band freedom", .args = rangeFromTableRow(kPercent),
         .active = betweenLabels<PARAM_NATURALDYNAMICS_band_coupling>}),
    heading(ID_OPEN_NATURALDYNAMICS_FLATNESS, kMask8, "Flat frequency response"),
    multiband_detail::containerField<&PS::naturalDynamics, kNaturalDynamicsFields, &MultibandSettings::flatBandTops>(
        {.cls = RowClass::Bool, .id = PARAM_NATURALDYNAMICS_wavessquared, .viewMask = kMask8,
         .caption = "Flat band tops", .label = "Flat band tops", .args = kCheck}),
    multiband_detail::containerField<&PS::naturalDynamics, kNaturalDynamicsFields, &MultibandSettings::flatness>(
        {.cls = RowClass::Float, .id = PARAM_NATURALDYNAMICS_flat_frequency_response, .viewMask = kMask8,
         .caption = "Flat frequency response", .label = "Flat frequency response", .args = rangeFromTableRow(kPercent),
         .active = isOff<PARAM_NATURALDYNAMICS_wavessquared>}),
    multiband_detail::containerField<&PS::naturalDynamics, kNaturalDynamicsFields, &MultibandSettings::protectOddShapes>(
        {.cls = RowClass::Bool, .id = PARAM_NATURALDYNAMICS_protect_weird_shapes, .viewMask = kMask8,
         .caption = "Protect", .label = "Flat band tops - Protect weird shapes", .args = kCheck,
         .flags = kNoSettingsEntry | kNotFromPresets}),
    heading(ID_OPEN_NATUALDYNAMICS_CFBD, kMask8, "Band filters"),
    {.cls = RowClass::Bool, .id = PARAM_NATURALDYNAMICS_compensate_for_band_distance, .viewMask = kMask8,
     .caption = "Compensate steepness for band distances", .label = "Compensate for band distance",
     .key = "NDCFBD", .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 1}, .bound = constant(0),
     .flags = kDeprecated},
    heading(ID_OPEN_NATURALDYNAMICS_OVERVIEW_BANDS, kMask8, "Overview"),
    loopRow(kMultibandMaxBands),
    {.cls = RowClass::DisplayTwo, .id = ID_NATURALDYNAMICS_OutBar_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "",
     .args = {.meter = atEntry({.style = 0, .range = 0, .offset = 0, .grid = -1, .subStep = -1, .byteA = 0,
                                .byteB = 1, .colour = 20}, 289, 298, 1)},
     .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>,
     .flags = kFollowBypass},
    {.cls = RowClass::Bool, .id = PARAM_NATURALDYNAMICS_monitor_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "Monitor", .label = "Monitor", .key = {"NDMon%2d", Numbering::IndexPlus1},
     .args = kSwitchArgs, .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::monitor>(),
     .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>, .flags = kNoSettingsEntry},
    loopEnd(),
};

}  // namespace

RowTable naturalDynamicsRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
