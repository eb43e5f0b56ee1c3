// The Overview page: the input waveform and power displays, the records of
// the presets loaded last, and the settings of the warnings and questions
// (their dialogs come with the buttons page, which binds them).
#include "dsp/DisplayHistory.h"
#include "model/Model.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "settings/PresetLibrary.h"

namespace velorin {

namespace {

int32_t* lastVisitedPage(const RowContext& c)
{
    return &c.parSet.lastVisitedPage;
}

template <int Kind>
char (*activePresetName(const RowContext& c))[PresetLibrary::kActiveNameSize]
{
    PresetLibrary* library = c.sources.model != nullptr ? c.sources.model->presetLibrary : nullptr;
    return library != nullptr ? &library->activeNames[Kind] : nullptr;
}

template <int Kind>
int32_t* activePresetHash(const RowContext& c)
{
    PresetLibrary* library = c.sources.model != nullptr ? c.sources.model->presetLibrary : nullptr;
    return library != nullptr ? &library->activeHashes[Kind] : nullptr;
}

template <int Switch>
int32_t* dontShow(const RowContext& c)
{
    return c.sources.displayHistory != nullptr ? &c.sources.displayHistory->warnings().dontShow[Switch] : nullptr;
}

constexpr ParameterRow presetName(int32_t id, const char* label, const char* key, const char* caption, Binding bound,
                                  uint32_t extraFlags = 0)
{
    ParameterRow row = valueRow(RowClass::String, id, kMask40, label, key, caption);
    row.args.maxLength = 384;
    row.args.format = "%s";
    row.bound = bound;
    row.flags = kNotFromPresets | kSettingsEntry | kAlsoFromFullFile | extraFlags;
    return row;
}

constexpr ParameterRow presetHash(int32_t id, const char* label, const char* key, const char* caption, Binding bound,
                                  uint32_t extraFlags = 0)
{
    return {.cls = RowClass::Int, .id = id, .viewMask = kMask40, .caption = caption, .label = label,
            .key = key,
            .args = {.kind = TYPE_INT, .minimum = 0, .maximum = 16777216, .scale = 16777216, .format = "%x"},
            .bound = bound, .flags = kNotFromPresets | kAlsoFromFullFile | extraFlags};
}

// A warning or question setting: its dialog supplies the answers later.
constexpr ParameterRow answerSetting(int32_t id, const char* label, const char* key, const char* caption, Binding bound)
{
    return {.cls = RowClass::Enum, .id = id, .viewMask = kMask1, .caption = caption, .label = label,
            .key = key, .args = {.scale = 512}, .bound = bound, .flags = kInactive};
}

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::Configuration),
    {.cls = RowClass::DisplayText, .id = ID_SUBLEVEL_BONUS_PREFIX, .viewMask = kMask2, .caption = "Other '",
     .args = {.kind = TYPE_DISPLAYTEXT, .format = "", .maxLength = 0}, .bound = constantText("")},
    {.cls = RowClass::DisplayText, .id = ID_SUBLEVEL_BONUS_POSTFIX, .viewMask = kMask2,
     .caption = "' settings", .args = {.kind = TYPE_DISPLAYTEXT, .format = "", .maxLength = 0},
     .bound = constantText("")},
    heading(ID_SUBLEVEL_VNK, kMask2, "Velorin"),
    heading(ID_GLOBAL_OVERVIEW, kMask400, "Overview"),
    {.cls = RowClass::Wave, .id = PARAM_INPUT_WAVE, .viewMask = kMask400,
     .label = "Main waveform displays interval time", .key = "ScWvIn",
     .args = {.ring = WaveSource::InputWave, .secondRing = WaveSource::InputWaveSecond, .modeA = 1,
              .modeB = 1}, .bound = constant(0.0125), .flags = kUntranslated},
    heading(ID_OPEN_412_OUTPUT1, kMask400, "MPX output peak levels"),
    {.cls = RowClass::Bs412, .id = OUTPUT_BS412_1, .viewMask = kMask400, .label = "BS412 displayed history duration",
     .key = "B412Zoom", .args = {.meter = {.source = DisplaySource::Bs412Meter}, .master = 1},
     .bound = constant(300), .flags = kActiveFollowsVisibility | kFollowBypass},
    heading(ID_OPEN_412_OUTPUT2, kMask400, "MPX output power"),
    {.cls = RowClass::Bs412, .id = OUTPUT_BS412_2, .viewMask = kMask400, .key = "",
     .args = {.meter = {.source = DisplaySource::Bs412Meter}, .linkId = OUTPUT_BS412_1},
     .bound = constant(300), .flags = kActiveFollowsVisibility | kFollowBypass},
    heading(ID_OPEN_412_OUTPUT2A, kMask400, "MPX output power"),
    {.cls = RowClass::Bs412, .id = OUTPUT_BS412_2B, .viewMask = kMask400, .key = "",
     .args = {.meter = {.source = DisplaySource::Bs412Meter}, .linkId = OUTPUT_BS412_1},
     .bound = constant(300), .flags = kActiveFollowsVisibility | kFollowBypass},
    {.cls = RowClass::Int, .id = PARAM_DISPLAY_DI_0, .viewMask = kMask2, .caption = "Last visited page",
     .label = "Startup window top", .key = "WindTop",
     .args = {.kind = TYPE_INT, .minimum = 0, .maximum = 32768, .scale = 32768, .format = "%d"},
     .bound = field<&lastVisitedPage>(), .flags = kUntranslated, .saveMode = 0},

    sectionRow(SettingsSection::PresetInfo),
    presetName(ID_PRESETTRESK_ACTIVE_CONFIG, "Config source", "ActConf", "Active configuration preset",
               field<&activePresetName<0>>()),
    presetName(ID_PRESETTRESK_ACTIVE_REPAIR, "Repair source", "ActRepr", "Active repair preset",
               field<&activePresetName<2>>()),
    presetName(ID_PRESETTRESK_ACTIVE_PROCESSING, "Processing source", "ActProc", "Active processing preset",
               field<&activePresetName<3>>(), kTakeChangeFlag),
    presetName(ID_PRESETTRESK_ACTIVE_TRANSMITTER, "Transmitter source", "ActTrans", "Active transmitter preset",
               field<&activePresetName<4>>()),
    presetName(ID_PRESETTRESK_ACTIVE_BIMP, "BIMP source", "ActBIMP", "Active BIMP preset",
               field<&activePresetName<1>>()),
    presetHash(ID_PRESETTRESK_ACTIVE_CONFIG_H, "Config source hash", "HashConf", "Active configuration preset hash",
               field<&activePresetHash<0>>()),
    presetHash(ID_PRESETTRESK_ACTIVE_REPAIR_H, "Repair source hash", "HashRepr", "Active repair preset hash",
               field<&activePresetHash<2>>()),
    presetHash(ID_PRESETTRESK_ACTIVE_PROCESSING_H, "Processing source hash", "HashProc",
               "Active processing preset hash", field<&activePresetHash<3>>(), kTakeChangeFlag),
    presetHash(ID_PRESETTRESK_ACTIVE_TRANSMITTER_H, "Transmitter source hash", "HashTran",
               "Active transmitter preset hash", field<&activePresetHash<4>>()),
    presetHash(ID_PRESETTRESK_ACTIVE_BIMP_H, "BIMP source hash", "HashBIMP", "Active BIMP preset hash",
               field<&activePresetHash<1>>()),

    sectionRow(SettingsSection::Configuration),
    heading(ID_Hide_WarningsQuestions, kMask1, "Warnings, questions and confirmations"),
    heading(ID_Hide_Warnings, kMask1, "Show or hide warnings"),
    heading(ID_Hide_Warnings_QUALITYLATENCY, kMask1, "Quality, latency and CPU"),
    heading(ID_Hide_Warnings_SOUNDCARD, kMask1, "I/O"),
    heading(ID_Hide_Warnings_PROCESSING, kMask1, "Processing"),
    heading(ID_Hide_Warnings_FM, kMask1, "FM"),
    heading(ID_Hide_Warnings_OTHER, kMask1, "Other"),
    heading(ID_Hide_Questions, kMask1, "Show or hide questions and confirmations"),
    heading(ID_Hide_Questions_CLOSE, kMask1, "Closing"),
    heading(ID_Hide_Questions_BANDS, kMask1, "Changing the number of bands"),
    heading(ID_Hide_Questions_LOADPRESET, kMask1, "Loading presets"),

    answerSetting(PARAM_low_latency_quality_warning_dontshow, "Don't show Low Latency quality warning", "GlobWLoL",
                  "Warn about quality when using low latency output", field<&dontShow<kLowLatencyQualityWarningDontShow>>()),
    answerSetting(PARAM_bs412_quality_warning_dontshow, "Don't show BS412 limiting information", "GlobW412",
                  "Show BS412 limiting information", field<&dontShow<kBs412QualityWarningDontShow>>()),
    answerSetting(PARAM_fm_quality_warning_dontshow, "Don't show FM processing quality warning", "GlobWFmQ",
                  "Warn when pre-emphasis is enabled without an FM transmitter",
                  field<&dontShow<kFmQualityWarningDontShow>>()),
    answerSetting(PARAM_multiband_reset_dontshow,
                  "Don't ask if multiband bands must be reset when changing number of bands", "GlobMBRS",
                  "Ask if bands for Multiband Compressor 1 must be set to default when the number of bands changes",
                  field<&dontShow<kMultibandResetDontShow>>()),
    answerSetting(PARAM_multiband5_reset_dontshow,
                  "Don't ask if multiband 2 bands must be reset when changing number of bands", "GlobMBR5",
                  "Ask if bands for Multiband Compressor 2 must be set to default when the number of bands changes",
                  field<&dontShow<kMultiband5ResetDontShow>>()),
    answerSetting(PARAM_multiband3mic_reset_dontshow,
                  "Don't ask if microphone multiband bands must be reset when changing number of bands", "GlobMB3M",
                  "Ask if bands for the BIMP MB Compressor must be set to default when the number of bands changes",
                  field<&dontShow<kMultiband3MicResetDontShow>>()),
    answerSetting(PARAM_ncme_reset_dontshow, "Don't ask if auto eq bands must be reset when changing number of bands",
                  "GlobNCR5",
                  "Ask if bands for the Auto Equalizer must be set to default when the number of bands changes",
                  field<&dontShow<kNcmeResetDontShow>>()),
    answerSetting(PARAM_ncme_bass_reset_dontshow,
                  "Don't ask if bass eq bands must be reset when changing number of bands", "GlobNCR6",
                  "Ask if bands for the Bass Equalizer must be set to default when the number of bands changes",
                  field<&dontShow<kNcmeBassResetDontShow>>()),
    answerSetting(PARAM_naturaldynamics_reset_dontshow,
                  "Don't ask if Natural Dynamics bands must be reset when changing number of bands", "GlobNDRS",
                  "Ask if bands for Natural Dynamics must be set to default when the number of bands changes",
                  field<&dontShow<kNaturalDynamicsResetDontShow>>()),
    when(standaloneOnly, answerSetting(PARAM_close_dontshow, "Don't show warning on close", "GlobWClo",
                                       "Confirm closing application", field<&dontShow<kCloseDontShow>>())),
    when(standaloneOnly, answerSetting(PARAM_close_or_tray, "Don't ask to close to tray", "GlobWClT",
                                       "On closing application", field<&dontShow<kCloseOrTray>>())),
    answerSetting(PARAM_warning_extreme_dontshow, "Don't ask if we want to use Export mode instead", "GlobNExt",
                  "Confirm use of Extreme Tweaker mode", field<&dontShow<kWarningExtremeDontShow>>()),
    answerSetting(PARAM_warning_legacyclipper_dontshow,
                  "Don't ask if we want to update from using Legacy clipper mode", "GlobLegC",
                  "Ask whether to update presets to non-legacy Advanced Clipper modes",
                  field<&dontShow<kWarningLegacyClipperDontShow>>()),
    answerSetting(PARAM_stereords_dontshow, "Stereo/RDS too low sample rate - Don't show warning", "GlobSRS",
                  "Warn if samplerate is too low for FM Stereo/RDS", field<&dontShow<kStereoRdsDontShow>>()),
    answerSetting(PARAM_declipguisrate_dontshow, "Declipper Ignore High Frequencies GUI - Don't show warning",
                  "GlobDGR", "Warn about declipping not being displayed when ignoring high frequencies",
                  field<&dontShow<kDeclipGuiSrateDontShow>>()),
    answerSetting(PARAM_butterworth_deemphasis_warning_dontshow, "Butterworth De-emphasis - Don't show warning",
                  "GlobDBD", "Warn about de-emphasizing a signal that wasn't pre-emphasized by Velorin",
                  field<&dontShow<kButterworthDeemphasisWarningDontShow>>()),
    answerSetting(PARAM_polarstereo_warning_dontshow, "Don't show Polar Stereo information", "GlobWPol",
                  "Warn when using Polar Stereo", field<&dontShow<kPolarStereoWarningDontShow>>()),
    answerSetting(PARAM_noisegate_warning_dontshow, "Don't show Noise Gate warning", "GlobWNoi",
                  "Warn when Noise Gate removes too much audio", field<&dontShow<kNoiseGateWarningDontShow>>()),
    answerSetting(PARAM_agclevel_warning_dontshow, "Don't show AGC level warning", "GlobWAgc",
                  "Warn when AGC does too little", field<&dontShow<kAgcLevelWarningDontShow>>()),
    answerSetting(PARAM_lowinput_warning_dontshow, "Don't show low input level warning", "GlobWLow",
                  "Warn when input level is too low", field<&dontShow<kLowInputWarningDontShow>>()),
    answerSetting(PARAM_bs412action_warning_dontshow, "Don't show BS412 warning", "GlobW41B",
                  "Warn when BS412 control does too much", field<&dontShow<kBs412ActionWarningDontShow>>()),
    answerSetting(PARAM_toohighcpu_warning_dontshow, "Don't show high CPU load warning", "GlobHCPU",
                  "Warn on high CPU load", field<&dontShow<kTooHighCpuWarningDontShow>>()),
    answerSetting(PARAM_scheduler_dontshow, "Don't show scheduler warning", "GlobSDSh",
                  "Warn about scheduler preset switching by loading a file", field<&dontShow<kSchedulerDontShow>>()),
    answerSetting(PARAM_controlkey_dontshow, "Don't show control key warning", "GlobSCTR",
                  "Inform about using Ctrl/Cmd and Shift keys", field<&dontShow<kControlKeyDontShow>>()),
    answerSetting(PARAM_corvex0_dontshow, "Don't show Corvex 1 warning", "GlobMPX0",
                  "Warn when using deprecated \xC2\xB5" "Corvex", field<&dontShow<kCorvex0DontShow>>()),
    answerSetting(PARAM_buffer_normal_failed_warning_dontshow, "Don't show Normal Output buffer warning warning",
                  "GlobBfNo", "Warn on HD Output buffer underruns or overruns",
                  field<&dontShow<kBufferNormalFailedWarningDontShow>>()),
    answerSetting(PARAM_buffer_fm_failed_warning_dontshow, "Don't show FM Output buffer warning warning", "GlobBfFm",
                  "Warn on FM Output buffer underruns or overruns", field<&dontShow<kBufferFmFailedWarningDontShow>>()),
    answerSetting(PARAM_autodep_dontshow, "Don't show automatic deprecated settings update warning", "GlobWADe",
                  "Warn when updating deprecated settings automatically", field<&dontShow<kAutoDeprecatedDontShow>>()),
    answerSetting(PARAM_preset_not_loaded_dontshow, "Don't show preset not loaded warning", "GlobLoad",
                  "Warn when a preset has been imported but not loaded", field<&dontShow<kPresetNotLoadedDontShow>>()),
};

}  // namespace

RowTable overviewRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
