// The walker rules of the AGC main page, the pre-AGC, post-AGC and wideband
// compressors, stereo delay and reverb and the stereo pages.
#include "walkers/rules/ProcessingRuleKit.h"

namespace velorin {

using namespace processing_rules;

namespace {


constexpr WalkerRules unsavedRow(int32_t id)
{
    WalkerRules r;
    r.id = id;
    r.unsaved = 1;
    return r;
}

// ---- AGC ----

// The four-band AGC's count: a value outside 1 to 4 is stored as 2 (the
// module must never see -1).
int32_t* agcBandCountAt(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->agcMultiband.bandCount : nullptr;
}

void storeAgcBandCount(const RowContext& c)
{
    // Lanes read the count while the walkers run.
    if (int32_t* count = agcBandCountAt(c)) publishField(*count, agc2BandCount(parameterValue(c.parameter)));
}

void loadAgcBandCount(const RowContext& c)
{
    if (int32_t* count = agcBandCountAt(c)) setParameterValue(c.parameter, *count);
}

// The AGC type and switch land in the main band's record.
void storeAgcType(const RowContext& c)
{
    if (int32_t* kind = agcMainDetectorMember<&AgcEngineSubSettings::kind>(c))
        publishField(*kind, static_cast<int32_t>(parameterValue(c.parameter)));
}

void loadAgcType(const RowContext& c)
{
    if (int32_t* kind = agcMainDetectorMember<&AgcEngineSubSettings::kind>(c)) setParameterValue(c.parameter, *kind);
}

// The further bands' speed limits show against their own times.
template <int32_t FirstTimeId, bool Attack>
void furtherSpeedLimit(const RowContext& c)
{
    auto* slider = dynamic_cast<PFloat*>(c.parameter);
    if (slider == nullptr || c.index < 0) return;
    const double time = valueOf(c, familyMemberId(FirstTimeId, c.index));
    slider->setDisplayMultiplier(static_cast<float>(Attack ? attackSpeedLimit(time) : releaseSpeedLimit(time)));
}

constexpr WalkerRules furtherBand(int32_t rowId, RowAction action)
{
    WalkerRules r = derivedIn(rowId, action, kRecomputingWalkers, 4);
    r.family = MemberFamily::AgcFurtherBand;
    r.visibility = furtherAgcBandShown;
    return r;
}

// Member k of a band family never above / below member k of another.
template <int32_t FirstId, int32_t FirstCeilingId>
void memberAtMost(const RowContext& c)
{
    const int32_t k = familyMemberIndex(FirstId, c.parameter->id, 4);
    if (k >= 0) lowerToParameter(c, familyMemberId(FirstCeilingId, k));
}

template <int32_t FirstId, int32_t FirstFloorId>
void memberAtLeast(const RowContext& c)
{
    const int32_t k = familyMemberIndex(FirstId, c.parameter->id, 4);
    if (k >= 0) raiseToParameter(c, familyMemberId(FirstFloorId, k));
}

bool agcDifferenceShown(const RowContext& c)
{
    return agcOn(c) && hearAndDifferenceShown(c);
}

// The AGC switch: the main band's record, which the chain's run flags read
// (with its kind, the AGC type).
void storeAgcSwitch(const RowContext& c)
{
    const uint8_t on = parameterValue(c.parameter) != 0.0 ? 1 : 0;
    if (uint8_t* main = agcMainDetectorMember<&AgcEngineSubSettings::enabled>(c)) publishField(*main, on);
}

// ---- Post AGC compressor ----

// The compressor belongs to the legacy AGC: offered with the AGC on, of
// type 1, and no earlier stage heard alone.
bool postAgcSwitchShown(const RowContext& c)
{
    return agcOn(c) && valueOf(c, PARAM_Agc_Type12) == 1.0 && stageOffered<ProcessingStage::PostAgc>(c);
}

bool postAgcFeedbackShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_Singleband1_on) && !enabledAndOn(c, PARAM_Singleband1A_feedback_pow2);
}

bool postAgcOn(const RowContext& c)
{
    return enabledAndOn(c, PARAM_Singleband1_on);
}

// The meter of the engine in use: the Analog engine (type 2) has its own.
template <bool Analog>
bool postAgcMeterShown(const RowContext& c)
{
    return postAgcOn(c) && (valueOf(c, PARAM_Singleband1_Type12) == 2.0) == Analog;
}

constexpr int32_t kPostAgcChange = PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change;

bool postAgcRatioMaxAtShown(const RowContext& c)
{
    return postAgcOn(c) && valueOf(c, PARAM_Singleband1A_ratio_max) > valueOf(c, PARAM_Singleband1_ratio);
}

// ---- stereo pages ----

bool alwaysShown(const RowContext&)
{
    return true;
}

// A stereo stage's switch: stereo processing on and no earlier stage heard
// alone (the reverb's and the fake stereo's gate lie past the reverb).
template <ProcessingStage Stage>
bool stereoStageOffered(const RowContext& c)
{
    return enabledAndOn(c, PARAM_AllStereo_Enabled) && stageOffered<Stage>(c);
}

// The goniometer headings are in use while a stereo repair, or a stereo
// effect, is switched on.
bool repairStereoOn(const RowContext& c)
{
    return valueOf(c, PARAM_StereoAzimuth_Enabled) != 0.0 || valueOf(c, PARAM_StereoFixPhase_on) != 0.0;
}

bool stereoEffectOn(const RowContext& c)
{
    for (int32_t id : {PARAM_StereoBoost_Enabled, PARAM_StereoImage_Enabled, PARAM_StereoDelay_Enabled, PARAM_stereo_reverb_on})
        if (valueOf(c, id) != 0.0) return true;
    return false;
}

// The delay's high-pass needs blocks of 512 samples or more.
bool stereoDelayHighpassShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_StereoDelay_Enabled) && blockSizeValue(c) > 8;
}

// A room's height (a plate has none).
bool reverbRoomAxisShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_stereo_reverb_on) && valueOf(c, PARAM_StereoReverb_plate) != 1.0;
}

// ---- stereo reverb ----

// The wall roughness shows against the last mirror-source distance of the
// room response (the reverb's own value, 0 until the reverb ran; a slider
// refuses typed text while its factor is 0).
void wallRoughnessDisplay(const RowContext& c)
{
    auto* slider = dynamic_cast<PFloat*>(c.parameter);
    if (slider != nullptr) slider->setDisplayMultiplier(100.0f * c.sources.mirrorDistance());
}

constexpr WalkerRules kRules[] = {

    // AGC main page.
    [] {
        WalkerRules r;
        r.id = PARAM_Agc_Type12;
        r.load = loadAgcType;
        r.store = storeAgcType;
        r.visibility = whileOn<PARAM_DualbandEnabled>;
        return r;
    }(),
    [] {
        WalkerRules r = boundTo(PARAM_DualbandEnabled, field<&agcMainDetectorMember<&AgcEngineSubSettings::enabled>>());
        r.store = storeAgcSwitch;
        r.visibility = stageOffered<ProcessingStage::Agc>;
        return r;
    }(),
    [] {
        WalkerRules r;
        r.id = PARAM_AGC2_UseTwoBands;
        r.load = loadAgcBandCount;
        r.store = storeAgcBandCount;
        return r;
    }(),
    shownWhen(ID_OPEN_AGC, shownNow<PARAM_DualbandEnabled>),
    [] {
        WalkerRules r = unsavedRow(PARAM_DualbandDiff);
        r.visibility = agcDifferenceShown;
        return r;
    }(),
    bandFrequencies<BandFamily::Agc2>(PARAM_AGC2_Freq_band0, 4),
    shownWhen(PARAM_AGC2_Label_band0, bandShown<BandFamily::Agc2>, 4),
    shownWhen(PARAM_AGC2_steepness_left_band1, bandShown<BandFamily::Agc2>, 3),
    shownWhen(PARAM_AGC2_steepness_right_band0, rightSlopeShown<BandFamily::Agc2>, 3),
    shownWhen(PARAM_AGC2_wavessquaredvalue_band0, bandAndOn<BandFamily::Agc2, PARAM_AGC2_wavessquared>, 4),
    stageHearSwitch<ProcessingStage::Agc>(PARAM_DualbandHear),
    derivedIn(PARAM_AGC2_sudden_jump_full_detection_threshold,
            atLeast<PARAM_AGC2_sudden_jump_minimum_detection_threshold>, kGreyingWalkers),
    derivedIn(PARAM_AGC2_gate, atLeast<PARAM_AGC2_gate_threshold_hard>, kGreyingWalkers),
    with(derivedIn(PARAM_AGC2BASS_attackSpeedThreshold, attackLimitDisplay<PARAM_AGC2BASS_downspeed>, kRecomputingWalkers),
         agcBassBandShown),
    with(derivedIn(PARAM_AGC2BASS_releaseSpeedThreshold, releaseLimitDisplay<PARAM_AGC2BASS_upspeed>, kRecomputingWalkers),
         agcBassBandShown),
    derivedIn(PARAM_AGC2_attackSpeedThreshold, attackLimitDisplay<PARAM_AGC2_downspeed>, kRecomputingWalkers),
    derivedIn(PARAM_AGC2_releaseSpeedThreshold, releaseLimitDisplay<PARAM_AGC2_upspeed>, kRecomputingWalkers),
    furtherBand(PARAM_AGC2_attackSpeedThreshold2 - 2, furtherSpeedLimit<PARAM_AGC2_downspeed2 - 2, true>),
    furtherBand(PARAM_AGC2_releaseSpeedThreshold2 - 2, furtherSpeedLimit<PARAM_AGC2_upspeed2 - 2, false>),
    with(derivedIn(PARAM_AGC2_sdp_threshold_end_band0,
                   memberAtMost<PARAM_AGC2_sdp_threshold_end_band0, PARAM_AGC2_sdp_threshold_band0>, kGreyingWalkers, 4),
         agcSuddenDropEndShown),
    derivedIn(PARAM_AGC2A_ADAPTIVE_gate_threshold_soft_band0,
            memberAtLeast<PARAM_AGC2A_ADAPTIVE_gate_threshold_soft_band0, PARAM_AGC2A_ADAPTIVE_gate_threshold_hard_band0>,
            kGreyingWalkers, 4),
    derivedIn(PARAM_AGC2A_ADAPTIVE_green_line_soft_gate_band0,
            memberAtLeast<PARAM_AGC2A_ADAPTIVE_green_line_soft_gate_band0, PARAM_AGC2A_ADAPTIVE_green_line_hard_gate_band0>,
            kGreyingWalkers, 4),

    // Pre-AGC, Post AGC and wideband compressors, stereo delay and reverb.
    shownWhen(PARAM_DualbandEnabled_PRE, stageOffered<ProcessingStage::PreAgc>),
    stageHearSwitch<ProcessingStage::PreAgc>(PARAM_DualbandHear_PRE),
    shownWhen(ID_OPEN_SINGLE_GEN1, shownNow<PARAM_Singleband1_on>),
    shownWhen(PARAM_Singleband1_on, postAgcSwitchShown),
    shownWhen(PARAM_Singleband1_diff, onWithHearButtons<PARAM_Singleband1_on>),
    [] {
        // The compressor's page starts its feedback at 100 %; the type's
        // factory record has none.
        WalkerRules r;
        r.id = PARAM_Singleband1_feedback;
        r.hasStart = 1;
        r.start = 1.0f;
        r.visibility = postAgcFeedbackShown;
        return r;
    }(),
    stageHearSwitch<ProcessingStage::PostAgc>(PARAM_Singleband1_hear),
    shownWhen(ID_Singleband1_OutBar, postAgcMeterShown<false>),
    shownWhen(ID_Singleband1_OutBar2, postAgcMeterShown<true>),
    shownWhen(PARAM_Singleband1A_legacy_limiter, shownBetweenLabels<PARAM_Singleband1_clip>),
    withDerived(shownWhen(PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change_rel_fast,
                          shownBetweenLabels<kPostAgcChange>),
                compressor_rows::markIfDynamicChanged,
                kRecomputingWalkers),
    withDerived(shownWhen(PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change_rel_slow,
                          shownBetweenLabels<kPostAgcChange>),
                compressor_rows::markIfDynamicChanged,
                kRecomputingWalkers),
    shownWhen(PARAM_Singleband1A_ratio_max_at, postAgcRatioMaxAtShown),
    shownWhen(PARAM_Singleband2_on, stageOffered<ProcessingStage::Wideband>),
    stageHearSwitch<ProcessingStage::Wideband>(PARAM_Singleband2_hear),
    // Stereo pages: the stage switches follow the master switch and the hear
    // point; the headings before a switch follow its last decision.
    shownWhen(ID_OPEN_PAGE_AGC_STEREO, whileOn<PARAM_DualbandEnabled>),
    shownWhen(PARAM_AllStereo_Enabled, stageOffered<ProcessingStage::StereoBoost>),
    withGreying(shownWhen(ID_OPEN_GONIO2, alwaysShown), repairStereoOn),
    shownWhen(ID_OPEN_STEREO_BOOST, whileOn<PARAM_StereoBoost_Enabled>),
    shownWhen(PARAM_StereoBoost_Enabled, stereoStageOffered<ProcessingStage::StereoBoost>),
    shownWhen(ID_SUBLEVEL_STEREO_REPAIR, shownNow<PARAM_StereoImage_Enabled>),
    shownWhen(ID_OPEN_STEREO_IMAGE, shownNow<PARAM_StereoImage_Enabled>),
    shownWhen(PARAM_StereoImage_Enabled, stereoStageOffered<ProcessingStage::StereoImage>),
    shownWhen(PARAM_StereoDiff, onWithHearButtons<PARAM_StereoImage_Enabled>),
    shownWhen(ID_OPEN_STEREO_LMINR, shownNow<PARAM_StereoLminR_Enabled>),
    shownWhen(PARAM_StereoLminR_Enabled, stereoStageOffered<ProcessingStage::StereoPhase>),
    shownWhen(PARAM_StereoDelay_Enabled, stereoStageOffered<ProcessingStage::StereoDelay>),
    shownWhen(PARAM_StereoDelay_Difference, onWithHearButtons<PARAM_StereoDelay_Enabled>),
    stageHearSwitch<ProcessingStage::StereoDelay>(PARAM_StereoDelay_hear),
    shownWhen(PARAM_StereoDelay_flip_phase, shownBetweenLabels<PARAM_StereoDelay_Delay>),
    shownWhen(PARAM_StereoDelay_highpass_start, stereoDelayHighpassShown),
    shownWhen(PARAM_StereoDelay_highpass_end, stereoDelayHighpassShown),
    shownWhen(ID_OPEN_STEREO_REVERB, shownNow<PARAM_stereo_reverb_on>),
    shownWhen(PARAM_stereo_reverb_on, stereoStageOffered<ProcessingStage::FakeStereo>),
    shownWhen(PARAM_stereo_reverb_diff, onWithHearButtons<PARAM_stereo_reverb_on>),
    stageHearSwitch<ProcessingStage::StereoReverb>(PARAM_stereo_reverb_hear),
    shownWhen(PARAM_StereoReverb_size_room_z, reverbRoomAxisShown),
    shownWhen(PARAM_StereoReverb_source_room_z, reverbRoomAxisShown),
    shownWhen(PARAM_StereoReverb_pos_room_z, reverbRoomAxisShown),
    derivedIn(PARAM_StereoReverb_wall_smoothness_errors, wallRoughnessDisplay, kAllWalkers),
    [] {
        WalkerRules r;
        r.id = PARAM_reverb_equalizer_peq;
        r.store = storeCurve;
        r.visibility = whileOn<PARAM_reverb_equalizer_on>;
        return r;
    }(),
    shownWhen(ID_OPEN_STEREO_FAKE, whileOn<PARAM_stereo_channeldelay_on>),
    shownWhen(PARAM_stereo_channeldelay_on, stereoStageOffered<ProcessingStage::FakeStereo>),
    shownWhen(PARAM_ChannelDelayLeftDelay, whileOn<PARAM_stereo_channeldelay_on>),
    withGreying(shownWhen(ID_OPEN_GONIO2_2, alwaysShown), stereoEffectOn),
};

}  // namespace


WalkerRuleTable processingAgcStereoWalkerRules()
{
    return walkerRuleTable(kRules);
}

}  // namespace velorin
