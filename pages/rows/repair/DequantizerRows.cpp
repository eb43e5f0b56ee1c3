// The "Dequantizer" page.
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
    sectionRow(SettingsSection::Dequantizer),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_DEQUANTIZER, .viewMask = kMask8, .caption = "Dequantizer",
     .args = {.level = 1, .groupName = "Dequantizer"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_DEQUANTIZER, .viewMask = kMask8, .caption = "Dequantizer"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DEQUANTMAIN, .viewMask = kMask8, .caption = "General"},
    blockField<&ProcessorSettings::dequantizer, &DequantizerSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_dequantizer_on, .viewMask = kMask8, .caption = "Dequantizer",
         .label = "Enabled", .args = kSwitchArgs}),
    {.cls = RowClass::Bool, .id = PARAM_dequantizer_Hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "DqHear"},
    blockField<&ProcessorSettings::dequantizer, &DequantizerSettings::inputBits>(
        {.cls = RowClass::Float, .id = PARAM_dequantizer_bits, .viewMask = kMask8, .caption = "Input",
         .label = "Input bits",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 100, .format = "%5.1f bit"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_DEQUANTIZER_MORE, .viewMask = kMask8,
     .caption = "More Dequantizer settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DEQUANTIZER_MORE2, .viewMask = kMask8, .caption = "Behavior"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DEQUANTIZER_CPU, .viewMask = kMask8, .caption = "CPU usage"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DEQUANTSETTINGS, .viewMask = kMask8, .caption = "Reduction strength"},
    blockField<&ProcessorSettings::dequantizer, &DequantizerSettings::maxReduction>(
        {.cls = RowClass::Float, .id = PARAM_dequantizer_maximum_reduction_multiplier, .viewMask = kMask8,
         .caption = "Maximum reduction", .label = "Maximum reduction",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 100, .format = "x%5.2f"}}),
    blockField<&ProcessorSettings::dequantizer, &DequantizerSettings::reductionStart>(
        {.cls = RowClass::Float, .id = PARAM_dequantizer_reduction_start_multiplier, .viewMask = kMask8,
         .caption = "Reduction start", .label = "Reduction start",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 100, .format = "x%5.2f"}}),
    blockField<&ProcessorSettings::dequantizer, &DequantizerSettings::stepReduction>(
        {.cls = RowClass::Float, .id = PARAM_dequanter_stepreduction, .viewMask = kMask8,
         .caption = "Precision (increases CPU load)", .label = "Reduction precision",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInPercent,
                  .format = "%3.f%%"}}),
    blockField<&ProcessorSettings::dequantizer, &DequantizerSettings::quality>(
        {.cls = RowClass::Float, .id = PARAM_dequanter_quality, .viewMask = kMask8,
         .caption = "Quality / Precision (increases CPU load)", .label = "Quality",
         .args = {.kind = TYPE_FLOAT, .decimals = -1, .scale = 1, .displayScale = kShownInPercent,
                  .format = "%3.0f%%"}}),
    blockField<&ProcessorSettings::dequantizer, &DequantizerSettings::blockSizes>(
        {.cls = RowClass::Enum, .id = PARAM_dequanter_sizes, .viewMask = kMask8, .caption = "Block sizes",
         .label = "Block sizes", .args = {.scale = 20, .list = &dequantizerBlockSizeOptions}}),
};

}  // namespace

RowTable dequantizerRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
