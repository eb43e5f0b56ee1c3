// The "Bass Exciter" page with the extra exciters' curve points.
#include <utility>

#include "modules/spectral/SpectralWorkerSettings.h"
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;
using SW = SpectralWorkerSettings;

constexpr int32_t kExciterHarmonics = 2;
constexpr char kParamExciterInvertPhase2Label[] = "Invert phase %d";
constexpr char kParamExciterOriginalEndFreq2Label[] = "Original excited end frequency %d";
constexpr char kParamExciterOriginalMid1Freq2Label[] = "Original excited mix1 frequency %d";
constexpr char kParamExciterOriginalMid2Freq2Label[] = "Original excited mix2 frequency %d";
constexpr char kParamExciterOriginalMulMid12Label[] = "Original excited mix1 multiplier %d";
constexpr char kParamExciterOriginalMulMid22Label[] = "Original excited mix2 multiplier %d";
constexpr char kParamExciterOriginalMulStart2Label[] = "Original excited start multiplier %d";
constexpr char kParamExciterOriginalStartFreq2Label[] = "Original excited start frequency %d";
// The extra bass exciters' curve points: frequencies and multipliers.
constexpr RowArgs kExciterFrequencyArgs = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 96000, .curve = 2.5,
                                           .displayScale = kShownAsIs, .format = "%.0f Hz"};
constexpr RowArgs kExciterMultiplierArgs = {.decimals = 1, .scale = 10, .curve = 1, .reference = 1,
                                            .displayScale = kShownInPercent, .format = "%+.1f dB (%.0f%%)"};
constexpr char kParamExciterVolume2Label[] = "Volume %d";
const char* exciterHarmonicCaption(const RowContext& c)
{
    return c.index == 0 ? "2nd Harmonic" : "3rd Harmonic";
}

// A harmonic's row of the loop: pass i for element i of `Member` (keys
// numbered by the harmonic, 2 and 3).
template <auto Member>
consteval ParameterRow harmonicRow(ParameterRow row)
{
    return featureElementsKeyed<kBassExciterWorkerRows, Member>(row,
                                                               std::make_index_sequence<kExciterHarmonics>());
}

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::BassExciter),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_BE, .viewMask = kMask8, .caption = "Bass Exciter",
     .args = {.level = 2, .groupName = "Bass Exciter"}},
    {.cls = RowClass::Hr, .id = ID_BE_MAIN, .viewMask = kMask8, .caption = "Effect"},
    featureKeyed<kBassExciterWorkerRows, &SW::on>(
        {.cls = RowClass::Bool, .id = PARAM_BE_on, .viewMask = kMask8, .caption = "Bass Exciter",
         .label = "Bass Exciter On", .args = kSwitchArgs}),
    featureKeyed<kBassExciterWorkerRows, &SW::diff>(
        {.cls = RowClass::Bool, .id = PARAM_BE_diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Bool, .id = PARAM_BE_hear, .viewMask = kMask8, .caption = "Hear", .label = "Hear",
     .key = "BEHear"},
    featureKeyed<kBassExciterWorkerRows, &SW::volume>(
        {.cls = RowClass::Float, .id = PARAM_BE_volume, .viewMask = kMask8, .caption = "Effect strength",
         .label = "Effect strength",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%.0f%%"}}),
    featureKeyed<kBassExciterWorkerRows, &SW::swap_channels>(
        {.cls = RowClass::Bool, .id = PARAM_exciter_swap_channels, .viewMask = kMask8,
         .caption = "Swap channels", .label = "Swap channels"}),
    featureKeyed<kBassExciterWorkerRows, &SW::extreme_quality>(
        {.cls = RowClass::Enum, .id = PARAM_exciter_extreme_quality, .viewMask = kMask8, .caption = "Quality",
         .label = "Extreme quality", .args = {.scale = 16, .list = &bassExciterQualityOptions},
         .bound = constant(1)}),
    featureKeyed<kBassExciterWorkerRows, &SW::start_at_freq_2>(
        {.cls = RowClass::Float, .id = PARAM_BE_start_at_freq_2, .viewMask = kMask8,
         .caption = "Generate bass above", .label = "Maximum working above",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 48000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz"}}),
    featureKeyed<kBassExciterWorkerRows, &SW::start_at_freq_1>(
        {.cls = RowClass::Float, .id = PARAM_BE_start_at_freq_1, .viewMask = kMask8, .caption = "Slope up to",
         .label = "Slope up to",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 48000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_BE_SPEECH, .viewMask = kMask8, .caption = "Speech detection"},
    featureKeyed<kBassExciterWorkerRows, &SW::voice_effect>(
        {.cls = RowClass::Float, .id = PARAM_BE_voice_effect, .viewMask = kMask8,
         .caption = "Reduce Bass Exciter for speech by", .label = "Reduce on speech",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%.0f %%"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_BE_INSANE_SETTINGS, .viewMask = kMask8,
     .caption = "Advanced settings"},
    {.cls = RowClass::Spectrum, .id = INPUT_BE, .viewMask = kMask8,
     .flags = kFollowBypass | kActiveFollowsVisibility},
    {.cls = RowClass::Spectrum, .id = OUTPUT_BE, .viewMask = kMask8,
     .flags = kFollowBypass | kActiveFollowsVisibility},
    loopRow(kExciterHarmonics),
    {.cls = RowClass::Hr, .id = ID_BE_MAIN_EXCITER_2, .idStep = 1, .viewMask = kMask8,
     .caption = RowText(&exciterHarmonicCaption)},
    harmonicRow<&SW::harmonic_volume>(
        {.cls = RowClass::FloatDb, .id = PARAM_exciter_volume_2, .idStep = 1, .viewMask = kMask8,
         .caption = "Volume", .label = RowText(&loopNumber<kParamExciterVolume2Label, 1, 2>),
         .args = {.decimals = 1, .scale = 10, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB (%.0f%%)"}}),
    harmonicRow<&SW::original_start_freq>(
        {.cls = RowClass::Float, .id = PARAM_exciter_original_start_freq_2, .idStep = 1, .viewMask = kMask8,
         .caption = "Up to", .label = RowText(&loopNumber<kParamExciterOriginalStartFreq2Label, 1, 2>),
         .args = kExciterFrequencyArgs}),
    harmonicRow<&SW::original_mul_start>(
        {.cls = RowClass::FloatDb, .id = PARAM_exciter_original_mul_start_2, .idStep = 1, .viewMask = kMask8,
         .caption = "Effect strength",
         .label = RowText(&loopNumber<kParamExciterOriginalMulStart2Label, 1, 2>),
         .args = kExciterMultiplierArgs}),
    harmonicRow<&SW::original_mid1_freq>(
        {.cls = RowClass::Float, .id = PARAM_exciter_original_mid1_freq_2, .idStep = 1, .viewMask = kMask8,
         .caption = "Above", .label = RowText(&loopNumber<kParamExciterOriginalMid1Freq2Label, 1, 2>),
         .args = kExciterFrequencyArgs}),
    harmonicRow<&SW::original_mul_mid1>(
        {.cls = RowClass::FloatDb, .id = PARAM_exciter_original_mul_mid1_2, .idStep = 1, .viewMask = kMask8,
         .caption = "Effect strength",
         .label = RowText(&loopNumber<kParamExciterOriginalMulMid12Label, 1, 2>),
         .args = kExciterMultiplierArgs}),
    harmonicRow<&SW::original_mid2_freq>(
        {.cls = RowClass::Float, .id = PARAM_exciter_original_mid2_freq_2, .idStep = 1, .viewMask = kMask8,
         .caption = "Above", .label = RowText(&loopNumber<kParamExciterOriginalMid2Freq2Label, 1, 2>),
         .args = kExciterFrequencyArgs}),
    harmonicRow<&SW::original_mul_mid2>(
        {.cls = RowClass::FloatDb, .id = PARAM_exciter_original_mul_mid2_2, .idStep = 1, .viewMask = kMask8,
         .caption = "Effect strength",
         .label = RowText(&loopNumber<kParamExciterOriginalMulMid22Label, 1, 2>),
         .args = kExciterMultiplierArgs}),
    harmonicRow<&SW::original_end_freq>(
        {.cls = RowClass::Float, .id = PARAM_exciter_original_end_freq_2, .idStep = 1, .viewMask = kMask8,
         .caption = "Stop at", .label = RowText(&loopNumber<kParamExciterOriginalEndFreq2Label, 1, 2>),
         .args = kExciterFrequencyArgs}),
    harmonicRow<&SW::phase_shift>(
        {.cls = RowClass::Float, .id = PARAM_exciter_invert_phase_2, .idStep = 1, .viewMask = kMask8,
         .caption = "Phase shift", .label = RowText(&loopNumber<kParamExciterInvertPhase2Label, 1, 2>),
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 2, .curve = 1, .displayScale = kShownInDegrees,
                  .format = "%+4.f deg"}}),
    loopEnd(),
};

}  // namespace

RowTable bassExciterRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
