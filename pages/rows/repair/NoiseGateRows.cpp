// The "Noise gate" page.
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

constexpr MeterArgs kMeter3
    = {.style = 1, .range = -18, .offset = 0, .grid = 6, .subStep = 1, .byteA = 0, .byteB = 0, .colour = 6};

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::NoiseGate),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_NOISE, .viewMask = kMask8, .caption = "Noise gate",
     .args = {.level = 1, .groupName = "Noise gate"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_NOISEGATEMAIN, .viewMask = kMask8, .caption = "Noise gate"},
    tableKeyed<&NoiseGateSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_NoiseEnabled, .viewMask = kMask8, .caption = "Noise gate",
         .label = "Enabled", .args = kSwitchArgs}),
    tableKeyed<&NoiseGateSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_NoiseDiff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Bool, .id = PARAM_NoiseHear, .viewMask = kMask8, .caption = "Hear", .label = "Hear",
     .key = "NoisHear"},
    {.cls = RowClass::Hr, .id = ID_OPEN_NOISEGATELEVELS, .viewMask = kMask8, .caption = "Noise gate"},
    {.cls = RowClass::Hr, .id = ID_OPEN_NOISEGATE_SETTINGS, .viewMask = kMask8, .caption = "Settings"},
    {.cls = RowClass::FloatDb, .id = PARAM_NoiseLevel, .viewMask = kMask8, .caption = "Total noise removal",
     .label = "Noise level", .key = "NoisLevl",
     .args = {.decimals = 0, .minimum = 0, .maximum = 10, .scale = 100, .curve = 4, .reference = 100,
              .format = "%+.0f dB"}, .bound = field<&repairGateTotal>()},
    loopRow(7),
    {.cls = RowClass::FloatDb, .id = PARAM_NoiseGate_Band1, .idStep = 1, .viewMask = kMask8,
     .caption = {"Relative band %d noise removal", Numbering::IndexPlus1},
     .label = {"Relative noise gate level - Band %d", Numbering::IndexPlus1},
     .key = {"NoisLvl%d", Numbering::IndexPlus1},
     .args = {.decimals = 0, .minimum = 0, .maximum = 10, .scale = 100, .curve = 4, .reference = 100,
              .format = "%+.0f dB"}, .bound = field<&repairGateBandLevel>(), .after = noiseGateBandAfter},
    {.cls = RowClass::DisplayText, .id = PARAM_NoiseGate_Label_Band1, .idStep = 1, .viewMask = kMask8,
     .caption = RowText(&noiseGateBandCaption), .args = {.kind = TYPE_DISPLAYTEXT, .format = ""}},
    {.cls = RowClass::DisplayTwo, .id = PARAM_NoiseGate_OutBar_Band1, .idStep = 1, .viewMask = kMask8,
     .caption = "", .args = {.meter = atEntry(kMeter3, 20, 21, 2)},
     .flags = kFollowBypass | kActiveFollowsVisibility},
    loopEnd(),
    {.cls = RowClass::Hr, .id = ID_OPEN_NOISEGATELEVELBAND_BAND, .viewMask = kMask8,
     .caption = "Filtering per band"},
    {.cls = RowClass::Hr, .id = ID_OPEN_NOISEGATELEVELBAND, .viewMask = kMask8,
     .caption = "Noise gate level per band"},
};

}  // namespace

RowTable noiseGateRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
