// The "Restoration" page of the Declipper.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "chain/ProcessorSettings.h"
#include "dsp/DisplayHistory.h"
#include "pages/AudioPageRules.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"

namespace velorin {

namespace {


constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_DECLIPPER_RESTORATION, .viewMask = kMask8,
     .caption = "Restoration", .args = {.level = 2}},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPPER_RESTORATION, .viewMask = kMask8, .caption = "Restoration"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPSETTINGS, .viewMask = kMask8, .caption = "CPU usage"},
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::stepReduction>(
        {.cls = RowClass::Float, .id = PARAM_declipper_stepreduction, .viewMask = kMask8,
         .caption = "Quality (increases CPU load)", .label = "Reduction precision",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInPercent,
                  .format = "%3.f%%"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::quality>(
        {.cls = RowClass::Float, .id = PARAM_declipper_quality, .viewMask = kMask8,
         .caption = "Quality / Precision (increases CPU load)", .label = "Quality",
         .args = {.kind = TYPE_FLOAT, .decimals = 3, .scale = 100, .displayScale = kShownInTenths,
                  .format = "%3.1f"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::maxDistortion>(
        {.cls = RowClass::Float, .id = PARAM_declipper_maxdistortion, .viewMask = kMask8,
         .caption = "Max. input distortion (increases CPU load)",
         .label = "Maximum expected distortion level",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 1, .displayScale = kShownInPercent,
                  .format = "%5.2f%%"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPSETTINGS_SOUND, .viewMask = kMask8, .caption = "Sound"},
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::dynamicsStatic>(
        {.cls = RowClass::FloatDb, .id = PARAM_declipper_AllowAddDynamics_static, .viewMask = kMask8,
         .caption = "Maximum constant allowed increase of tone levels",
         .label = "Allow more dynamics (static)",
         .args = {.decimals = 1, .scale = 128, .reference = 1, .format = "%+.1f dB"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::dynamicsDynamic>(
        {.cls = RowClass::Float, .id = PARAM_declipper_AllowAddDynamics_dynamic, .viewMask = kMask8,
         .caption = "Extra dynamic allowed increase of tone levels per waveform peak increase",
         .label = "Allow more dynamics (dynamic)",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInPercent,
                  .format = "%3.f%%"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPMAX, .viewMask = kMask8, .caption = "Peak restoration"},
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::forceHigher>(
        {.cls = RowClass::Bool, .id = PARAM_declipper_do_not_allow_peaks_to_become_lower,
         .viewMask = kMask8, .caption = "Force restored samples to be higher than original (bad)",
         .label = "Do not allow restored peaks to be lower than clipped signal"}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::maxRestoredPeak>(
        {.cls = RowClass::FloatDb, .id = PARAM_declipper_max_restored_peak, .viewMask = kMask8,
         .caption = "Maximum peak restoration", .label = "Maximum restored peak",
         .args = {.decimals = 1, .scale = 25, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB"}}),
};

}  // namespace

RowTable declipperRestorationRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
