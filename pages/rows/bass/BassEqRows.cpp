// The "Bass EQ" page: location, mode, response speed, loud-band protection and
// speech.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr MeterArgs kMeter4 = {.style = 1, .range = -24, .offset = 12, .grid = 6, .subStep = 1, .byteA = 0,
                               .byteB = 0, .colour = 27, .value64 = 0, .intValue = -1, .byteC = 0};

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::SpectrumBassCorrection),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_NCME_BASS, .viewMask = kMask8, .caption = "Bass EQ",
     .args = {.level = 2, .groupName = "Bass EQ"}},
    featureKeyed<kBassEqRuleRows, &MultibandSettings::placement>(
        {.cls = RowClass::Enum, .id = PARAM_NCME_BASS_after_mb1, .viewMask = kMask8, .caption = "Location",
         .label = "After multiband", .args = {.scale = 20, .list = &bassEqPlaceOptions},
         .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Hr, .id = ID_OPEN_NCME_BASS_BANDSETTINGS, .viewMask = kMask8,
     .caption = "Band settings"},
    {.cls = RowClass::Hr, .id = ID_NCME_BASS_SPEEDETC, .viewMask = kMask8, .caption = "Responsiveness"},
    {.cls = RowClass::Hr, .id = ID_NCME_BASS_MAIN, .viewMask = kMask8, .caption = "Main"},
    featureKeyed<kBassEqRuleRows, &MultibandSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_NCME_BASS_on, .viewMask = kMask8, .caption = "Enable Bass EQ",
         .label = "Enabled", .args = kSwitchArgs}),
    {.cls = RowClass::Bool, .id = PARAM_NCME_BASS_Hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "NCBHear"},
    featureKeyed<kBassEqRuleRows, &MultibandSettings::bandMode>(
        {.cls = RowClass::Enum, .id = PARAM_ncme_bass_mode_dorin, .viewMask = kMask8, .caption = "Mode",
         .label = "Dorin mode", .args = {.scale = 20, .list = &bassEqModeOptions}}),
    {.cls = RowClass::Hr, .id = ID_NCME_BASS_SPEED, .viewMask = kMask8, .caption = "Response speed"},
    featureKeyed<kBassEqRuleRows, &MultibandSettings::releaseMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_NCME_BASS_ReleaseMultiplier, .viewMask = kMask8,
         .caption = "Adjustment time", .label = "Adjust time", 
         .args = {.kind = TYPE_FLOAT, .decimals = -2, .scale = 25000, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.1f sec"}, .bound = constant(500)}),
    featureKeyed<kBassEqRuleRows, &MultibandSettings::attackMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_NCME_BASS_AttackMultiplier, .viewMask = kMask8,
         .caption = "Acceleration at sudden gain jumps", .label = "Relative kick time", 
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 1024, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.1f", .reciprocal = 1}, .bound = constant(0.1)}),
    featureKeyed<kBassEqRuleRows, &MultibandSettings::rmsSizeMs>(
        {.cls = RowClass::Int, .id = PARAM_NCME_BASS_rms_size, .viewMask = kMask8, .caption = "RMS size",
         .label = "RMS size (ms)", 
         .args = {.kind = TYPE_INT, .scale = 500, .format = "%d ms"}}),
    {.cls = RowClass::Hr, .id = ID_NCME_BASS_ABRUPT, .viewMask = kMask8, .caption = "Loud bands protection"},
    featureKeyed<kBassEqRuleRows, &MultibandSettings::abruptChangeProtection>(
        {.cls = RowClass::Bool, .id = PARAM_NCME_BASS_sudden_jump_protection_on, .viewMask = kMask8,
         .caption = "Reduce boost at sudden jumps (per band) above", .label = "Abrupt change protection"}),
    featureKeyed<kBassEqRuleRows, &MultibandSettings::abruptChangeReductionDb>(
        {.cls = RowClass::Float, .id = PARAM_NCME_BASS_sudden_jump_level_boost, .viewMask = kMask8,
         .caption = "Reduce boost at sudden jumps (per band) above",
         .label = "Abrupt change protection - Reduce effect", 
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 96, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_NCME_BASS_MISC, .viewMask = kMask8, .caption = "Median display"},
    {.cls = RowClass::Hr, .id = ID_NCME_BASS_SPEECH, .viewMask = kMask8, .caption = "Speech"},
    featureKeyed<kBassEqRuleRows, &MultibandSettings::speechReductionAllBands>(
        {.cls = RowClass::Float, .id = PARAM_NCME_BASS_voice_effect_allbands, .viewMask = kMask8,
         .caption = "Reduce Bass EQ for speech by", .label = "Reduce on speech", 
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f %%"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_NCME_BASS_NOFBANDS, .viewMask = kMask8, .caption = "Bands"},
    featureKeyed<kBassEqRuleRows, &MultibandSettings::bandCount>(
        {.cls = RowClass::Enum, .id = PARAM_NCME_BASS_Bands, .viewMask = kMask8, .caption = "Bands",
         .label = "Number of bands", .args = {.scale = 32, .list = &bassEqBandCountOptions},
         .bound = constant(2)}),
    {.cls = RowClass::Hr, .id = ID_OPEN_NCME_BASS_FLATNESS, .viewMask = kMask8,
     .caption = "Flat frequency response"},
    {.cls = RowClass::Float, .id = PARAM_NCME_BASS_flat_frequency_response, .viewMask = kMask8,
     .caption = "Flat frequency response", .label = "Flat frequency response", .key = "NCBFlat",
     .args = {.kind = TYPE_FLOAT, .decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1,
              .displayScale = kShownInPercent, .format = "%.0f%%"},
     .flags = kNoSettingsEntry | kNotFromPresets},
    featureKeyed<kBassEqRuleRows, &MultibandSettings::flatBandTops>(
        {.cls = RowClass::Bool, .id = PARAM_NCME_BASS_wavessquared, .viewMask = kMask8,
         .caption = "Flat band tops", .label = "Flat band tops"}),
    featureKeyed<kBassEqRuleRows, &MultibandSettings::flatness>(
        {.cls = RowClass::Float, .id = PARAM_NCME_BASS_flat_frequency_response_new, .viewMask = kMask8,
         .caption = "Flat frequency response", .label = "Flat frequency response new", 
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    featureKeyed<kBassEqRuleRows, &MultibandSettings::protectOddShapes>(
        {.cls = RowClass::Bool, .id = PARAM_NCME_BASS_protect_weird_shapes, .viewMask = kMask8,
         .caption = "Protect", .label = "Flat band tops - Protect weird shapes", 
         .flags = kNoSettingsEntry | kNotFromPresets}),
    {.cls = RowClass::Bool, .id = PARAM_NCME_BASS_HIDEMEDIAN, .viewMask = kMask8,
     .caption = "Show median display", .label = "Hide median", .key = "NCBHiMed",
     .flags = kNoSettingsEntry | kNotFromPresets},
    {.cls = RowClass::Hr, .id = ID_NCME_BASS_COMPAT, .viewMask = kMask8, .caption = "Compatibility"},
    featureKeyed<kBassEqRuleRows, &MultibandSettings::immediateAttack>(
        {.cls = RowClass::Bool, .id = PARAM_BASSEQ_immediate_attack, .viewMask = kMask8,
         .caption = "Legacy attack", .label = "Immediate attack", .flags = kDeprecated}),
    {.cls = RowClass::Hr, .id = ID_OPEN_NCME_BASS_OVERVIEW, .viewMask = kMask8, .caption = "Overview"},
    loopRow(kBassEqBands),
    {.cls = RowClass::DisplayTwo, .id = ID_NCME_BASS_OutBar_band0, .idStep = 1, .viewMask = kMask8,
     .args = {.meter = atEntry(kMeter4, 271, 280, 1)}, .active = bassBandActive<BassBandRule::BelowLast>,
     .flags = kFollowBypass},
    {.cls = RowClass::Bool, .id = PARAM_NCME_BASS_monitor_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "Monitor", .label = "Monitor", .key = {"NCBMon%d", Numbering::IndexPlus1},
     .args = kSwitchArgs, .active = bassBandActive<BassBandRule::BelowLast>,
     .flags = kNoSettingsEntry},
    loopEnd(),
};

}  // namespace

RowTable bassEqRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
