// The "Limiting & Clipping" page: the meters of the limiters and clippers.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::GlobalProcessing),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_LIMITINGCLIPPING, .viewMask = kMask8,
     .caption = "Limiting & Clipping", .args = {.level = 1, .groupName = "Limiting & Clipping"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_GENCOM_HARDLIMIT, .viewMask = kMask8,
     .caption = "Final peak remover"},
    sectionRow(SettingsSection::ClipperCommon),
    tableKeyed<&HardLimitSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_HardLimit, .viewMask = kMask8,
         .caption = "Remove any remaining peaks after clipper", .label = "Hard limit output", 
         .args = kSwitchArgs}),
    tableKeyed<&HardLimitSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_HardLimit_Diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Hard limit - difference", .flags = kActiveFollowsVisibility}),
    tableKeyed<&HardLimitSettings::limitTime>(
        {.cls = RowClass::Float, .id = PARAM_HardLimit_Faster, .viewMask = kMask8, .caption = "Limit time",
         .label = "Hard limit - faster", 
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 100, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%4.1f ms/dB"}, .bound = constant(2)}),
    {.cls = RowClass::Float, .id = PARAM_HardLimit_Headroom_UNUSED, .viewMask = kMask8, .caption = "Headroom",
     .label = "Hard limit - headroom", .key = "LdHLHead",
     .args = {.kind = TYPE_FLOAT, .decimals = 3, .minimum = 0, .maximum = 0.01, .scale = 1, .curve = 1,
              .displayScale = kShownAsIs, .format = "%.2f dB"}, .flags = kNoSettingsEntry},
    {.cls = RowClass::Hr, .id = ID_OPEN_GENCOM_HARDLIMIT_MORE, .viewMask = kMask8,
     .caption = "Final peak remover settings"},
    blockField<&ProcessorSettings::truePeakLimit, &TruePeakLimitSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_TruePeakLimit_on, .viewMask = kMask8,
         .caption = "Hold the audio output under a true-peak ceiling", .label = "True peak limit",
         .args = kSwitchArgs}),
    blockField<&ProcessorSettings::truePeakLimit, &TruePeakLimitSettings::ceilingDb>(
        {.cls = RowClass::Float, .id = PARAM_TruePeakLimit_ceiling, .viewMask = kMask8,
         .caption = "True-peak ceiling", .label = "True peak ceiling",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 120, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dBTP"},
         .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Hr, .id = ID_OPEN_GENCOM_LOSSY, .viewMask = kMask8,
     .caption = "Prepare for lossy compression (MP3/AAC/OGG/...)"},
    sectionRow(SettingsSection::ClipperLossy),
    {.cls = RowClass::Hr, .id = ID_OPEN_GENCOM_LOSSY_FM, .viewMask = kMask8,
     .caption = "Protect lossy FM stream to transmitter", .flags = kActiveFollowsVisibility},
    {.cls = RowClass::Hr, .id = ID_OPEN_GENCOM_ATTENUATEHIGHS, .viewMask = kMask8,
     .caption = "Reduce highs on streaming outputs"},
    {.cls = RowClass::Bool, .id = PARAM_StreamingOutput_deemphasize_on, .viewMask = kMask8,
     .caption = "Reduce brightness", .label = "De-emhpasize stream", .key = "StAtEnab"},
    {.cls = RowClass::Float, .id = PARAM_StreamingOutput_deemphasize_emphasis, .viewMask = kMask8,
     .caption = "Reduce brightness (de-emphasis)", .label = "De-emhpasize stream time", .key = "StAtTime",
     .args = {.kind = TYPE_FLOAT, .decimals = 1, .minimum = 0, .maximum = 25, .scale = 100, .curve = 1,
              .displayScale = kShownAsIs, .format = "%.1f µs"}},
};

}  // namespace

RowTable limitingClippingRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
