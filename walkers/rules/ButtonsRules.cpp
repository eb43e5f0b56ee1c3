// The buttons page: a module's meters are shown while the module is on, a
// waveform while its zoom does not disable it; the FM-output meters only
// with a separate FM output, which this program does not have.
#include <cmath>

#include "pages/PageRules.h"
#include "params/PWave.h"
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

template <int32_t Switch>
bool whileOn(const RowContext& c)
{
    return enabledAndOn(c, Switch);
}

bool never(const RowContext&) { return false; }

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

bool widebandAgcMeter(const RowContext& c)
{
    return valueOf(c, PARAM_Agc_Type12) == 1.0 && activeInAllViews(c, ID_Agc_OutBar_S) &&
           c.parSet.parameterById(ID_Agc_OutBar_S)->enabled != 0;
}

constexpr WalkerRules kRules[] = {
    shownWhen(OUTPUT_NORMAL_WAVE, waveShown),
    shownWhen(OUTPUT_NORMAL_WAVE_ALWAYS, waveShown),
    shownWhen(OUTPUT_FM_WAVE, waveShown),
    shownWhen(OUTPUT_FM_WAVE_ALWAYS, waveShown),
    shownWhen(PARAM_NoiseGate_Display_DBS, whileOn<PARAM_NoiseEnabled>),
    shownWhen(ID_FMHISS_OutBar3, whileOn<PARAM_FmHiss_on>),
    shownWhen(ID_OPEN_NATURALDYNAMICS_OUT3, whileOn<PARAM_NATURALDYNAMICS_On>),
    shownWhen(ID_OPEN_NATURALDYNAMICS_OUT3_METERBAR, whileOn<PARAM_NATURALDYNAMICS_On>),
    shownWhen(ID_OPEN_NCME_OUT3, whileOn<PARAM_NCME_on>),
    shownWhen(ID_OPEN_NCME_OUT3_METERBAR, whileOn<PARAM_NCME_on>),
    shownWhen(PARAM_NCME_Display_DBS, whileOn<PARAM_NCME_on>),
    shownWhen(ID_OPEN_BASSPELTO_OUT3_1, whileOn<PARAM_BassPelto_Enabled>),
    shownWhen(ID_OPEN_BASSPELTO_OUT3_2, whileOn<PARAM_BassPelto_Enabled>),
    shownWhen(ID_OPEN_BASSPELTO_OUT3_3, whileOn<PARAM_BassPelto_Enabled>),
    shownWhen(ID_OPEN_BASSPELTO_OUT3_4, whileOn<PARAM_BassPelto_Enabled>),
    shownWhen(ID_OPEN_BASSPELTO_OUT3_5, whileOn<PARAM_BassPelto_Enabled>),
    shownWhen(ID_OPEN_AGC_OUT3, whileOn<PARAM_DualbandEnabled>),
    shownWhen(ID_OPEN_AGC_OUT3_METERBAR, whileOn<PARAM_DualbandEnabled>),
    shownWhen(PARAM_AGC_Display_DBS2, whileOn<PARAM_DualbandEnabled>),
    shownWhen(PARAM_AGC_Display_DBS, whileOn<PARAM_DualbandEnabled_PRE>),
    shownWhen(PARAM_AGC_Wideband_Display_DBS, widebandAgcMeter),
    shownWhen(PARAM_AGCCOMP_Display_DBS, whileOn<PARAM_Singleband1_on>),
    shownWhen(ID_OPEN_NCME_BASS_OUT3, whileOn<PARAM_NCME_BASS_on>),
    shownWhen(ID_OPEN_NCME_BASS_OUT3_METERBAR, whileOn<PARAM_NCME_BASS_on>),
    shownWhen(PARAM_NCME_BASS_Display_DBS, whileOn<PARAM_NCME_BASS_on>),
    shownWhen(ID_OPEN_NCME_BASS_OUT3_METERBAR_1, whileOn<PARAM_NCME_BASS_on>),
    shownWhen(PARAM_NCME_BASS_Display_DBS_1, whileOn<PARAM_NCME_BASS_on>),
    shownWhen(ID_OPEN_MULTIBAND_OUT3, whileOn<PARAM_MultibandEnabled>),
    shownWhen(PARAM_MBOLD_Display_DBS, whileOn<PARAM_MultibandEnabled>),
    shownWhen(ID_OPEN_MULTIBAND3_OUT3, whileOn<PARAM_multiband3_on>),
    shownWhen(PARAM_MULTIBAND3_Display_DBS, whileOn<PARAM_multiband3_on>),
    shownWhen(ID_OPEN_MULTIBAND5_OUT3, whileOn<PARAM_multiband5_on>),
    shownWhen(PARAM_MULTIBAND5_Display_DBS, whileOn<PARAM_multiband5_on>),
    shownWhen(ID_OPEN_CLIPPER_BC3_1, bassClipperAfter),
    shownWhen(ID_OPEN_CLIPPER_BC3, bassClipperBefore),
    shownWhen(PARAM_CLIP_BC_Display_DBS3_1, whileOn<PARAM_BassClipper_Enabled>),
    shownWhen(PARAM_CLIP_BC_Display_DBS3, whileOn<PARAM_BassClipper_Enabled>),
    shownWhen(ID_OPEN_SINGLEBAND_OUT3, singlebandBar),
    shownWhen(PARAM_SBOLD_Display_DBS, whileOn<PARAM_Singleband_on>),
    shownWhen(ID_OPEN_SINGLEBAND2_OUT3, singleband2Bar),
    shownWhen(PARAM_SBNEW_Display_DBS, whileOn<PARAM_Singleband2_on>),
    shownWhen(PARAM_CLIP_Display_DBS, whileOn<PARAM_LoudnessOn>),
    shownWhen(PARAM_FM_Display_DummyFillerShouldBeRemoved, never),
    // A separate FM output does not exist here.
    shownWhen(ID_SUBLEVEL_FM2, never),
    shownWhen(PARAM_FM_Display_DBS, never),
};

}  // namespace

WalkerRuleTable buttonsWalkerRules()
{
    return walkerRuleTable(kRules);
}

}  // namespace velorin
