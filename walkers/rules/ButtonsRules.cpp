// The buttons page: a module's meters are shown while the module is on, a
// waveform while its zoom does not disable it; the FM-output meters only
// with a separate FM output, which this program does not have. Every walk
// that passes them puts the strip's headings back into every view and the
// level meters back to their look; the presets list shows the current
// preset and hands a client's choice to the preset library.
#include <cmath>

#include "model/Model.h"
#include "pages/PageRules.h"
#include "params/PDisplayMeters.h"
#include "params/PPresets.h"
#include "params/PWave.h"
#include "settings/PresetLibrary.h"
#include "walkers/ParameterWalkers.h"

namespace velorin {

namespace {

// The end of a wave's link chain at or below this interval (or not a
// number) disables the display ("Disabled by zoom factor").
constexpr float kLinkedIntervalLimit = 0.0025025f;

bool isLinkedValueOn(const PWave& wave)
{
    const float interval = wave.sourceValue();
    return std::isnan(interval) || interval <= kLinkedIntervalLimit;
}

bool waveShown(const RowContext& c)
{
    return !isLinkedValueOn(*static_cast<const PWave*>(c.parameter));
}


// ---- the presets list ----

PresetLibrary* libraryOf(const RowContext& c)
{
    return c.sources.model != nullptr ? c.sources.model->presetLibrary : nullptr;
}

void showCurrentPreset(const RowContext& c)
{
    if (PresetLibrary* library = libraryOf(c)) setTextIfDifferent(c.parameter, library->currentName);
}

// A text the list took since the last walk (a client's choice, or the
// current preset shown) becomes the library's selected-preset text.
void storeSelectedPreset(const RowContext& c)
{
    auto* list = dynamic_cast<PDisplayText*>(c.parameter);
    PresetLibrary* library = libraryOf(c);
    if (list == nullptr || library == nullptr) return;
    static_assert(PPresets::kNameLength + 1 <= PresetLibrary::kSelectedTextSize);
    if (list->maxLength() + 1 <= sizeof library->selectedText) list->copyTextIfChanged(library->selectedText);
}

// ---- the look every walk restores ----

// The processor keeps its meters falling slowly (it has no fast mode).
constexpr bool kSlowMeterDecay = true;

void meterLook(const RowContext& c)
{
    auto* meter = dynamic_cast<PDisplayTwo*>(c.parameter);
    if (meter == nullptr) return;
    switch (meter->id) {
    case OUTPUT_LEVEL_HARDLIMIT2:
        meter->setDecayFactor(kSlowMeterDecay);
        break;
    case OUTPUT_LEVEL_INPUT:
        meter->setMeterStyle(1, 16);
        meter->setMeterTimes(28, 35);
        break;
    case OUTPUT_LEVEL_HARDLIMIT:
        meter->setMeterStyle(2, 16);
        break;
    default:
        break;
    }
}

void inAllViews(const RowContext& c)
{
    c.parameter->setViewMode(0);
}

// The look is restored by the visibility walk (before the row's own rule)
// and, through the greying column, by the load, store and greying walks;
// the greying column keeps the parameter's active state.
template <RowAction Look, VisibilityRule Shown>
bool restoreThenShown(const RowContext& c)
{
    Look(c);
    return Shown(c);
}

template <RowAction Look>
bool restoreKeepingActive(const RowContext& c)
{
    Look(c);
    return c.parameter->active != 0;
}

template <RowAction Look, VisibilityRule Shown = alwaysActive>
constexpr WalkerRules restoredLook(int32_t id)
{
    WalkerRules r;
    r.id = id;
    r.visibility = restoreThenShown<Look, Shown>;
    r.greying = restoreKeepingActive<Look>;
    return r;
}

template <VisibilityRule Shown = alwaysActive>
constexpr WalkerRules stripHeading(int32_t id)
{
    return restoredLook<inAllViews, Shown>(id);
}

bool bassClipperAt(const RowContext& c, double place)
{
    return valueOf(c, PARAM_BassClipper_Location) == place && enabledAndOn(c, PARAM_BassClipper_Enabled);
}
bool bassClipperAfter(const RowContext& c) { return bassClipperAt(c, 1.0); }
bool bassClipperBefore(const RowContext& c) { return bassClipperAt(c, 0.0); }

bool singlebandBar(const RowContext& c)
{
    return activeInAllViews(c, ID_Singleband_OutBar2) && enabledAndOn(c, PARAM_Singleband_on);
}

bool singleband2Bar(const RowContext& c)
{
    return (activeInAllViews(c, ID_Singleband2_OutBar) || activeInAllViews(c, ID_Singleband_OutBar3)) &&
           enabledAndOn(c, PARAM_Singleband2_on);
}

// The wideband AGC meter: for the legacy AGC while the AGC page's wideband
// bar is active and shown; for the current and adaptive AGC while the AGC's
// container reports a band with wideband linking (the bar's own flag).
bool widebandAgcMeter(const RowContext& c)
{
    if (valueOf(c, PARAM_Agc_Type12) != 1.0) return c.sources.agcWidebandLinked();
    return activeInAllViews(c, ID_Agc_OutBar_S) && c.parSet.parameterById(ID_Agc_OutBar_S)->enabled != 0;
}

constexpr WalkerRules kRules[] = {
    {.id = ID_ENUMACTION_PRESETTRESK, .load = showCurrentPreset, .store = storeSelectedPreset},
    restoredLook<meterLook>(OUTPUT_LEVEL_HARDLIMIT2),
    restoredLook<meterLook>(OUTPUT_LEVEL_INPUT),
    restoredLook<meterLook>(OUTPUT_LEVEL_HARDLIMIT),
    stripHeading(ID_OPEN_WAVE_INPUT),
    stripHeading(ID_OPEN_WAVE_OUTPUT),
    stripHeading(ID_OPEN_WAVE_OUTPUT_MPX_VNKFP),
    stripHeading(ID_OPEN_IO_MPX),
    stripHeading(ID_OPEN_IO_ITU),
    stripHeading(ID_OPEN_IO_IN_SC),
    stripHeading(ID_OPEN_IO_OUT_MPX),
    stripHeading(ID_OPEN_IO_OUT_SC),
    stripHeading(ID_OPEN_CLIPPER_OUT3),
    // The MPX power meters follow the FM processing switch.
    {.id = ID_MpxPowerOut, .greying = whileOn<PARAM_FM_Enabled>},
    {.id = PARAM_MpxputLevel_Display_DBS, .greying = whileOn<PARAM_FM_Enabled>},
    // The FM left and right meters show the FM output's pair (the composite
    // output here, there being no separate FM output).
    {.id = ID_FM_LRBar, .greying = whileOn<PARAM_FM_Enabled>},
    shownWhen(OUTPUT_NORMAL_WAVE, waveShown),
    shownWhen(OUTPUT_NORMAL_WAVE_ALWAYS, waveShown),
    shownWhen(OUTPUT_FM_WAVE, waveShown),
    shownWhen(OUTPUT_FM_WAVE_ALWAYS, waveShown),
    shownWhen(PARAM_NoiseGate_Display_DBS, whileOn<PARAM_NoiseEnabled>),
    shownWhen(ID_FMHISS_OutBar3, whileOn<PARAM_FmHiss_on>),
    shownWhen(ID_OPEN_NATURALDYNAMICS_OUT3, whileOn<PARAM_NATURALDYNAMICS_On>),
    shownWhen(ID_OPEN_NATURALDYNAMICS_OUT3_METERBAR, whileOn<PARAM_NATURALDYNAMICS_On>),
    shownWhen(ID_OPEN_NCME_OUT3, whileOn<PARAM_NCME_on>),
    stripHeading<whileOn<PARAM_NCME_on>>(ID_OPEN_NCME_OUT3_METERBAR),
    shownWhen(PARAM_NCME_Display_DBS, whileOn<PARAM_NCME_on>),
    shownWhen(ID_OPEN_BASSPELTO_OUT3_1, whileOn<PARAM_BassPelto_Enabled>),
    shownWhen(ID_OPEN_BASSPELTO_OUT3_2, whileOn<PARAM_BassPelto_Enabled>),
    shownWhen(ID_OPEN_BASSPELTO_OUT3_3, whileOn<PARAM_BassPelto_Enabled>),
    shownWhen(ID_OPEN_BASSPELTO_OUT3_4, whileOn<PARAM_BassPelto_Enabled>),
    shownWhen(ID_OPEN_BASSPELTO_OUT3_5, whileOn<PARAM_BassPelto_Enabled>),
    shownWhen(ID_OPEN_AGC_OUT3, whileOn<PARAM_DualbandEnabled>),
    stripHeading<whileOn<PARAM_DualbandEnabled>>(ID_OPEN_AGC_OUT3_METERBAR),
    shownWhen(PARAM_AGC_Display_DBS2, whileOn<PARAM_DualbandEnabled>),
    shownWhen(PARAM_AGC_Display_DBS, whileOn<PARAM_DualbandEnabled_PRE>),
    shownWhen(PARAM_AGC_Wideband_Display_DBS, widebandAgcMeter),
    shownWhen(PARAM_AGCCOMP_Display_DBS, whileOn<PARAM_Singleband1_on>),
    shownWhen(ID_OPEN_NCME_BASS_OUT3, whileOn<PARAM_NCME_BASS_on>),
    stripHeading<whileOn<PARAM_NCME_BASS_on>>(ID_OPEN_NCME_BASS_OUT3_METERBAR),
    shownWhen(PARAM_NCME_BASS_Display_DBS, whileOn<PARAM_NCME_BASS_on>),
    stripHeading<whileOn<PARAM_NCME_BASS_on>>(ID_OPEN_NCME_BASS_OUT3_METERBAR_1),
    shownWhen(PARAM_NCME_BASS_Display_DBS_1, whileOn<PARAM_NCME_BASS_on>),
    stripHeading<whileOn<PARAM_MultibandEnabled>>(ID_OPEN_MULTIBAND_OUT3),
    shownWhen(PARAM_MBOLD_Display_DBS, whileOn<PARAM_MultibandEnabled>),
    stripHeading<whileOn<PARAM_multiband3_on>>(ID_OPEN_MULTIBAND3_OUT3),
    shownWhen(PARAM_MULTIBAND3_Display_DBS, whileOn<PARAM_multiband3_on>),
    stripHeading<whileOn<PARAM_multiband5_on>>(ID_OPEN_MULTIBAND5_OUT3),
    shownWhen(PARAM_MULTIBAND5_Display_DBS, whileOn<PARAM_multiband5_on>),
    stripHeading<bassClipperAfter>(ID_OPEN_CLIPPER_BC3_1),
    stripHeading<bassClipperBefore>(ID_OPEN_CLIPPER_BC3),
    shownWhen(PARAM_CLIP_BC_Display_DBS3_1, whileOn<PARAM_BassClipper_Enabled>),
    shownWhen(PARAM_CLIP_BC_Display_DBS3, whileOn<PARAM_BassClipper_Enabled>),
    stripHeading<singlebandBar>(ID_OPEN_SINGLEBAND_OUT3),
    shownWhen(PARAM_SBOLD_Display_DBS, whileOn<PARAM_Singleband_on>),
    stripHeading<singleband2Bar>(ID_OPEN_SINGLEBAND2_OUT3),
    shownWhen(PARAM_SBNEW_Display_DBS, whileOn<PARAM_Singleband2_on>),
    shownWhen(PARAM_CLIP_Display_DBS, whileOn<PARAM_LoudnessOn>),
    shownWhen(PARAM_FM_Display_DummyFillerShouldBeRemoved, neverActive),
    // A separate FM output does not exist here.
    shownWhen(ID_SUBLEVEL_FM2, neverActive),
    shownWhen(PARAM_FM_Display_DBS, neverActive),
};

}  // namespace

WalkerRuleTable buttonsWalkerRules()
{
    return walkerRuleTable(kRules);
}

}  // namespace velorin
