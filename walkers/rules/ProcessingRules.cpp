// The processing pages: phase effects, bandpass and equalizer, Auto EQ,
// Natural Dynamics, Low Level Boost, the AGC pages and the main pages of
// both multiband compressors. The fields of rows that name none, the hear
// switches and their gates, which pages follow their stage switch, the
// parametric side-chain equalizers, band orders and display factors.
#include <cmath>
#include <type_traits>
#include <utility>

#include "chain/ProcessorSettings.h"
#include "core/RelaxedValue.h"
#include "pages/AudioPageRules.h"
#include "pages/PageRules.h"
#include "pages/rows/CompressorRowKit.h"
#include "pages/rows/ProcessingRules.h"
#include "params/PBandpassMini.h"
#include "params/PFloat.h"
#include "params/PGraphDisplays.h"
#include "walkers/ParameterWalkers.h"
#include "walkers/rules/AudioWalkerRules.h"
#include "walkers/rules/ProcessingTemplates.h"

namespace velorin {

namespace {

using PS = ProcessorSettings;

constexpr uint8_t kRecomputingWalkers =
    walkerBit(Walker::Load) | walkerBit(Walker::Store) | walkerBit(Walker::Visibility) | walkerBit(Walker::Greying);
constexpr uint8_t kGreyingWalkers = walkerBit(Walker::Load) | walkerBit(Walker::Visibility) | walkerBit(Walker::Greying);

// ---- rule rows in short ----

constexpr WalkerRules with(WalkerRules r, VisibilityRule rule)
{
    r.visibility = rule;
    return r;
}

// A band frequency that moved, or whose band came into or went out of view,
// is kept between its neighbours' by the greying walker (both flags taken).
template <BandFamily Family>
void keepMovedBandInOrder(const RowContext& c)
{
    const bool moved = c.parameter->takeChangeFlag(kSummaryIndex) != 0;
    const bool shownChanged = c.parameter->takeStateChange(kSummaryIndex) != 0;
    if (moved || shownChanged) keepBandInOrder<Family>(c);
}

// A band frequency family: shown with its band, kept in order.
template <BandFamily Family>
constexpr WalkerRules bandFrequencies(int32_t firstId, int32_t count = kMultibandMaxBands)
{
    WalkerRules r = derivedIn(firstId, keepMovedBandInOrder<Family>, walkerBit(Walker::Greying), count);
    r.visibility = bandShown<Family>;
    return r;
}

constexpr WalkerRules storedBy(int32_t id, StoreRule store)
{
    WalkerRules r;
    r.id = id;
    r.store = store;
    return r;
}

constexpr WalkerRules unsavedRow(int32_t id)
{
    WalkerRules r;
    r.id = id;
    r.unsaved = 1;
    return r;
}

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

// ---- shared conditions ----

template <int32_t Id>
bool onWithHearButtons(const RowContext& c)
{
    return enabledAndOn(c, Id) && hearAndDifferenceShown(c);
}

int32_t blockSizeValue(const RowContext& c)
{
    return static_cast<int32_t>(valueOf(c, PARAM_QualityLatency_BlockSize));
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

// ---- Auto EQ, Natural Dynamics ----

template <BandFamily Family, int32_t SwitchId>
bool bandAndOn(const RowContext& c)
{
    return bandShown<Family>(c) && enabledAndOn(c, SwitchId);
}

template <BandFamily Family>
bool bandWithButtons(const RowContext& c)
{
    return bandShown<Family>(c) && hearAndDifferenceShown(c);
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

// The AGC's pages follow its switch (shown and on).
bool agcOn(const RowContext& c)
{
    return enabledAndOn(c, PARAM_DualbandEnabled);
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

// ---- multiband compressors ----

// The compressor type goes into the container's kind and its copy.
template <auto Block>
void storeEngineKind(const RowContext& c)
{
    if (c.sources.settings == nullptr) return;
    MultibandSettings& block = c.sources.settings->*Block;
    const auto kind = static_cast<int32_t>(parameterValue(c.parameter));
    publishField(block.engineKind, kind);
    publishField(block.engineKindCopy, kind);
}

// Multiband 2's band frequencies stay editable whatever set them, and are
// kept in order.
void multiband2Frequency(const RowContext& c)
{
    c.parameter->setEditable(true);
    if (currentWalker() == Walker::Greying) keepMovedBandInOrder<BandFamily::Multiband2>(c);
}

// Multiband 2 in parallel with Multiband 1 cannot be heard alone: its hear
// switch is greyed and switched off.
bool multiband2Serial(const RowContext& c)
{
    return !enabledAndOn(c, PARAM_Multiband5A_parallel_with_mb1);
}

void multiband2HearOff(const RowContext& c)
{
    if (!multiband2Serial(c) && parameterValue(c.parameter) != 0.0) setParameterValue(c.parameter, 0);
}

// Multiband 2's pages follow its switch; a band's rows also its band count.
bool multiband2RowShown(const RowContext& c)
{
    return c.index < 0 ? moduleShown<BandFamily::Multiband2>(c) : bandShown<BandFamily::Multiband2>(c);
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
// room response (read from the reverb's block, which holds 0 until the
// reverb ran; a slider refuses typed text while its factor is 0).
void wallRoughnessDisplay(const RowContext& c)
{
    auto* slider = dynamic_cast<PFloat*>(c.parameter);
    if (slider != nullptr && c.sources.settings != nullptr)
        slider->setDisplayMultiplier(100.0f * c.sources.settings->stereoReverb.mirrorDistance);
}

constexpr WalkerRules kProcessingRules[] = {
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
    boundTo(PARAM_NCME_ReleaseMultiplier, settingsField<&PS::autoEq, &MultibandSettings::releaseMultiplier>()),
    boundTo(PARAM_NCME_AttackMultiplier, settingsField<&PS::autoEq, &MultibandSettings::attackMultiplier>()),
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
    with(boundTo(PARAM_NATURALDYNAMICS_On, settingsField<&PS::naturalDynamics, &MultibandSettings::enabled>()),
         stageOffered<ProcessingStage::NaturalDynamics>),
    shownWhen(ID_NATURALDYNAMICS_MAIN, shownNow<PARAM_NATURALDYNAMICS_On>),
    with(boundTo(PARAM_NATURALDYNAMICS_Diff, settingsField<&PS::naturalDynamics, &MultibandSettings::difference>()),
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

    // Multiband compressors, main pages.
    shownWhen(PARAM_multiband3_on, stageOffered<ProcessingStage::Multiband1>),
    shownWhen(ID_MULTIBAND3_MAIN, shownNow<PARAM_multiband3_on>),
    stageHearSwitch<ProcessingStage::Multiband1>(PARAM_multiband3_Hear),
    storedBy(PARAM_Multiband34_Type12, storeEngineKind<&PS::multiband1>),
    derivedIn(PARAM_Multiband4_gate, atLeast<PARAM_Multiband4_gate_threshold_hard>, kGreyingWalkers),
    bandFrequencies<BandFamily::Multiband1>(PARAM_Multiband3_Freq_band0),
    shownWhen(ID_Multiband3_OutBar_band0, bandShown<BandFamily::Multiband1>, kMultibandMaxBands),
    shownWhen(PARAM_Multiband3_monitor_band0, bandWithButtons<BandFamily::Multiband1>, kMultibandMaxBands),
    shownWhen(PARAM_multiband5_on, stageOffered<ProcessingStage::Multiband2>),
    shownWhen(ID_MULTIBAND5_MAIN, shownNow<PARAM_multiband5_on>),
    [] {
        WalkerRules r = stageHearSwitch<ProcessingStage::Multiband2>(PARAM_multiband5_Hear);
        r.greying = multiband2Serial;
        r.derive = multiband2HearOff;
        r.deriveWalkers = kGreyingWalkers;
        return r;
    }(),
    storedBy(PARAM_Multiband55_Type12, storeEngineKind<&PS::multiband2>),
    derivedIn(PARAM_Multiband5_gate, atLeast<PARAM_Multiband5_gate_threshold_hard>, kGreyingWalkers),
    withVisibility(derivedIn(PARAM_Multiband5_Freq_band0, multiband2Frequency, kGreyingWalkers, kMultibandMaxBands),
                   bandShown<BandFamily::Multiband2>),
    shownWhen(ID_Multiband5_OutBar_band0, bandShown<BandFamily::Multiband2>, kMultibandMaxBands),
    shownWhen(PARAM_Multiband5_monitor_band0, bandWithButtons<BandFamily::Multiband2>, kMultibandMaxBands),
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
    return walkerRuleTable(kProcessingRules);
}

PageVisibilityTable processingPageVisibility()
{
    return pageVisibilityTable(kProcessingPages);
}

}  // namespace velorin
