// The bass, highs, limiting and clipping pages: the module blocks the rows
// leave unbound (bass stages, highs exciter, hard limit, final limiter,
// BS.412 level history and its safety compressor, the Advanced Clipper
// switch and drive), the stage places and hear switches, which stage
// switches the hear selection and the block size leave offered, the
// greying rules of the Zazo Zido, Bass Clipper and final limiter pages, the
// display factors, the distortion curve's lower limit and the
// legacy-clipper question.
#include <cmath>

#include "chain/ProcessorSettings.h"
#include "dsp/ParametricEq.h"
#include "pages/AudioPageRules.h"
#include "pages/PageRules.h"
#include "params/PFloat.h"
#include "walkers/ParameterWalkers.h"
#include "walkers/rules/AudioWalkerRules.h"
#include "walkers/rules/HearRules.h"
#include "walkers/rules/MemberIds.h"

namespace velorin {

namespace {

constexpr uint8_t kDerivedWalkers = walkerBit(Walker::Load) | walkerBit(Walker::Store) | walkerBit(Walker::Visibility);

using PS = ProcessorSettings;

constexpr WalkerRules bound(int32_t id, Binding field)
{
    WalkerRules r;
    r.id = id;
    r.bound = field;
    return r;
}

constexpr WalkerRules derived(int32_t id, RowAction action, uint8_t walkers = kDerivedWalkers, int32_t count = 1)
{
    WalkerRules r;
    r.id = id;
    r.count = count;
    r.derive = action;
    r.deriveWalkers = walkers;
    return r;
}

constexpr WalkerRules greyed(int32_t id, GreyingRule rule)
{
    WalkerRules r;
    r.id = id;
    r.greying = rule;
    return r;
}

constexpr WalkerRules withVisibility(WalkerRules r, VisibilityRule rule)
{
    r.visibility = rule;
    return r;
}

constexpr WalkerRules withDerived(WalkerRules r, RowAction action)
{
    r.derive = action;
    r.deriveWalkers = walkerBit(Walker::Load) | walkerBit(Walker::Store);
    return r;
}

// ---- places: the block's place and the hear selector of the stage ----

template <int32_t HearSettings::*Selector>
void placeSelector(const RowContext& c)
{
    if (ProcessorSettings* s = c.sources.settings)
        s->hear.*Selector = static_cast<int32_t>(parameterValue(c.parameter));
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
    *drive = std::isfinite(amount) ? static_cast<float>(amount) : 0.0f;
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

constexpr WalkerRules clipperDrive()
{
    WalkerRules r;
    r.id = PARAM_Loudness;
    r.load = loadClipperDrive;
    r.store = storeClipperDrive;
    r.derive = extraLoudnessFactor;
    r.deriveWalkers = kDerivedWalkers;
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

float* bs412IntervalWeight(const RowContext& c)
{
    ProcessorSettings* s = c.sources.settings;
    return s != nullptr && c.index >= 0 && c.index < 8 ? &s->levelHistory.windowWeight[c.index] : nullptr;
}

template <auto Member>
constexpr Binding levelHistory()
{
    return settingsField<&PS::levelHistory, Member>();
}

constexpr WalkerRules bs412Intervals()
{
    WalkerRules r = bound(PARAM_bs412_interval_level_band0, field<&bs412IntervalWeight>());
    r.count = 8;
    r.family = MemberFamily::Bs412Interval;
    return r;
}

// ---- bass exciter (the lane's spectral worker) ----

template <auto Member>
constexpr Binding bassExciter()
{
    return settingsField<&PS::bassExciterWorker, Member>();
}

// Harmonic k's row of the two extra exciters (2nd and 3rd harmonic).
template <auto Member>
constexpr WalkerRules exciterHarmonic(int32_t firstId)
{
    WalkerRules r = bound(firstId, settingsArray<&PS::bassExciterWorker, Member>());
    r.count = 2;
    r.family = MemberFamily::ExciterVolume;
    return r;
}

// ---- highs generator and its noise gate ----

template <auto Member>
constexpr Binding highsWorker()
{
    return settingsField<&PS::highsWorker, Member>();
}

// The highs gate's noise level: the level record's scale.
float* highsGateLevel(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->noiseGateLevels[1].scale : nullptr;
}

// The highs gate works at the band levels that follow from the noise level
// and the per-band factors (which no control writes).
void highsGateBands(const RowContext& c)
{
    ProcessorSettings* s = c.sources.settings;
    if (s == nullptr) return;
    const NoiseGateLevels& levels = s->noiseGateLevels[1];
    for (int band = 0; band < 7; ++band)
        s->noiseGate[1].bandThreshold[band + 1] = gateWorkingLevel(levels.scale * levels.level[band], kHighsGateFactor);
}

// ---- visibility ----

template <HearStage Stage, int32_t Place>
bool stageOffered(const RowContext& c)
{
    const int32_t placement = Place != ID_NONE ? static_cast<int32_t>(valueOf(c, Place)) : 0;
    return hearGateOpen(c, hearStagePosition(Stage, placement));
}

bool trueBassOffered(const RowContext& c)
{
    return stageOffered<HearStage::TrueBass, PARAM_biyf_before_mb>(c) && blockSizeAllows(c, BlockGate::TrueBass);
}

bool bassExciterOffered(const RowContext& c)
{
    return stageOffered<HearStage::BassExciter, ID_NONE>(c) && blockSizeAllows(c, BlockGate::BassExciter);
}

bool bassClipperOffered(const RowContext& c)
{
    return stageOffered<HearStage::BassClipper, PARAM_BassClipper_Location>(c) &&
           blockSizeAllows(c, BlockGate::BassClipper);
}

// ---- greying ----

bool loudnessAtEntry(const RowContext&)
{
    const WalkScratch* scratch = currentWalkScratch();
    return scratch != nullptr && scratch->flag[kScratchLoudnessOn] != 0;
}

bool finalLimiterActive(const RowContext& c)
{
    return !loudnessAtEntry(c);
}

bool legacyBassBoostOn(const RowContext& c)
{
    return valueOf(c, PARAM_BASSTARDIZER_on) != 0.0;
}

bool legacyBassBoostOff(const RowContext& c)
{
    return !legacyBassBoostOn(c);
}

// Frequency 1 stays at least 50 Hz below frequency 2.
bool bassBoostFrequency1(const RowContext& c)
{
    const double f2 = valueOf(c, PARAM_BassBoost_Freq2);
    const double limit = f2 >= 50.0 ? f2 - 50.0 : 0.0;
    if (parameterValue(c.parameter) >= limit) setParameterValue(c.parameter, limit);
    return legacyBassBoostOn(c);
}

template <int Place>
bool bassBoostPlaceHeading(const RowContext& c)
{
    return valueOf(c, PARAM_bassboost_before_mb) == Place && enabledAndOn(c, PARAM_BassBoost_Enabled);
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

// ---- Advanced Clipper gap protection ----
//
// X: the clipper's legacy mode is on; M: the gap-protection method in
// effect (the chosen one in legacy mode, else 2); G: the number of
// gap-protection stages; all read at the row, after the walk set them.

bool clipperLegacy(const RowContext& c)
{
    return valueOf(c, PARAM_bass_clipping_delay_legacy_mode) != 0.0;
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

// ---- display factors ----

void setFactor(Parameter* p, double factor)
{
    if (auto* f = dynamic_cast<PFloat*>(p)) f->setDisplayMultiplier(static_cast<float>(factor));
}

void quickBassFactor(const RowContext& c)
{
    setFactor(c.parameter, valueOf(c, PARAM_QUICK_BIYF));
}

void quickBoostFactor(const RowContext& c)
{
    setFactor(c.parameter, valueOf(c, PARAM_QUICK_BB));
}

void compressorUpSpeedFactor(const RowContext& c)
{
    setFactor(c.parameter, 0.4);
}

// Extra exciter k: its volume shows in units of the main volume V, its
// multipliers in units of its own volume times V.
void exciterFactors(const RowContext& c)
{
    if (c.index < 0 || c.index > 1) return;
    const double v = valueOf(c, PARAM_BE_volume);
    setFactor(c.parameter, v);
    const double w = parameterValue(c.parameter) * v;
    for (int32_t first : {PARAM_exciter_original_mul_start_2, PARAM_exciter_original_mul_mid1_2,
                          PARAM_exciter_original_mul_mid2_2})
        setFactor(c.parSet.parameterById(memberId(MemberFamily::ExciterVolume, first, c.index)), w);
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
    r.greying = bassClipperHarmonicsByType;
    r.derive = bassClipperHarmonicOffset;
    r.deriveWalkers = kDerivedWalkers;
    return r;
}

// ---- distortion curve and the legacy-clipper question ----

void distortionCurveStep(const RowContext& c)
{
    if (c.sources.settings != nullptr)
        c.sources.settings->laneClipper.filterBank.setLowerLimitDb(
            perLowerLimitDb(static_cast<float>(valueOf(c, PARAM_ControlledDistortion_lowerlimit))));
    legacyClipperStep(c);
}

constexpr uint8_t kEveryWalker = kAllWalkers;

constexpr WalkerRules kBassHighsClippingRules[] = {
    // Bass EQ.
    withDerived(bound(PARAM_NCME_BASS_after_mb1, settingsField<&PS::bassEq, &MultibandSettings::placement>()),
                placeSelector<&HearSettings::bassEqSelector>),
    withVisibility(bound(PARAM_NCME_BASS_on, settingsField<&PS::bassEq, &MultibandSettings::enabled>()), stageOffered<HearStage::BassEq, PARAM_NCME_BASS_after_mb1>),
    // The adjustment time (500 .. 2500 ms) is no release multiplier: it keeps
    // its row's own value, inside its range.
    bound(PARAM_NCME_BASS_AttackMultiplier, settingsField<&PS::bassEq, &MultibandSettings::attackMultiplier>()),
    hearSwitch<kHearBassEq>(PARAM_NCME_BASS_Hear),
    // Immersive Bass.
    withVisibility(bound(PARAM_BassPelto_Enabled, settingsField<&PS::immersiveBass, &ImmersiveBassSettings::enabled>()),
                   stageOffered<HearStage::ImmersiveBass, PARAM_BassPelto_place>),
    bound(PARAM_BassPelto_Difference, settingsField<&PS::immersiveBass, &ImmersiveBassSettings::difference>()),
    hearSwitch<kHearImmersiveBass>(PARAM_BassPelto_Hear),
    withDerived(bound(PARAM_BassPelto_place, settingsField<&PS::immersiveBass, &ImmersiveBassSettings::placement>()),
                placeSelector<&HearSettings::immersiveBassSelector>),
    // True Bass and Sub Bass Boost.
    withVisibility(bound(PARAM_biyf_on, settingsField<&PS::trueBass, &TrueBassSettings::enabled>()), trueBassOffered),
    hearSwitch<kHearTrueBass>(PARAM_biyf_hear),
    withDerived(WalkerRules{.id = PARAM_biyf_before_mb}, placeSelector<&HearSettings::trueBassSelector>),
    derived(PARAM_biyf1_volume, quickBassFactor),
    derived(PARAM_biyf2_volume, quickBassFactor),
    derived(PARAM_biyf_biyfEqualizer_effectStrength, quickBassFactor),
    hearSwitch<kHearSubBassBoost>(PARAM_biyf_equalizer_hear),
    // Zazo Zido and the legacy bass boost.
    withVisibility(bound(PARAM_BassBoost_Enabled, settingsField<&PS::bassBoost, &BassBoostSettings::enabled>()),
                   stageOffered<HearStage::ZazoZido, PARAM_bassboost_before_mb>),
    hearSwitch<kHearZazoZido>(PARAM_BassBoost_Hear),
    withDerived(bound(PARAM_bassboost_before_mb, settingsField<&PS::bassBoost, &BassBoostSettings::location>()),
                placeSelector<&HearSettings::bassBoostSelector>),
    greyed(ID_OPEN_BASSTARDIZER_BETWEEN_MBS, bassBoostPlaceHeading<1>),
    greyed(ID_OPEN_BASSTARDIZER_AFTER_MBS, bassBoostPlaceHeading<2>),
    bound(PARAM_BASSTARDIZER_on, settingsField<&PS::legacyBassBoost, &LegacyBassBoostSettings::enabled>()),
    greyed(PARAM_BASSTARDIZER_multiply_effect, legacyBassBoostOff),
    greyed(PARAM_BASSTARDIZER_headroom, legacyBassBoostOff),
    greyed(PARAM_BASSTARDIZER_lookahead, legacyBassBoostOff),
    greyed(PARAM_BASSTARDIZER_lowpass_freq, legacyBassBoostOff),
    greyed(PARAM_BASSTARDIZER_lowpass_slope, legacyBassBoostOff),
    greyed(PARAM_BASSTARDIZER_output_lowpass_freq, legacyBassBoostOff),
    greyed(PARAM_BASSTARDIZER_output_lowpass_slope, legacyBassBoostOff),
    greyed(ID_OPEN_BB_STRENGTH, legacyBassBoostOn),
    greyed(PARAM_BassBoost_Drive, legacyBassBoostOn),
    [] {
        WalkerRules r = greyed(PARAM_BassBoost_Strength2, legacyBassBoostOn);
        r.derive = quickBoostFactor;
        r.deriveWalkers = kDerivedWalkers;
        return r;
    }(),
    greyed(ID_OPEN_BB_FREQS, legacyBassBoostOn),
    greyed(PARAM_BassBoost_Freq1, bassBoostFrequency1),
    greyed(PARAM_BassBoost_Freq2, legacyBassBoostOn),
    greyed(PARAM_BassBoost_HarmonicsFreq1, legacyBassBoostOn),
    greyed(PARAM_BassBoost_HarmonicsFreq2, legacyBassBoostOn),
    greyed(ID_OPEN_BB_BEHAVIOR, legacyBassBoostOn),
    [] {
        WalkerRules r = greyed(PARAM_BassBoost_ClipLevelIsRelative, legacyBassBoostOn);
        r.bound = settingsField<&PS::bassBoost, &BassBoostSettings::relativeClipLevel>();
        return r;
    }(),
    [] {
        WalkerRules r = greyed(PARAM_BassBoost_ClipLevel, legacyBassBoostOn);
        r.bound = settingsField<&PS::bassBoost, &BassBoostSettings::clipLevel>();
        return r;
    }(),
    greyed(PARAM_BassBoost_PreserveLouderPeaks, legacyBassBoostOn),
    // Bass exciter and its two extra exciters.
    withVisibility(bound(PARAM_BE_on, bassExciter<&SpectralWorkerSettings::on>()), bassExciterOffered),
    bound(PARAM_BE_diff, bassExciter<&SpectralWorkerSettings::diff>()),
    hearSwitch<kHearBassExciter>(PARAM_BE_hear),
    bound(PARAM_BE_volume, bassExciter<&SpectralWorkerSettings::volume>()),
    bound(PARAM_exciter_swap_channels, bassExciter<&SpectralWorkerSettings::swap_channels>()),
    bound(PARAM_exciter_extreme_quality, bassExciter<&SpectralWorkerSettings::extreme_quality>()),
    bound(PARAM_BE_start_at_freq_2, bassExciter<&SpectralWorkerSettings::start_at_freq_2>()),
    bound(PARAM_BE_start_at_freq_1, bassExciter<&SpectralWorkerSettings::start_at_freq_1>()),
    bound(PARAM_BE_voice_effect, bassExciter<&SpectralWorkerSettings::voice_effect>()),
    [] {
        WalkerRules r = exciterHarmonic<&SpectralWorkerSettings::harmonic_volume>(PARAM_exciter_volume_2);
        r.derive = exciterFactors;
        r.deriveWalkers = kDerivedWalkers;
        return r;
    }(),
    exciterHarmonic<&SpectralWorkerSettings::original_start_freq>(PARAM_exciter_original_start_freq_2),
    exciterHarmonic<&SpectralWorkerSettings::original_mul_start>(PARAM_exciter_original_mul_start_2),
    exciterHarmonic<&SpectralWorkerSettings::original_mid1_freq>(PARAM_exciter_original_mid1_freq_2),
    exciterHarmonic<&SpectralWorkerSettings::original_mul_mid1>(PARAM_exciter_original_mul_mid1_2),
    exciterHarmonic<&SpectralWorkerSettings::original_mid2_freq>(PARAM_exciter_original_mid2_freq_2),
    exciterHarmonic<&SpectralWorkerSettings::original_mul_mid2>(PARAM_exciter_original_mul_mid2_2),
    exciterHarmonic<&SpectralWorkerSettings::original_end_freq>(PARAM_exciter_original_end_freq_2),
    exciterHarmonic<&SpectralWorkerSettings::phase_shift>(PARAM_exciter_invert_phase_2),
    // Highs.
    withVisibility(bound(PARAM_hiyf_on, highsWorker<&SpectralWorkerSettings::on>()),
                   stageOffered<HearStage::HighsGenerator, ID_NONE>),
    bound(PARAM_hiyf_diff, highsWorker<&SpectralWorkerSettings::diff>()),
    hearSwitch<kHearHighsGenerator>(PARAM_hiyf_hear),
    [] {
        WalkerRules r = greyed(PARAM_hiyf_highpass_detection_delossifier, whileOn<PARAM_Delossifier_SpectralHole_On>);
        r.bound = highsWorker<&SpectralWorkerSettings::highpass_detection_delossifier>();
        return r;
    }(),
    bound(PARAM_hiyf_before_mb, highsWorker<&SpectralWorkerSettings::before_mb>()),
    bound(PARAM_hiyf_volume, highsWorker<&SpectralWorkerSettings::volume>()),
    bound(PARAM_hiyf_shape_width, highsWorker<&SpectralWorkerSettings::shape_width>()),
    bound(PARAM_hiyf_shape_distance, highsWorker<&SpectralWorkerSettings::shape_distance>()),
    bound(PARAM_hiyf_start_at_freq_2, highsWorker<&SpectralWorkerSettings::start_at_freq_2>()),
    bound(PARAM_hiyf_start_at_freq_1, highsWorker<&SpectralWorkerSettings::start_at_freq_1>()),
    bound(PARAM_hiyf_peak_distance_multiplier, highsWorker<&SpectralWorkerSettings::peak_distance_multiplier>()),
    bound(PARAM_hiyf_peak_distance_maximum, highsWorker<&SpectralWorkerSettings::peak_distance_maximum>()),
    bound(PARAM_hiyf_shape_collect_immediately, highsWorker<&SpectralWorkerSettings::shape_collect_immediately>()),
    bound(PARAM_hiyf_x4, highsWorker<&SpectralWorkerSettings::x4>()),
    bound(PARAM_hiyf_on_beta008_one_band, highsWorker<&SpectralWorkerSettings::one_band>()),
    withDerived(bound(PARAM_hiyf_NoiseLevel, field<&highsGateLevel>()), highsGateBands),
    withVisibility(bound(PARAM_HE_on, settingsField<&PS::highsCrossover, &HighsExciterSettings::enabled>()),
                   stageOffered<HearStage::HighsExciter, PARAM_HE_place>),
    bound(PARAM_HE_diff, settingsField<&PS::highsCrossover, &HighsExciterSettings::difference>()),
    hearSwitch<kHearHighsExciter>(PARAM_HE_hear),
    withDerived(bound(PARAM_HE_place, settingsField<&PS::highsCrossover, &HighsExciterSettings::place>()),
                placeSelector<&HearSettings::highsExciterSelector>),
    bound(PARAM_HE_effectStrength, settingsField<&PS::highsCrossover, &HighsExciterSettings::strength>()),
    bound(PARAM_HE_start_freq, settingsField<&PS::highsCrossover, &HighsExciterSettings::startHz>()),
    bound(PARAM_HE_end_freq, settingsField<&PS::highsCrossover, &HighsExciterSettings::fullHz>()),
    bound(PARAM_HE_invert, settingsField<&PS::highsCrossover, &HighsExciterSettings::invert>()),
    bound(PARAM_HE_swap_channels, settingsField<&PS::highsCrossover, &HighsExciterSettings::swapChannels>()),
    bound(PARAM_HE_percentage_of_peak, settingsField<&PS::highsCrossover, &HighsExciterSettings::roughness>()),
    bound(PARAM_HE_percentage_of_adjustment, settingsField<&PS::highsCrossover, &HighsExciterSettings::tightness>()),
    bound(PARAM_HE_use_climbing_offset, settingsField<&PS::highsCrossover, &HighsExciterSettings::climbingOffset>()),
    withVisibility(WalkerRules{.id = PARAM_HBRIGHTNESS_on}, stageOffered<HearStage::Brilliance, ID_NONE>),
    hearSwitch<kHearBrilliance>(PARAM_HBRIGHTNESS_hear),
    // Hard limit.
    bound(PARAM_HardLimit, settingsField<&PS::hardLimit, &HardLimitSettings::enabled>()),
    bound(PARAM_HardLimit_Diff, settingsField<&PS::hardLimit, &HardLimitSettings::difference>()),
    bound(PARAM_HardLimit_Faster, settingsField<&PS::hardLimit, &HardLimitSettings::limitTime>()),
    greyed(ID_OPEN_GENCOM_HARDLIMIT_MORE, hardLimitMore),
    // BS.412 level history.
    greyed(ID_SUBLEVEL_FM_BS412_SETTINGS, bs412PageActive),
    bound(PARAM_bs412_amplification, levelHistory<&LevelHistoryValues::inputGain>()),
    bound(PARAM_bs412_Location, levelHistory<&LevelHistoryValues::location>()),
    bound(PARAM_bs412_amplification_autoadjust, levelHistory<&LevelHistoryValues::inputGainAuto>()),
    bound(PARAM_bs412_power_push, levelHistory<&LevelHistoryValues::allowedDynamics>()),
    bound(PARAM_bs412_compr_upspeed, levelHistory<&LevelHistoryValues::upSpeed>()),
    bound(PARAM_bs412_compr_downspeed, levelHistory<&LevelHistoryValues::downSpeed>()),
    bound(PARAM_bs412_remove_remaining_peaks_above, levelHistory<&LevelHistoryValues::removePeaksAbove>()),
    bound(PARAM_bs412_drop_power, levelHistory<&LevelHistoryValues::dropShape>()),
    bound(PARAM_bs412_smart_deesser, levelHistory<&LevelHistoryValues::hfLimitThreshold>()),
    bound(PARAM_bs412_smart_debasser, levelHistory<&LevelHistoryValues::lfLimitThreshold>()),
    bound(PARAM_bs412_smart_debasser_pump, levelHistory<&LevelHistoryValues::bassCoupling>()),
    bound(PARAM_bs412_compatibility_no_itu1770_for_bass, levelHistory<&LevelHistoryValues::bassNoItu1770>()),
    bound(PARAM_bs412_legacy_mode, levelHistory<&LevelHistoryValues::bs412LegacyMode>()),
    bound(PARAM_bs412_extra_pw_multiplier, levelHistory<&LevelHistoryValues::riseSpeedMultiplier>()),
    bound(PARAM_bs412_headroom, levelHistory<&LevelHistoryValues::headroom>()),
    bound(PARAM_bs412_TEST_rise_faster_if_deep, levelHistory<&LevelHistoryValues::riseFasterIfDeep>()),
    bound(PARAM_bs412_TEST_linear_down_speeds, levelHistory<&LevelHistoryValues::linearDropSpeeds>()),
    bound(PARAM_bs412_TEST_combine_multiplier_methods, levelHistory<&LevelHistoryValues::combineMultipliers>()),
    bound(PARAM_bs412_TEST_linear_rise_speed, levelHistory<&LevelHistoryValues::linearRiseSpeeds>()),
    bound(PARAM_bs412_TEST_forced_drop_on_high_output_levels, levelHistory<&LevelHistoryValues::dropOnHighOutput>()),
    bs412Intervals(),
    bound(PARAM_bs412_drop_mix_strength, levelHistory<&LevelHistoryValues::dropMix>()),
    bound(PARAM_bs412_drop_down_multiplier, levelHistory<&LevelHistoryValues::dropDownSpeed>()),
    bound(PARAM_bs412_drop_up_multiplier, levelHistory<&LevelHistoryValues::dropUpSpeed>()),
    bound(PARAM_Singleband2_on_412, field<&bs412CompressorSub<&AgcEngineSubSettings::enabled>>()),
    bound(PARAM_Singleband2_threshold_412, field<&bs412CompressorSub<&AgcEngineSubSettings::threshold>>()),
    bound(PARAM_Singleband2_412_extra_dynamics, levelHistory<&LevelHistoryValues::compressorExtraDynamics>()),
    bound(PARAM_Singleband2_knee_412, field<&bs412CompressorSub<&AgcEngineSubSettings::knee>>()),
    bound(PARAM_Singleband2_clip_412, field<&bs412CompressorSub<&AgcEngineSubSettings::limitLevel>>()),
    derived(PARAM_Singleband2_upspeed_412, compressorUpSpeedFactor),
    bound(PARAM_Singleband3_ratio_progressive_412, field<&bs412Compressor<&AgcEngineSettings::ratioProgressive>>()),
    // Bass Clipper.
    withVisibility(bound(PARAM_BassClipper_Enabled, settingsField<&PS::bassClipper, &BassClipperSettings::enabled>()),
                   bassClipperOffered),
    bound(PARAM_BassClipper_Difference, settingsField<&PS::bassClipper, &BassClipperSettings::difference>()),
    hearSwitch<kHearBassClipper>(PARAM_BassClipper_Hear),
    withDerived(bound(PARAM_BassClipper_Location, settingsField<&PS::bassClipper, &BassClipperSettings::location>()),
                placeSelector<&HearSettings::bassClipperSelector>),
    greyed(PARAM_BASSCLIPPER_mode_3_deform_factor, bassClipperModeThree),
    greyed(PARAM_BASSCLIPPER_extra_soft_mode_post_clip_on, bassClipperSoft),
    greyed(PARAM_BASSCLIPPER_extra_soft_mode_post_clip_level, bassClipperSoft),
    greyed(PARAM_BASSCLIPPER_post_clipper_after_harmonics_filter, bassClipperAfterHarmonics),
    greyed(PARAM_BASSCLIPPER_remove_all_harmonics_offset, bassClipperHarmonicsByType),
    bassClipperHarmonics(),
    // Final limiter: greyed while the Advanced Clipper was on at the
    // section's entry.
    greyed(ID_SUBLEVEL_FINALLIMITER, finalLimiterActive),
    [] {
        WalkerRules r = greyed(PARAM_FinalLimiterEnabled, finalLimiterActive);
        r.bound = settingsField<&PS::finalLimiter, &FinalLimiterSettings::enabled>();
        return r;
    }(),
    bound(PARAM_FinalLimiterDiff, settingsField<&PS::finalLimiter, &FinalLimiterSettings::difference>()),
    bound(PARAM_FinalLimiterPreAmp, settingsField<&PS::finalLimiter, &FinalLimiterSettings::preAmp>()),
    bound(PARAM_FinalLimiterPreLimit, settingsField<&PS::finalLimiter, &FinalLimiterSettings::preLimit>()),
    bound(PARAM_FinalLimiterPreLimitVolume, settingsField<&PS::finalLimiter, &FinalLimiterSettings::preLimitVolume>()),
    // Advanced Clipper.
    withVisibility(bound(PARAM_LoudnessOn, processorField<&ProcessorFields::clipperOn>()),
                   stageOffered<HearStage::AdvancedClipper, ID_NONE>),
    clipperDrive(),
    greyed(ID_NEEDS_ADVANCED_CLIPPER, advancedClipperOff),
    greyed(ID_SUBLEVEL_LOUDNESS_OPEN_LIMIT, runsAsLimiter),
    greyed(PARAM_clipper_new_highs_gap_protection_LoudHighsGapProtectionMethod, clipperLegacy),
    greyed(PARAM_clipper_new_bass_gap_protection_on, bassGap),
    greyed(PARAM_clipper_new_bass_gap_protection_bassfreq, bassGap),
    greyed(PARAM_clipper_new_bass_gap_protection_separate_stages, bassGapStages),
    greyed(PARAM_clipper_new_bass_gap_protection_total_stages, bassGapStages),
    greyed(PARAM_new_highs_gap_protection_bass_priority, neverActive),
    greyed(PARAM_new_highs_gap_protection_threshold, gapThreshold),
    greyed(PARAM_loudHighsGapProtection_high_frequency_priority, gapPriority),
    greyed(PARAM_loudHighsGapProtection_high_frequency_priority_legacy_on, gapLegacyPriority),
    greyed(PARAM_loudHighsGapProtection_highs_offset, gapPreclip),
    greyed(PARAM_clipper_new_highs_gap_protection_prefilter_on, gapPrefilter),
    greyed(PARAM_clipper_new_highs_gap_protection_prefilter_strength, gapPrefilter),
    greyed(PARAM_clipper_new_highs_gap_protection_preclip_on, gapPreclip),
    greyed(PARAM_clipper_new_highs_gap_protection_preclip_level, gapPreclip),
    greyed(PARAM_clipper_highs_gap_protection_always, noGapStages),
    greyed(PARAM_clipper_highs_gap_protection_always_hq, noGapStages),
    greyed(PARAM_clipper_highs_gap_protection_preemphasized, noGapStages),
    greyed(PARAM_clipper_highs_gap_protection_preemphasized_hq, noGapStages),
    greyed(PARAM_clipper_smoothe_highs_early, clipperLegacy),
    derived(PARAM_Loudness_Normal, normalLoudnessFactor),
    derived(PARAM_Distortion_per, distortionCurveStep, kEveryWalker),
};

}  // namespace

WalkerRuleTable bassHighsClippingWalkerRules()
{
    return walkerRuleTable(kBassHighsClippingRules);
}

}  // namespace velorin
