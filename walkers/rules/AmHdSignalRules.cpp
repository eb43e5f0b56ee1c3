// The walker rules of the AM signal page and of streaming and HD.
#include "walkers/rules/SignalRuleKit.h"

namespace velorin {

using namespace signal_rules;

namespace {

bool brillianceOn(const RowContext& c) { return on(c, PARAM_AMBRIGHTNESS_on); }
bool asymmetryOn(const RowContext& c) { return on(c, PARAM_AM_AsymmetryEnabled); }

// ---- AM ----

bool amSwitch(const RowContext& c) { return !fmOn(c) && transmitterOutput(c); }
bool amStereo(const RowContext& c) { return amOn(c) && hiddenOrOff<PARAM_AM_Downmix>(c); }
bool asymmetryHeading(const RowContext& c) { return shown(c, PARAM_AM_AsymmetryEnabled); }
bool asymmetrySwitch(const RowContext& c)
{
    bool applies = false;
    if (amOn(c)) applies = true;
    else if (fmOn(c)) applies = valueOf(c, PARAM_AM_Asymmetry_AlsoForFM) != 0.0;
    return !compositeOn(c) && applies;
}
bool asymmetryForFm(const RowContext& c) { return fmOn(c) && asymmetryOn(c); }
bool brillianceHeading(const RowContext& c) { return amOn(c) && brillianceOn(c); }
// While a stage is heard alone, brilliance is offered only for stages after
// it in the chain.
bool brillianceSwitch(const RowContext& c)
{
    if (!amOn(c)) return false;
    if (c.sources.settings == nullptr) return true;
    const int32_t heard = c.sources.settings->hear.hearIndex;
    return heard == kHearNone || heard > 38;
}
bool brillianceDifference(const RowContext& c) { return brillianceOn(c) && hearAndDifference(c); }
bool streamingDifference(const RowContext& c) { return on(c, PARAM_StreamingStereo_on) && hearAndDifference(c); }
bool streamingDeemphasis(const RowContext& c) { return shown(c, PARAM_StreamingStereo_on); }
// The HD signal pages: asked at each row (the walker's code makes no
// difference to the answer).
bool hdOutput(const RowContext& c) { return c.parSet.isOutputtingHdSignal(1); }
bool noHdOutput(const RowContext& c) { return !hdOutput(c); }
bool brillianceWithoutHd(const RowContext& c) { return brillianceOn(c) && !hdOutput(c); }
bool oversamplingShown(const RowContext& c) { return (loudnessOn(c) || hardLimitOn(c)) && hdOutput(c); }
bool loudnessAndHd(const RowContext& c) { return loudnessOn(c) && hdOutput(c); }

constexpr WalkerRules kRules[] = {
    // AM
    shownWhen(ID_OPEN_GENCOM_AM, amOn),
    shownWhen(PARAM_AM_Enabled, amSwitch),
    shownWhen(PARAM_AM_LowpassFilterFrequency_Enabled, amOn),
    shownWhen(PARAM_AM_LowpassFilterFrequency, whileOn<PARAM_AM_LowpassFilterFrequency_Enabled>),
    shownWhen(ID_OPEN_GENCOM_AM3, amOn),
    shownWhen(PARAM_AM_Preemphasis, amOn),
    shownWhen(PARAM_AM_Preemphasize_output, whileOn<PARAM_AM_Preemphasis>),
    shownWhen(ID_OPEN_GENCOM_AM4, amOn),
    shownWhen(PARAM_AM_Downmix, amOn),
    shownWhen(PARAM_AM_Stereo, amStereo),
    shownWhen(ID_OPEN_GENCOM_AM2, asymmetryHeading),
    shownWhen(PARAM_AM_AsymmetryEnabled, asymmetrySwitch),
    shownWhen(PARAM_AM_AsymmetryDirection, asymmetryOn),
    shownWhen(PARAM_AM_AsymmetryStrength, asymmetryOn),
    shownWhen(PARAM_AM_AsymmetryHeadroom, asymmetryOn),
    shownWhen(PARAM_AM_Asymmetry_AlsoForFM, asymmetryForFm),
    shownWhen(ID_OPEN_AMBRIGHTNESS, amOn),
    shownWhen(ID_AMBRIGHTNESS_MAIN, brillianceHeading),
    shownWhen(PARAM_AMBRIGHTNESS_on, brillianceSwitch),
    shownWhen(PARAM_AMBRIGHTNESS_diff, brillianceDifference),
    shownWhen(PARAM_AMBRIGHTNESS_hear, hearAndDifference),
    shownWhen(PARAM_AMBRIGHTNESS_effectStrength, brillianceOn),
    shownWhen(PARAM_AMBRIGHTNESS_filterStrength, brillianceOn),
    shownWhen(PARAM_AMBRIGHTNESS_filterLevel, brillianceOn),
    shownWhen(PARAM_AMBRIGHTNESS_hpf_start_freq, brillianceOn),
    shownWhen(PARAM_AMBRIGHTNESS_hpf_end_freq, brillianceOn),
    shownWhen(PARAM_AMBRIGHTNESS_top_stop_freq, brillianceOn),
    shownWhen(PARAM_AMBRIGHTNESS_measure_start_freq, brillianceOn),
    shownWhen(PARAM_AMBRIGHTNESS_measure_end_freq, brillianceOn),
    shownWhen(ID_OPEN_AMBRIGHTNESS_INSANE_SETTINGS, brillianceOn),
    // Streaming and HD
    shownWhen(PARAM_AMBRIGHTNESS_AM_LPF, brillianceWithoutHd),
    [] {
        WalkerRules r;
        r.id = ID_NO_HD_MESSAGE;
        r.greying = noHdOutput;
        return r;
    }(),
    shownWhen(PARAM_MAIN_loudness_oversampling_on, oversamplingShown),
    shownWhen(PARAM_SpikeProtection_preemphasize_on, loudnessAndHd),
    shownWhen(PARAM_override_optimize_for_lossy_codec, hdOutput),
    shownWhen(PARAM_StreamingStereo_on, loudnessAndHd),
    shownWhen(PARAM_SpikeProtection_preemphasize_emphasis, whileOn<PARAM_SpikeProtection_preemphasize_on>),
    shownWhen(ID_OPEN_STREAMING_STEREO2_MORE, whileOn<PARAM_StreamingStereo_on>),
    shownWhen(ID_OPEN_STREAMING_STEREO2_MORE_ALWAYS, whileOn<PARAM_StreamingStereo_on>),
    shownWhen(PARAM_StreamingStereo_diff, streamingDifference),
    shownWhen(PARAM_StreamingStereo_Filter1, whileOn<PARAM_StreamingStereo_on>),
    shownWhen(PARAM_StreamingStereo_Filter2, whileOn<PARAM_StreamingStereo_on>),
    shownWhen(PARAM_StreamingStereo_MultPhase, whileOn<PARAM_StreamingStereo_on>),
    shownWhen(PARAM_StreamingStereo_MultSeparation, whileOn<PARAM_StreamingStereo_on>),
    shownWhen(PARAM_StreamingStereo_MaxAngle, whileOn<PARAM_StreamingStereo_on>),
    shownWhen(PARAM_StreamingStereo_StereoCenterBass, whileOn<PARAM_StreamingStereo_on>),
    shownWhen(PARAM_StreamingStereo_StereoCenterBass_Freq, whileOn<PARAM_StreamingStereo_StereoCenterBass>),
    shownWhen(ID_OPEN_STREAMING_STEREO2_MORE_BASS, whileOn<PARAM_StreamingStereo_StereoCenterBass>),
    shownWhen(ID_OPEN_STREAMING_STEREO2_MORE_BASS_ALWAYS, whileOn<PARAM_StreamingStereo_StereoCenterBass>),
    shownWhen(PARAM_StreamingOutput_HD_deemphasize_on, streamingDeemphasis),
    shownWhen(PARAM_StreamingOutput_HD_deemphasize_emphasis, whileOn<PARAM_StreamingOutput_HD_deemphasize_on>),
};

}  // namespace


WalkerRuleTable amHdSignalWalkerRules()
{
    return walkerRuleTable(kRules);
}

}  // namespace velorin
