// The "Dequantizer" page.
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
    {.cls = RowClass::Bool, .id = PARAM_dequantizer_on, .viewMask = kMask8, .caption = "Dequantizer",
     .label = "Enabled", .key = "DqEnable", .args = {.style = kSwitch},
     .bound = settingsField<&ProcessorSettings::dequantizer, &DequantizerSettings::enabled>()},
    {.cls = RowClass::Bool, .id = PARAM_dequantizer_Hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "DqHear"},
    {.cls = RowClass::Float, .id = PARAM_dequantizer_bits, .viewMask = kMask8, .caption = "Input",
     .label = "Input bits", .key = "DqBits",
     .args = {.kind = TYPE_FLOAT, .decimals = 1, .minimum = 1, .maximum = 20, .scale = 100,
              .format = "%5.1f bit"},
     .bound = settingsField<&ProcessorSettings::dequantizer, &DequantizerSettings::inputBits>()},
    {.cls = RowClass::Hr, .id = ID_OPEN_DEQUANTIZER_MORE, .viewMask = kMask8,
     .caption = "More Dequantizer settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DEQUANTIZER_MORE2, .viewMask = kMask8, .caption = "Behavior"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DEQUANTIZER_CPU, .viewMask = kMask8, .caption = "CPU usage"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DEQUANTSETTINGS, .viewMask = kMask8, .caption = "Reduction strength"},
    {.cls = RowClass::Float, .id = PARAM_dequantizer_maximum_reduction_multiplier, .viewMask = kMask8,
     .caption = "Maximum reduction", .label = "Maximum reduction", .key = "DqMxRed",
     .args = {.kind = TYPE_FLOAT, .decimals = 2, .minimum = 0, .maximum = 20, .scale = 100,
              .format = "x%5.2f"},
     .bound = settingsField<&ProcessorSettings::dequantizer, &DequantizerSettings::maxReduction>()},
    {.cls = RowClass::Float, .id = PARAM_dequantizer_reduction_start_multiplier, .viewMask = kMask8,
     .caption = "Reduction start", .label = "Reduction start", .key = "DqRdStar",
     .args = {.kind = TYPE_FLOAT, .decimals = 2, .minimum = 0, .maximum = 20, .scale = 100,
              .format = "x%5.2f"},
     .bound = settingsField<&ProcessorSettings::dequantizer, &DequantizerSettings::reductionStart>()},
    {.cls = RowClass::Float, .id = PARAM_dequanter_stepreduction, .viewMask = kMask8,
     .caption = "Precision (increases CPU load)", .label = "Reduction precision", .key = "DqStepRd",
     .args = {.kind = TYPE_FLOAT, .decimals = 0, .minimum = 0, .maximum = 0.99, .scale = 1,
              .displayScale = 100, .format = "%3.f%%"},
     .bound = settingsField<&ProcessorSettings::dequantizer, &DequantizerSettings::stepReduction>()},
    {.cls = RowClass::Float, .id = PARAM_dequanter_quality, .viewMask = kMask8,
     .caption = "Quality / Precision (increases CPU load)", .label = "Quality", .key = "DqQual",
     .args = {.kind = TYPE_FLOAT, .decimals = -1, .minimum = 0, .maximum = 1, .scale = 1, .displayScale = 100,
              .format = "%3.0f%%"},
     .bound = settingsField<&ProcessorSettings::dequantizer, &DequantizerSettings::quality>()},
    {.cls = RowClass::Enum, .id = PARAM_dequanter_sizes, .viewMask = kMask8, .caption = "Block sizes",
     .label = "Block sizes", .key = "DqSizes", .args = {.scale = 20, .list = &dequantizerBlockSizeOptions},
     .bound = settingsField<&ProcessorSettings::dequantizer, &DequantizerSettings::blockSizes>()},
};

}  // namespace

RowTable dequantizerRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
