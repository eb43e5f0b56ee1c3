// The "Highs" menu and its "Zivodiva Ridid" page.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::BassExciter),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_HIGHSEFFECTS, .viewMask = kMask8, .caption = "Highs",
     .args = {.level = 1, .groupName = "Highs effects"}},
    sectionRow(SettingsSection::ZivodivaRidid),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_HIYF, .viewMask = kMask8, .caption = "Zivodiva Ridid",
     .args = {.level = 2, .groupName = "Zivodiva Ridid"}},
    {.cls = RowClass::Hr, .id = ID_ALLBASSHIGHS_MAIN2, .viewMask = kMask8, .caption = "Bass & Highs"},
    {.cls = RowClass::Hr, .id = ID_HIYF_MAIN, .viewMask = kMask8, .caption = "Effect"},
    tableKeyed<&SpectralWorkerSettings::on>(
        {.cls = RowClass::Bool, .id = PARAM_hiyf_on, .viewMask = kMask8, .caption = "Zivodiva Ridid",
         .label = "Highs On", .args = kSwitchArgs}),
    tableKeyed<&SpectralWorkerSettings::diff>(
        {.cls = RowClass::Bool, .id = PARAM_hiyf_diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Bool, .id = PARAM_hiyf_hear, .viewMask = kMask8, .caption = "Hear", .label = "Hear",
     .key = "HiyfHear"},
    tableKeyed<&SpectralWorkerSettings::highpass_detection_delossifier>(
        {.cls = RowClass::Bool, .id = PARAM_hiyf_highpass_detection_delossifier, .viewMask = kMask8,
         .caption = "Follow Delossifier (off if no MPEG)", .label = "Highpass filter follows Delossifier"}),
    tableKeyed<&SpectralWorkerSettings::before_mb>(
        {.cls = RowClass::Enum, .id = PARAM_hiyf_before_mb, .viewMask = kMask8, .caption = "Before multibands",
         .label = "Before Multibands", .args = {.scale = 16, .list = &multibandPlaceOptions},
         .flags = kActiveFollowsVisibility}),
    tableKeyed<&SpectralWorkerSettings::volume>(
        {.cls = RowClass::Float, .id = PARAM_hiyf_volume, .viewMask = kMask8, .caption = "Effect strength",
         .label = "Effect strength",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    tableKeyed<&SpectralWorkerSettings::shape_width>(
        {.cls = RowClass::Int, .id = PARAM_hiyf_shape_width, .viewMask = kMask8, .caption = "Band width",
         .label = "Highs - Shape width",
         .args = {.kind = TYPE_INT, .scale = 4096, .format = "%d"},
         .bound = constant(1), .flags = kActiveFollowsVisibility}),
    tableKeyed<&SpectralWorkerSettings::shape_distance>(
        {.cls = RowClass::Float, .id = PARAM_hiyf_shape_distance, .viewMask = kMask8, .caption = "Band distance",
         .label = "Highs - Band distance",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}, .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Hr, .id = ID_HIYF_FREQS, .viewMask = kMask8, .caption = "Frequency range"},
    {.cls = RowClass::Hr, .id = ID_OPEN_HIYF_INSANE_SETTINGS, .viewMask = kMask8,
     .caption = "More Zivodiva Ridid settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_HIYF_INSANE_SETTINGS_QUALITY, .viewMask = kMask8,
     .caption = "Quality"},
    {.cls = RowClass::Hr, .id = ID_OPEN_HIYF_INSANE_SETTINGS_FILTERING, .viewMask = kMask8,
     .caption = "Filtering"},
    {.cls = RowClass::Hr, .id = ID_OPEN_HIYF_INSANE_SETTINGS_OTHER, .viewMask = kMask8,
     .caption = "Miscellaneous"},
    tableKeyed<&SpectralWorkerSettings::start_at_freq_2>(
        {.cls = RowClass::Float, .id = PARAM_hiyf_start_at_freq_2, .viewMask = kMask8,
         .caption = "Generate highs above", .label = "Maximum working above",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 48000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}, .bound = constant(200)}),
    tableKeyed<&SpectralWorkerSettings::start_at_freq_1>(
        {.cls = RowClass::Float, .id = PARAM_hiyf_start_at_freq_1, .viewMask = kMask8, .caption = "Slope up to",
         .label = "Slope up to",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 48000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}, .bound = constant(200)}),
    tableKeyed<&SpectralWorkerSettings::peak_distance_multiplier>(
        {.cls = RowClass::Float, .id = PARAM_hiyf_peak_distance_multiplier, .viewMask = kMask8,
         .caption = "Peak Distance Multiplier", .label = "Peak Distance Multiplier",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 10, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.1f x"}, .bound = constant(1)}),
    tableKeyed<&SpectralWorkerSettings::peak_distance_maximum>(
        {.cls = RowClass::Float, .id = PARAM_hiyf_peak_distance_maximum, .viewMask = kMask8,
         .caption = "Peak Distance Maximum", .label = "Peak Distance Maximum",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 96000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}, .bound = constant(100)}),
    tableKeyed<&SpectralWorkerSettings::shape_collect_immediately>(
        {.cls = RowClass::Bool, .id = PARAM_hiyf_shape_collect_immediately, .viewMask = kMask8,
         .caption = "Block on startup", .label = "Highs - Block during collection of shape",
         .flags = kNoSettingsEntry | kNotFromPresets}),
    tableKeyed<&SpectralWorkerSettings::x4>(
        {.cls = RowClass::Bool, .id = PARAM_hiyf_x4, .viewMask = kMask8, .caption = "4x oversampling",
         .label = "Highs - Oversampled"}),
    tableKeyed<&SpectralWorkerSettings::one_band>(
        {.cls = RowClass::Bool, .id = PARAM_hiyf_on_beta008_one_band, .viewMask = kMask8, .caption = "Wideband",
         .label = "Highs - 1 Band (7.85 BETA008)"}),
    {.cls = RowClass::Hr, .id = ID_HIYF_MAIN_INSPECTRUM, .viewMask = kMask8, .caption = "Input spectrum"},
    {.cls = RowClass::Spectrum, .id = INPUT_HIYF, .viewMask = kMask8,
     .flags = kFollowBypass | kActiveFollowsVisibility},
    {.cls = RowClass::Hr, .id = ID_HIYF_MAIN_OUTSPECTRUM, .viewMask = kMask8, .caption = "Output spectrum"},
    {.cls = RowClass::Spectrum, .id = OUTPUT_HIYF, .viewMask = kMask8,
     .flags = kFollowBypass | kActiveFollowsVisibility},
    {.cls = RowClass::Hr, .id = ID_HIYF_MAIN_GATE, .viewMask = kMask8, .caption = "Gating"},
    {.cls = RowClass::FloatDb, .id = PARAM_hiyf_NoiseLevel, .viewMask = kMask8, .caption = "Threshold (gate)",
     .label = "Threshold (gate)", .key = "HiyfNL",
     .args = {.decimals = 1, .minimum = 0, .maximum = 100, .scale = 1000, .curve = 2, .reference = 100,
              .displayScale = kShownAsIs, .format = "%+.1f dB (%.1f%%)"}},
};

}  // namespace

RowTable zivodivaRididRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
