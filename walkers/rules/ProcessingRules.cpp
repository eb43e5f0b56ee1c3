// The walker rules of the first processing pages: phase effects, bandpass and
// equalizer, Auto EQ, Natural Dynamics and Low Level Boost (the fields of rows
// that name none, the hear switches and their gates, which pages follow their
// stage switch, the parametric side-chain equalizers and display factors), and
// which processing pages follow their stage switch.
#include "dynamics/MultibandFieldRows.h"
#include "walkers/rules/ProcessingRuleKit.h"
#include "walkers/rules/TableFieldRules.h"

namespace velorin {

using namespace processing_rules;

namespace {


// ---- locators ----

// A field of band c.index's record in one of a multiband block's per-band
// record arrays (engine or compressor records); null without the record.
template <auto Block, auto Records, auto Member>
auto* bandRecordAt(const RowContext& c)
{
    using Record = typename std::remove_reference_t<
        decltype((std::declval<MultibandSettings&>().*Records)[0])>::element_type;
    using Result = decltype(&(std::declval<Record&>().*Member));
    if (c.sources.settings == nullptr || c.index < 0 || c.index >= kMultibandMaxBands) return static_cast<Result>(nullptr);
    Record* e = ((c.sources.settings->*Block).*Records)[c.index].get();
    return e != nullptr ? &(e->*Member) : static_cast<Result>(nullptr);
}

template <auto Block, auto Member>
auto* bandEngineAt(const RowContext& c)
{
    return bandRecordAt<Block, &MultibandSettings::bandEngine, Member>(c);
}

template <auto Block, auto Member>
auto* bandCompressorAt(const RowContext& c)
{
    return bandRecordAt<Block, &MultibandSettings::bandCompressor, Member>(c);
}

template <auto Block, auto Member>
constexpr Binding bandEngineField()
{
    return field<&bandEngineAt<Block, Member>>();
}
template <auto Block, auto Member>
constexpr Binding bandCompressorField()
{
    return field<&bandCompressorAt<Block, Member>>();
}
template <auto Block, auto Member>
constexpr Binding bandAgcField()
{
    return field<&bandRecordAt<Block, &MultibandSettings::bandAgc, Member>>();
}

// A band's output level shows against the factor the module reports for
// the band (the block's default before it ran).
void autoEqOutputDisplay(const RowContext& c)
{
    auto* slider = dynamic_cast<PFloat*>(c.parameter);
    if (slider == nullptr || c.sources.settings == nullptr || c.index < 0 || c.index >= kMultibandMaxBands) return;
    slider->setDisplayMultiplier(c.sources.settings->autoEq.outputFactor[c.index]);
}

// A band row of the Auto EQ bound to its field, shown with its band.
constexpr WalkerRules autoEqBand(int32_t firstId, Binding field)
{
    WalkerRules r = boundTo(firstId, field, kMultibandMaxBands);
    r.visibility = bandShown<BandFamily::AutoEq>;
    return r;
}

// ---- phase effects ----

template <ProcessingStage Stage>
bool allPhaseStage(const RowContext& c)
{
    return enabledAndOn(c, PARAM_AllPhase_Enabled) && stageOffered<Stage>(c);
}

bool phaseRotatorEarlyShown(const RowContext& c)
{
    return blockSizeValue(c) > 10 && enabledAndOn(c, PARAM_PhaseRotator_Enabled);
}

bool lowLatencyShown(const RowContext& c)
{
    return blockSizeValue(c) <= 10 && enabledAndOn(c, PARAM_PhaseRotator_Enabled);
}

// ---- bandpass ----

bool lowpassOn(const RowContext& c)
{
    return enabledAndOn(c, PARAM_LowpassFilterEnabled);
}

bool highpassInUse(const RowContext& c)
{
    const auto* slider = dynamic_cast<const PFloat*>(c.parSet.parameterById(PARAM_HighpassFilterFrequency));
    return slider != nullptr && slider->enabled != 0 && slider->isBetweenLabels();
}

int32_t transmitterKind(const RowContext& c)
{
    const auto* mini = dynamic_cast<const PBandpassMini*>(c.parSet.parameterById(ID_BANDPASSMINI_MiniInfo));
    return mini != nullptr && mini->noteShown != 0 ? mini->transmitterKind + 1 : 0;
}

// Whether the chain runs the high-pass non-phase-linear (the chain filter
// flag; clear before the first frame update).
bool chainFilterNonLinear(const RowContext& c)
{
    return c.sources.highPassNonLinear();
}

double linearMode(const RowContext& c)
{
    return valueOf(c, PARAM_HighpassFilterPhaseLinearMode);
}

// The high-pass options: the non-phase-linear order for mode 2 (and mode 0
// when the chain runs the filter non-phase-linear), the precise filter for
// mode 1 (and mode 0 otherwise).
bool nonLinearOrderShown(const RowContext& c)
{
    if (!(highpassInUse(c) && lowpassOn(c))) return false;
    const double m = linearMode(c);
    return m == 2.0 || (m == 0.0 && chainFilterNonLinear(c));
}

bool preciseFilterShown(const RowContext& c)
{
    if (!(highpassInUse(c) && lowpassOn(c))) return false;
    const double m = linearMode(c);
    return m == 1.0 || (m == 0.0 && !chainFilterNonLinear(c));
}

bool postFilterShown(const RowContext& c)
{
    return highpassInUse(c) && lowpassOn(c);
}

bool lowpassWithButtons(const RowContext& c)
{
    return lowpassOn(c) && hearAndDifferenceShown(c);
}

bool lowpassFrequencyShown(const RowContext& c)
{
    return lowpassOn(c) && transmitterKind(c) == 0;
}

bool lowpassOverriddenShown(const RowContext& c)
{
    return lowpassOn(c) && transmitterKind(c) != 0;
}

// ---- equalizer ----

// The equalizer's hear flag follows its place in the chain.
uint8_t* equalizerHearFlag(const RowContext& c)
{
    if (c.sources.settings == nullptr) return nullptr;
    const int32_t place = mainEqualizerHearIndex(static_cast<int32_t>(valueOf(c, PARAM_equalizer_before_mb)));
    return place >= 0 && place < kHearStageCount ? &c.sources.settings->hear.hearFlags[place] : nullptr;
}

template <BandFamily Family>
bool bandSpeechShown(const RowContext& c)
{
    return bandShown<Family>(c) && enabledAndOn(c, PARAM_VoiceDetection_On);
}

template <int32_t ThresholdId>
bool bandGateInUse(const RowContext& c)
{
    const auto* slider = dynamic_cast<const PFloat*>(c.parSet.parameterById(familyMemberId(ThresholdId, c.index)));
    return slider != nullptr && slider->enabled != 0 && slider->isBetweenLabels();
}

template <BandFamily Family, int32_t SwitchId>
bool moduleAndOff(const RowContext& c)
{
    return moduleShown<Family>(c) && !enabledAndOn(c, SwitchId);
}

template <BandFamily Family>
bool moduleAndSpeech(const RowContext& c)
{
    return moduleShown<Family>(c) && enabledAndOn(c, PARAM_VoiceDetection_On);
}

bool couplingLoose(const RowContext& c)
{
    return moduleShown<BandFamily::NaturalDynamics>(c) && valueOf(c, PARAM_NATURALDYNAMICS_band_coupling) > 0.0;
}

bool punchBandOn(const RowContext& c)
{
    return enabledAndOn(c, familyMemberId(PARAM_Expander_PunchOn_band0, c.index));
}

bool anyPunchOn(const RowContext& c)
{
    for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
        if (enabledAndOn(c, familyMemberId(PARAM_Expander_PunchOn_band0, b))) return true;
    }
    return false;
}

bool rmsBlockShown(const RowContext& c)
{
    return bandShown<BandFamily::NaturalDynamics>(c) &&
           valueOf(c, familyMemberId(PARAM_NATURALDYNAMICS_DetectionType_band0, c.index)) > 0.0;
}

// ---- Low Level Boost ----

bool lowLevelBoostOn(const RowContext& c)
{
    return enabledAndOn(c, PARAM_Llb_on);
}

template <bool Legacy>
bool llbSymmetryShown(const RowContext& c)
{
    return lowLevelBoostOn(c) && (valueOf(c, PARAM_LLB_no_symmetry) != 0.0) == Legacy;
}

bool llbGatesOn(const RowContext& c)
{
    return isBetweenLabels(c, PARAM_Llb_gate_threshold_hard) || isBetweenLabels(c, PARAM_Llb_gate);
}

bool llbMaxGateSpeedShown(const RowContext& c)
{
    return lowLevelBoostOn(c) && llbGatesOn(c) && valueOf(c, PARAM_Llb_rms_size) > 0.0;
}

bool llbGateSpeedShown(const RowContext& c)
{
    return lowLevelBoostOn(c) && llbGatesOn(c) && !enabledAndOn(c, PARAM_Llb_max_gate_speed);
}

// The gate speeds are in use while a gate is; the fixed gate speed is
// greyed while the gate speed follows the RMS detector.
bool llbMaxGateSpeedActive(const RowContext& c)
{
    return llbGatesOn(c) && valueOf(c, PARAM_Llb_rms_size) > 0.0;
}

bool llbGateSpeedActive(const RowContext& c)
{
    return llbGatesOn(c) && !(valueOf(c, PARAM_Llb_rms_size) > 0.0 && valueOf(c, PARAM_Llb_max_gate_speed) != 0.0);
}

// The release speed-up belongs to the symmetric release, the fast-release
// rows to the legacy one.
template <bool Legacy>
bool llbSymmetryActive(const RowContext& c)
{
    return (valueOf(c, PARAM_LLB_no_symmetry) != 0.0) == Legacy;
}

// Multiband 2's pages follow its switch; a band's rows also its band count.
bool multiband2RowShown(const RowContext& c)
{
    return c.index < 0 ? moduleShown<BandFamily::Multiband2>(c) : bandShown<BandFamily::Multiband2>(c);
}

constexpr WalkerRules kRules[] = {
    // Phase effects.
    shownWhen(PARAM_AllPhase_Enabled, stageOffered<ProcessingStage::PhaseRotation>),
    shownWhen(ID_OPEN_PR_GEN, shownNow<PARAM_PhaseRotator_Enabled>),
    shownWhen(PARAM_PhaseRotator_Enabled, allPhaseStage<ProcessingStage::PhaseRotation>),
    stageHearSwitch<ProcessingStage::PhaseRotation>(PARAM_phaseRotator_hear),
    shownWhen(PARAM_PhaseRotator_EARLY, phaseRotatorEarlyShown),
    shownWhen(ID_OPEN_PR_LL, lowLatencyShown),
    shownWhen(PARAM_PhaseRotation_Impulse_History_LookBack, lowLatencyShown),
    shownWhen(PARAM_PhaseRotation_Impulse_History_LookAhead, lowLatencyShown),
    shownWhen(PARAM_phaseequalizer_on, allPhaseStage<ProcessingStage::PhaseDelay>),
    stageHearSwitch<ProcessingStage::PhaseDelay>(PARAM_phaseEqualizer_hear),
    [] {
        WalkerRules r = derivedIn(PARAM_phaseequalizer_peq, curveResponse, kRecomputingWalkers);
        r.visibility = whileOn<PARAM_phaseequalizer_on>;
        return r;
    }(),
    // Bandpass.
    shownWhen(ID_OPEN_OUTPUT_GEN, shownNow<PARAM_LowpassFilterEnabled>),
    shownWhen(PARAM_LowpassFilterEnabled, stageOffered<ProcessingStage::Bandpass>),
    stageHearSwitch<ProcessingStage::Bandpass>(PARAM_bandpass_hear),
    shownWhen(PARAM_HighpassFilterPhaseLinearMode, highpassInUse),
    shownWhen(PARAM_HighpassFilter_non_phase_linear_order, nonLinearOrderShown),
    shownWhen(PARAM_highpass_precise_filter_2019, preciseFilterShown),
    shownWhen(PARAM_highpass_in_side_chains, whileOn<PARAM_highpass_precise_filter_2019>),
    shownWhen(PARAM_highpass_sidechain_offset, whileOn<PARAM_highpass_in_side_chains>),
    shownWhen(PARAM_highpass_sidechain_offset_bigstep, whileOn<PARAM_highpass_in_side_chains>),
    shownWhen(PARAM_highpass_force_post_filter, postFilterShown),
    shownWhen(PARAM_highpass_force_post_filter_avoid_artifacts, whileOn<PARAM_highpass_force_post_filter>),
    shownWhen(PARAM_highpass_diff, lowpassWithButtons),
    shownWhen(PARAM_lowpass_diff, lowpassWithButtons),
    shownWhen(PARAM_LowpassFilterFrequency, lowpassFrequencyShown),
    shownWhen(ID_Lowpass_Overridden_By_FM, lowpassOverriddenShown),
    // Equalizer.
    shownWhen(ID_OPEN_EQ, shownNow<PARAM_equalizer_on>),
    shownWhen(PARAM_equalizer_on, stageOffered<ProcessingStage::Equalizer>),
    shownWhen(PARAM_equalizer_diff, onWithHearButtons<PARAM_equalizer_on>),
    [] {
        WalkerRules r;
        r.id = PARAM_equalizer_peq;
        r.store = storeCurve;
        r.visibility = whileOn<PARAM_equalizer_on>;
        return r;
    }(),
    [] {
        WalkerRules r = boundTo(PARAM_equalizer_hear, field<&equalizerHearFlag>());
        r.visibility = hearAndDifferenceShown;
        r.unsaved = 1;
        return r;
    }(),

    // Auto EQ.
    shownWhen(PARAM_NCME_on, stageOffered<ProcessingStage::AutoEq>),
    shownWhen(ID_NCME_MAIN, shownNow<PARAM_NCME_on>),
    stageHearSwitch<ProcessingStage::AutoEq>(PARAM_NCME_Hear),
    boundTo(PARAM_NCME_ReleaseMultiplier, featureField<kAutoEqRows, &PS::autoEq, &MultibandSettings::releaseMultiplier>()),
    boundTo(PARAM_NCME_AttackMultiplier, featureField<kAutoEqRows, &PS::autoEq, &MultibandSettings::attackMultiplier>()),
    shownWhen(PARAM_NCME_sudden_jump_level_boost, whileOn<PARAM_NCME_sudden_jump_protection_on>),
    shownWhen(PARAM_NCME_protect_weird_shapes, whileOn<PARAM_NCME_wavessquared>),
    shownWhen(PARAM_NCME_flat_frequency_response_new, moduleAndOff<BandFamily::AutoEq, PARAM_NCME_wavessquared>),
    shownWhen(ID_NCME_OutBar_band0, bandShown<BandFamily::AutoEq>, kMultibandMaxBands),
    shownWhen(PARAM_NCME_monitor_band0, bandWithButtons<BandFamily::AutoEq>, kMultibandMaxBands),
    autoEqBand(PARAM_NCME_threshold_band0, bandEngineField<&PS::autoEq, &AgcEngineSubSettings::threshold>()),
    autoEqBand(PARAM_NCME_effect_strength_band0, settingsArray<&PS::autoEq, &MultibandSettings::effectStrength>()),
    autoEqBand(PARAM_NCME_minimum_level_band0, settingsArray<&PS::autoEq, &MultibandSettings::minimumLevel>()),
    autoEqBand(PARAM_NCME_maximum_level_band0, settingsArray<&PS::autoEq, &MultibandSettings::maximumLevel>()),
    with(autoEqBand(PARAM_NCME_voice_effect_band0, settingsArray<&PS::autoEq, &MultibandSettings::speechReduction>()),
         bandSpeechShown<BandFamily::AutoEq>),
    withDerived(with(boundTo(PARAM_NCME_amplification_out_band0,
                             bandEngineField<&PS::autoEq, &AgcEngineSubSettings::bandOutputLevel>(), kMultibandMaxBands),
                     bandShown<BandFamily::AutoEq>),
                autoEqOutputDisplay, kAllWalkers),
    autoEqBand(PARAM_NCME_channel_linking_band0, bandAgcField<&PS::autoEq, &AgcEngineSettings::channelLinking>()),
    with(boundTo(PARAM_NCME_itu1770_bass_band0, bandEngineField<&PS::autoEq, &AgcEngineSubSettings::bs1770Bass>(),
               kMultibandMaxBands),
         bandShown<BandFamily::AutoEq>),
    autoEqBand(PARAM_NCME_gate_threshold_hard_band0, settingsArray<&PS::autoEq, &MultibandSettings::gateThreshold>()),
    with(autoEqBand(PARAM_NCME_gate_target_max_speed_db_per_second_band0,
                    settingsArray<&PS::autoEq, &MultibandSettings::gateTargetSpeed>()),
         bandGateInUse<PARAM_NCME_gate_threshold_hard_band0>),
    with(autoEqBand(PARAM_NCME_gate_recovery_max_speed_db_per_second_band0,
                    settingsArray<&PS::autoEq, &MultibandSettings::gateRecoverySpeed>()),
         bandGateInUse<PARAM_NCME_gate_threshold_hard_band0>),
    bandFrequencies<BandFamily::AutoEq>(PARAM_NCME_Freq_band0),
    shownWhen(PARAM_NCME_Label_band0, bandShown<BandFamily::AutoEq>, kMultibandMaxBands),
    shownWhen(PARAM_NCME_steepness_left_band1, bandShown<BandFamily::AutoEq>, kMultibandMaxBands - 1),
    shownWhen(PARAM_NCME_steepness_right_band0, rightSlopeShown<BandFamily::AutoEq>, kMultibandMaxBands - 1),
    shownWhen(PARAM_NCME_wavessquaredvalue_band0, bandAndOn<BandFamily::AutoEq, PARAM_NCME_wavessquared>,
          kMultibandMaxBands),

    // Natural Dynamics.
    with(boundTo(PARAM_NATURALDYNAMICS_On, featureField<kNaturalDynamicsFields, &PS::naturalDynamics, &MultibandSettings::enabled>()),
         stageOffered<ProcessingStage::NaturalDynamics>),
    shownWhen(ID_NATURALDYNAMICS_MAIN, shownNow<PARAM_NATURALDYNAMICS_On>),
    with(boundTo(PARAM_NATURALDYNAMICS_Diff, featureField<kNaturalDynamicsFields, &PS::naturalDynamics, &MultibandSettings::difference>()),
         onWithHearButtons<PARAM_NATURALDYNAMICS_On>),
    stageHearSwitch<ProcessingStage::NaturalDynamics>(PARAM_NATURALDYNAMICS_Hear),
    shownWhen(ID_OPEN_NATURALDYNAMICS_OVERVIEW_BANDS, alwaysActive),
    shownWhen(PARAM_NATURALDYNAMICS_voice_effect_allbands, moduleAndSpeech<BandFamily::NaturalDynamics>),
    shownWhen(PARAM_NATURALDYNAMICS_protect_weird_shapes, whileOn<PARAM_NATURALDYNAMICS_wavessquared>),
    shownWhen(PARAM_NATURALDYNAMICS_flat_frequency_response,
          moduleAndOff<BandFamily::NaturalDynamics, PARAM_NATURALDYNAMICS_wavessquared>),
    shownWhen(PARAM_NATURALDYNAMICS_loosen_lowest, couplingLoose),
    shownWhen(PARAM_NATURALDYNAMICS_loosen_highest, couplingLoose),
    shownWhen(ID_NATURALDYNAMICS_OutBar_band0, bandShown<BandFamily::NaturalDynamics>, kMultibandMaxBands),
    shownWhen(PARAM_NATURALDYNAMICS_monitor_band0, bandWithButtons<BandFamily::NaturalDynamics>, kMultibandMaxBands),
    shownWhen(PARAM_Expander_Multiplier_band0, bandShown<BandFamily::NaturalDynamics>, kMultibandMaxBands),
    shownWhen(PARAM_Expander_DynamicsDetection_band0, bandShown<BandFamily::NaturalDynamics>, kMultibandMaxBands),
    shownWhen(PARAM_Expander_FollowSpeed_band0, bandShown<BandFamily::NaturalDynamics>, kMultibandMaxBands),
    shownWhen(PARAM_Expander_NewMul_band0, bandShown<BandFamily::NaturalDynamics>, kMultibandMaxBands),
    shownWhen(PARAM_Expander_NewSub_band0, bandShown<BandFamily::NaturalDynamics>, kMultibandMaxBands),
    shownWhen(PARAM_Expander_NewMax_band0, bandShown<BandFamily::NaturalDynamics>, kMultibandMaxBands),
    shownWhen(PARAM_Expander_PunchOn_band0, bandShown<BandFamily::NaturalDynamics>, kMultibandMaxBands),
    shownWhen(PARAM_Expander_PunchMultiply_band0, punchBandOn, kMultibandMaxBands),
    shownWhen(PARAM_Expander_PunchSubtract_band0, punchBandOn, kMultibandMaxBands),
    shownWhen(PARAM_Expander_PunchRiseTime_band0, punchBandOn, kMultibandMaxBands),
    shownWhen(PARAM_Expander_PunchSpreadTime_band0, punchBandOn, kMultibandMaxBands),
    shownWhen(PARAM_Expander_BigSpikeRemoval_band0, punchBandOn, kMultibandMaxBands),
    shownWhen(ID_Expander_PunchMultiply_label, anyPunchOn),
    shownWhen(ID_Expander_PunchSubtract_label, anyPunchOn),
    shownWhen(ID_Expander_PunchRiseTime_label, anyPunchOn),
    shownWhen(ID_Expander_PunchSpreadTime_label, anyPunchOn),
    shownWhen(ID_Expander_BigSpikeRemoval_label, anyPunchOn),
    shownWhen(PARAM_Expander_SmoothLeft_band0, bandShown<BandFamily::NaturalDynamics>, kMultibandMaxBands),
    shownWhen(PARAM_Expander_SmoothRight_band0, bandShown<BandFamily::NaturalDynamics>, kMultibandMaxBands),
    bandFrequencies<BandFamily::NaturalDynamics>(PARAM_NATURALDYNAMICS_Freq_band0),
    shownWhen(PARAM_NATURALDYNAMICS_Label_band0, bandShown<BandFamily::NaturalDynamics>, kMultibandMaxBands),
    shownWhen(PARAM_NATURALDYNAMICS_steepness_left_band1, bandShown<BandFamily::NaturalDynamics>, kMultibandMaxBands - 1),
    shownWhen(PARAM_NATURALDYNAMICS_steepness_right_band0, rightSlopeShown<BandFamily::NaturalDynamics>,
          kMultibandMaxBands - 1),
    shownWhen(PARAM_NATURALDYNAMICS_wavessquaredvalue_band0,
          bandAndOn<BandFamily::NaturalDynamics, PARAM_NATURALDYNAMICS_wavessquared>, kMultibandMaxBands),
    with(boundTo(PARAM_NATURALDYNAMICS_channel_separation_band0,
               bandEngineField<&PS::naturalDynamics, &AgcEngineSubSettings::channelSeparation>(), kMultibandMaxBands),
         bandShown<BandFamily::NaturalDynamics>),
    with(boundTo(PARAM_NATURALDYNAMICS_DetectionType_band0,
               bandEngineField<&PS::naturalDynamics, &AgcEngineSubSettings::detectionType>(), kMultibandMaxBands),
         bandShown<BandFamily::NaturalDynamics>),
    with(boundTo(PARAM_NATURALDYNAMICS_lookahead_band0,
               bandCompressorField<&PS::naturalDynamics, &CompressorTypeSettings::lookaheadMs>(), kMultibandMaxBands),
         bandShown<BandFamily::NaturalDynamics>),
    shownWhen(PARAM_NATURALDYNAMICS_RMS_block_size_band0, rmsBlockShown, kMultibandMaxBands),
    shownWhen(PARAM_NATURALDYNAMICS_PEAK_base_value_band0, bandShown<BandFamily::NaturalDynamics>, kMultibandMaxBands),
    shownWhen(PARAM_NATURALDYNAMICS_PEAK_bass_sensitivity_band0, bandShown<BandFamily::NaturalDynamics>,
          kMultibandMaxBands),
    shownWhen(PARAM_NATURALDYNAMICS_PEAK_bass_pow_band0, bandShown<BandFamily::NaturalDynamics>, kMultibandMaxBands),

    // Low Level Boost.
    shownWhen(PARAM_Llb_on, stageOffered<ProcessingStage::LowLevelBoost>),
    shownWhen(ID_OPEN_SINGLE_GEN2_LLB, shownNow<PARAM_Llb_on>),
    shownWhen(PARAM_Llb_diff, onWithHearButtons<PARAM_Llb_on>),
    stageHearSwitch<ProcessingStage::LowLevelBoost>(PARAM_Llb_hear),
    shownWhen(ID_OPEN_LLB_OTHER, alwaysActive),
    shownWhen(ID_OPEN_LLB_SIDECHAIN2, alwaysActive),
    withDerived(shownWhen(PARAM_Llb_attackSpeedThreshold, lowLevelBoostOn), attackLimitDisplay<PARAM_Llb_downspeed>,
                kRecomputingWalkers),
    withDerived(shownWhen(PARAM_Llb_releaseSpeedThreshold, lowLevelBoostOn), releaseLimitDisplay<PARAM_Llb_upspeed>,
                kRecomputingWalkers),
    withGreying(shownWhen(PARAM_Llb_max_release_speedup, llbSymmetryShown<false>), llbSymmetryActive<false>),
    withGreying(shownWhen(PARAM_Llb_covfefe, llbSymmetryShown<true>), llbSymmetryActive<true>),
    withGreying(shownWhen(PARAM_Llb_rms_allow_fast_s_db_band0, llbSymmetryShown<true>), llbSymmetryActive<true>),
    withGreying(shownWhen(PARAM_Llb_max_gate_speed, llbMaxGateSpeedShown), llbMaxGateSpeedActive),
    withDerived(shownWhen(PARAM_Llb_gate, lowLevelBoostOn), atLeast<PARAM_Llb_gate_threshold_hard>, kRecomputingWalkers),
    withGreying(shownWhen(PARAM_Llb_gate_speed, llbGateSpeedShown), llbGateSpeedActive),
    [] {
        WalkerRules r;
        r.id = PARAM_Llb_peq;
        r.store = storeCurve;
        r.visibility = whileOn<PARAM_Llb_peq_on>;
        return r;
    }(),
};

// The runs of parameters that follow their stage switch (rows of a run with
// a rule of their own keep it).
constexpr PageVisibility kProcessingPages[] = {
    {ID_OPEN_PR_BEHAV, OUTPUT_PHASEROTATOR, whileOn<PARAM_PhaseRotator_Enabled>},
    {ID_PHEQ_MAIN, PARAM_phaseequalizer_peq, whileOn<PARAM_phaseequalizer_on>},
    {ID_BANDPASSMINI_HPF, PARAM_lowpass_diff, lowpassOn},
    {PARAM_equalizer_before_mb, ID_EQ_MAIN, whileOn<PARAM_equalizer_on>},
    {ID_OPEN_NCME_BANDCONTROLS, ID_NCME_GRAPH, moduleShown<BandFamily::AutoEq>},
    {ID_SUBLEVEL_NATURALYDYNAMICS3_SUB, ID_OPEN_NATURALDYNAMICS_BAND_INTERACTIONS,
     whileOn<PARAM_NATURALDYNAMICS_On>},
    {ID_NATURALDYNAMICS_MAIN_BANDS_DETAILS2, PARAM_NATURALDYNAMICS_PEAK_bass_pow_band0 + kMultibandMaxBands - 1,
     moduleShown<BandFamily::NaturalDynamics>},
    {ID_OPEN_LLB_METERBAR, PARAM_Llb_peq_on, lowLevelBoostOn},
    {ID_OPEN_AGC2_LEVELS_ADVANCED, ID_AGC2_GRAPH, agcOn},
    {PARAM_Singleband1_Type12, PARAM_Singleband1_peq_on, whileOn<PARAM_Singleband1_on>},
    {PARAM_Singleband2_Type12, PARAM_Singleband2_peq_on, whileOn<PARAM_Singleband2_on>},
    {ID_OPEN_MULTIBAND3_BANDSETTINGS, PARAM_Multiband3_PEAK_bass_pow_band0 + kMultibandMaxBands - 1,
     moduleShown<BandFamily::Multiband1>},
    {PARAM_multiband5_combine_with_previous_filter, PARAM_Multiband5_BandCouplingMatrix_Norm_9, multiband2RowShown},
    {PARAM_StereoBoost_ExcessiveReverbProtection_Enabled, ID_StereoBoost_Output_OUT, whileOn<PARAM_StereoBoost_Enabled>},
    {ID_STEREOIMAGE_BASS, PARAM_StereoStereoOnly, whileOn<PARAM_StereoImage_Enabled>},
    {ID_OPEN_STEREO_PHASE, PARAM_StereoLminRBoost, whileOn<PARAM_StereoLminR_Enabled>},
    {ID_OPEN_ACR_BEHAVIOR, PARAM_StereoDelay_lookahead, whileOn<PARAM_StereoDelay_Enabled>},
    {ID_OPEN_STEREO_REVERB_BEHAVIOR_ROOMSIZE_CONFIG, PARAM_reverb_equalizer_on, whileOn<PARAM_stereo_reverb_on>},
    {PARAM_REVERB_EQ_PEQ_on, ID_REVERB_EQ, whileOn<PARAM_reverb_equalizer_on>},
};

}  // namespace


WalkerRuleTable processingWalkerRules()
{
    return walkerRuleTable(kRules);
}

PageVisibilityTable processingPageVisibility()
{
    return pageVisibilityTable(kProcessingPages);
}

}  // namespace velorin
