// The old multiband compressor's pages (deprecated, kept for old settings):
// its switches, type, voice protection, band locking, steepness protection,
// post filter, speed links and total level control, and its ten bands.
// Files number the bands two below their keys: band 1 is stored as
// "... - Band -1".
#include "pages/BlockFieldRow.h"
#include "dsp/DisplayHistory.h"
#include "pages/rows/processing/MultibandBandPages.h"
#include "pages/rows/processing/MultibandBandTables.h"
#include "params/PFloat.h"

namespace velorin {

namespace {

using PS = ProcessorSettings;
using O = OldMultibandSettings;
constexpr int32_t kOldBands = 10;

// The band loop runs over the band numbers 1 .. 10: the arrays' index and
// the keys' number.
int32_t bandNumber(int32_t pass)
{
    return pass + 1;
}

template <auto Member>
constexpr Binding oldBand()
{
    return settingsArray<&PS::oldMultiband, Member>();
}

// A settings name printed with the band number minus 2.
template <const char* Format>
const char* fileBandName(const RowContext& c)
{
    return c.parSet.formatString(Format, static_cast<int>(c.index - 2));
}
const char* bandText(const RowContext& c)
{
    return c.parSet.formatString("%d", static_cast<int>(c.index));
}

constexpr char kFrequencyName[] = "Center frequency - Band %d";
constexpr char kEqualizerName[] = "Equalizer position - Band %d";
constexpr char kVolumeName[] = "Maximum volume - Band %d";
constexpr char kAttackName[] = "Attack speed - Band %d";
constexpr char kDecayName[] = "Decay speed - Band %d";
constexpr char kClipName[] = "Relative clip position - Band %d";

// A member of the band loop: id firstId + number - 1, the key printed with
// the band number, the settings name with the number minus 2.
// A row of each band of `Member`: its key (numbered by the band) and range
// come from the band field's table row.
template <auto Member>
consteval ParameterRow oldBandRow(RowClass cls, int32_t firstId, const char* caption,
                                  const char* (*label)(const RowContext&), const RowArgs& args,
                                  RowRule active = nullptr)
{
    ParameterRow row = {.cls = cls, .id = firstId - 1, .idStep = 1, .viewMask = kMask8, .caption = caption,
                        .label = label, .args = args, .bound = oldBand<Member>(), .active = active};
    row = tableKeyed<Member>(row);
    row.key.numbering = Numbering::Index;
    return row;
}

constexpr ParameterRow oldBandLoop()
{
    ParameterRow row = loopRow(kOldBands);
    row.indexMap = bandNumber;
    return row;
}

bool multiband1Off(const RowContext& c) { return valueOf(c, PARAM_multiband3_on) == 0.0; }
bool totalLimiting(const RowContext& c) { return valueOf(c, PARAM_MultibandFinalLimiterValue) < 1.0; }

// When a link switch is shown and on and a client moved one of its ten
// sliders (and not the switch itself), every slider takes the value of the
// last one moved. The client marks are taken either way.
void linkSliders(const RowContext& c, int32_t switchId, int32_t firstSliderId)
{
    Parameter* link = c.parSet.parameterById(switchId);
    if (link == nullptr || link->enabled == 0 || parameterValue(link) == 0.0) return;
    bool moved = false;
    double value = 0.0;
    for (int32_t n = 0; n < kOldBands; ++n) {
        Parameter* slider = c.parSet.parameterById(firstSliderId + n);
        if (slider == nullptr || slider->takeChangeFlag(kSummaryIndex) == 0) continue;
        moved = true;
        value = parameterValue(slider);
    }
    if (!moved || link->takeChangeFlag(kSummaryIndex) != 0) return;
    for (int32_t n = 0; n < kOldBands; ++n) {
        if (auto* slider = dynamic_cast<PFloat*>(c.parSet.parameterById(firstSliderId + n)))
            slider->setValueSnapped(static_cast<float>(value));
    }
}

// Once, after the last band.
void linkBandSpeeds(const RowContext& c)
{
    if (c.index != kOldBands) return;
    linkSliders(c, PARAM_MultibandLinkAttackSpeeds, PARAM_MultibandAtt1);
    linkSliders(c, PARAM_MultibandLinkDecaySpeeds, PARAM_MultibandDec1);
}

constexpr RowArgs kFraction = {.decimals = 2, .scale = 1, .curve = 1, .displayScale = kShownAsIs,
                               .format = "%4.2f"};
constexpr RowArgs kVoiceBand = {.scale = 10, .format = "band %d"};
// Band n (1 .. 10) shows its gain per channel, meter history entries
// 76 + 2n and 77 + 2n.
constexpr MeterArgs kOldBandMeter = atEntry({.style = 1, .range = -18, .offset = 0, .grid = 6, .subStep = 1,
                                             .colour = 11},
                                            76, 77, 2);

constexpr ParameterRow kOldMultibandRows[] = {
    sectionRow(SettingsSection::MultibandCompressor),
    withFlags(kDeprecated, withActive(multiband1Off, page(ID_SUBLEVEL_MULTIBAND, kMask8, 3, nullptr, "Old multiband compressor"))),
    heading(ID_OPEN_MB, kMask8, "General"),
    blockField<&PS::oldMultiband, &O::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_MultibandEnabled, .viewMask = kMask8,
         .caption = "Old Multiband", .label = "Enabled", .args = kSwitchArgs, .active = multiband1Off,
         .flags = kDeprecated}),
    blockField<&PS::oldMultiband, &O::difference>(
        {.cls = RowClass::Bool, .id = PARAM_MultibandDiff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .args = kCheck, .flags = kActiveFollowsVisibility}),
    heading(ID_OPEN_MBEQ, kMask8, "Equalizer"),
    blockField<&PS::oldMultiband, &O::equalizerEnabled>(
        {.cls = RowClass::Bool, .id = PARAM_MultibandEnableEqualizer, .viewMask = kMask8,
         .caption = "Equalizer", .label = "Equalizer enabled", .args = kSwitchArgs}),
    blockField<&PS::oldMultiband, &O::equalizeAfter>(
        {.cls = RowClass::Bool, .id = PARAM_MultibandEqualizerBeforeMultiband, .viewMask = kMask8,
         .caption = "Equalize after multiband", .label = "Equalize after multiband compression",
         .args = kCheck, .active = isOn<PARAM_MultibandEnableEqualizer>}),
    blockField<&PS::oldMultiband, &O::clippingEnabled>(
        {.cls = RowClass::Bool, .id = PARAM_MultibandEnableClipping, .viewMask = kMask8,
         .caption = "Clip bands", .label = "Clipping enabled", .args = kSwitchArgs}),
    heading(ID_OPEN_MBBEHAV, kMask8, "Type"),
    blockField<&PS::oldMultiband, &O::compressAmount>(
        {.cls = RowClass::Float, .id = PARAM_MultibandLimiter, .viewMask = kMask8,
         .caption = "Limit <--> Compress", .label = "Above Top Limiter", .args = kFraction}),
    heading(ID_OPEN_MBSETT, kMask8, "Settings"),
    blockField<&PS::oldMultiband, &O::flatResponse>(
        {.cls = RowClass::Bool, .id = PARAM_Multiband_FlatResponse, .viewMask = kMask8,
         .caption = "Flat frequency response", .label = "Flat frequency response enabled",
         .args = kCheck}),
    heading(ID_OPEN_MBVOICES, kMask8, "Loud voices"),
    blockField<&PS::oldMultiband, &O::voiceProtection>(
        {.cls = RowClass::FloatDb, .id = PARAM_multiband_loud_frequency_protection_strength,
         .viewMask = kMask8, .caption = "Voice protection", .label = "Voice protection strength",
         .args = {.decimals = 2, .scale = 5, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.2f dB (%.0f%%)"}}),
    blockField<&PS::oldMultiband, &O::voiceFirstBand>(
        {.cls = RowClass::Int, .id = PARAM_multiband_loud_frequency_protection_strength_first_band,
         .viewMask = kMask8, .caption = "Voice protection from", .label = "Voice protection first band",
         .args = kVoiceBand}),
    blockField<&PS::oldMultiband, &O::voiceLastBand>(
        {.cls = RowClass::Int, .id = PARAM_multiband_loud_frequency_protection_strength_last_band,
         .viewMask = kMask8, .caption = "Voice protection up to", .label = "Voice protection last band",
         .args = kVoiceBand}),
    heading(ID_OPEN_MB12, kMask8, "Link bands"),
    blockField<&PS::oldMultiband, &O::lockBands12>(
        {.cls = RowClass::Float, .id = PARAM_multiband_mb11_lock_band_1_2, .viewMask = kMask8,
         .caption = "Lock band 1+2", .label = "Band 1+2 locking strength", .args = kFraction}),
    heading(ID_OPEN_MBARTIFACT, kMask8, "Artifact protection"),
    blockField<&PS::oldMultiband, &O::steepnessProtection>(
        {.cls = RowClass::Bool, .id = PARAM_Multiband_Steepness_on, .viewMask = kMask8,
         .caption = "Steepness protection", .label = "Channel separation steepness protection enabled",
         .args = kCheck}),
    blockField<&PS::oldMultiband, &O::maxSteepness>(
        {.cls = RowClass::Float, .id = PARAM_Multiband_Steepness, .viewMask = kMask8,
         .caption = "Max steepness", .label = "Channel separation steepness (maximum artifact strength)",
         .args = {.decimals = 2, .scale = 10, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f%%"},
         .active = isOn<PARAM_Multiband_Steepness_on>}),
    heading(ID_OPEN_MBPOST, kMask8, "Distortion cleanup"),
    blockField<&PS::oldMultiband, &O::postFilter>(
        {.cls = RowClass::Bool, .id = PARAM_MultibandPostprocess, .viewMask = kMask8,
         .caption = "Post filter (cleanup distortion)", .label = "Postprocessing enabled",
         .args = kCheck}),
    heading(ID_OPEN_MBLINK, kMask8, "User interface behavior"),
    {.cls = RowClass::Bool, .id = PARAM_MultibandLinkAttackSpeeds, .viewMask = kMask8,
     .caption = "Link upspeeds", .label = "Attack speeds linked", .key = "MbLinkAt", .args = kCheck,
     .bound = displayField<&GuiPreferences::attackSpeedsLinked>()},
    {.cls = RowClass::Bool, .id = PARAM_MultibandLinkDecaySpeeds, .viewMask = kMask8,
     .caption = "Link downspeeds", .label = "Decay speeds linked", .key = "MbLinkDc", .args = kCheck,
     .bound = displayField<&GuiPreferences::decaySpeedsLinked>()},
    heading(ID_OPEN_MBSINGLE, kMask8, "Total level control (DEPRECATED)"),
    blockField<&PS::oldMultiband, &O::totalSoftLimit>(
        {.cls = RowClass::Float, .id = PARAM_MultibandFinalLimiterValue, .viewMask = kMask8,
         .caption = "Total soft limit", .label = "Final limiter value", .args = kFraction}),
    blockField<&PS::oldMultiband, &O::totalDownspeed>(
        {.cls = RowClass::Float, .id = PARAM_MultibandFinalLimiterDecaySpeed, .viewMask = kMask8,
         .caption = "Total downspeed", .label = "Final limiter decay speed",
         .args = {.decimals = 4, .scale = 1, .curve = 10, .displayScale = kShownAsIs, .format = "%5.3f"},
         .active = totalLimiting}),
    blockField<&PS::oldMultiband, &O::totalClipLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_MultibandFinalLimiterClipValue, .viewMask = kMask8,
         .caption = "Total clip level", .label = "Final limiter clipping",
         .args = {.decimals = 0, .scale = 50, .curve = 5, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.2f dB (%.0f%%)"},
         .active = totalLimiting}),
    page(ID_SUBLEVEL_MULTIBAND_BANDS, kMask8, 3, nullptr, "Bands"),
    heading(ID_OPEN_MBBANDS, kMask8, "Bands"),
    oldBandLoop(),
    {.cls = RowClass::DisplayText, .id = ID_MultibandLegacy_Label_band1 - 1, .idStep = 1, .viewMask = kMask8,
     .caption = "Band %s", .args = {.maxLength = 31}, .bound = computedText(bandText)},
    oldBandRow<&O::centreFrequency>(RowClass::Float, PARAM_Multiband_Freq1, "Frequency",
                                    fileBandName<kFrequencyName>,
                                    {.decimals = 0, .scale = 44100, .curve = -3, .displayScale = kShownAsIs,
                                     .format = "%.0f Hz"}),
    oldBandRow<&O::equalizerPosition>(RowClass::FloatDb, PARAM_MultibandEqualize1, "Equalizer",
                                      fileBandName<kEqualizerName>,
                                      {.decimals = 2, .scale = 25, .curve = 4, .reference = 1,
                                       .displayScale = kShownAsIs, .format = "%+4.2f dB (x%4.2f)"},
                                      isOn<PARAM_MultibandEnableEqualizer>),
    oldBandRow<&O::maxVolume>(RowClass::Float, PARAM_MultibandVol1, "Soft limit", fileBandName<kVolumeName>,
                              {.decimals = 0, .scale = 32768, .curve = 1, .displayScale = kShownAsIs,
                               .format = "%5.0f"}),
    oldBandRow<&O::attackSpeed>(RowClass::Float, PARAM_MultibandAtt1, "Upspeed", fileBandName<kAttackName>,
                                {.decimals = 4, .scale = 1, .curve = 20, .displayScale = kShownAsIs,
                                 .format = "%8.6f"}),
    oldBandRow<&O::decaySpeed>(RowClass::Float, PARAM_MultibandDec1, "Downspeed", fileBandName<kDecayName>,
                               {.decimals = 4, .scale = 1, .curve = 10, .displayScale = kShownAsIs,
                                .format = "%7.5f"}),
    oldBandRow<&O::clipPosition>(RowClass::FloatDb, PARAM_MultibandClip1, "Clip", fileBandName<kClipName>,
                                 {.decimals = 0, .scale = 50, .curve = 5, .reference = 1,
                                  .displayScale = kShownInPercent, .format = "%+.2f dB (%.0f%%)"},
                                 isOn<PARAM_MultibandEnableClipping>),
    {.cls = RowClass::DisplayTwo, .id = ID_Multiband_OutBar_Band1 - 1, .idStep = 1, .viewMask = kMask8,
     .caption = "", .args = {.meter = kOldBandMeter}, .flags = kFollowBypass, .after = linkBandSpeeds},
    loopEnd(),
};

}  // namespace

RowTable oldMultibandRows()
{
    return rowTable(kOldMultibandRows);
}

}  // namespace velorin
