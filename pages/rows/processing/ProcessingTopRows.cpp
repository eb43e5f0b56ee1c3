// The "Processing" top page: the amplifiers, Quick adjust and the loudness
// meters.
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

constexpr MeterArgs kMeter4 = {.style = 1, .range = 30, .offset = -30, .grid = 6, .subStep = 1, .byteA = 0,
                               .byteB = 0, .colour = 4, .value64 = 0, .intValue = -1, .byteC = 0};
constexpr MeterArgs kMeter5 = {.style = 1, .range = 30, .offset = -30, .grid = 6, .subStep = 1, .byteA = 1,
                               .byteB = 0, .colour = 4, .value64 = 0, .intValue = -1, .byteC = 1};
constexpr MeterArgs kMeter6 = {.range = 30, .offset = -30, .grid = 6, .subStep = 1, .flag = 0};

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_TOP2, .viewMask = kMask8, .caption = "Processing",
     .args = {.level = 0, .groupName = "Processing"}},
    sectionRow(SettingsSection::GlobalProcessing),
    {.cls = RowClass::FloatDb, .id = PARAM_PreAmp, .viewMask = kMask8, .caption = "Pre amplifier",
     .label = "Pre amplifier", .key = "MainPreA",
     .args = {.decimals = 1, .minimum = 0, .maximum = 40, .scale = 100, .reference = 1,
              .displayScale = kShownInPercent, .format = "%+.1f dB (%.1f%%)"}},
    {.cls = RowClass::FloatDb, .id = PARAM_PostAmp, .viewMask = kMask8, .caption = "Post amplifier",
     .label = "Post amplifier", .key = "MainPosA",
     .args = {.decimals = 1, .minimum = 0, .maximum = 10, .scale = 100, .reference = 1,
              .displayScale = kShownInPercent, .format = "%+.1f dB (%.1f%%)"}},
    {.cls = RowClass::Bool, .id = PARAM_PostAmpLimit, .viewMask = kMask8, .caption = "Don't allow above 0 dB",
     .label = "Post amplifier - Limit at 0 dB", .key = "MainPosL",
     .bound = displayField<&GuiPreferences::postAmpLimit>(), .after = postAmplifierLimit},
    sectionRow(SettingsSection::QuickAdjust),
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_NONAME, .viewMask = 0x400000004ull, .caption = ""},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_QUICKADJUST, .viewMask = 0x400000004ull,
     .caption = "Quick Adjust"},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_PROCESSING_TOGGLES, .viewMask = 0x400000004ull,
     .caption = "Processing overview"},
    {.cls = RowClass::Hr, .id = ID_OPEN_PROCESSING_TOGGLES, .viewMask = 0x400000004ull,
     .caption = "Processing overview"},
    {.cls = RowClass::Bool, .id = PARAM_cleanup_allow_harmonics_TEST, .viewMask = 0x400000004ull,
     .caption = "Legacy cleanup method", .label = "Legacy cleanup method", .key = "CleanHar",
     .args = {.style = kSwitch, .hasDefault = 1, .defaultValue = 1}, .after = builderValue<1>},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_REPAIR_TOGGLES, .viewMask = 0x400000004ull,
     .caption = "Repair overview"},
    {.cls = RowClass::Hr, .id = ID_OPEN_REPAIR_TOGGLES, .viewMask = 0x400000004ull,
     .caption = "Repair overview"},
    {.cls = RowClass::Hr, .id = ID_QUICK_SETUP0, .viewMask = 0x400000004ull, .caption = "Loudness"},
    {.cls = RowClass::FloatDb, .id = PARAM_QUICK_ExtraLoudness, .viewMask = 0x400000004ull,
     .caption = "Loudness", .label = "Loudness", .key = "QLoud",
     .args = {.decimals = 1, .minimum = 0.70710677, .maximum = 1.4142135, .scale = 100, .reference = 1,
              .format = "%+.1f dB"}, .bound = configurationField<&ConfigurationSettings::quickLoudness>()},
    {.cls = RowClass::Hr, .id = ID_QUICK_SETUP1, .viewMask = 0x400000004ull, .caption = "Texture"},
    {.cls = RowClass::Float, .id = PARAM_QUICK_Aggressiveness, .viewMask = 0x400000004ull,
     .caption = "Attack/Release speeds", .label = "Aggressiveness", .key = "QAggress",
     .args = {.kind = TYPE_FLOAT, .decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 100, .curve = 2,
              .format = "%.1f", .reciprocal = 1},
     .bound = configurationField<&ConfigurationSettings::quickAggressiveness>()},
    {.cls = RowClass::FloatDb, .id = PARAM_QUICK_Density, .viewMask = 0x400000004ull, .caption = "Density",
     .label = "Density", .key = "QDensity",
     .args = {.decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 100, .reference = 1,
              .format = "%+.1f dB"}, .bound = configurationField<&ConfigurationSettings::quickDensity>()},
    {.cls = RowClass::Hr, .id = ID_QUICK_SETUP2, .viewMask = 0x400000004ull, .caption = "Audio spectrum"},
    {.cls = RowClass::FloatDb, .id = PARAM_QUICK_Bass_Density, .viewMask = 0x400000004ull,
     .caption = "Lows density", .label = "Lows Density", .key = "QBaDens",
     .args = {.decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 100, .reference = 1,
              .format = "%+.1f dB"}, .bound = configurationField<&ConfigurationSettings::quickBassDensity>()},
    {.cls = RowClass::FloatDb, .id = PARAM_QUICK_Bass_BandMix, .viewMask = 0x400000004ull, .caption = "Bass",
     .label = "Lows Band Mix", .key = "QBaBM",
     .args = {.decimals = 1, .minimum = 0.70710677, .maximum = 1.4142135, .scale = 100, .reference = 1,
              .format = "%+.1f dB"}, .bound = configurationField<&ConfigurationSettings::quickBassBandMix>()},
    {.cls = RowClass::FloatDb, .id = PARAM_QUICK_BIYF, .viewMask = 0x400000004ull,
     .caption = "Deep bass synthesis", .label = "Bass In Your Face", .key = "QBIYF",
     .args = {.decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 100, .reference = 1,
              .format = "%+.1f dB"}, .bound = configurationField<&ConfigurationSettings::quickDeepBass>()},
    {.cls = RowClass::FloatDb, .id = PARAM_QUICK_BB, .viewMask = 0x400000004ull, .caption = "Zazo Zido",
     .label = "Bass harmonics", .key = "QBB",
     .args = {.decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 100, .reference = 1,
              .format = "%+.1f dB"},
     .bound = configurationField<&ConfigurationSettings::quickBassHarmonics>(), .flags = kDeprecated},
    {.cls = RowClass::FloatDb, .id = PARAM_QUICK_Mids_Density, .viewMask = 0x400000004ull,
     .caption = "Mids density", .label = "Mids Density", .key = "QMiDens",
     .args = {.decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 100, .reference = 1,
              .format = "%+.1f dB"}, .bound = configurationField<&ConfigurationSettings::quickMidsDensity>()},
    {.cls = RowClass::FloatDb, .id = PARAM_QUICK_Mids_BandMix, .viewMask = 0x400000004ull, .caption = "Mids",
     .label = "Mids Band Mix", .key = "QMiBM",
     .args = {.decimals = 1, .minimum = 0.70710677, .maximum = 1.4142135, .scale = 100, .reference = 1,
              .format = "%+.1f dB"}, .bound = configurationField<&ConfigurationSettings::quickMidsBandMix>()},
    {.cls = RowClass::FloatDb, .id = PARAM_QUICK_Presence_Density, .viewMask = 0x400000004ull,
     .caption = "Presence density", .label = "Presence Density", .key = "QPrDens",
     .args = {.decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 100, .reference = 1,
              .format = "%+.1f dB"},
     .bound = configurationField<&ConfigurationSettings::quickPresenceDensity>()},
    {.cls = RowClass::FloatDb, .id = PARAM_QUICK_Presence_BandMix, .viewMask = 0x400000004ull,
     .caption = "Mid-highs", .label = "Presence Band Mix", .key = "QPrBM",
     .args = {.decimals = 1, .minimum = 0.70710677, .maximum = 1.4142135, .scale = 100, .reference = 1,
              .format = "%+.1f dB"},
     .bound = configurationField<&ConfigurationSettings::quickPresenceBandMix>()},
    {.cls = RowClass::FloatDb, .id = PARAM_QUICK_Highs_Density, .viewMask = 0x400000004ull,
     .caption = "Highs density", .label = "Highs Density", .key = "QHiDens",
     .args = {.decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 100, .reference = 1,
              .format = "%+.1f dB"},
     .bound = configurationField<&ConfigurationSettings::quickHighsDensity>()},
    {.cls = RowClass::FloatDb, .id = PARAM_QUICK_Highs_BandMix, .viewMask = 0x400000004ull,
     .caption = "Highs", .label = "Highs Band Mix", .key = "QHiBM",
     .args = {.decimals = 1, .minimum = 0.70710677, .maximum = 1.4142135, .scale = 100, .reference = 1,
              .format = "%+.1f dB"}, .bound = configurationField<&ConfigurationSettings::quickHighsBandMix>()},
    sectionRow(SettingsSection::GlobalProcessing),
    {.cls = RowClass::Hr, .id = ID_OPEN_INPUT2, .viewMask = kMask8, .caption = "Levels"},
    {.cls = RowClass::Bool, .id = PARAM_itu1770_Display, .viewMask = kMask8, .caption = "Measure ITU.1770",
     .label = "Measure ITU.1770", .key = "ITU177On", .args = kSwitchArgs,
     .bound = computed(loudnessMeasuringValue), .flags = kNoSettingsEntry | kNotFromPresets,
     .after = reloadLoudnessMeasuring},
    {.cls = RowClass::DisplayOne, .id = ID_r128_normal_level, .viewMask = kMask8,
     .args = {.meter = atEntry(kMeter4, 360)}, .flags = kActiveFollowsVisibility},
    {.cls = RowClass::DisplayOne, .id = ID_r128_normal_level_400ms, .viewMask = kMask8,
     .args = {.meter = atEntry(kMeter4, 361)}, .flags = kActiveFollowsVisibility},
    {.cls = RowClass::DisplayOne, .id = ID_r128_normal_level_3s, .viewMask = kMask8,
     .args = {.meter = atEntry(kMeter4, 362)}, .flags = kActiveFollowsVisibility},
    {.cls = RowClass::DisplayOne, .id = ID_r128_normal_level_10s, .viewMask = kMask8,
     .args = {.meter = atEntry(kMeter4, 363)}, .flags = kActiveFollowsVisibility},
    {.cls = RowClass::DisplayOne, .id = ID_r128_normal_level_30s, .viewMask = kMask8,
     .args = {.meter = atEntry(kMeter4, 364)}, .flags = kActiveFollowsVisibility},
    {.cls = RowClass::DisplayOne, .id = ID_r128_normal_level_400m_3s, .viewMask = kMask8,
     .args = {.meter = atEntry(kMeter5, 365)}, .flags = kActiveFollowsVisibility},
    {.cls = RowClass::DisplayDbs, .id = ID_r128_normal_level_DBS, .viewMask = kMask8,
     .args = {.meter = kMeter6}, .flags = kActiveFollowsVisibility},
};

}  // namespace

RowTable processingTopRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
