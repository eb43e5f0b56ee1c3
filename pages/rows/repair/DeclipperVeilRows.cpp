// The "Veil" page of the Declipper.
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
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_DECLIPPER_VEIL, .viewMask = kMask8, .caption = "Veil",
     .args = {.level = 2}},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPVEIL, .viewMask = kMask8, .caption = "Veil"},
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::veilDownSpeed>(
        {.cls = RowClass::Float, .id = PARAM_veil_normal_downspeed_dB_ms, .viewMask = kMask8,
         .caption = "Steepness", .label = "Veil normal down speed (dB/ms)",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 64, .format = "%.1f (dB/ms)"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::veilSpikeDownSpeed>(
        {.cls = RowClass::Float, .id = PARAM_veil_after_spike_downspeed_dB_ms, .viewMask = kMask8,
         .caption = "Higher steepness near spikes", .label = "Veil after spike down speed (dB/ms)",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 64, .format = "%.1f (dB/ms)"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::veilSpeedTime>(
        {.cls = RowClass::Float, .id = PARAM_veil_downspeed_reduction_time_ms, .viewMask = kMask8,
         .caption = "Width around spikes for higher steepness",
         .label = "Veil speed drop time reduction time after spike (ms)",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 64, .format = "%.1f ms"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::veilMargin>(
        {.cls = RowClass::FloatDb, .id = PARAM_veil_margin, .viewMask = kMask8,
         .caption = "Treat samples as clipped if distance to veil is less than", .label = "Veil margin",
         .args = {.decimals = 1, .scale = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB"}}),
    {.cls = RowClass::DcWave, .id = PARAM_DCWAVE_IN_R, .viewMask = kMask8, .flags = kFollowBypass},
    {.cls = RowClass::DcWave, .id = PARAM_DCWAVE_VEIL_R, .viewMask = kMask8, .flags = kFollowBypass},
    {.cls = RowClass::DcWave, .id = PARAM_DCWAVE_OUT_R, .viewMask = kMask8, .flags = kFollowBypass},
};

}  // namespace

RowTable declipperVeilRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
