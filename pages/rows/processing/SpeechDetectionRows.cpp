// The "Speech detection" page.
#include "pages/BlockFieldRow.h"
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

constexpr MeterArgs kMeter7 = {.style = 0, .range = 0, .offset = 0, .grid = -1, .subStep = -1, .byteA = 0,
                               .byteB = 0, .colour = 3, .value64 = 0, .intValue = -1, .byteC = 0};

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::SpeechDetection),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_VOICEDETECTION, .viewMask = kMask8,
     .caption = "Speech detection", .args = {.level = 1, .groupName = "Speech detection"}},
    {.cls = RowClass::Hr, .id = ID_VOICEDETECTION_MAIN, .viewMask = kMask8, .caption = "Main"},
    tableKeyed<&VoiceDetectionSettings::on>(
        {.cls = RowClass::Bool, .id = PARAM_VoiceDetection_On, .viewMask = kMask8, .caption = "Speech detection",
         .label = "Enabled", .args = kSwitchArgs}),
    {.cls = RowClass::DisplayOne, .id = ID_VoiceDetection_decision_is_voice, .viewMask = kMask8,
     .caption = "Voice", .args = {.meter = atEntry(kMeter7, 377)}, .flags = kFollowBypass},
    {.cls = RowClass::Hr, .id = ID_VOICEDETECTION_VOICE_STEREO, .viewMask = kMask8,
     .caption = "Stereo/mono detection"},
    tableKeyed<&VoiceDetectionSettings::monoOn>(
        {.cls = RowClass::Bool, .id = PARAM_VoiceDetection_VoiceMonoOn, .viewMask = kMask8,
         .caption = "Check mono", .label = "Mono test Enabled", .args = kSwitchArgs}),
    {.cls = RowClass::Hr, .id = ID_SPEECHDETECTION_MONO_SETTINGS, .viewMask = kMask8,
     .caption = "Mono detection settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_SPEECHDETECTION_OUT3, .viewMask = kMask8, .caption = "SD",
     .active = speechDetectionOn},
    {.cls = RowClass::DisplayOne, .id = ID_VoiceDetection_voice_stereo_is_music, .viewMask = kMask8,
     .caption = "Stereo is music", .args = {.meter = atEntry(kMeter7, 376)}, .flags = kFollowBypass},
    tableKeyed<&VoiceDetectionSettings::monoAdjustSeconds>(
        {.cls = RowClass::Float, .id = PARAM_VoiceDetection_mono_adjust_time_seconds, .viewMask = kMask8,
         .caption = "Measure time interval", .label = "Stereo detection adjustment time",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 60, .format = "%.1f sec"},
         .bound = constant(0.1)}),
    tableKeyed<&VoiceDetectionSettings::stereoVoiceBelow>(
        {.cls = RowClass::Float, .id = PARAM_VoiceDetection_stereo_voice_below, .viewMask = kMask8,
         .caption = "Input is speech if stereo more than", .label = "Stereo level voice below",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 200, .format = "%.0f dB below mono"},
         .after = speechDisplayBelowMono}),
    tableKeyed<&VoiceDetectionSettings::stereoMusicAbove>(
        {.cls = RowClass::Float, .id = PARAM_VoiceDetection_stereo_music_above, .viewMask = kMask8,
         .caption = "Input is music if stereo less than", .label = "Stereo level music above",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 200, .format = "%.0f dB below mono"},
         .after = speechDisplayBelowMono}),
    {.cls = RowClass::Hr, .id = ID_VOICEDETECTION_VOICE_SIBILANCE, .viewMask = kMask8,
     .caption = "Vowel/sibilance anticorrelation detection"},
    {.cls = RowClass::Hr, .id = ID_VOICEDETECTION_VOICE_SIBILANCE_SETTINGS, .viewMask = kMask8,
     .caption = "Vowel/sibilance anticorrelation detection settings"},
    tableKeyed<&VoiceDetectionSettings::sibilanceOn>(
        {.cls = RowClass::Bool, .id = PARAM_VoiceDetection_VoiceSibilanceOn, .viewMask = kMask8,
         .caption = "Check anticorrelation", .label = "Vowel/sibilance anticorrelation test Enabled",
         .args = kSwitchArgs}),
    {.cls = RowClass::DisplayOne, .id = ID_VoiceDetection_voice_sillables_follower, .viewMask = kMask8,
     .caption = "Decision", .args = {.meter = atEntry(kMeter7, 375)}, .flags = kFollowBypass},
    {.cls = RowClass::Hr, .id = ID_VOICEDETECTION_VOICE_SIBILANCE_FREQUENCIES, .viewMask = kMask8,
     .caption = "Frequencies and speeds"},
    tableKeyed<&VoiceDetectionSettings::vowelsStart>(
        {.cls = RowClass::Float, .id = PARAM_VoiceDetection_VoiceVowelsStart, .viewMask = kMask8,
         .caption = "Vowels start frequency", .label = "Vowels start frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 24000, .format = "%.0f Hz"}}),
    tableKeyed<&VoiceDetectionSettings::vowelsStop>(
        {.cls = RowClass::Float, .id = PARAM_VoiceDetection_VoiceVowelsStop, .viewMask = kMask8,
         .caption = "Vowels stop frequency", .label = "Vowels stop frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 24000, .format = "%.0f Hz"}}),
    tableKeyed<&VoiceDetectionSettings::sibilancesStart>(
        {.cls = RowClass::Float, .id = PARAM_VoiceDetection_VoiceSiliblesStart, .viewMask = kMask8,
         .caption = "Sibilances start frequency", .label = "Sibilances start frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 24000, .format = "%.0f Hz"}}),
    tableKeyed<&VoiceDetectionSettings::sibilancesStop>(
        {.cls = RowClass::Float, .id = PARAM_VoiceDetection_VoiceSiliblesStop, .viewMask = kMask8,
         .caption = "Sibilances stop frequency", .label = "Sibilances stop frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 24000, .format = "%.0f Hz"}}),
    tableKeyed<&VoiceDetectionSettings::levelAdjustSeconds>(
        {.cls = RowClass::Float, .id = PARAM_VoiceDetection_time_to_move_top_sliders_seconds,
         .viewMask = kMask8, .caption = "Vowels/sibilances adjust time",
         .label = "Vocals/sibilances adjust time",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 60, .format = "%.1f sec"},
         .bound = constant(0.1)}),
    {.cls = RowClass::Hr, .id = ID_VOICEDETECTION_VOICE_SIBILANCE_VOCALS, .viewMask = kMask8,
     .caption = "Vowels"},
    tableKeyed<&VoiceDetectionSettings::vowelThreshold>(
        {.cls = RowClass::Float, .id = PARAM_VoiceDetection_threshold_vocals, .viewMask = kMask8,
         .caption = "Measure sibilances if vowels level above", .label = "Vocals threshold",
         .args = {.kind = TYPE_FLOAT, .decimals = -1, .scale = 2, .displayScale = kShownInPercent,
                  .format = "%.0f %%"}}),
    {.cls = RowClass::DisplayOne, .id = ID_VoiceDetection_moving_level_vocals, .viewMask = kMask8,
     .caption = "Vowels", .args = {.meter = atEntry(kMeter7, 372)}, .flags = kFollowBypass},
    {.cls = RowClass::Hr, .id = ID_VOICEDETECTION_VOICE_SIBILANCE_SIBILANCES, .viewMask = kMask8,
     .caption = "Sibilances"},
    tableKeyed<&VoiceDetectionSettings::sibilanceThreshold>(
        {.cls = RowClass::Float, .id = PARAM_VoiceDetection_threshold_sillables, .viewMask = kMask8,
         .caption = "Measure vowels if sibilance level above", .label = "Sibilances threshold",
         .args = {.kind = TYPE_FLOAT, .decimals = -1, .scale = 2, .displayScale = kShownInPercent,
                  .format = "%.0f %%"}}),
    tableKeyed<&VoiceDetectionSettings::sibilanceMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_VoiceDetection_sil_multiplier, .viewMask = kMask8,
         .caption = "Sibilance/Vowels multiplier", .label = "Sibilances level multiplier",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 10, .format = "x %.1f"},
         .bound = constant(0.5)}),
    {.cls = RowClass::DisplayOne, .id = ID_VoiceDetection_moving_level_sillables, .viewMask = kMask8,
     .caption = "Syllables", .args = {.meter = atEntry(kMeter7, 373)}, .flags = kFollowBypass},
    {.cls = RowClass::Hr, .id = ID_VOICEDETECTION_VOICE_SIBILANCE_CONCLUSION, .viewMask = kMask8,
     .caption = "Conclusion"},
    tableKeyed<&VoiceDetectionSettings::voiceThreshold>(
        {.cls = RowClass::Float, .id = PARAM_VoiceDetection_voice_threshold, .viewMask = kMask8,
         .caption = "Input is speech if below", .label = "Speech if below threshold",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 2, .displayScale = kShownInPercent,
                  .format = "%.0f %%"},
         .bound = constant(0.01)}),
    tableKeyed<&VoiceDetectionSettings::musicThreshold>(
        {.cls = RowClass::Float, .id = PARAM_VoiceDetection_music_threshold, .viewMask = kMask8,
         .caption = "Input is music if above", .label = "Music if above threshold",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 2, .displayScale = kShownInPercent,
                  .format = "%.0f %%"},
         .bound = constant(0.01)}),
    {.cls = RowClass::DisplayOne, .id = ID_VoiceDetection_maximum_level, .viewMask = kMask8,
     .caption = "Maximum level", .args = {.meter = atEntry(kMeter7, 374)}, .flags = kFollowBypass},
    tableKeyed<&VoiceDetectionSettings::decisionSeconds>(
        {.cls = RowClass::Float, .id = PARAM_VoiceDetection_voice_decided_speed_seconds,
         .viewMask = kMask8, .caption = "Result adjust time", .label = "Speech detected adjust time",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 60, .format = "%.1f sec"},
         .bound = constant(0.1)}),
    {.cls = RowClass::Hr, .id = ID_VOICEDETECTION_EFFECTS, .viewMask = kMask8,
     .caption = "Changes during speech"},
    {.cls = RowClass::Hr, .id = ID_VOICEDETECTION_NATURALYDYNAMICS3, .viewMask = kMask8,
     .caption = "Natural Dynamics"},
    {.cls = RowClass::Hr, .id = ID_VOICEDETECTION_NCME, .viewMask = kMask8, .caption = "Auto EQ"},
    {.cls = RowClass::Hr, .id = ID_VOICEDETECTION_AGC, .viewMask = kMask8, .caption = "AGC"},
    {.cls = RowClass::Hr, .id = ID_VOICEDETECTION_MULTIBAND3, .viewMask = kMask8,
     .caption = "Multiband compressor 1"},
    {.cls = RowClass::Hr, .id = ID_VOICEDETECTION_MULTIBAND5, .viewMask = kMask8,
     .caption = "Multiband compressor 2"},
    {.cls = RowClass::Hr, .id = ID_VOICEDETECTION_NCME_BASS, .viewMask = kMask8, .caption = "Bass EQ"},
    {.cls = RowClass::Hr, .id = ID_VOICEDETECTION_BIYF, .viewMask = kMask8, .caption = "True Bass"},
    {.cls = RowClass::Hr, .id = ID_VOICEDETECTION_BE, .viewMask = kMask8, .caption = "Bass Exciter"},
};

}  // namespace

RowTable speechDetectionRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
