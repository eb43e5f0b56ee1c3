// The buttons page: what every client shows around the pages. The reset
// commands, the presets list with its headings, the level meters, waveform
// displays and per-stage meter bars, the update notice, and every warning
// and question of the program with their answers (binding the settings of
// the Overview page).
#include "model/Model.h"
#include "pages/PageActions.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "params/PDialog.h"
#include "params/PDisplayMeters.h"
#include "settings/PresetLibrary.h"

namespace velorin {

namespace {

// ---- build-time rules (also the greying walker's) ----

template <int Place>
bool immersiveBassAt(const RowContext& c)
{
    return valueOf(c, PARAM_BassPelto_place) == Place && enabledAndOn(c, PARAM_BassPelto_Enabled);
}

template <int Place>
bool trueBassAt(const RowContext& c)
{
    return valueOf(c, PARAM_biyf_before_mb) == Place && enabledAndOn(c, PARAM_biyf_on);
}

template <int Place>
bool subBassBoostAt(const RowContext& c)
{
    return valueOf(c, PARAM_biyf_before_mb) == Place && enabledAndOn(c, PARAM_biyf_on) &&
           enabledAndOn(c, PARAM_biyf_equalizer_on);
}

bool agcMeterActive(const RowContext& c)
{
    if (valueOf(c, PARAM_Agc_Type12) == 1.0) return false;
    return enabledAndOn(c, PARAM_DualbandEnabled_PRE);
}

bool compressorMeterActive(const RowContext& c)
{
    return activeInAllViews(c, ID_Singleband1_OutBar) || activeInAllViews(c, ID_Singleband1_OutBar2);
}

bool oldWidebandMeterActive(const RowContext& c)
{
    return activeInAllViews(c, ID_Singleband_OutBar2);
}

bool widebandMeterActive(const RowContext& c)
{
    return activeInAllViews(c, ID_Singleband2_OutBar) || activeInAllViews(c, ID_Singleband_OutBar3);
}

// The processor's per-frame output-mode flag is clear while the tree is
// built: the normal output wave is shown, the FM one is not.
bool outputModeClear(const RowContext&)
{
    return true;
}

const char* currentPresetName(const RowContext& c)
{
    return c.sources.model != nullptr && c.sources.model->presetLibrary != nullptr
               ? c.sources.model->presetLibrary->currentName
               : "";
}

double showNewVersion(const RowContext& c)
{
    return c.sources.model != nullptr ? c.sources.model->showNewVersionNotice : 1;
}

// ---- post-row actions ----

void inputMeter(const RowContext& c)
{
    if (auto* meter = dynamic_cast<PDisplayTwo*>(c.parameter)) {
        meter->setMeterStyle(1, 16);
        meter->setMeterTimes(28, 35);
    }
}

void outputMeterSlow(const RowContext& c)
{
    if (auto* meter = dynamic_cast<PDisplayTwo*>(c.parameter)) {
        meter->setMeterStyle(2, 16);
        meter->setDecayFactor(true);
    }
}

void outputMeter(const RowContext& c)
{
    if (auto* meter = dynamic_cast<PDisplayTwo*>(c.parameter)) meter->setMeterStyle(2, 16);
}

void nothing(void*, int) {}

template <void (*Yes)(void*, int), void (*No)(void*, int)>
void bandAnswers(const RowContext& c)
{
    auto* question = dynamic_cast<PQuestion*>(c.parameter);
    if (question == nullptr) return;
    const DialogAction yes{Yes, &c.parSet};
    const DialogAction no{No, &c.parSet};
    question->addButton("Yes", false, false, yes, 3);
    question->addAnswer("Yes, and don't ask again", "Always set to default", yes, 7, false);
    question->addButton("No", false, true, no, 2);
    question->addAnswer("No, and don't ask again", "Always keep settings", no, 1, false);
}

void legacyAgcBassAnswers(const RowContext& c)
{
    auto* question = dynamic_cast<PQuestion*>(c.parameter);
    if (question == nullptr) return;
    question->addButton("Yes", false, false, DialogAction{turnOffLegacyAgcBass, c.sources.model}, 3);
    question->addButton("No", false, true, DialogAction{nothing, nullptr}, 2);
}

void legacyClipperAnswers(const RowContext& c)
{
    auto* question = dynamic_cast<PQuestion*>(c.parameter);
    if (question == nullptr) return;
    const DialogAction update{updateLegacyClipperModes, c.sources.model};
    const DialogAction keep{nothing, nullptr};
    question->addButton("Yes", false, false, update, 3);
    question->addButton("No", false, true, keep, 2);
    question->addAnswer("Yes, and don't ask again", "Always update", update, 7, false);
    question->addAnswer("No, and don't ask again", "Never update", keep, 1, false);
}

void closeAnswers(const RowContext& c)
{
    auto* question = dynamic_cast<PQuestion*>(c.parameter);
    if (question == nullptr) return;
    const DialogAction close{requestClose, c.sources.model};
    question->addButton("No", false, true, DialogAction{nothing, nullptr}, 2);
    question->addButton("Yes", false, false, close, 3);
    question->addAnswer("Yes, and don't ask again", "Always close", close, 1, false);
    if (Parameter* setting = c.parSet.parameterById(PARAM_close_dontshow))
        setting->setActive(c.conditions.standalone != 0);
}

// The places of six stages into the processor's copies.
void copyPlaces(const RowContext& c)
{
    int32_t* copies = c.sources.processor.placeCopies;
    if (copies == nullptr) return;
    const int32_t ids[] = {PARAM_NCME_BASS_after_mb1, PARAM_biyf_before_mb, PARAM_bassboost_before_mb,
                           PARAM_BassClipper_Location, PARAM_BassPelto_place, PARAM_HE_place};
    for (int i = 0; i < 6; ++i) copies[i] = static_cast<int32_t>(valueOf(c, ids[i]));
}

// ---- rows in short ----

// A dB scale; with meter history entries it carries the stage's level per
// channel.
constexpr ParameterRow dbs(int32_t id, int32_t range, int32_t offset, int32_t grid, int32_t subStep, int32_t flag,
                           uint32_t flags = kFollowBypass, RowRule active = nullptr, int16_t entry = -1,
                           int16_t secondEntry = -1)
{
    return {.cls = RowClass::DisplayDbs, .id = id, .viewMask = kMask2,
            .args = {.meter = {.range = range, .offset = offset, .grid = grid, .subStep = subStep,
                               .flag = flag, .entry = entry, .secondEntry = secondEntry}},
            .active = active, .flags = flags};
}

constexpr ParameterRow levelPair(int32_t id, const char* caption, DisplaySource source, DisplaySource second,
                                 RowAction after)
{
    ParameterRow row;
    row.cls = RowClass::DisplayTwo;
    row.id = id;
    row.viewMask = kMask2;
    row.caption = caption;
    row.args.meter = {.style = 1, .range = 30, .offset = -30, .grid = 6, .subStep = 1, .source = source,
                      .second = second, .byteA = 0, .byteB = 1, .colour = 4};
    row.after = after;
    return row;
}

constexpr ParameterRow bar(int32_t id, const char* caption, RowRule active = nullptr)
{
    return {.cls = RowClass::Hr, .id = id, .viewMask = kMask2, .caption = caption, .active = active};
}

// View mode 0 and active follows visibility.
constexpr ParameterRow shownBar(int32_t id, const char* caption)
{
    return {.cls = RowClass::Hr, .id = id, .viewMask = kMask2, .caption = caption,
            .flags = kActiveFollowsVisibility, .viewMode = 0};
}

constexpr ParameterRow wave(int32_t id, WaveSource ring, int32_t link, RowRule active, uint32_t flags = 0)
{
    return {.cls = RowClass::Wave, .id = id, .viewMask = kMask2, .key = "",
            .args = {.ring = ring, .linkId = link, .modeB = 1}, .bound = constant(0.025), .active = active,
            .flags = flags};
}

constexpr ParameterRow warning(int32_t id, int32_t bound, const char* title, const char* text, uint8_t offers,
                               int32_t messageRoom = 0, int32_t titleRoom = 0)
{
    return {.cls = RowClass::Warning, .id = id, .viewMask = kMask2,
            .args = {.boundId = bound, .title = title, .text = text, .offers = offers,
                     .messageRoom = messageRoom, .titleRoom = titleRoom}};
}

constexpr ParameterRow mini(int32_t id, int32_t room)
{
    return {.cls = RowClass::WarningMini, .id = id, .viewMask = kMask2, .args = {.messageRoom = room}};
}

constexpr ParameterRow question(int32_t id, int32_t bound, const char* title, const char* text, RowAction answers)
{
    return {.cls = RowClass::Question, .id = id, .viewMask = kMask2,
            .args = {.boundId = bound, .title = title, .text = text}, .after = answers};
}

constexpr const char* kBandsQuestion =
    "Do you want to load the default frequency settings for the newly selected number of bands?\n\nIf you choose "
    "yes, you will lose all current frequency settings.";

constexpr const char* kTextA =
    "The new 'Smooth Slope' setting in Advanced Clipper -> Distortion which was introduced in version 7.60 has been "
    "automatically enabled. This gives a much warmer sound with better bass.\n\nIn some very rare combinations of "
    "settings this can cause the sound to loose too much highs. If that occurs either disable Smooth Slope or change "
    "the bass clipping settings to make room for the highs again.\n\nTo access the Smooth Slope settings, the GUI "
    "Operating Mode (under Configuration) must be set to Extreme Tweaker.";
constexpr const char* kTextB =
    "Lowering the latency reduces the audio quality.\nOnly lower the latency if you need a smaller audio delay.\n\n- "
    "Latency 4096 samples: Best quality, delay 93 ms\n- Latency 2048 samples: Very slightly reduced quality, delay 46 "
    "ms\n- Latency 1024 samples: Slightly reduced quality, delay 23 ms. Set Quality slider above 100%.\n- Latency   "
    "512 samples: Reduced quality, delay 12 ms. Set Quality slider above 100%.\n- Latency   256 samples: Half-way in "
    "quality between 4096 and 128, delay 6 ms. Set Quality slider to 150%.\n- Latency   128 samples: Lowest audio "
    "quality, delay 3 ms. Set Quality slider to 150%.\n\nHigher Quality settings are especially important for lower "
    "latencies.";
constexpr const char* kTextC =
    "FM Calibration has been superseded by FM Tilt calibration in the main FM sound card section. Using FM "
    "Calibration should not be necessary unless there are problems in the signal path (bad sound card, bad link to "
    "transmitter, bad transmitter).\n\nYou need reliable measurement equipment to measure FM signal deviation!\nThe "
    "Volume setting in the main FM sound card settings should be set such that the deviation of the signal is as "
    "close as possible to 75 kHz (it's best to test this with a tone around 400 Hz). You can use a lower level if you "
    "need to adjust a transmitter that may have listeners, the beep tones generated in the next steps will be "
    "loud!\n\n1. Tick the 'Vol test' checkbox for each frequency and adjust the volume so the measured deviation of "
    "the FM signal is the same (75 kHz) for each frequency.\n\n2. Tick the 'Phase test' checkbox of the 19 kHz pilot "
    "tone and adjust it so that you hear as little audio as possible on a good quality FM receiver.\n\n3. Now tick "
    "each 'Phase test' check box and adjust the phase until you hear silence on the left channel on a good quality FM "
    "receiver. You may need to *very* slightly adjust the volume levels as well, but they should still have the "
    "correct amount of deviation. Start at 640 Hz and go up from there to 10 kHz, then adjust the lower frequencies "
    "from 320 Hz downwards. Finally adjust the high frequencies.\n\nWARNING: The adjustments in steps 2 and 3 may "
    "cause spikes in the signal that is broadcast. There is currently no reliable way to determine whether the "
    "corrections match the exact behavior of the path between Velorin and the transmitter output. Normally you should "
    "only need to make very small adjustments, and then the problem is also small, but if you need large phase "
    "adjustments it's probably a good idea to check the equipment first.\n\nAdjustments at low frequencies can cause "
    "artifacts, and should be avoided whenever possible (use FM Tilt Correction in the main FM sound card window for "
    "those). Also, this filter causes additional latency.\n\nWhen finished, use the 3 test modes to check that you "
    "receive silence on the right channel in each of these test modes. You can also try this before performing the "
    "calibrations, there should be a clear improvement in stereo separation.";
constexpr const char* kTextD =
    "ITU-R.BS412 is a mandatory standard for FM broadcasts in some European countries.\n\nThe Velorin BS412 limiter "
    "works best if the audio that is fed to it is already very constant in level. So avoid filters like Bass Boost "
    "and extreme equalizer settings in Multiband.\n\nBS412 allows 3 dB louder stereo sounds than mono sounds, so you "
    "might want to enable or increase Stereo Boost. The AGC is aware of this and acts slightly differently when BS412 "
    "is enabled.\n\nAdjust the BS412 input level slider such that the black line (BS412 output level over 60 seconds) "
    "stays close to 0 dB, but the red and green/pink line should not drop too far either (the closer they stay to 0 "
    "dB, the more constant the sound is). As a rule of thumb, green/pink line drops below -2 dB should be "
    "rare.\n\n\nITU-R.BS412 ist in einigen europ\xC3\xA4ischen L\xC3\xA4ndern verpflichted f\xC3\xBCr FM "
    "Ausstrahlungen.\n\nDie Velorin BS412 Begrenzer funktioniert am besten, wenn die zugef\xC3\xBChrte Audio schon sehr "
    "konstant in Pegel ist. Also vermeiden Sie bitte Filter wie Bass Boost und extreme Equalizer-Einstellungen in "
    "Multiband.\n\nBS412 erlaubt 3 dB lautere stereo Sounds als mono Sounds (die AGC beachtet dieses!), also viellecht "
    "m\xC3\xB6" "chten Sie Stereo Boost ativieren oder verst\xC3\xA4rken.\n\nPassen Sie den BS412 Eingangspegel "
    "('input level') an, so dass die schwarze Linie (BS412 Ausgangspegel \xC3\xBC" "ber 60 Sekunden) nahe zu 0 dB "
    "bleibt, aber die rote und gr\xC3\xBCn/rosa Linie sollte nicht zu weit fallen (je n\xC3\xA4her zu 0 dB sie bleiben, "
    "desto mehr konstant der Sound ist). Als Faustregel gilt, die gr\xC3\xBCn/rosa Linie sollte selten unter -2 dB "
    "fallen.";
constexpr const char* kTextE =
    "The BS412 control is working very hard, which can lead to audible volume level effects. It was built to just do "
    "the last 1, in extreme cases 2 dB of adjustment, but not more than that.\n\nPlease reduce the BS412 Input Drive "
    "slider until the red and the green/purple line stay close to the top (no more than 2 dB down). But don't lower it "
    "below the point where the black line (the BS412 output level) gets further away from the top.";
constexpr const char* kTextF =
    "If you de-emphasize the output from Velorin and use another device for pre-emphasis, chances are that the "
    "pre-emphasis of that device is not phase linear. Usually a 1st order Butterworth filter is used. Enabling "
    "'Non-phase linear de-emphasis' matches the behavior of this filter, which gives far better peak control.\n\nBe "
    "aware that this can cause peaks in the de-emphasized signal, so you need to give the signal some headroom.";
constexpr const char* kTextG =
    "The noise gate seems to be removing more audio than what's usually needed. This may result in a very dull and "
    "weird sound. Please reduce the noise gate level or adjust the input sound card gain (under Sound cards -> Input) "
    "to compensate.\n\nIf you are playing content with a lot of noise that you're trying to remove, or content that's "
    "often extremely quiet such as classical music, this might be ok and you can ignore this message.";
constexpr const char* kTextH =
    "The AGC seems to do very little. This may result in inconsistent audio levels. Please increase the AGC drive or "
    "or adjust the input sound card gain (under Sound cards -> Input) to compensate.\n\nIf you are playing content "
    "that's often extremely quiet such as classical music, this might be ok and you can ignore this message.";
constexpr const char* kTextI =
    "The input level is very low. This may cause issues with the Noise Gate (which may remove too much audio) and AGC "
    "(which can't control the audio). Please adjust the input sound card gain (under Sound cards -> Input) to "
    "compensate. Most of the built-in presets expect peaks in music to be between -6 and 0 dB. Increasing the input "
    "sound card gain under Sound Cards -> Input will NEVER cause clipping distortion.\n\nIf you are playing content "
    "that's often extremely quiet such as classical music, this might be ok and you can ignore this message.";
constexpr const char* kTextJ =
    "The HD Output sound card buffer is deviating too much from the target level. This is typically caused by "
    "differences in exact clock speeds between different sound cards, and can cause audio dropouts.\n\nThings to "
    "check:\n- Synchronize to output under the Sound card -> Input settings is set to Auto or On\n- When FM Output is "
    "also used, Synchronize to FM Output is set to Auto or On.\n\nAuto means that Velorin checks the sound card names, "
    "and only turns synchronization on when they are different.\n\nIf a clock speed has a very big offset, even "
    "synchronization might not be able to compensate for it, unless you change to settings to allow much bigger "
    "clock speed adjustments to occur.";
constexpr const char* kTextK =
    "The FM Output sound card buffer is deviating too much from the target level. This is typically caused by "
    "differences in exact clock speeds between different sound cards, and can cause audio dropouts.\n\nThings to "
    "check:\n- Synchronize to output under the Sound card -> Input settings is set to Auto or On\n\nAuto means that "
    "Velorin checks the sound card names, and only turns synchronization on when they are different.\n\nIf a clock "
    "speed has a very big offset, even synchronization might not be able to compensate for it, unless you change to "
    "settings to allow much bigger clock speed adjustments to occur.";

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::GlobalProcessing),
    withFlags(kUntranslated, page(ID_SUBLEVEL_BUTTONS, kMask40, 0, nullptr, "BUTTONS")),
    heading(ID_OPEN_BUTTONS, kMask40, ""),
    {.cls = RowClass::EnumUnbound, .id = ID_ENUMACTION_RESET, .viewMask = kMask40,
     .caption = "Reset settings...", .label = "Reset", .args = {.dynamicList = DynamicList::ResetCommands},
     .viewMode = 1},
    {.cls = RowClass::EnumUnbound, .id = ID_ENUMACTION_RESET_WEB, .viewMask = kMask40,
     .caption = "Reset settings...", .label = "Reset (web)", .args = {.list = &webResetCommandOptions},
     .viewMode = 2},
    {.cls = RowClass::Presets, .id = ID_ENUMACTION_PRESETTRESK, .viewMask = kMask40, .caption = "Presets",
     .args = {.kind = TYPE_PRESETS, .format = "Preset: %s", .maxLength = 64,
              .boundId = ID_PRESETTRESK_CLEAR_RECENT}, .bound = computedText(currentPresetName),
     .flags = kNoSettingsEntry},
    heading(ID_OPEN_PRESETTRESK_RECENT, kMask40, "Recently used presets"),
    heading(ID_OPEN_PRESETTRESK_CUSTOM, kMask40, "Custom presets"),
    heading(ID_OPEN_PRESETTRESK_REPAIR, kMask40, "Repair presets"),
    heading(ID_OPEN_PRESETTRESK_PROCES, kMask40, "Processing presets"),
    heading(ID_OPEN_PRESETTRESK_FM_AM, kMask40, "FM/AM presets"),
    heading(ID_OPEN_PRESETTRESK_INFO, kMask40, "Preset information"),
    heading(ID_OPEN_PRESETTRESK_OPTIONS, kMask40, "Preset options"),
    heading(ID_OPEN_PRESETTRESK_LOAD, kMask40, "Load preset"),
    heading(ID_OPEN_PRESETTRESK_MANAGE, kMask40, "Manage preset"),
    heading(ID_OPEN_DELETE_EDITED_PRESET, kMask40, "Delete preset"),
    {.cls = RowClass::Button, .id = ID_PRESETTRESK_CLEAR_RECENT, .viewMask = kMask40,
     .caption = "Clear recent presets",
     .args = {.kind = TYPE_BUTTON, .action = clearRecentPresets, .context = ActionContext::Model}},

    levelPair(OUTPUT_LEVEL_INPUT2, "IN ", DisplaySource::InputLevels, DisplaySource::InputLevelsRight, inputMeter),
    levelPair(OUTPUT_LEVEL_HARDLIMIT2, "OUT", DisplaySource::OutputLevels, DisplaySource::OutputLevelsRight, outputMeterSlow),
    shownBar(ID_OPEN_WAVE_INPUT, "Input"),
    shownBar(ID_OPEN_WAVE_OUTPUT, "Output"),
    heading(ID_OPEN_WAVE_OUTPUT_FM, kMask2, "FM Output"),
    heading(ID_OPEN_WAVE_OUTPUT_HD, kMask2, "HD Output"),
    shownBar(ID_OPEN_WAVE_OUTPUT_MPX_VNKFP, "MPX"),
    wave(OUTPUT_NORMAL_WAVE, WaveSource::OutputWave, PARAM_INPUT_WAVE, alwaysActive),
    wave(OUTPUT_NORMAL_WAVE_ALWAYS, WaveSource::OutputWaveAlways, PARAM_INPUT_WAVE, outputModeClear),
    wave(OUTPUT_FM_WAVE, WaveSource::MpxWave, PARAM_INPUT_WAVE, neverActive),
    wave(OUTPUT_FM_WAVE_ALWAYS, WaveSource::MpxWave, PARAM_INPUT_WAVE, neverActive),
    wave(INPUT_WAVE_PHASEROTATION, WaveSource::PhaseRotationInput, ID_NONE, nullptr, kFollowBypass),
    wave(OUTPUT_WAVE_PHASEROTATION, WaveSource::PhaseRotationOutput, INPUT_WAVE_PHASEROTATION, nullptr, kFollowBypass),
    shownBar(ID_OPEN_IO_MPX, "MP"),
    shownBar(ID_OPEN_IO_ITU, "ITU"),
    shownBar(ID_OPEN_IO_IN_SC, "I"),
    shownBar(ID_OPEN_IO_OUT_MPX, "OUT SPECTRUM"),
    shownBar(ID_OPEN_IO_OUT_SC, "O"),
    dbs(PARAM_OutputLevel_Display_DBS, 30, -30, 6, 1, 0, 0),
    {.cls = RowClass::DisplayOne, .id = ID_MpxPowerOut, .viewMask = kMask2, .caption = "",
     .args = {.format = "",
              .meter = {.style = 1, .range = 18, .offset = -6, .grid = 6, .subStep = 1,
                        .source = DisplaySource::MpxPowerMeter, .byteA = 1, .byteB = 1, .colour = 21,
                        .value64 = 0, .intValue = -1, .byteC = 0}}, .flags = kInactive},
    dbs(PARAM_MpxputLevel_Display_DBS, 18, -6, 6, 1, 0, kInactive),
    levelPair(OUTPUT_LEVEL_INPUT, "IN ", DisplaySource::InputLevels, DisplaySource::InputLevelsRight, inputMeter),
    levelPair(OUTPUT_LEVEL_HARDLIMIT, "OUT", DisplaySource::OutputLevels, DisplaySource::OutputLevelsRight, outputMeter),
    bar(ID_OPEN_NOISEGATE_OUT3, "Noise gate"),
    dbs(PARAM_NoiseGate_Display_DBS, -18, 0, 6, 1, 0, kFollowBypass | kActiveFollowsVisibility),
    {.cls = RowClass::DisplayOne, .id = ID_FMHISS_OutBar3, .viewMask = kMask2, .caption = "",
     .args = {.format = "",
              .meter = {.style = 1, .range = -12, .offset = 0, .grid = 3, .subStep = 1,
                        .source = DisplaySource::FmHissMeter, .byteA = 0, .byteB = 0, .colour = 6,
                        .value64 = 0, .intValue = -1, .byteC = 0}},
     .flags = kFollowBypass | kActiveFollowsVisibility},
    bar(ID_OPEN_NATURALDYNAMICS_OUT3, "Natural Dynamics"),
    withFlags(kActiveFollowsVisibility, bar(ID_OPEN_NATURALDYNAMICS_OUT3_METERBAR, "Natural Dynamics")),
    bar(ID_OPEN_BASSPELTO_OUT3_0, "IB", immersiveBassAt<0>),
    bar(ID_OPEN_PHASEROTATOR_OUT3, "Phase rotator"),
    bar(ID_OPEN_NCME_OUT3, "Auto EQ"),
    shownBar(ID_OPEN_NCME_OUT3_METERBAR, "Auto EQ"),
    dbs(PARAM_NCME_Display_DBS, -24, 12, 6, 1, 0),
    bar(ID_OPEN_BASSPELTO_OUT3_1, "IB", immersiveBassAt<1>),
    bar(ID_OPEN_AGC_OUT3, "AGC"),
    shownBar(ID_OPEN_AGC_OUT3_METERBAR, "AGC"),
    dbs(PARAM_AGC_Display_DBS, -36, 0, 6, 1, 1, kFollowBypass, agcMeterActive, 318, 319),
    dbs(PARAM_AGC_Display_DBS2, -36, 0, 6, 1, 1, kFollowBypass, alwaysActive, 318, 319),
    dbs(PARAM_AGC_Wideband_Display_DBS, -36, 0, 6, 1, 1, kFollowBypass | kActiveFollowsVisibility, nullptr, 44, 45),
    dbs(PARAM_AGCCOMP_Display_DBS, -24, 0, 6, 1, 0, kFollowBypass, compressorMeterActive, 48, 49),
    bar(ID_OPEN_BASSPELTO_OUT3_2, "IB", immersiveBassAt<2>),
    withFlags(kActiveFollowsVisibility, bar(ID_OPEN_NCME_BASS_OUT3, "BEQ")),
    shownBar(ID_OPEN_NCME_BASS_OUT3_METERBAR, "BEQ"),
    dbs(PARAM_NCME_BASS_Display_DBS, -24, 12, 6, 1, 0),
    bar(ID_OPEN_WB_AMP_3, "TB", trueBassAt<0>),
    bar(ID_OPEN_WB_AMP_3_FULLNAME, "True Bass", trueBassAt<0>),
    bar(ID_OPEN_BIYF_SBB_0, "SBB", subBassBoostAt<0>),
    bar(ID_OPEN_BASSPELTO_OUT3_3, "IB", immersiveBassAt<3>),
    shownBar(ID_OPEN_MULTIBAND_OUT3, "MB1"),
    dbs(PARAM_MBOLD_Display_DBS, -18, 0, 6, 1, 0, kFollowBypass, nullptr, 98, 99),
    shownBar(ID_OPEN_MULTIBAND3_OUT3, "Multiband"),
    dbs(PARAM_MULTIBAND3_Display_DBS, -36, 0, 6, 1, 0, kFollowBypass, nullptr, 320, 321),
    bar(ID_OPEN_BASSPELTO_OUT3_4, "IB", immersiveBassAt<4>),
    shownBar(ID_OPEN_NCME_BASS_OUT3_METERBAR_1, "BEQ"),
    dbs(PARAM_NCME_BASS_Display_DBS_1, -24, 12, 6, 1, 0),
    bar(ID_OPEN_WB_AMP_3_1, "TB", trueBassAt<1>),
    bar(ID_OPEN_WB_AMP_3_1_FULLNAME, "True Bass", trueBassAt<1>),
    bar(ID_OPEN_BIYF_SBB_1, "SBB", subBassBoostAt<1>),
    shownBar(ID_OPEN_MULTIBAND5_OUT3, "Multiband 2"),
    dbs(PARAM_MULTIBAND5_Display_DBS, -24, 0, 6, 1, 0, kFollowBypass, nullptr, 322, 323),
    bar(ID_OPEN_BASSPELTO_OUT3_5, "IB", immersiveBassAt<5>),
    bar(ID_OPEN_WB_AMP_3_2, "TB", trueBassAt<2>),
    bar(ID_OPEN_WB_AMP_3_2_FULLNAME, "True Bass", trueBassAt<2>),
    bar(ID_OPEN_BIYF_SBB_2, "SBB", subBassBoostAt<2>),
    shownBar(ID_OPEN_CLIPPER_BC3_1, "BC"),
    dbs(PARAM_CLIP_BC_Display_DBS3_1, -12, 0, 3, 1, 1, kFollowBypass, nullptr, 57, 58),
    shownBar(ID_OPEN_SINGLEBAND_OUT3, "WB"),
    dbs(PARAM_SBOLD_Display_DBS, -12, 0, 3, 1, 0, kFollowBypass, oldWidebandMeterActive, 76, 77),
    shownBar(ID_OPEN_SINGLEBAND2_OUT3, "WB"),
    dbs(PARAM_SBNEW_Display_DBS, -24, 0, 6, 1, 0, kFollowBypass, widebandMeterActive, 101, 102),
    shownBar(ID_OPEN_CLIPPER_BC3, "BC"),
    dbs(PARAM_CLIP_BC_Display_DBS3, -12, 0, 3, 1, 1, kFollowBypass, nullptr, 57, 58),
    shownBar(ID_OPEN_CLIPPER_OUT3, "Clip"),
    dbs(PARAM_CLIP_Display_DBS, -12, 0, 3, 1, 1, kFollowBypass | kActiveFollowsVisibility, nullptr, 52, 53),
    dbs(PARAM_FM_Display_DummyFillerShouldBeRemoved, 0, 0, -1, -1, 1),
    heading(ID_SUBLEVEL_FM2, kMask2, "FM"),
    dbs(PARAM_FM_Display_DBS, 16, -12, 3, 1, 1, kInactive),
    {.cls = RowClass::DisplayTwo, .id = ID_FM_LRBar, .viewMask = kMask2, .caption = "",
     .args = {.meter = {.style = 1, .range = 16, .offset = -12, .grid = 6, .subStep = 1,
                        .source = DisplaySource::FmLeftRightMeters, .second = DisplaySource::FmRightMeter,
                        .byteA = 0, .byteB = 1, .colour = 24}}, .flags = kInactive},

    {.cls = RowClass::Bool, .id = PARAM_SHOW_NEWVERSION, .viewMask = kMask2,
     .caption = "Show notification when a newer version is available", .label = "Display update notification",
     .key = "ShowNewV", .args = kCheck, .bound = computed(showNewVersion),
     .flags = kNoSettingsEntry},
    mini(ID_WARNMINI_NEWVERSION, 1024),
    mini(ID_WARNMINI_, 192),
    mini(ID_WARNMINI__HEAR, 128),
    warning(ID_VnHelpBox, ID_NONE, "Help", "Information about the requested setting should appear here", 0),
    warning(ID_VnMessageBox, ID_NONE, "Message", "There's a message for you", 0, 512, 64),
    warning(PARAM_WARNING_EXCEPTION, ID_NONE, "Error", "An exception occurred in Velorin", 0, 512),
    warning(PARAM_WARNING_PNR, ID_NONE, "Dehummer",
            "Dehummer is disabled because the current processing settings differ from those used when the Dehummer "
            "data was collected and analysed. Restore the previous settings (Latency, Quality, Sample rate, number of "
            "channels) or re-run the analysis.",
            0),
    warning(PARAM_WARNING_ADBP_SMOOTH_SLOPE, ID_NONE, "Preset upgrade warning: Advanced Clipper", kTextA, 0),
    warning(PARAM_ERROR_SOUNDCARD, ID_NONE, "Input/output error", "An I/O error occurred", 0, 1690),
    warning(PARAM_WARNING_LATENCY, PARAM_low_latency_quality_warning_dontshow, "Low latency quality warning", kTextB,
            1),
    warning(PARAM_WARNING_FMCALIB, ID_NONE, "FM Calibration info", kTextC, 0),
    warning(PARAM_WARNING_BS412, PARAM_bs412_quality_warning_dontshow, "Important information about BS412", kTextD, 1),
    warning(PARAM_WARNING_BS412AC, PARAM_bs412action_warning_dontshow, "BS412 level warning", kTextE, 1),
    warning(PARAM_WARNING_POLARST, PARAM_polarstereo_warning_dontshow, "Important information about Polar Stereo",
            "Polar Stereo is an old stereo standard that is still in use in some Eastern European countries, on FM "
            "stations on the OIRT band (64-73 MHz). YOU PROBABLY DON'T WANT THIS.",
            1),
    warning(PARAM_WARNING_FM_QUAL, PARAM_fm_quality_warning_dontshow, "FM processing warning",
            "Pre-emphasis is needed for FM broadcasts, but it reduces the audio quality.\n\nIf you don't use an FM "
            "transmitter, turn FM processing off to get brighter highs.",
            1),
    warning(PARAM_WARNING_STRDS, PARAM_stereords_dontshow, "Stereo/RDS encoder not working!",
            "The current FM sound card output sample rate is too low to output a stereo coded signal with RDS. Please "
            "set the sample rate to 176.4 or 192 kHz.",
            1),
    warning(PARAM_WARNING_WEBINTE, ID_NONE, "Web interface",
            "Make sure to set a proper whitelist and/or password to avoid having other people connect to this web "
            "interface. And you probably want to use this in a network that's already protected. Anyone who can get "
            "in can change Velorin settings when the web interface is enabled.",
            0),
    warning(PARAM_WARNING_TRANSLA, ID_NONE, "Translations",
            "Translations are automatically generated. We cannot guarrantee that they are accurate.\n\nPlease contact "
            "us if you find any problems.\n",
            0),
    warning(PARAM_WARNING_BUT_DEE, PARAM_butterworth_deemphasis_warning_dontshow, "Butterworth FM de-emphasis", kTextF,
            1),
    warning(PARAM_WARNING_NOISEGA, PARAM_noisegate_warning_dontshow, "Noise gate warning", kTextG, 1),
    warning(PARAM_WARNING_AGC, PARAM_agclevel_warning_dontshow, "AGC level warning", kTextH, 1),
    warning(PARAM_WARNING_LOWINPU, PARAM_lowinput_warning_dontshow, "Low input level warning", kTextI, 1),
    warning(PARAM_WARNING_HIGHCPU, PARAM_toohighcpu_warning_dontshow, "CPU load warning",
            "The CPU load is very high. This can lead to audio hiccups.\n\nYou can change the CPU Usage setting under "
            "Configuration -> CPU & Latency to have more processing power available.",
            1),
    question(PARAM_WARNING_AGCBASS, ID_NONE, "Turn off unintended Legacy AGC filter?",
             "This preset is using the 'Legacy AGC' 'AGC Bass (Deprecated)' filter because of a compatibility bug. Do "
             "you want to turn it off?\n\nTurning it off may change the sound.",
             legacyAgcBassAnswers),
    question(PARAM_WARNING_MBBANDS, PARAM_multiband_reset_dontshow, "Multiband compressor 1 - Bands", kBandsQuestion,
             bandAnswers<resetBandsMultiband1, resetFrequenciesMultiband1>),
    question(PARAM_WARNING_MB5BANDS, PARAM_multiband5_reset_dontshow, "Multiband compressor 2 - Bands", kBandsQuestion,
             bandAnswers<resetBandsMultiband2, resetFrequenciesMultiband2>),
    question(PARAM_WARNING_NCMEBANDS, PARAM_ncme_reset_dontshow, "Auto eq bands", kBandsQuestion,
             bandAnswers<resetBandsAutoEq, resetFrequenciesAutoEq>),
    question(PARAM_WARNING_NCMEBASSBANDS, PARAM_ncme_bass_reset_dontshow, "Bass eq bands", kBandsQuestion,
             bandAnswers<resetBandsBassEq, resetFrequenciesBassEq>),
    question(PARAM_WARNING_NDBANDS, PARAM_naturaldynamics_reset_dontshow, "Natural Dynamics bands", kBandsQuestion,
             bandAnswers<resetBandsNaturalDynamics, resetFrequenciesNaturalDynamics>),
    question(PARAM_WARNING_LEGACYCLIPPER, PARAM_warning_legacyclipper_dontshow, "Legacy clipper mode",
             "The Advanced Clipper has had several improvements since this preset was made. Do you want to enable "
             "those improvements? Doing so may slightly change your sound.\n\nThe following settings will be "
             "disabled:\n  - Advanced Clipper: Highs: Legacy highest vs lowest highs priority behavior\n  - Advanced "
             "Clipper: Distortion: Legacy highs/bass IMD protection",
             legacyClipperAnswers),
    when(standaloneOnly, question(PARAM_WARNING_CLOSE, PARAM_close_dontshow, "Close warning",
                                  "Do you really want to close Velorin? If you choose YES, processing will stop!",
                                  closeAnswers)),
    warning(PARAM_WARNING_DECLIPGUISRATE, PARAM_declipguisrate_dontshow, "Declipping not shown in GUI",
            "When 'Ignore high frequencies' is enabled, the input waveform in the GUI doesn't show which samples are "
            "detected as being clipped.",
            1),
    warning(PARAM_WARNING_SCHEDULER, PARAM_scheduler_dontshow, "Scheduler info",
            "When a preset file is loaded, no settings are reset, so settings not available in the settings file are "
            "kept as-is.\n\nWhen a preset uses different algorithms, or for example a different number of bands, "
            "switching may cause audio glitches. You can however safely change things like thresholds, attack/release "
            "speeds etc.\n\nUse 'Test' to verify correct loading and smooth transitions.",
            1),
    warning(PARAM_WARNING_CONTROLKE, PARAM_controlkey_dontshow, "Precise control",
            "To set a slider to a precise value:\n  - Press the CONTROL key on the keyboard\n  - While dragging with the "
            "left mouse key, click with the right mouse key\nEither of these will give you a much finer "
            "granularity.\n\nAlternatively, you can use the cursor keys on your keyboard.\n  - Combined with CONTROL "
            "they move slower.\n  - Combined with SHIFT they move faster.",
            1),
    warning(PARAM_WARNING_CORVEX0, PARAM_corvex0_dontshow, "Legacy Corvex version",
            "You're using a legacy Corvex stream format.\nUpdate all decoders and then switch to Version 2 for improved "
            "codec behavior.",
            1),
    warning(PARAM_WARNING_NORBUFF, PARAM_buffer_normal_failed_warning_dontshow, "Sound card buffer problem - HD Output",
            kTextJ, 1),
    warning(PARAM_WARNING_FM_BUFF, PARAM_buffer_fm_failed_warning_dontshow, "Sound card buffer problem - FM Output",
            kTextK, 1),
    warning(PARAM_WARNING_AUTODEP, PARAM_autodep_dontshow, "Deprecated settings modified",
            "Some deprecated settings that are not currently used in this preset have been automatically updated to "
            "their new default values.\n\nIf you don't want this to happen in the future, enable 'Keep deprecated "
            "settings on preset load' under Configuration.",
            1),
    warning(PARAM_WARNING_PRESET_NOT_LOADED, PARAM_preset_not_loaded_dontshow, "Preset imported but not loaded",
            "You just imported a preset from file, but no settings have been loaded yet!\nYou can load the preset you "
            "just imported (as well as edit, export or remove it) in the preset information page that opens when a "
            "preset file was successfully.",
            1),
    stepRow(copyPlaces),
};

}  // namespace

RowTable buttonsRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
