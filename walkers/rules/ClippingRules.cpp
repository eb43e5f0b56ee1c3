// The walker rules of the limiting and clipping pages: hard limit, final
// limiter, BS.412 level history and its safety compressor, the Bass Clipper,
// the Advanced Clipper switch and drive and its pages' visibility, the display
// factors, the distortion curve's lower limit and the legacy-clipper question.
#include "walkers/rules/BassHighsClippingRuleKit.h"
#include "walkers/rules/TableFieldRules.h"

namespace velorin {

using namespace bass_highs_rules;

namespace {


template <auto Member>
constexpr Binding bassClipper()
{
    return tableField<&PS::bassClipper, Member>();
}

// Bass Clipper odd harmonic k = 3, 5 .. 19 (pass 0 .. 8): element k.
float* bassClipperHarmonic(const RowContext& c)
{
    ProcessorSettings* s = c.sources.settings;
    return s != nullptr && c.index >= 0 && c.index < 9 ? &s->bassClipper.harmonicMaxLevel[2 * c.index + 3] : nullptr;
}

// ---- bass protection (the clipper's bass stage) ----

template <auto Member>
constexpr Binding bassProtection()
{
    return tableField<&PS::bassExciter, Member>();
}

// ---- Advanced Clipper switch and drive ----

// The drive field holds the amount above unity; the slider shows the factor.
void loadClipperDrive(const RowContext& c)
{
    if (float* drive = c.sources.processor.clipperDrive) setParameterValue(c.parameter, 1.0 + *drive);
}

void storeClipperDrive(const RowContext& c)
{
    float* drive = c.sources.processor.clipperDrive;
    if (drive == nullptr) return;
    const double amount = parameterValue(c.parameter) - 1.0;
    publishField(*drive, std::isfinite(amount) ? static_cast<float>(amount) : 0.0f);
}

// The extra loudness shows in units of the Quick adjust extra loudness times
// the Simple Clipper's pre-amplification while that clipper is on.
double simpleClipperGain(const RowContext& c)
{
    return enabledAndOn(c, PARAM_FinalLimiterEnabled) ? valueOf(c, PARAM_FinalLimiterPreAmp) : 1.0;
}

void extraLoudnessFactor(const RowContext& c)
{
    if (auto* f = dynamic_cast<PFloat*>(c.parameter))
        f->setDisplayMultiplier(static_cast<float>(valueOf(c, PARAM_QUICK_ExtraLoudness) * simpleClipperGain(c)));
}

// The normal loudness shows in units of the extra loudness.
void normalLoudnessFactor(const RowContext& c)
{
    if (auto* f = dynamic_cast<PFloat*>(c.parameter))
        f->setDisplayMultiplier(static_cast<float>(valueOf(c, PARAM_Loudness) * simpleClipperGain(c)));
}

bool extraLoudnessShown(const RowContext& c);

constexpr WalkerRules clipperDrive()
{
    WalkerRules r;
    r.id = PARAM_Loudness;
    r.load = loadClipperDrive;
    r.store = storeClipperDrive;
    r.derive = extraLoudnessFactor;
    r.deriveWalkers = kDerivedWalkers;
    r.visibility = extraLoudnessShown;
    return r;
}

// ---- BS.412 safety compressor (records the level history owns) ----

template <auto Member>
auto* bs412CompressorSub(const RowContext& c)
{
    using Result = decltype(&(c.sources.settings->levelHistory.compressorSubSettings.get()->*Member));
    if (c.sources.settings == nullptr) return static_cast<Result>(nullptr);
    AgcEngineSubSettings* sub = c.sources.settings->levelHistory.compressorSubSettings.get();
    return sub != nullptr ? &(sub->*Member) : static_cast<Result>(nullptr);
}

template <auto Member>
auto* bs412Compressor(const RowContext& c)
{
    using Result = decltype(&(c.sources.settings->levelHistory.compressorSettings.get()->*Member));
    if (c.sources.settings == nullptr) return static_cast<Result>(nullptr);
    AgcEngineSettings* engine = c.sources.settings->levelHistory.compressorSettings.get();
    return engine != nullptr ? &(engine->*Member) : static_cast<Result>(nullptr);
}


template <auto Member>
constexpr Binding levelHistory()
{
    return tableField<&PS::levelHistory, Member>();
}

constexpr WalkerRules bs412Intervals()
{
    WalkerRules r = boundTo(PARAM_bs412_interval_level_band0, tableElementRows<&PS::levelHistory, &LevelHistoryValues::windowWeight, 8>());
    r.count = 8;
    r.family = MemberFamily::Bs412Interval;
    return r;
}

bool bassClipperOffered(const RowContext& c)
{
    return stageOffered<HearStage::BassClipper, PARAM_BassClipper_Location>(c) &&
           blockSizeAllows(c, BlockGate::BassClipper);
}

// An HD signal goes out and the Advanced Clipper was on at the section's
// entry: the pages of the HD output's own clipping are offered.
bool hdClipping(const RowContext& c)
{
    return c.parSet.isOutputtingHdSignal(1) && loudnessAtEntry(c);
}

bool finalLimiterActive(const RowContext& c)
{
    return !loudnessAtEntry(c);
}

bool bassClipperSoft(const RowContext& c)
{
    return valueOf(c, PARAM_BASSCLIPPER_extra_soft_mode) > 0.0 || valueOf(c, PARAM_BASSCLIPPER_clipper_mode) == 3.0;
}

bool bassClipperAfterHarmonics(const RowContext& c)
{
    return bassClipperSoft(c) && valueOf(c, PARAM_BASSCLIPPER_extra_soft_mode_post_clip_on) != 0.0;
}

bool bassClipperModeThree(const RowContext& c)
{
    return valueOf(c, PARAM_BASSCLIPPER_clipper_mode) == 3.0;
}

bool bassClipperHarmonicsByType(const RowContext& c)
{
    return valueOf(c, PARAM_BASSCLIPPER_remove_harmonics_type_experimental) == 1.0;
}

bool bs412PageActive(const RowContext& c)
{
    return enabledAndOn(c, PARAM_bs412_on);
}

bool hardLimitMore(const RowContext& c)
{
    return valueOf(c, PARAM_HardLimit) != 0.0;
}

bool bs412LimitTimesShown(const RowContext& c)
{
    const auto* limit = dynamic_cast<const PFloat*>(c.parSet.parameterById(PARAM_Singleband2_clip_412));
    return enabledAndOn(c, PARAM_Singleband2_on_412) && limit != nullptr && limit->isBetweenLabels();
}

bool bassClipperOn(const RowContext& c)
{
    return enabledAndOn(c, PARAM_BassClipper_Enabled);
}

bool bassClipperDeformShown(const RowContext& c)
{
    return bassClipperOn(c) && valueOf(c, PARAM_BASSCLIPPER_clipper_mode) == 3.0;
}

bool bassClipperPostClipShown(const RowContext& c)
{
    return bassClipperOn(c) && (valueOf(c, PARAM_BASSCLIPPER_extra_soft_mode) > 0.0 ||
                                valueOf(c, PARAM_BASSCLIPPER_clipper_mode) == 3.0);
}

bool bassClipperRemovesHarmonics(const RowContext& c)
{
    return valueOf(c, PARAM_BASSCLIPPER_remove_harmonics) > 0.0;
}

bool bassClipperPostClipAfterFilterShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_BASSCLIPPER_extra_soft_mode_post_clip_on) && bassClipperRemovesHarmonics(c);
}

bool bassClipperRemovalTypeShown(const RowContext& c)
{
    return bassClipperOn(c) && bassClipperRemovesHarmonics(c);
}

// The Simple Clipper's pre-limiter: with the Advanced Clipper off at the
// section's entry.
bool finalPreLimitShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_FinalLimiterEnabled) && !loudnessAtEntry(c);
}

void loadZero(const RowContext& c)
{
    setParameterValue(c.parameter, 0.0);
}

double gapMethod(const RowContext& c)
{
    return clipperLegacy(c) ? valueOf(c, PARAM_clipper_new_highs_gap_protection_LoudHighsGapProtectionMethod) : 2.0;
}

double gapStages(const RowContext& c)
{
    return valueOf(c, PARAM_clipper_new_highs_gap_protection);
}

bool legacyPriority(const RowContext& c)
{
    return valueOf(c, PARAM_loudHighsGapProtection_high_frequency_priority_legacy_on) != 0.0;
}

bool advancedClipperOff(const RowContext& c)
{
    return !loudnessAtEntry(c);
}

bool runsAsLimiter(const RowContext& c)
{
    return valueOf(c, PARAM_clipper_run_as_limiter) != 0.0;
}

bool bassGap(const RowContext& c)
{
    return clipperLegacy(c) && gapStages(c) > 0.0;
}

bool bassGapStages(const RowContext& c)
{
    return bassGap(c) && valueOf(c, PARAM_clipper_new_bass_gap_protection_on) != 0.0;
}

bool gapThreshold(const RowContext& c)
{
    return gapMethod(c) != 3.0 && gapStages(c) > 0.0;
}

bool gapPriority(const RowContext& c)
{
    return gapMethod(c) != 0.0;
}

bool gapLegacyPriority(const RowContext& c)
{
    return clipperLegacy(c) && gapPriority(c);
}

bool gapPreclip(const RowContext& c)
{
    return gapPriority(c) && !legacyPriority(c);
}

bool gapPrefilter(const RowContext& c)
{
    return gapPreclip(c) && !clipperLegacy(c);
}

bool noGapStages(const RowContext& c)
{
    return gapStages(c) <= 0.0;
}

// ---- Advanced Clipper main, pre-limiter, bass, highs and CPU pages ----
//
// ACF: the Advanced Clipper on at the section's entry; AQ: ACF, and the
// clipper clips (Q); CC: composite clipping shown and on.

bool clipperPagesShown(const RowContext& c)
{
    return loudnessAtEntry(c);
}

}  // namespace

bool advancedClipperAtEntry(const RowContext& c)
{
    return loudnessAtEntry(c);
}
namespace {


bool extraLoudnessShown(const RowContext& c)
{
    return loudnessAtEntry(c) && !enabledAndOn(c, PARAM_bs412_on);
}

bool multipathShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_FM_Enabled) && loudnessAtEntry(c);
}

bool bassShapeDetailsShown(const RowContext& c)
{
    const auto* strength = dynamic_cast<const PFloat*>(c.parSet.parameterById(PARAM_clipper_bassshape_strength));
    return strength != nullptr && strength->enabled != 0 && strength->isBetweenLabels();
}

bool deesserDetailsShown(const RowContext& c)
{
    return clipperClips(c) && valueOf(c, PARAM_MAIN_loudness_deesser) < 199998.0;
}

bool smallFilterShown(const RowContext& c)
{
    return loudnessAtEntry(c) && valueOf(c, PARAM_QualityLatency_BlockSize) == 10.0;
}

bool bassGapShown(const RowContext& c)
{
    return clipperClips(c) && clipperLegacy(c) && gapStages(c) > 0.0;
}

bool gapBassPriorityShown(const RowContext& c)
{
    return clipperClips(c) && gapStages(c) > 0.0;
}

bool gapThresholdShown(const RowContext& c)
{
    return clipperClips(c) && gapMethod(c) != 3.0 && gapStages(c) > 0.0;
}

bool gapPriorityShown(const RowContext& c)
{
    return clipperClips(c) && gapMethod(c) != 0.0;
}

bool gapLegacyPriorityShown(const RowContext& c)
{
    return gapPriorityShown(c) && clipperLegacy(c);
}

bool gapHighsShown(const RowContext& c)
{
    return gapPriorityShown(c) && !enabledAndOn(c, PARAM_loudHighsGapProtection_high_frequency_priority_legacy_on);
}

bool gapStagesOffShown(const RowContext& c)
{
    return clipperClips(c) && gapStages(c) <= 0.0;
}

bool clipperQualityShown(const RowContext& c)
{
    return clipperClips(c) && !shownNow<PARAM_clipper_quality_composite>(c);
}

bool oversampleLowQualityShown(const RowContext& c)
{
    return loudnessAtEntry(c) && !compositeClipping(c);
}

bool reflectionShown(const RowContext& c)
{
    return clipperClips(c) && !compositeClipping(c) && valueOf(c, PARAM_clipper_quality) <= 5.0;
}

bool bassProtectionMore(const RowContext& c)
{
    return valueOf(c, PARAM_bass_clip_enabled) != 0.0;
}

// The tone protections matter while some distortion is allowed.
bool distortionAllowed(const RowContext& c)
{
    return isBetweenLabels(c, PARAM_Loudness_dirty_bass_protection) ||
           isBetweenLabels(c, PARAM_Loudness_allow_more_distortion) ||
           isBetweenLabels(c, PARAM_MAIN_loudness_allow_more_distortion_highs) ||
           valueOf(c, PARAM_sparkling_highs_on) != 0.0;
}

bool sparklingMore(const RowContext& c)
{
    return valueOf(c, PARAM_sparkling_highs_on) != 0.0;
}

bool controlledDistortion(const RowContext& c)
{
    return (enabledAndOn(c, PARAM_bass_clip_enabled) || clipsAsClipper(c)) && notOnlyLossy(c) &&
           valueOf(c, PARAM_ControlledDistortion) != 0.0;
}

bool controlledDistortionThreshold(const RowContext& c)
{
    return controlledDistortion(c) && valueOf(c, PARAM_ControlledDistortion_sensitivity) > 0.0;
}

void compressorUpSpeedFactor(const RowContext& c)
{
    setFactor(c.parameter, 0.4);
}

// The harmonic removals show relative to the all-harmonics offset.
void bassClipperHarmonicOffset(const RowContext& c)
{
    if (auto* f = dynamic_cast<PFloat*>(c.parameter))
        f->setDisplayOffset(static_cast<float>(valueOf(c, PARAM_BASSCLIPPER_remove_all_harmonics_offset)));
}

constexpr WalkerRules bassClipperHarmonics()
{
    WalkerRules r;
    r.id = PARAM_BASSCLIPPER_remove_specific_harmonic_x3;
    r.count = 9;
    r.family = MemberFamily::BassClipperHarmonic;
    r.bound = field<&bassClipperHarmonic>();
    r.greying = bassClipperHarmonicsByType;
    r.visibility = bassClipperHarmonicLimitsShown;
    r.derive = bassClipperHarmonicOffset;
    r.deriveWalkers = kDerivedWalkers;
    return r;
}

// ---- distortion curve and the legacy-clipper question ----

// The store walk publishes the shown curve's points into the settings record
// the clipper reads; the curve's lower limit reaches that record in every
// walk, after the points, so that it stays the one "Base" gives. The load
// and visibility walks also floor the shown curve and redraw its response
// (caller codes 3 and 1).
void distortionCurveStep(const RowContext& c)
{
    const float db = perLowerLimitDb(static_cast<float>(valueOf(c, PARAM_ControlledDistortion_lowerlimit)));
    const Walker walker = currentWalker();
    if (walker == Walker::Store) storeCurve(c);
    if (c.sources.settings != nullptr) c.sources.settings->laneClipper.filterBank.setLowerLimitDb(db);
    if (auto* curve = dynamic_cast<PPeq*>(c.parameter);
        curve != nullptr && (walker == Walker::Load || walker == Walker::Visibility)) {
        curve->setLowerLimit(db);
        curve->updateResponse(walker == Walker::Load ? 3 : 1, false);
    }
    legacyClipperStep(c);
}

constexpr WalkerRules kRules[] = {
    // Hard limit.
    boundTo(PARAM_HardLimit, tableField<&PS::hardLimit, &HardLimitSettings::enabled>()),
    boundTo(PARAM_HardLimit_Diff, tableField<&PS::hardLimit, &HardLimitSettings::difference>()),
    boundTo(PARAM_HardLimit_Faster, tableField<&PS::hardLimit, &HardLimitSettings::limitTime>()),
    greyed(ID_OPEN_GENCOM_HARDLIMIT_MORE, hardLimitMore),
    // Kept at 0 and out of settings files.
    [] {
        WalkerRules r;
        r.id = PARAM_HardLimit_Headroom_UNUSED;
        r.load = loadZero;
        r.unsaved = 1;
        return r;
    }(),
    shownWhen(ID_OPEN_GENCOM_LOSSY_FM, shownNow<PARAM_SpikeProtection_preemphasize_on_FM>),
    shownWhen(PARAM_StreamingOutput_deemphasize_on, shownNow<PARAM_SpikeProtection_preemphasize_on>),
    shownWhen(PARAM_StreamingOutput_deemphasize_emphasis, whileOn<PARAM_StreamingOutput_deemphasize_on>),
    // BS.412 level history.
    greyed(ID_SUBLEVEL_FM_BS412_SETTINGS, bs412PageActive),
    boundTo(PARAM_bs412_amplification, levelHistory<&LevelHistoryValues::inputGain>()),
    boundTo(PARAM_bs412_Location, levelHistory<&LevelHistoryValues::location>()),
    boundTo(PARAM_bs412_amplification_autoadjust, levelHistory<&LevelHistoryValues::inputGainAuto>()),
    boundTo(PARAM_bs412_power_push, levelHistory<&LevelHistoryValues::allowedDynamics>()),
    boundTo(PARAM_bs412_compr_upspeed, levelHistory<&LevelHistoryValues::upSpeed>()),
    boundTo(PARAM_bs412_compr_downspeed, levelHistory<&LevelHistoryValues::downSpeed>()),
    boundTo(PARAM_bs412_remove_remaining_peaks_above, levelHistory<&LevelHistoryValues::removePeaksAbove>()),
    boundTo(PARAM_bs412_drop_power, levelHistory<&LevelHistoryValues::dropShape>()),
    boundTo(PARAM_bs412_smart_deesser, levelHistory<&LevelHistoryValues::hfLimitThreshold>()),
    boundTo(PARAM_bs412_smart_debasser, levelHistory<&LevelHistoryValues::lfLimitThreshold>()),
    boundTo(PARAM_bs412_smart_debasser_pump, levelHistory<&LevelHistoryValues::bassCoupling>()),
    boundTo(PARAM_bs412_compatibility_no_itu1770_for_bass, levelHistory<&LevelHistoryValues::bassNoItu1770>()),
    boundTo(PARAM_bs412_legacy_mode, levelHistory<&LevelHistoryValues::bs412LegacyMode>()),
    boundTo(PARAM_bs412_extra_pw_multiplier, levelHistory<&LevelHistoryValues::riseSpeedMultiplier>()),
    boundTo(PARAM_bs412_headroom, levelHistory<&LevelHistoryValues::headroom>()),
    boundTo(PARAM_bs412_TEST_rise_faster_if_deep, levelHistory<&LevelHistoryValues::riseFasterIfDeep>()),
    boundTo(PARAM_bs412_TEST_linear_down_speeds, levelHistory<&LevelHistoryValues::linearDropSpeeds>()),
    boundTo(PARAM_bs412_TEST_combine_multiplier_methods, levelHistory<&LevelHistoryValues::combineMultipliers>()),
    boundTo(PARAM_bs412_TEST_linear_rise_speed, levelHistory<&LevelHistoryValues::linearRiseSpeeds>()),
    boundTo(PARAM_bs412_TEST_forced_drop_on_high_output_levels, levelHistory<&LevelHistoryValues::dropOnHighOutput>()),
    bs412Intervals(),
    boundTo(PARAM_bs412_drop_mix_strength, levelHistory<&LevelHistoryValues::dropMix>()),
    boundTo(PARAM_bs412_drop_down_multiplier, levelHistory<&LevelHistoryValues::dropDownSpeed>()),
    boundTo(PARAM_bs412_drop_up_multiplier, levelHistory<&LevelHistoryValues::dropUpSpeed>()),
    boundTo(PARAM_Singleband2_on_412, field<&bs412CompressorSub<&AgcEngineSubSettings::enabled>>()),
    boundTo(PARAM_Singleband2_DensityDrive_412, field<&bs412CompressorSub<&AgcEngineSubSettings::thresholdTrim>>()),
    boundTo(PARAM_Singleband2_amplification_412, field<&bs412CompressorSub<&AgcEngineSubSettings::levelScale>>()),
    boundTo(PARAM_Singleband2_threshold_412, field<&bs412CompressorSub<&AgcEngineSubSettings::threshold>>()),
    boundTo(PARAM_Singleband2_412_extra_dynamics, levelHistory<&LevelHistoryValues::compressorExtraDynamics>()),
    boundTo(PARAM_Singleband2_knee_412, field<&bs412CompressorSub<&AgcEngineSubSettings::knee>>()),
    boundTo(PARAM_Singleband2_clip_412, field<&bs412CompressorSub<&AgcEngineSubSettings::limitLevel>>()),
    withVisibility(boundTo(PARAM_Singleband3_limit_speed_412, field<&bs412Compressor<&AgcEngineSettings::limitTimeMs>>()),
                   bs412LimitTimesShown),
    withVisibility(boundTo(PARAM_Singleband3_limit_speed_right_412,
                         field<&bs412Compressor<&AgcEngineSettings::limitTimeRight>>()),
                   bs412LimitTimesShown),
    boundTo(PARAM_Singleband2_downspeed_412, field<&bs412CompressorSub<&AgcEngineSubSettings::attackMs>>()),
    withDerived(boundTo(PARAM_Singleband2_upspeed_412, field<&bs412CompressorSub<&AgcEngineSubSettings::releaseMs>>()),
                compressorUpSpeedFactor),
    boundTo(PARAM_Singleband3_nonlinearRelease_412, field<&bs412Compressor<&AgcEngineSettings::exponentialRelease>>()),
    boundTo(PARAM_Singleband2_ratio_412, field<&bs412CompressorSub<&AgcEngineSubSettings::ratio>>()),
    boundTo(PARAM_Singleband3_ratio_progressive_412, field<&bs412Compressor<&AgcEngineSettings::ratioProgressive>>()),
    // Bass Clipper.
    withVisibility(boundTo(PARAM_BassClipper_Enabled, bassClipper<&BassClipperSettings::enabled>()),
                   bassClipperOffered),
    shownWhen(ID_OPEN_BASSCLIPPER2, shownNow<PARAM_BassClipper_Enabled>),
    shownWhen(ID_OPEN_BASSCLIPPER, shownNow<PARAM_BassClipper_Enabled>),
    withVisibility(boundTo(PARAM_BassClipper_Difference, bassClipper<&BassClipperSettings::difference>()),
                   differenceShown<PARAM_BassClipper_Enabled>),
    hearSwitch<kHearBassClipper>(PARAM_BassClipper_Hear),
    withDerived(boundTo(PARAM_BassClipper_Location, bassClipper<&BassClipperSettings::location>()),
                placeSelector<&HearSettings::bassClipperSelector>),
    boundTo(PARAM_BASSCLIPPER_lowpass_freq, bassClipper<&BassClipperSettings::inLowpassHz>()),
    boundTo(PARAM_BASSCLIPPER_lowpass_slope, bassClipper<&BassClipperSettings::inLowpassSlope>()),
    boundTo(PARAM_BASSCLIPPER_output_lowpass_freq, bassClipper<&BassClipperSettings::outLowpassHz>()),
    boundTo(PARAM_BASSCLIPPER_output_lowpass_slope, bassClipper<&BassClipperSettings::outLowpassSlope>()),
    boundTo(PARAM_BASSCLIPPER_clipper_mode, bassClipper<&BassClipperSettings::shape>()),
    boundTo(PARAM_BASSCLIPPER_extra_soft_mode, bassClipper<&BassClipperSettings::overshootSoftness>()),
    boundTo(PARAM_BASSCLIPPER_reduce_valleys, bassClipper<&BassClipperSettings::reduceValleys>()),
    boundTo(PARAM_BASSCLIPPER_drive, bassClipper<&BassClipperSettings::drive>()),
    boundTo(PARAM_BASSCLIPPER_threshold, bassClipper<&BassClipperSettings::threshold>()),
    withVisibility(greyedAndBound(PARAM_BASSCLIPPER_mode_3_deform_factor, bassClipperModeThree,
                                  bassClipper<&BassClipperSettings::deformFactor>()),
                   bassClipperDeformShown),
    withVisibility(greyedAndBound(PARAM_BASSCLIPPER_extra_soft_mode_post_clip_on, bassClipperSoft,
                                  bassClipper<&BassClipperSettings::postClip>()),
                   bassClipperPostClipShown),
    withVisibility(greyedAndBound(PARAM_BASSCLIPPER_extra_soft_mode_post_clip_level, bassClipperSoft,
                                  bassClipper<&BassClipperSettings::postClipLevel>()),
                   whileOn<PARAM_BASSCLIPPER_extra_soft_mode_post_clip_on>),
    withVisibility(greyedAndBound(PARAM_BASSCLIPPER_post_clipper_after_harmonics_filter, bassClipperAfterHarmonics,
                                  bassClipper<&BassClipperSettings::postClipAfterFilter>()),
                   bassClipperPostClipAfterFilterShown),
    boundTo(PARAM_BASSCLIPPER_remove_harmonics, bassClipper<&BassClipperSettings::removeHarmonics>()),
    withVisibility(boundTo(PARAM_BASSCLIPPER_remove_harmonics_type_experimental,
                         bassClipper<&BassClipperSettings::harmonicsType>()),
                   bassClipperRemovalTypeShown),
    withVisibility(greyedAndBound(PARAM_BASSCLIPPER_remove_all_harmonics_offset, bassClipperHarmonicsByType,
                                  bassClipper<&BassClipperSettings::harmonicOffset>()),
                   bassClipperHarmonicLimitsShown),
    shownWhen(PARAM_BASSCLIPPER_bypass_artifact_cleanup_filter, bassClipperHarmonicLimitsShown),
    bassClipperHarmonics(),
    // Final limiter: greyed while the Advanced Clipper was on at the
    // section's entry.
    greyed(ID_SUBLEVEL_FINALLIMITER, finalLimiterActive),
    [] {
        WalkerRules r = greyed(PARAM_FinalLimiterEnabled, finalLimiterActive);
        r.bound = tableField<&PS::finalLimiter, &FinalLimiterSettings::enabled>();
        return r;
    }(),
    shownWhen(ID_OPEN_FINALCLIP_GEN, shownNow<PARAM_FinalLimiterEnabled>),
    withVisibility(boundTo(PARAM_FinalLimiterDiff, tableField<&PS::finalLimiter, &FinalLimiterSettings::difference>()),
                   differenceShown<PARAM_FinalLimiterEnabled>),
    boundTo(PARAM_FinalLimiterPreAmp, tableField<&PS::finalLimiter, &FinalLimiterSettings::preAmp>()),
    // "Reduced CPU processing" is the limiter's limiting mode.
    boundTo(PARAM_FinalLimiterLowCpu, tableField<&PS::finalLimiter, &FinalLimiterSettings::limiterMode>()),
    withVisibility(boundTo(PARAM_FinalLimiterPreLimit, tableField<&PS::finalLimiter, &FinalLimiterSettings::preLimit>()),
                   finalPreLimitShown),
    withVisibility(boundTo(PARAM_FinalLimiterPreLimitVolume,
                         tableField<&PS::finalLimiter, &FinalLimiterSettings::preLimitVolume>()),
                   whileOn<PARAM_FinalLimiterPreLimit>),
    // Advanced Clipper.
    withVisibility(boundTo(PARAM_LoudnessOn, processorField<&ProcessorFields::clipperOn>()),
                   stageOffered<HearStage::AdvancedClipper, ID_NONE>),
    clipperDrive(),
    withVisibility(greyed(ID_NEEDS_ADVANCED_CLIPPER, advancedClipperOff), whileOn<PARAM_FM_StereoEncoder>),
    shownWhen(ID_Loudness_OutBar, clipperPagesShown),
    shownWhen(PARAM_bass_clipping_delay_legacy_mode, clipperPagesShown),
    shownWhen(ID_OPEN_CLIPFM, clipperPagesShown),
    shownWhen(ID_OPEN_GENCOM_OVERSAMPLE, shownNow<PARAM_MAIN_loudness_oversampling_on>),
    shownWhen(ID_OPEN_MULTIPATH_STEREO2, multipathShown),
    shownWhen(ID_GOTO_FM_COMPOSITE, shownNow<ID_OPEN_MULTIPATH_STEREO2>),
    shownWhen(ID_GOTO_HD, shownNow<ID_OPEN_STREAMING_STEREO2>),
    shownWhen(ID_OPEN_LOUDNESS_DEPRECATED, clipperPagesShown),
    // Pre-limiter.
    shownWhen(ID_OPEN_LOUDNESS_PRELIMITER, whileOn<PARAM_Loudness_PreLimiter_On>),
    shownWhen(PARAM_Loudness_PreLimiter_On, clipperClips),
    shownWhen(PARAM_Loudness_PreLimiter_Diff, differenceShown<PARAM_Loudness_PreLimiter_On>),
    shownWhen(PARAM_Loudness_PreLimiter_Hear, hearAndDifferenceShown),
    // Bass.
    shownWhen(PARAM_clipper_bassshape_maxharmfreq, bassShapeDetailsShown),
    shownWhen(PARAM_clipper_bassshape_badness, bassShapeDetailsShown),
    shownWhen(ID_OPEN_CLIPBASSDC, whileOn<PARAM_AM_Enabled>),
    shownWhen(PARAM_LoudnessRemoveDC, clipperPagesShown),
    // Highs.
    shownWhen(ID_OPEN_CLIPHIGHS, shownNow<PARAM_MAIN_loudness_deesser>),
    shownWhen(PARAM_MAIN_loudness_deesser, clipperClips),
    shownWhen(PARAM_deesser_slope, deesserDetailsShown),
    shownWhen(ID_Loudness_DeEsser, deesserDetailsShown),
    shownWhen(ID_OPEN_SMALLFILTER, clipperPagesShown),
    shownWhen(PARAM_clipper_smallfilter, smallFilterShown),
    shownWhen(PARAM_clipper_new_highs_gap_protection, clipperClips),
    withVisibility(greyed(PARAM_clipper_new_highs_gap_protection_prefilter_strength, gapPrefilter),
                   whileOn<PARAM_clipper_new_highs_gap_protection_prefilter_on>),
    withVisibility(greyed(PARAM_clipper_new_highs_gap_protection_preclip_level, gapPreclip),
                   whileOn<PARAM_clipper_new_highs_gap_protection_preclip_on>),
    // CPU.
    shownWhen(ID_OPEN_CLIPCPU, clipperPagesShown),
    shownWhen(PARAM_clipper_quality, clipperQualityShown),
    shownWhen(ID_OPEN_LOUDNESS_CPU_MORE, clipperPagesShown),
    shownWhen(PARAM_clipper_small_overlap_lq_mode, clipperPagesShown),
    shownWhen(PARAM_clipper_oversample_lq_mode, oversampleLowQualityShown),
    shownWhen(PARAM_Loudness_reflection_strength, reflectionShown),
    shownWhen(PARAM_clipper_quality_reps_medium_size, clipperClips),
    withVisibility(greyed(ID_SUBLEVEL_LOUDNESS_OPEN_LIMIT, runsAsLimiter), whileOn<PARAM_clipper_run_as_limiter>),
    shownWhen(ID_SUBLEVEL_LOUDNESS_OPEN_LIMIT2, clipperPagesShown),
    shownWhen(ID_SUBLEVEL_LOUDNESS_OPEN_FM, clipperPagesShown),
    shownWhen(ID_SUBLEVEL_LOUDNESS_COMPOSITE2_MORE, compositeClipping),
    shownWhen(ID_SUBLEVEL_LOUDNESS_COMPOSITE2_MORE_CPU, compositeClipping),
    withVisibility(greyed(PARAM_clipper_new_highs_gap_protection_LoudHighsGapProtectionMethod, clipperLegacy), clipperClips),
    withVisibility(greyed(PARAM_clipper_new_bass_gap_protection_on, bassGap), bassGapShown),
    withVisibility(greyed(PARAM_clipper_new_bass_gap_protection_bassfreq, bassGap), whileOn<PARAM_clipper_new_bass_gap_protection_on>),
    withVisibility(greyed(PARAM_clipper_new_bass_gap_protection_separate_stages, bassGapStages),
                   whileOn<PARAM_clipper_new_bass_gap_protection_on>),
    withVisibility(greyed(PARAM_clipper_new_bass_gap_protection_total_stages, bassGapStages),
                   whileOn<PARAM_clipper_new_bass_gap_protection_on>),
    withVisibility(greyed(PARAM_new_highs_gap_protection_bass_priority, neverActive), gapBassPriorityShown),
    withVisibility(greyed(PARAM_new_highs_gap_protection_threshold, gapThreshold), gapThresholdShown),
    withVisibility(greyed(PARAM_loudHighsGapProtection_high_frequency_priority, gapPriority), gapPriorityShown),
    withVisibility(greyed(PARAM_loudHighsGapProtection_high_frequency_priority_legacy_on, gapLegacyPriority),
                   gapLegacyPriorityShown),
    withVisibility(greyed(PARAM_loudHighsGapProtection_highs_offset, gapPreclip), gapHighsShown),
    withVisibility(greyed(PARAM_clipper_new_highs_gap_protection_prefilter_on, gapPrefilter), gapHighsShown),
    withVisibility(greyed(PARAM_clipper_new_highs_gap_protection_preclip_on, gapPreclip), gapHighsShown),
    withVisibility(greyed(PARAM_clipper_highs_gap_protection_always, noGapStages), gapStagesOffShown),
    withVisibility(greyed(PARAM_clipper_highs_gap_protection_always_hq, noGapStages), gapStagesOffShown),
    withVisibility(greyed(PARAM_clipper_highs_gap_protection_preemphasized, noGapStages), gapStagesOffShown),
    withVisibility(greyed(PARAM_clipper_highs_gap_protection_preemphasized_hq, noGapStages), gapStagesOffShown),
    withVisibility(greyed(PARAM_clipper_smoothe_highs_early, clipperLegacy), clipperClips),
    withVisibility(derivedIn(PARAM_Loudness_Normal, normalLoudnessFactor), hdClipping),
    shownWhen(ID_OPEN_GENCOM_ATTENUATEHIGHS, hdClipping),
    shownWhen(ID_OPEN_STREAMING_STEREO2, hdClipping),
    shownWhen(ID_SUBLEVEL_LOUDNESS_OPEN_STREAMING, hdClipping),
    shownWhen(PARAM_clipper_run_as_limiter, hdClipping),
    // Bass intermodulation protection, sound and distortion pages.
    greyed(ID_OPEN_LOUDNESS_DISTORTION_MORE, bassProtectionMore),
    greyed(PARAM_stage1_clipper_lowbass_static_clip_stopfreq_1, stage1LowBass),
    greyed(PARAM_stage1_clipper_lowbass_static_clip_stopfreq_2, stage1LowBass),
    greyed(PARAM_stage1_clipper_bass_strict_clipping_reps, stage1LowBass),
    greyed(PARAM_stage1_bol, stage1LowBass),
    greyed(PARAM_bass_clipping_smooth_slope, clipperLegacy),
    greyed(PARAM_bass_legacy_855_bass_clipper, clipperLegacy),
    greyed(PARAM_bass_new_900_bass_clipper_steps, clipperLegacy),
    greyed(PARAM_stage3_clipper_lowbass_static_clip_stopfreq_1, stage3LowBass),
    greyed(PARAM_stage3_clipper_lowbass_static_clip_stopfreq_2, stage3LowBass),
    greyed(PARAM_stage3_clipper_bass_strict_clipping_reps, stage3LowBass),
    greyed(PARAM_clipper_smoothe_mids_width, clipperLegacy),
    greyed(PARAM_clipper_smoothe_peak_detection_steepness, clipperLegacy),
    greyed(PARAM_clipper_highs_priority_reduction_threshold, legacyModeOff),
    greyed(PARAM_clipper_bass_high_imd_reduction_legacy, clipperLegacy),
    greyed(PARAM_clipper_bass_mids_imd_reduction_strength, legacyModeOff),
    greyed(PARAM_clipper_bass_mids_imd_reduction_threshold, legacyModeOff),
    greyed(PARAM_clipper_bass_mids_imd_reduction_start, legacyModeOff),
    greyed(PARAM_clipper_hiss_safety_limiter, legacyModeOff),
    greyed(PARAM_disable_distortion_on_tones, distortionAllowed),
    greyed(PARAM_disable_distortion_on_little_highs, distortionAllowed),
    greyed(ID_OPEN_SPARKLING_MORE, sparklingMore),
    greyed(ID_OPEN_CLIPPER_EVENHARMONICS_MORE, evenHarmonics),
    greyed(PARAM_Clipper_even_upto_start, evenHarmonics),
    greyed(PARAM_Clipper_even_upto_end, evenHarmonics),
    greyed(PARAM_Clipper_even_multiply, evenHarmonics),
    greyed(PARAM_Clipper_even_limit, evenHarmonics),
    greyed(ID_OPEN_CLIPDISTORTIONPER_EXTRA, controlledDistortion),
    greyed(ID_OPEN_CONTROLLEDDISTORTION_IMD, controlledDistortion),
    greyed(PARAM_ControlledDistortion_lowerlimit, controlledDistortion),
    greyed(PARAM_ControlledDistortion_sensitivity, controlledDistortion),
    greyed(PARAM_ControlledDistortion_threshold, controlledDistortionThreshold),
    greyed(ID_OPEN_CONTROLLEDDISTORTION_SAND, controlledDistortion),
    greyed(PARAM_ControlledDistortion_controlled_distortion_sand_filter_width, controlledDistortion),
    greyed(PARAM_ControlledDistortion_controlled_distortion_sand_filter_threshold, controlledDistortion),
    inUseWhile(ID_SUBLEVEL_LOUDNESS_PRELIMITER, whileOn<PARAM_Loudness_PreLimiter_On>),
    withVisibility(inUseWhile(ID_OPEN_CLIPBASSBOOST, whileOn<PARAM_BassProtection_Enabled>), clipperPagesShown),
    withVisibility(boundTo(PARAM_BassProtection_Enabled, bassProtection<&BassExciterSettings::enabled>()), clipperPagesShown),
    boundTo(PARAM_BassProtection_2Steps, bassProtection<&BassExciterSettings::twoSteps>()),
    boundTo(PARAM_BassProtection_FilterLevel, bassProtection<&BassExciterSettings::drive>()),
    boundTo(PARAM_BassProtection_BassBoost, bassProtection<&BassExciterSettings::amount>()),
    derivedIn(PARAM_Distortion_per, distortionCurveStep, kEveryWalker),
};

}  // namespace


WalkerRuleTable clippingWalkerRules()
{
    return walkerRuleTable(kRules);
}

}  // namespace velorin
