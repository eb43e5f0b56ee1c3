// The non-standard tweaks page of Natural Dynamics.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/NaturalDynamicsRowKit.h"

namespace velorin {

namespace {

using namespace natural_dynamics_rows;

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_NATURALDYNAMICS_TRADITIONAL, kMask8, 3, nullptr, "Non-standard tweaks"),
    heading(ID_OPEN_NATURALDYNAMICS_TRADITIONAL, kMask8, "Non-standard tweaks"),
    loopRow(kMultibandMaxBands),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::rmsBlockMs>(
        {.cls = RowClass::Float, .id = PARAM_NATURALDYNAMICS_RMS_block_size_band0, .idStep = 1,
         .viewMask = kMask8, .caption = "RMS block size",
         .label = {"RMS block size band %d", Numbering::IndexPlus1},
         .args = {.decimals = 1, .scale = 1000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.1f ms"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::rmsBlockMs>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::peakSmoothingMs>(
        {.cls = RowClass::Float, .id = PARAM_NATURALDYNAMICS_PEAK_base_value_band0, .idStep = 1,
         .viewMask = kMask8, .caption = "Base smoothing",
         .label = {"Peak smoothing ms band %d", Numbering::IndexPlus1},
         .args = {.decimals = 2, .scale = 100, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.2f ms"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::peakSmoothingMs>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::peakBassHz>(
        {.cls = RowClass::Float, .id = PARAM_NATURALDYNAMICS_PEAK_bass_sensitivity_band0, .idStep = 1,
         .viewMask = kMask8, .caption = "Base detection",
         .label = {"Peak bass detection band %d", Numbering::IndexPlus1},
         .args = {.decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::peakBassHz>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::peakBassPower>(
        {.cls = RowClass::Int, .id = PARAM_NATURALDYNAMICS_PEAK_bass_pow_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Smooth Base power", .label = {"Smoothing bass power band %d", Numbering::IndexPlus1},
         .args = {.scale = 10, .format = "%d"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::peakBassPower>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    loopEnd(),
    sectionRow(SettingsSection::LowLevelBoost),
};

}  // namespace

RowTable naturalDynamicsTweaksRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
