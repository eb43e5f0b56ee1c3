// The "Sub Bass Boost" page of True Bass.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::TrueBass),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_BIYF_EQ, .viewMask = kMask8, .caption = "Sub Bass Boost",
     .args = {.level = 3}},
    {.cls = RowClass::Peq, .id = PARAM_biyf_equalizer_peq, .viewMask = kMask8, .caption = "PEQ",
     .label = "PEQ", .key = "BEqPeq", .args = {.curveRecord = &subBassBoostCurve}, .flags = kFollowBypass},
    {.cls = RowClass::Hr, .id = ID_BIYF_EQ_MAIN, .viewMask = kMask8, .caption = "Equalizer"},
    tableRanged<&EqualizerSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_biyf_equalizer_on, .viewMask = kMask8, .caption = "Sub Bass Boost",
         .label = "Sub Bass Boost Enabled", .key = "BEqOn", .args = kSwitchArgs}),
    {.cls = RowClass::Enum, .id = PARAM_BIYF_EQ_PEQ_on, .viewMask = kMask8, .caption = "Parametric EQ",
     .label = "Use parametric equalizer", .key = "BEqPOn",
     .args = {.scale = 10, .list = &parametricEqOptions}},
    featureKeyed<kSubBassBoostCompressorRows, &AgcEngineSubSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_biyf_equalizer_diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Bool, .id = PARAM_biyf_equalizer_hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "BEqHear", .flags = kNoSettingsEntry},
    {.cls = RowClass::Hr, .id = ID_BIYF_EQ_PEQ, .viewMask = kMask8, .caption = "Parametric equalizer"},
    {.cls = RowClass::Float, .id = PARAM_BIYF_EQ_PEQ_Frequency_0, .viewMask = kMask8, .caption = "Frequency",
     .label = "Parametric equalizer frequency 1", .key = "BStPFrq1",
     .args = {.kind = TYPE_FLOAT, .decimals = -1, .minimum = 10, .maximum = 1000, .scale = 100000, .curve = 2,
              .displayScale = kShownAsIs, .format = "%.0f Hz"}, .bound = constant(10)},
    {.cls = RowClass::Float, .id = PARAM_BIYF_EQ_PEQ_Q_0, .viewMask = kMask8, .caption = "Q",
     .label = "Parametric equalizer Q 1", .key = "BStPQ1",
     .args = {.kind = TYPE_FLOAT, .decimals = 2, .minimum = 1, .maximum = 12, .scale = 100, .curve = 2,
              .displayScale = kShownAsIs, .format = "%.2f"}, .bound = constant(1)},
    {.cls = RowClass::Hr, .id = ID_BIYF_EQ_COMPRESSOR_OUTPUT, .viewMask = kMask8, .caption = "Effect"},
    {.cls = RowClass::FloatDb, .id = PARAM_biyf_biyfEqualizer_effectStrength, .viewMask = kMask8,
     .caption = "Effect strength", .label = "Compressor Effect strength", .key = "BeqStre",
     .args = {.decimals = 1, .minimum = 1, .maximum = 4, .scale = 32, .curve = 1, .reference = 1,
              .displayScale = kShownInPercent, .format = "%.1f dB (%.0f %%)"}, .bound = constant(1)},
    {.cls = RowClass::DisplayTwo, .id = ID_BIYF_CompressorEffect, .viewMask = kMask8,
     .args = {.meter = atEntry(kMeter2, 72, 73)}, .flags = kFollowBypass},
    {.cls = RowClass::Float, .id = PARAM_biyf_biyfEqualizer_reduction, .viewMask = kMask8,
     .caption = "Reduce boost for already loud bass", .label = "Minimum remaining level", .key = "BEqDrop",
     .args = {.kind = TYPE_FLOAT, .decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1,
              .displayScale = kShownInPercent, .format = "%.0f %%"}},
    {.cls = RowClass::Hr, .id = ID_BIYF_EQ_COMPRESSOR2, .viewMask = kMask8, .caption = "Loudness detection"},
    featureKeyed<kSubBassBoostCompressorRows, &AgcEngineSubSettings::threshold>(
        {.cls = RowClass::FloatDb, .id = PARAM_biyf_Singleband_threshold, .viewMask = kMask8,
         .caption = "Threshold", .label = "Threshold", 
         .args = {.decimals = 1, .scale = 524288, .curve = 5,
                  .reference = 32768, .displayScale = kShownAsIs, .format = "%.1f dB"}, .bound = constant(1024)}),
    featureKeyed<kSubBassBoostCompressorRows, &AgcEngineSubSettings::limitLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_biyf_Singleband_clip, .viewMask = kMask8, .caption = "Limiter",
         .label = "Limit level", 
         .args = {.decimals = 1, .scale = 33554432, .curve = 5,
                  .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB", .highLabel = "off",
                  .highLabelValue = 2050000}, .bound = constant(4096)}),
    featureKeyed<kSubBassBoostCompressorRows, &AgcEngineSubSettings::attackMs>(
        {.cls = RowClass::Float, .id = PARAM_biyf_Singleband_downspeed, .viewMask = kMask8,
         .caption = "Attack time", .label = "Attack (time to drop 86%% in ms)", 
         .args = {.kind = TYPE_FLOAT, .decimals = -1, .scale = 10000, .curve = 3,
                  .displayScale = kShownAsIs, .format = "%.1f$ ms"}, .bound = constant(0.5)}),
    featureKeyed<kSubBassBoostCompressorRows, &AgcEngineSubSettings::releaseMs>(
        {.cls = RowClass::Float, .id = PARAM_biyf_Singleband_upspeed, .viewMask = kMask8,
         .caption = "Release time", .label = "Release (time to rise 10 dB in ms)", 
         .args = {.kind = TYPE_FLOAT, .decimals = -1, .scale = 1000000,
                  .curve = 8, .displayScale = kShownAsIs, .format = "%.1f$ ms"}, .bound = constant(0.3125)}),
    featureKeyed<kSubBassBoostCompressorRows, &AgcEngineSubSettings::ratio>(
        {.cls = RowClass::FloatRev, .id = PARAM_biyf_Singleband_ratio, .viewMask = kMask8, .caption = "Ratio",
         .label = "Ratio", 
         .args = {.decimals = 0, .scale = 10000, .curve = 5,
                  .displayScale = kShownAsIs, .format = "%.1f$ : 1"}, .bound = constant(1)}),
    featureKeyed<kSubBassBoostCompressorRows, &AgcEngineSubSettings::bs1770Bass>(
        {.cls = RowClass::Bool, .id = PARAM_biyf_Singleband_itu1770_bass, .viewMask = kMask8,
         .caption = "ITU-BS.1770", .label = "ITU-BS.1770 Bass"}),
    featureKeyed<kSubBassBoostEngineRows, &AgcEngineSettings::releaseHoldMs>(
        {.cls = RowClass::Float, .id = PARAM_biyf_Singleband_release_hold, .viewMask = kMask8,
         .caption = "Release hold", .label = "Release hold speed", 
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f ms"}}),
    {.cls = RowClass::DisplayTwo, .id = ID_BIYF_Singleband_OutBar, .viewMask = kMask8,
     .args = {.meter = atEntry(kMeter5, 70, 71)}, .flags = kFollowBypass},
    {.cls = RowClass::DisplayDbs, .id = ID_BIYF_Singleband_OutBar_DBS, .viewMask = kMask8,
     .args = {.meter = kMeter6}, .flags = kFollowBypass},
};

}  // namespace

RowTable subBassBoostRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
