// The AGC page: type and band counts of the legacy and the current AGC,
// levels, speeds, release gate, sudden jump protection, dynamic speeds, the
// current-level meters and the compatibility switches.
#include "pages/BlockFieldRow.h"
#include "chain/ProcessorSettings.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/AgcGeneralRowKit.h"
#include "pages/rows/processing/MultibandDetailRows.h"
#include "params/PFloat.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "pages/rows/processing/ProcessingRules.h"

namespace velorin {

namespace {

using PS = ProcessorSettings;

// The AGC's main band records.
template <auto Member>
constexpr Binding detectorField()
{
    return field<&agcMainDetectorMember<Member>>();
}
template <auto Member>
constexpr Binding engineField()
{
    return field<&agcMainEngineMember<Member>>();
}
// The row of a value of the main band's records that this page alone sets:
// its key and range from the field's row of kAgcMainEngineRows or
// kAgcMainDetectorRows, bound to the field.
template <auto Member>
consteval ParameterRow mainEngineRow(ParameterRow row)
{
    row = featureKeyed<kAgcMainEngineRows, Member>(row);
    row.bound = engineField<Member>();
    return row;
}
template <auto Member>
consteval ParameterRow mainDetectorRow(ParameterRow row)
{
    row = featureKeyed<kAgcMainDetectorRows, Member>(row);
    row.bound = detectorField<Member>();
    return row;
}
// The wideband release gate ("Release Gate Stop", "Gate level") holds the
// main band's two gate fields, which band 2's input gate rows on the "Bands"
// page hold as well: the adaptive AGC (type 3) takes them from those rows,
// every other type from these. The row that does not write the field shows
// it, so that both keep one value.
template <auto Locate>
void storeUnlessAdaptive(const RowContext& c)
{
    float* f = Locate(c);
    auto* slider = dynamic_cast<PFloatBase*>(c.parameter);
    if (f == nullptr || slider == nullptr) return;
    if (valueOf(c, PARAM_Agc_Type12) == 3.0) {
        if (slider->currentValue() != *f) slider->setValue(*f);
    } else if (*f != slider->currentValue()) {
        *f = slider->currentValue();
    }
}

// The legacy AGC (type 1) has up to three bands, the current one up to four
// with a bass band from two bands on.
bool legacyAgc(const RowContext& c)
{
    return valueOf(c, PARAM_Agc_Type12) == 1.0;
}

bool agcBassBand(const RowContext& c)
{
    return valueOf(c, PARAM_AGC2_UseTwoBands) > 1.0 && !legacyAgc(c);
}

bool agcDynamics(const RowContext& c)
{
    return isBetweenLabels(c, PARAM_AGC2_dynamicattackrelease_dynamic_speed_change) && !legacyAgc(c);
}

bool agcJumpProtectionSettings(const RowContext& c)
{
    return valueOf(c, PARAM_Agc_Type12) == 2.0 && valueOf(c, PARAM_AGC2_sudden_jump_protection_on) != 0.0;
}

// The current-level bars: from the legacy band count for type 1, else from
// the current AGC's bands.
template <int Bar>
bool agcBar(const RowContext& c)
{
    if (legacyAgc(c)) return valueOf(c, PARAM_Dualband_UseTwoBands) > Bar;
    const double bands = valueOf(c, PARAM_AGC2_UseTwoBands);
    switch (Bar) {
    case 1: return agcBassBand(c);
    case 2: return true;
    default: return bands > Bar - 1;
    }
}

// The wideband bar and its label: while a band of the AGC uses wideband
// linking (the chain's flag, clear until processing ran), for the legacy AGC
// also with more than two bands.
bool agcWideband(const RowContext& c)
{
    if (legacyAgc(c) && valueOf(c, PARAM_Dualband_UseTwoBands) <= 2.0) return false;
    return c.sources.agcWidebandLinked();
}

constexpr MeterArgs kAgcLinearMeter = {.style = 0, .range = 0, .offset = 0, .grid = -1, .subStep = -1, .colour = 9};
constexpr MeterArgs kAgcBarMeter = {.style = 1, .range = -36, .offset = 0, .grid = 6, .subStep = 1, .byteA = 0,
                                    .byteB = 0, .colour = 9};

constexpr ParameterRow kAgcRows[] = {
    sectionRow(SettingsSection::Agc),
    page(ID_SUBLEVEL_AGC, kMask8, 2, "AGC", "AGC"),
    heading(ID_OPEN_AGC, kMask8, "AGC"),
    mainDetectorRow<&AgcEngineSubSettings::kind>(
        {.cls = RowClass::Enum, .id = PARAM_Agc_Type12, .viewMask = kMask8, .caption = "AGC type",
         .label = "AGC Type",
         .args = {.scale = 20, .list = &agcTypeOptions, .hasDefault = 1, .defaultValue = 1}}),
    featureKeyed<kAgcMainDetectorRows, &AgcEngineSubSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_DualbandEnabled, .viewMask = kMask8, .caption = "AGC",
         .label = "Enabled", .args = kSwitchArgs, .bound = constant(0)}),
    heading(ID_OPEN_AGC2_LEVELS_ADVANCED, kMask8, "Advanced level settings"),
    withActive(typeNot<PARAM_Agc_Type12, 3>, heading(ID_OPEN_AGC2_DYNAMICS, kMask8, "Dynamic attack/release")),
    heading(ID_OPEN_AGC2_ATTACK, kMask8, "More attack settings"),
    heading(ID_OPEN_AGC2_RELEASE, kMask8, "More release settings"),
    withActive(typeNot<PARAM_Agc_Type12, 3>, heading(ID_OPEN_AGC2_DYNAMIC_SLOWER, kMask8, "When moving slower")),
    withActive(typeNot<PARAM_Agc_Type12, 3>, heading(ID_OPEN_AGC2_DYNAMIC_FASTER, kMask8, "When moving faster")),
    withActive(typeIs<PARAM_Agc_Type12, 3>, heading(ID_OPEN_AGC_MORE_ADAPTIVE_DYNAMIC_CONTROL, kMask8, "More dynamics detection settings")),
    agc_general_rows::agcSwitch<&AgcSettings::bandCount>(
        {.cls = RowClass::Enum, .id = PARAM_Dualband_UseTwoBands, .viewMask = kMask8, .caption = "Bands",
         .label = "Number of AGC bands", .args = {.scale = 10, .list = &agcBandCountOptions},
         .active = typeIs<PARAM_Agc_Type12, 1>}),
    multiband_detail::containerField<&PS::agcMultiband, kAgcContainerFields, &MultibandSettings::bandCount>(
        {.cls = RowClass::Enum, .id = PARAM_AGC2_UseTwoBands, .viewMask = kMask8, .caption = "Bands",
         .label = "Number of AGC2 bands", .args = {.scale = 10, .list = &agc2BandCountOptions},
         .active = typeNot<PARAM_Agc_Type12, 1>}),
    {.cls = RowClass::Bool, .id = PARAM_DualbandDiff, .viewMask = kMask8, .caption = "Difference",
     .label = "Difference", .key = "AgDiff", .args = kCheck, .bound = constant(0),
     .flags = kNoSettingsEntry},
    {.cls = RowClass::Bool, .id = PARAM_DualbandHear, .viewMask = kMask8, .caption = "Hear", .label = "Hear",
     .key = "AgHear", .args = kCheck, .bound = constant(0)},
    heading(ID_WIDGET_METERS, kMask8, ""),
    heading(ID_OPEN_AGC2_SPEEDS3, kMask8, "Levels"),
    heading(ID_OPEN_AGC2_SPEEDS3_MORE, kMask8, "More levels settings"),
    controlRow<kAgcSharedRows, 2>({.cls = RowClass::FloatDb, .id = PARAM_DualbandDrive, .viewMask = kMask8,
                                   .caption = "Drive", .label = "Drive",
                                   .args = {.decimals = 1, .scale = 100, .curve = 1, .reference = 1,
                                            .displayScale = kShownInPercent, .format = "%+.1f dB"},
                                   .bound = detectorField<&AgcEngineSubSettings::levelScale>()}),
    controlRow<kAgcSharedRows, 0>({.cls = RowClass::FloatDb, .id = PARAM_DualbandVol1, .viewMask = kMask8,
                                   .caption = "Target level", .label = "Maximum volume - Band 1",
                                   .args = {.decimals = 1, .scale = 327680, .curve = 0, .reference = 32768,
                                            .displayScale = kShownAsIs, .format = "%+4.1f dB"},
                                   .bound = detectorField<&AgcEngineSubSettings::threshold>(),
                                   .after = fixedDisplay<kMaximumVolumeFactor>}),
    mainEngineRow<&AgcEngineSettings::initialGainLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_AGC2_StartupLevel, .viewMask = kMask8,
         .caption = "Relative startup level", .label = "Startup level",
         .args = {.decimals = 1, .scale = 64, .curve = 1, .reference = 1, .displayScale = kShownAsIs,
                  .format = "%+4.1f dB"},
         .active = typeIs<PARAM_Agc_Type12, 2>}),
    withActive(typeNot<PARAM_Agc_Type12, 1>, heading(ID_OPEN_AGC2_SPEECH, kMask8, "Speech detection")),
    controlRow<kAgcSharedEngineRows, 1>(
        {.cls = RowClass::FloatDb, .id = PARAM_DualbandVol_VoiceDetectionThresholdReduction, .viewMask = kMask8,
         .caption = "Reduce AGC threshold for speech to", .label = "Reduction on speech",
         .args = {.decimals = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownAsIs,
                  .format = "%+4.1f dB"},
         .bound = engineField<&AgcEngineSettings::speechThreshold>(), .active = typeNot<PARAM_Agc_Type12, 1>}),
    multiband_detail::containerField<&PS::agcMultiband, kAgcContainerFields, &MultibandSettings::speechBassLink>(
        {.cls = RowClass::Float, .id = PARAM_DualBandVol_voice_effect_basslinking, .viewMask = kMask8,
         .caption = "Link AGC bass band to main for speech to", .label = "Link bass band on speech",
         .args = {.decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f %%"},
         .active = typeNot<PARAM_Agc_Type12, 1>}),
    withActive(typeNot<PARAM_Agc_Type12, 1>, heading(ID_OPEN_AGC2MATRIX, kMask8, "Matrix stereo processing")),
    mainEngineRow<&AgcEngineSettings::midSide>(
        {.cls = RowClass::Bool, .id = PARAM_Agc2_matrix, .viewMask = kMask8, .caption = "Matrix mode",
         .label = "Matrix mode 2", .args = kCheck, .active = typeNot<PARAM_Agc_Type12, 1>}),
    withFlags(kActiveFollowsVisibility, heading(ID_OPEN_AGC2_MATRIX_SETTINGS, kMask8, "Matrix mode")),
    mainEngineRow<&AgcEngineSettings::sideDetectBlend>(
        {.cls = RowClass::FloatDb, .id = PARAM_Agc2_matrix_reducestereo_channelmix, .viewMask = kMask8,
         .caption = "Mix mono into stereo channel side chain at",
         .label = "Matrix mode 2 L+R to L-R channel mix",
         .args = {.decimals = 2, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB (%.0f%%)"},
         .flags = kActiveFollowsVisibility}),
    mainEngineRow<&AgcEngineSettings::sideGain>(
        {.cls = RowClass::FloatDb, .id = PARAM_Agc2_matrix_lminr_boost, .viewMask = kMask8,
         .caption = "Stereo boost when AGC is below threshold", .label = "Matrix mode 2 boost L-R",
         .args = {.decimals = 1, .scale = 64, .curve = 1, .reference = 1, .displayScale = kShownAsIs,
                  .format = "%+.1f dB"},
         .flags = kActiveFollowsVisibility}),
    mainEngineRow<&AgcEngineSettings::sideDetectGain>(
        {.cls = RowClass::FloatDb, .id = PARAM_Agc2_matrix_threshold, .viewMask = kMask8,
         .caption = "Relative stereo channel threshold", .label = "Matrix mode 2 L-R threshold",
         .args = {.decimals = 1, .scale = 64, .curve = 1, .reference = 1, .displayScale = kShownAsIs,
                  .format = "%+.1f dB"},
         .flags = kActiveFollowsVisibility}),
    mainEngineRow<&AgcEngineSettings::neverReduceStereo>(
        {.cls = RowClass::Bool, .id = PARAM_Agc2_matrix_never_reduce, .viewMask = kMask8,
         .caption = "Never reduce stereo", .label = "Matrix mode 2 don't reduce L-R",
         .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 0},
                  .flags = kActiveFollowsVisibility}),
    mainEngineRow<&AgcEngineSettings::matrixRelativeRatio>(
        {.cls = RowClass::FloatRev, .id = PARAM_Agc2_matrix_ratio, .viewMask = kMask8,
         .caption = "Relative ratio", .label = "Matrix mode relative ratio",
         .args = {.decimals = 0x11000000 + (0), .scale = 10000, .curve = 5, .displayScale = kShownAsIs,
                  .format = "%.1f$ : 1"},
         .flags = kActiveFollowsVisibility}),
    withActive(typeIs<PARAM_Agc_Type12, 1>, heading(ID_OPEN_AGCMATRIX, kMask8, "Stereo processing")),
    agc_general_rows::agcSwitch<&AgcSettings::matrix>(
        {.cls = RowClass::Bool, .id = PARAM_multibandAgc_matrix, .viewMask = kMask8, .caption = "Matrix mode",
         .label = "Matrix mode", .args = kCheck, .active = typeIs<PARAM_Agc_Type12, 1>}),
    blockField<&PS::agc, &AgcSettings::reduceStereo>(
        {.cls = RowClass::Float, .id = PARAM_multibandAgc_matrix_reducestereo, .viewMask = kMask8,
         .caption = "Reduce stereo", .label = "Matrix mode stereo reduction",
         .args = {.decimals = -1, .scale = 1, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%.0f%%"},
         .flags = kActiveFollowsVisibility}),
    blockField<&PS::agc, &AgcSettings::channelMix>(
        {.cls = RowClass::FloatDb, .id = PARAM_multibandAgc_matrix_reducestereo_channelmix,
         .viewMask = kMask8, .caption = "Mix mono into stereo channel side chain at",
         .label = "Matrix mode L+R to L-R channel mix",
         .args = {.decimals = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB (%.0f%%)"},
         .flags = kActiveFollowsVisibility}),
    agc_general_rows::agcSwitch<&AgcSettings::channelMixMax>(
        {.cls = RowClass::Bool, .id = PARAM_multibandAgc_matrix_reducestereo_channelmix_max,
         .viewMask = kMask8, .caption = "Max instead of Mix",
         .label = "Matrix mode channel hmax instead of channel mix", .args = kCheck,
         .flags = kActiveFollowsVisibility}),
    heading(ID_OPEN_AGC2_ATTACK3, kMask8, "Attack"),
    heading(ID_OPEN_AGC2_BANDCONTROLS3, kMask8, "Band controls"),
    heading(ID_OPEN_AGC2_ATTACKRELEASE, kMask8, "Speeds"),
    withActive(agcBassBand, heading(ID_OPEN_AGC2_LEVELS3, kMask8, "Level")),
    withActive(typeNot<PARAM_Agc_Type12, 1>, heading(ID_OPEN_AGC2_WINDOWS3, kMask8, "Window")),
    withActive(typeNot<PARAM_Agc_Type12, 1>, heading(ID_OPEN_AGC2_LINKING3, kMask8, "Channel linking")),
    withActive(typeNot<PARAM_Agc_Type12, 1>, heading(ID_OPEN_AGC2_WB_LINKING3, kMask8, "Wideband linking")),
    withActive(typeNot<PARAM_Agc_Type12, 1>, heading(ID_OPEN_AGC2_GATE_SPEED, kMask8, "More gate settings")),
    mainEngineRow<&AgcEngineSettings::attackStartSpeedup>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_peak_mode_attack_speedup, .viewMask = kMask8,
         .caption = "Start attack immediately", .label = "Speedup start of attack",
         .args = {.decimals = 0, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%",
                  .lowLabel = "off", .lowLabelAt = 0, .hasDefault = 1, .defaultValue = 0},
         .active = typeIs<PARAM_Agc_Type12, 2>}),
    withActive(typeIs<PARAM_Agc_Type12, 2>, heading(ID_OPEN_AGC2_SJP, kMask8, "Sudden jump protection")),
    mainEngineRow<&AgcEngineSettings::extraBandsOn>(
        {.cls = RowClass::Bool, .id = PARAM_AGC2_sudden_jump_protection_on, .viewMask = kMask8,
         .caption = "Sudden Jump Protection", .label = "Sudden Jump Protection", .args = kCheck,
         .active = typeIs<PARAM_Agc_Type12, 2>}),
    withActive(agcJumpProtectionSettings, heading(ID_OPEN_AGC2_SJP_MORE, kMask8, "Sudden jump protection settings")),
    mainEngineRow<&AgcEngineSettings::extraLevelA>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_sudden_jump_minimum_detection_threshold, .viewMask = kMask8,
         .caption = "Minimum detection threshold",
         .label = "Sudden Jump Protection Minimum detection threshold",
         .args = {.decimals = 1, .scale = 96, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f"},
         .active = typeIs<PARAM_Agc_Type12, 2>}),
    mainEngineRow<&AgcEngineSettings::extraLevelB>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_sudden_jump_full_detection_threshold, .viewMask = kMask8,
         .caption = "Full detection threshold", .label = "Sudden Jump Protection Full detection threshold",
         .args = {.decimals = 1, .scale = 96, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f"},
         .active = typeIs<PARAM_Agc_Type12, 2>,
         .after = gateFloor<PARAM_AGC2_sudden_jump_minimum_detection_threshold>}),
    mainEngineRow<&AgcEngineSettings::extraLevelC>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_sudden_jump_level_boost, .viewMask = kMask8,
         .caption = "Level boost", .label = "Sudden Jump Protection Use Level Boost",
         .args = {.decimals = 1, .scale = 96, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f"},
         .active = typeIs<PARAM_Agc_Type12, 2>}),
    withFlags(kActiveFollowsVisibility, heading(ID_OPEN_AGC_OUT, kMask8, "Current levels")),
    {.cls = RowClass::DisplayTwo, .id = ID_Agc_OutBar_Bass, .viewMask = kMask8, .caption = "",
     .args = {.meter = atEntry(kAgcLinearMeter, 308, 309)}, .flags = kActiveFollowsVisibility | kFollowBypass},
    {.cls = RowClass::DisplayTwo, .id = ID_Agc_OutBar_High, .viewMask = kMask8, .caption = "",
     .args = {.meter = atEntry(kAgcLinearMeter, 310, 311)}, .flags = kActiveFollowsVisibility | kFollowBypass},
    {.cls = RowClass::DisplayTwo, .id = ID_Agc_OutBarX_Pre, .viewMask = kMask8, .caption = "",
     .args = {.meter = atEntry(kAgcBarMeter, 34, 35)}, .active = typeIs<PARAM_Agc_Type12, 1>,
     .flags = kFollowBypass},
    {.cls = RowClass::DisplayTwo, .id = ID_Agc_OutBarX_1, .viewMask = kMask8, .caption = "",
     .args = {.meter = atEntry(kAgcBarMeter, 36, 37)}, .active = agcBar<1>, .flags = kFollowBypass},
    {.cls = RowClass::DisplayTwo, .id = ID_Agc_OutBarX_2, .viewMask = kMask8, .caption = "",
     .args = {.meter = atEntry(kAgcBarMeter, 38, 39)}, .active = agcBar<2>, .flags = kFollowBypass},
    {.cls = RowClass::DisplayTwo, .id = ID_Agc_OutBarX_3, .viewMask = kMask8, .caption = "",
     .args = {.meter = atEntry(kAgcBarMeter, 40, 41)}, .active = agcBar<3>, .flags = kFollowBypass},
    {.cls = RowClass::DisplayTwo, .id = ID_Agc_OutBarX_4, .viewMask = kMask8, .caption = "",
     .args = {.meter = atEntry(kAgcBarMeter, 42, 43)}, .active = agcBar<4>, .flags = kFollowBypass},
    {.cls = RowClass::DisplayTwo, .id = ID_Agc_OutBar_S, .viewMask = kMask8, .caption = "",
     .args = {.meter = atEntry({.style = 1, .range = -36, .offset = 0, .grid = 6, .subStep = 1, .byteA = 0, .byteB = 0, .colour = 33}, 44, 45)},
     .active = agcWideband, .flags = kFollowBypass},
    {.cls = RowClass::DisplayText, .id = PARAM_AGC_Wideband_Display_Label, .viewMask = kMask8,
     .caption = "Wideband level", .args = {.maxLength = 0}, .active = agcWideband},
    heading(ID_OPEN_AGC2_RELEASE3, kMask8, "Release"),
    withActive(typeNot<PARAM_Agc_Type12, 1>, heading(ID_OPEN_AGC2_ATTACKSETTINGS3, kMask8, "Immediate attack")),
    withActive(typeNot<PARAM_Agc_Type12, 1>, heading(ID_OPEN_AGC2_HOLD3, kMask8, "Release Hold")),
    mainEngineRow<&AgcEngineSettings::releaseHoldOn>(
        {.cls = RowClass::Bool, .id = PARAM_AGC2_releaseHold_On, .viewMask = kMask8, .caption = "Tight mode",
         .label = "Release hold enabled", .args = kCheck, .active = typeNot<PARAM_Agc_Type12, 1>}),
    mainEngineRow<&AgcEngineSettings::releaseHoldMs>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_release_hold, .viewMask = kMask8, .caption = "Release hold",
         .label = "Release hold speed",
         .args = {.decimals = 0, .scale = 1, .curve = 1, .displayScale = kShownAsIs, .format = "%.0f ms",
                  .lowLabel = "off", .lowLabelAt = 0},
         .active = typeNot<PARAM_Agc_Type12, 1>}),
    withActive(typeNot<PARAM_Agc_Type12, 1>, heading(ID_OPEN_AGC2_GATE3, kMask8, "Wideband release gate")),
    controlRow<kAgcGateFreezeControls, 0>(
        {.cls = RowClass::FloatDb, .id = PARAM_AGC2_gate_threshold_hard, .viewMask = kMask8,
         .caption = "Gate freeze", .label = "Release Gate Stop",
         .args = {.decimals = 1, .scale = 33554432, .curve = 5, .reference = 32768, .displayScale = kShownAsIs,
                  .format = "%+.1f dB", .lowLabel = "off", .lowLabelAt = 0.3},
         .bound = engineField<&AgcEngineSettings::gateFreeze>(), .active = typeNot<PARAM_Agc_Type12, 1>,
         .store = storeUnlessAdaptive<&agcMainEngineMember<&AgcEngineSettings::gateFreeze>>}),
    controlRow<kAgcGateLevelControls, 0>(
        {.cls = RowClass::FloatDb, .id = PARAM_AGC2_gate, .viewMask = kMask8, .caption = "Gate slowdown",
         .label = "Gate level",
         .args = {.decimals = 1, .scale = 33554432, .curve = 5, .reference = 32768, .displayScale = kShownAsIs,
                  .format = "%+.1f dB", .lowLabel = "off", .lowLabelAt = 0.3},
         .bound = detectorField<&AgcEngineSubSettings::gateLevel>(), .active = typeNot<PARAM_Agc_Type12, 1>,
         .after = gateFloor<PARAM_AGC2_gate_threshold_hard>,
         .store = storeUnlessAdaptive<&agcMainDetectorMember<&AgcEngineSubSettings::gateLevel>>}),
    mainEngineRow<&AgcEngineSettings::gateSpeedFollowsRms>(
        {.cls = RowClass::Bool, .id = PARAM_AGC2_max_gate_speed, .viewMask = kMask8,
         .caption = "Auto gate speed", .label = "Release Gate Speed follow RMS",
         .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 0}, .flags = kInactive}),
    mainEngineRow<&AgcEngineSettings::gateSpeed>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_gate_speed, .viewMask = kMask8, .caption = "Gate speed",
         .label = "Release Gate Speed",
         .args = {.decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "x %.1f"},
         .flags = kInactive}),
    withActive(typeNot<PARAM_Agc_Type12, 1>, heading(ID_OPEN_AGC2_GATE4, kMask8, "More wideband gate settings")),
    withActive(typeNot<PARAM_Agc_Type12, 1>, heading(ID_OPEN_AGC2_DYNAMIC, kMask8, "More dynamic attack/release settings")),
    mainEngineRow<&AgcEngineSettings::maxDynamicAdjust>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_dynamicattackrelease_dynamic_speed_change,
         .viewMask = kMask8, .caption = "Max dynamic attack/release adjustment",
         .label = "Maximum dynamic attack/release speed adjustment",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .displayScale = kShownAsIs,
                  .format = "factor %.2f", .lowLabel = "off", .lowLabelAt = 1},
         .active = typeIs<PARAM_Agc_Type12, 2>}),
    mainEngineRow<&AgcEngineSettings::reduceFastMoves>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_dynamicattackrelease_dynamic_threshold_fast,
         .viewMask = kMask8, .caption = "Reduce fast movements",
         .label = "Dynamic attack/release speed prefer slow moving",
         .args = {.decimals = 1, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB"},
         .active = agcDynamics}),
    mainEngineRow<&AgcEngineSettings::reduceSlowMoves>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_dynamicattackrelease_dynamic_threshold_slow,
         .viewMask = kMask8, .caption = "Reduce slow movements",
         .label = "Dynamic attack/release speed dislike slow moving",
         .args = {.decimals = 1, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB"},
         .active = agcDynamics}),
    mainEngineRow<&AgcEngineSettings::maxSpeedup>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_dynamicattackrelease_dynamic_speed_change_rel_fast,
         .viewMask = kMask8, .caption = "Max speedup", .label = "Override relative attack/release speedup",
         .args = {.decimals = 1, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "x%.2f",
                  .lowLabel = "none", .lowLabelAt = 0},
         .active = agcDynamics}),
    mainEngineRow<&AgcEngineSettings::maxSlowdown>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_dynamicattackrelease_dynamic_speed_change_rel_slow,
         .viewMask = kMask8, .caption = "Max slowdown", .label = "Override relative attack/release slowdown",
         .args = {.decimals = 1, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "/%.2f",
                  .lowLabel = "none", .lowLabelAt = 0},
         .active = agcDynamics}),
    mainEngineRow<&AgcEngineSettings::fastSpeedForAttack>(
        {.cls = RowClass::Bool, .id = PARAM_AGC2_dynamicattackrelease_immediate_attack, .viewMask = kMask8,
         .caption = "Use fast speed for attack", .label = "Override fast attack for relative attack/release",
         .args = kCheck, .active = agcDynamics}),
    heading(ID_OPEN_AGC2_FEEDBACK3, kMask8, "Detection"),
    heading(ID_OPEN_AGC2_DETECTION_AND_BEHAVIOR, kMask8, "Detection"),
    heading(ID_OPEN_AGC2_DETECTION4, kMask8, "More detection settings"),
    mainDetectorRow<&AgcEngineSubSettings::bs1770Head>(
        {.cls = RowClass::Bool, .id = PARAM_Dualband_ITU1770, .viewMask = kMask8,
         .caption = "ITU-BS.1770 Head correction", .label = "Use ITU-BS.1770 Head", .args = kCheck}),
    mainDetectorRow<&AgcEngineSubSettings::bs1770Bass>(
        {.cls = RowClass::Bool, .id = PARAM_Dualband_ITU1770Bass, .viewMask = kMask8,
         .caption = "ITU-BS.1770 Bass correction", .label = "Use ITU-BS.1770 Bass", .args = kCheck}),
    mainEngineRow<&AgcEngineSettings::rmsSizeMs>(
        {.cls = RowClass::Int, .id = PARAM_AGC2_rms_size, .viewMask = kMask8, .caption = "RMS size",
         .label = "RMS size (ms)", .args = {.scale = 500, .format = "%d ms"},
         .active = typeNot<PARAM_Agc_Type12, 1>}),
    heading(ID_OPEN_AGC2_BEHAVIOR3, kMask8, "Behavior"),
    heading(ID_OPEN_AGC2_RATIO, kMask8, "Ratio"),
    controlRow<kAgcSharedRows, 1>({.cls = RowClass::FloatRev, .id = PARAM_Dualband_Ratio, .viewMask = kMask8,
                                   .caption = "Ratio", .label = "Ratio",
                                   .args = {.decimals = 0x11000000 + (0), .scale = 10000, .curve = 5,
                                            .displayScale = kShownAsIs, .format = "%.1f$ : 1",
                                            .highLabel = "INF", .highLabelValue = 1000},
                                   .bound = detectorField<&AgcEngineSubSettings::ratio>()}),
    agc_general_rows::agcSwitch<&AgcSettings::reciprocalKnee>(
        {.cls = RowClass::Bool, .id = PARAM_Dualband_RatioType, .viewMask = kMask8,
         .caption = "Ratio: dB style", .label = "Ratio DB style", .args = kCheck,
         .active = typeIs<PARAM_Agc_Type12, 1>}),
    mainEngineRow<&AgcEngineSettings::ratioProgressive>(
        {.cls = RowClass::Bool, .id = PARAM_AGC2_ratio_progressive, .viewMask = kMask8,
         .caption = "Progressive ratio", .label = "Ratio progressive", .args = kCheck,
         .active = typeNot<PARAM_Agc_Type12, 1>}),
    mainEngineRow<&AgcEngineSettings::relativeReleaseDistance>(
        {.cls = RowClass::FloatDb, .id = PARAM_AGC2_max_release_speedup, .viewMask = kMask8,
         .caption = "Relative release distance", .label = "Symmetry: Relative release distance",
         .args = {.decimals = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%.1f dB (%.1f %%)"},
         .flags = kInactive}),
    mainEngineRow<&AgcEngineSettings::releaseCompensation>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_covfefe, .viewMask = kMask8,
         .caption = "Big release acceleration", .label = "RMS^2 release compensation",
         .args = {.decimals = 2, .scale = 10, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f"},
         .flags = kInactive}),
    mainEngineRow<&AgcEngineSettings::attackSlowdownAbove>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_rms_allow_fast_s_db, .viewMask = kMask8,
         .caption = "Sudden attack slowdown threshold", .label = "RMS^2 attack compensation",
         .args = {.decimals = 1, .scale = 96, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB"},
         .flags = kInactive}),
    heading(ID_OPEN_AGC2_SPEEDUP, kMask8, "Compatibility"),
    withActive(typeNot<PARAM_Agc_Type12, 1>, heading(ID_OPEN_AGC2_SPEEDUP_EXTRA, kMask8, "More compatibility settings")),
    mainEngineRow<&AgcEngineSettings::legacyMode>(
        {.cls = RowClass::Bool, .id = PARAM_AGC2_no_symmetry, .viewMask = kMask8,
         .caption = "AGC legacy mode", .label = "Legacy mode",
         .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 1},
         .active = typeIs<PARAM_Agc_Type12, 2>, .flags = kDeprecated}),
    mainEngineRow<&AgcEngineSettings::lowCpu>(
        {.cls = RowClass::Bool, .id = PARAM_AGC2_allow_SPEEDUP, .viewMask = kMask8, .caption = "Heavy CPU",
         .label = "Low CPU", .args = {.style = kCheckBox, .inverted = 1, .hasDefault = 1, .defaultValue = 0},
         .active = typeIs<PARAM_Agc_Type12, 2>, .flags = kDeprecated}),
    {.cls = RowClass::Bool, .id = PARAM_AGC2_symmetric_release_threshold_autopow2, .viewMask = kMask8,
     .caption = "Legacy relative release distance", .label = "Fix symmetry behavior", .key = "A2MRSAut",
     .args = {.style = kCheckBox, .inverted = 1, .hasDefault = 1, .defaultValue = 0}, .bound = constant(0),
     .active = typeIs<PARAM_Agc_Type12, 2>, .flags = kDeprecated},
    {.cls = RowClass::Bool, .id = PARAM_AGC2_agc_band_link_legacy_mode, .viewMask = kMask8,
     .caption = "Band linking legacy mode", .label = "Bank linking legacy mode", .key = "A2LLM",
     .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 1}, .bound = constant(0),
     .active = typeIs<PARAM_Agc_Type12, 2>, .flags = kDeprecated},
    {.cls = RowClass::Bool, .id = PARAM_AGC2_legacy_window_sjp, .viewMask = kMask8,
     .caption = "Legacy SJP Window", .label = "Legacy Windowing in Sudden Jump Protection", .key = "A2LWS",
     .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 1}, .bound = constant(0),
     .active = typeIs<PARAM_Agc_Type12, 2>, .flags = kDeprecated},
    // The main band's gain ceiling: 1 when set, the band's window ratio when
    // clear.
    mainEngineRow<&AgcEngineSettings::windowPerBand>(
        {.cls = RowClass::Bool, .id = PARAM_AGC2_legacy_window_dynamicspeedmultiplication, .viewMask = kMask8,
         .caption = "Legacy window level calculations", .label = "Legacy Windowing level calculations",
         .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 1},
         .active = typeIs<PARAM_Agc_Type12, 2>, .flags = kDeprecated}),
};

}  // namespace

RowTable agcRows()
{
    return rowTable(kAgcRows);
}

}  // namespace velorin
