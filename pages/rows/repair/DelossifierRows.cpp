// The "Delossifier" page.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "chain/ProcessorSettings.h"
#include "modules/spectral/SpectralWorkerSettings.h"
#include "dsp/DisplayHistory.h"
#include "pages/AudioPageRules.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"

namespace velorin {

namespace {

using SW = SpectralWorkerSettings;

constexpr MeterArgs kMeter2 = {.style = 0, .range = 0, .offset = 0, .grid = -1, .subStep = -1, .byteA = 0,
                               .byteB = 1, .colour = 6, .value64 = 0, .intValue = -1, .byteC = 0};

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::Delossifier),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_DELOSSIFIER, .viewMask = kMask8, .caption = "Delossifier",
     .args = {.level = 1, .groupName = "Delossifier"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_DELOSSIFIERMAIN0, .viewMask = kMask8, .caption = "Delossifier"},
    blockField<&ProcessorSettings::delossifier, &DelossifierSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_DelossifierEnabled, .viewMask = kMask8,
         .caption = "Delossifier", .label = "Enabled", .args = kSwitchArgs}),
    {.cls = RowClass::Hr, .id = ID_OPEN_DELOSSIFIERMAIN, .viewMask = kMask8, .caption = "Delossifier"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DELOSSIFIERDETECT, .viewMask = kMask8, .caption = "MPEG"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DELOSSIFIER_PRERINGING, .viewMask = kMask8,
     .caption = "Pre-ringing killer"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DELOSSIFIER_PRERINGING_SETTINGS, .viewMask = kMask8,
     .caption = "More pre-ringing killer settings"},
    blockField<&ProcessorSettings::delossifier, &DelossifierSettings::preRingingKiller>(
        {.cls = RowClass::Bool, .id = PARAM_Delossifier_PreringingKiller_Enabled, .viewMask = kMask8,
         .caption = "Kill pre-ringing (adds latency)", .label = "Pre-ringing killer enabled",
         .args = kSwitchArgs}),
    blockField<&ProcessorSettings::delossifier, &DelossifierSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_Delossifier_PreringingKiller_Diff, .viewMask = kMask8,
         .caption = "Difference", .label = "Difference",
         .flags = kActiveFollowsVisibility | kNoSettingsEntry | kNotFromPresets | kInactive}),
    {.cls = RowClass::Bool, .id = PARAM_Delossifier_PreringingKiller_Hear, .viewMask = kMask8,
     .caption = "Hear", .label = "Hear", .key = "DLPrHear",
     .flags = kNoSettingsEntry | kNotFromPresets | kInactive},
    blockField<&ProcessorSettings::delossifier, &DelossifierSettings::effectStrength>(
        {.cls = RowClass::Float, .id = PARAM_Delossifier_volume_effect_strength, .viewMask = kMask8,
         .caption = "Effect strength", .label = "Maximum relative volume reduction",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .displayScale = kShownInPercent,
                  .format = "%.0f%%"},
         .flags = kActiveFollowsVisibility}),
    blockField<&ProcessorSettings::delossifier, &DelossifierSettings::testLeftOnly>(
        {.cls = RowClass::Bool, .id = PARAM_DelossifierTestLeftOnly, .viewMask = kMask8,
         .caption = "Left channel only (testing)", .label = "Left channel only (testing)",
         .flags = kNoSettingsEntry | kNotFromPresets | kInactive}),
    {.cls = RowClass::Hr, .id = ID_OPEN_DELOSSIFIERSPECTRAL, .viewMask = kMask8,
     .caption = "Spectral hole filler"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DELOSSIFIERSPECTRAL_SETTINGS, .viewMask = kMask8,
     .caption = "More spectral hole filler settings"},
    featureKeyed<kHoleFillerWorkerRows, &SW::on>(
        {.cls = RowClass::Bool, .id = PARAM_Delossifier_SpectralHole_On, .viewMask = kMask8,
         .caption = "Fill spectral holes", .label = "Spectral hole filler - Enabled", .args = kSwitchArgs}),
    {.cls = RowClass::Hr, .id = ID_OPEN_DELOSSIFIER_MP3, .viewMask = kMask8, .caption = "MP3"},
    {.cls = RowClass::Bool, .id = PARAM_Delossifier_SpectralHole_Diff, .viewMask = kMask8,
     .caption = "Difference", .label = "Difference", .bound = constant(0), .flags = kNoSettingsEntry},
    {.cls = RowClass::Bool, .id = PARAM_Delossifier_SpectralHole_Hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Spectral hole filler - Hear", .key = "DLPrHoHe"},
    featureKeyed<kHoleFillerWorkerRows, &SW::volume>(
        {.cls = RowClass::Float, .id = PARAM_Delossifier_SpectralHole_Volume, .viewMask = kMask8,
         .caption = "Effect strength", .label = "Spectral hole filler - strength",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .displayScale = kShownInPercent,
                  .format = "%.0f%%"},
         .bound = constant(1)}),
    featureKeyed<kHoleFillerWorkerRows, &SW::spectralhole_threshold>(
        {.cls = RowClass::Float, .id = PARAM_Delossifier_SpectralHole_Threshold, .viewMask = kMask8,
         .caption = "Aggressiveness", .label = "Spectral hole filler - threshold",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 100, .displayScale = kShownInPercent,
                  .format = "%.0f%%"},
         .bound = constant(1)}),
    featureKeyed<kHoleFillerWorkerRows, &SW::detect_mp3>(
        {.cls = RowClass::Bool, .id = PARAM_Delossifier_SpectralHole_SPECTRAL_detect_mp3, .viewMask = kMask8,
         .caption = "Detect MPEG", .label = "Spectral hole filler - Detect MPEG"}),
    {.cls = RowClass::DisplayOne, .id = PARAM_Delossifier_SpectralHole_SPECTRAL_detect_mp3_VIEW,
     .viewMask = kMask8, .caption = "MPEG-ness", .args = {.meter = atEntry(kMeter2, 337)},
     .flags = kFollowBypass | kActiveFollowsVisibility},
    featureKeyed<kHoleFillerWorkerRows, &SW::maximum_gap_size>(
        {.cls = RowClass::Float, .id = PARAM_Delossifier_SpectralHole_Maximum_gap_size, .viewMask = kMask8,
         .caption = "Maximum gap size", .label = "Spectral hole filler - maximum gap size",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInPercent,
                  .format = "%.0f%%"}}),
    featureKeyed<kHoleFillerWorkerRows, &SW::background_noise>(
        {.cls = RowClass::FloatDb, .id = PARAM_Delossifier_SpectralHole_background_noise, .viewMask = kMask8,
         .caption = "Ignore background noise",
         .label = "Spectral hole filler - detection background noise level",
         .args = {.decimals = 0, .scale = 1, .curve = 4, .reference = 1, .format = "%.0f dB"}}),
    featureKeyed<kHoleFillerWorkerRows, &SW::start_at_freq_2>(
        {.cls = RowClass::Float, .id = PARAM_Delossifier_SpectralHole_start_at_freq_2, .viewMask = kMask8,
         .caption = "No reconstruction below", .label = "Spectral hole filler - Minimum frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 48000, .format = "%.0f Hz"},
         .bound = constant(200)}),
    featureKeyed<kHoleFillerWorkerRows, &SW::reconstruct_top_type>(
        {.cls = RowClass::Enum, .id = PARAM_Delossifier_SpectralHole_reconstruct_top_type, .viewMask = kMask8,
         .caption = "Generate highest frequencies", .label = "Spectral hole filler - Reconstruct top style",
         .args = {.scale = 32, .list = &topEndGenerationOptions}}),
    {.cls = RowClass::Bool, .id = PARAM_Delossifier_SpectralHole_reconstruct_top_nearby, .viewMask = kMask8,
     .caption = "Do not reconstruct top part",
     .label = "Spectral hole filler - Reconstruct top part if likely", .key = "DLPrHoTN",
     .bound = constant(0), .flags = kNoSettingsEntry},
    featureKeyed<kHoleFillerWorkerRows, &SW::slow_up>(
        {.cls = RowClass::Bool, .id = PARAM_Delossifier_SpectralHole_reconstruct_top_nearby_slow_up,
         .viewMask = kMask8, .caption = "Ignore short spikes in spectrum",
         .label = "Spectral hole filler - Reconstruct top part if likely - Slow rise",
         .active = smartTopEndGeneration}),
    featureKeyed<kHoleFillerWorkerRows, &SW::slow_up_flutter>(
        {.cls = RowClass::Bool, .id = PARAM_Delossifier_SpectralHole_reconstruct_top_nearby_slow_up_flutter,
         .viewMask = kMask8, .caption = "Avoid highs flutter",
         .label = "Spectral hole filler - Reconstruct top part if likely - Slow rise - Avoid highs flutter",
         .active = smartTopEndGeneration}),
    featureKeyed<kHoleFillerWorkerRows, &SW::slow_up_flutter_stronger>(
        {.cls = RowClass::Bool,
         .id = PARAM_Delossifier_SpectralHole_reconstruct_top_nearby_slow_up_flutter_stronger,
         .viewMask = kMask8, .caption = "Stronger flutter protection",
         .label = "Spectral hole filler - Reconstruct top part if likely - Slow rise - Avoid highs flutter - Stronger",
         .active = smartTopEndGeneration}),
    {.cls = RowClass::Bool, .id = PARAM_Delossifier_SpectralHole_reconstruct_top_part, .viewMask = kMask8,
     .caption = "Reconstruct top part", .label = "Spectral hole filler - Reconstruct top part",
     .key = "DLPrHoTp", .bound = constant(0), .flags = kNoSettingsEntry},
    {.cls = RowClass::Hr, .id = ID_MP3HOLE_MAIN_INSPECTRUM, .viewMask = kMask8, .caption = "Input spectrum"},
    {.cls = RowClass::Spectrum, .id = INPUT_MP3HOLE, .viewMask = kMask8,
     .flags = kFollowBypass | kActiveFollowsVisibility},
    featureKeyed<kHoleFillerWorkerRows, &SW::show_histograms>(
        {.cls = RowClass::Bool, .id = PARAM_Delossifier_SpectralHole_ShowHistograms, .viewMask = kMask8,
         .caption = "Show histograms", .label = "Spectral hole filler - Show histograms"}),
    {.cls = RowClass::Hr, .id = ID_MP3HOLE_MAIN_OUTSPECTRUM, .viewMask = kMask8,
     .caption = "Output spectrum"},
    {.cls = RowClass::Spectrum, .id = OUTPUT_MP3HOLE, .viewMask = kMask8,
     .flags = kFollowBypass | kActiveFollowsVisibility},
};

}  // namespace

RowTable delossifierRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
