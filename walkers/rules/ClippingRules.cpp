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
#include "core/RelaxedValue.h"
#include "pages/AudioPageRules.h"
#include "pages/PageRules.h"
#include "pages/rows/ProcessingRules.h"
#include "params/PFloat.h"
#include "params/PGraphDisplays.h"
#include "walkers/ParameterWalkers.h"
#include "walkers/rules/AudioWalkerRules.h"
#include "walkers/rules/HearRules.h"
#include "walkers/rules/MemberIds.h"
#include "walkers/rules/ProcessingTemplates.h"

namespace velorin {

namespace {

using PS = ProcessorSettings;

constexpr WalkerRules greyedAndBound(int32_t id, GreyingRule rule, Binding field)
{
    WalkerRules r = greyed(id, rule);
    r.bound = field;
    return r;
}

// ---- places: the block's place and the hear selector of the stage ----

template <int32_t HearSettings::*Selector>
void placeSelector(const RowContext& c)
{
    if (ProcessorSettings* s = c.sources.settings)
        publishField(s->hear.*Selector, static_cast<int32_t>(parameterValue(c.parameter)));
}

// ---- bass blocks ----

template <auto Member>
constexpr Binding immersiveBass()
{
    return settingsField<&PS::immersiveBass, Member>();
}

template <auto Member>
constexpr Binding legacyBassBoost()
{
    return settingsField<&PS::legacyBassBoost, Member>();
}

template <auto Member>
constexpr Binding bassBoost()
{
    return settingsField<&PS::bassBoost, Member>();
}

template <auto Member>
constexpr Binding bassClipper()
{
    return settingsField<&PS::bassClipper, Member>();
}

template <auto Member>
constexpr Binding trueBass()
{
    return settingsField<&PS::trueBass, Member>();
}

// A field of True Bass stage Stage (0 or 1).
template <int Stage, auto Member>
auto* trueBassStageField(const RowContext& c)
{
    using Result = decltype(&(c.sources.settings->trueBass.bands[Stage].*Member));
    return c.sources.settings != nullptr ? &(c.sources.settings->trueBass.bands[Stage].*Member)
                                         : static_cast<Result>(nullptr);
}

template <int Stage, auto Member>
constexpr WalkerRules trueBassStage(int32_t id)
{
    return boundTo(id, field<&trueBassStageField<Stage, Member>>());
}

// The stage's look-ahead shows in Hz: its factor times the stage's peak
// frequency.
template <int32_t PeakId>
void lookUpToInHz(const RowContext& c)
{
    if (auto* f = dynamic_cast<PFloat*>(c.parameter)) f->setDisplayMultiplier(static_cast<float>(valueOf(c, PeakId)));
}

// Immersive Bass harmonic k = 2, 4 .. 18 (pass 0 .. 8): element pass.
float* immersiveHarmonic(const RowContext& c)
{
    ProcessorSettings* s = c.sources.settings;
    return s != nullptr && c.index >= 0 && c.index < 9 ? &s->immersiveBass.harmonicLevelDb[c.index] : nullptr;
}

// Bass Clipper odd harmonic k = 3, 5 .. 19 (pass 0 .. 8): element k.
float* bassClipperHarmonic(const RowContext& c)
{
    ProcessorSettings* s = c.sources.settings;
    return s != nullptr && c.index >= 0 && c.index < 9 ? &s->bassClipper.harmonicMaxLevel[2 * c.index + 3] : nullptr;
}

// ---- Bass EQ bands (the block's arrays and each band's records) ----

template <auto Member>
constexpr Binding bassEqBlock()
{
    return settingsField<&PS::bassEq, Member>();
}

template <auto Member>
constexpr Binding bassEqBand()
{
    return settingsArray<&PS::bassEq, Member>();
}

template <auto Member>
auto* bassEqDetector(const RowContext& c)
{
    using Result = decltype(&(c.sources.settings->bassEq.bandEngine[0].get()->*Member));
    if (c.sources.settings == nullptr || c.index < 0 || c.index >= kMultibandMaxBands) return static_cast<Result>(nullptr);
    AgcEngineSubSettings* sub = c.sources.settings->bassEq.bandEngine[c.index].get();
    return sub != nullptr ? &(sub->*Member) : static_cast<Result>(nullptr);
}

float* bassEqLinking(const RowContext& c)
{
    if (c.sources.settings == nullptr || c.index < 0 || c.index >= kMultibandMaxBands) return nullptr;
    AgcEngineSettings* engine = c.sources.settings->bassEq.bandAgc[c.index].get();
    return engine != nullptr ? &engine->channelLinking : nullptr;
}

constexpr WalkerRules bassEqBandRow(int32_t firstId, Binding field)
{
    WalkerRules r = boundTo(firstId, field);
    r.count = kMultibandMaxBands;
    r.family = MemberFamily::BassEqBand;
    return r;
}

// A band's output level shows in units of the factor the module keeps for it.
void bassEqOutputFactor(const RowContext& c)
{
    const ProcessorSettings* s = c.sources.settings;
    if (s == nullptr || c.index < 0 || c.index >= kMultibandMaxBands) return;
    if (auto* f = dynamic_cast<PFloat*>(c.parameter)) f->setDisplayMultiplier(s->bassEq.outputFactor[c.index]);
}

// ---- Sub Bass Boost: the equalizer block, its parametric record and its
// loudness compressor ----

PeqBandSettings* subBassBoostRecord(const RowContext& c)
{
    return c.sources.settings != nullptr ? c.sources.settings->subBassBoostEq.eq.settings : nullptr;
}

int32_t* subBassBoostMode(const RowContext& c)
{
    PeqBandSettings* r = subBassBoostRecord(c);
    return r != nullptr ? &r->enabled : nullptr;
}

float* subBassBoostFrequency(const RowContext& c)
{
    PeqBandSettings* r = subBassBoostRecord(c);
    return r != nullptr ? &r->frequency[0] : nullptr;
}

float* subBassBoostQ(const RowContext& c)
{
    PeqBandSettings* r = subBassBoostRecord(c);
    return r != nullptr ? &r->q[0] : nullptr;
}

// The block's three factors as its stage reads them: the remaining share
// of the equalizer's change, the strength above it and the Quick adjust
// factor of that strength.
enum SubBassBoostScale : int { kSubBassReduction = 0, kSubBassStrength = 1, kSubBassQuick = 2 };

template <int Scale>
float* subBassBoostScale(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->subBassBoostEq.scale[Scale] : nullptr;
}

template <auto Member>
constexpr Binding subBassCompressor()
{
    return settingsField<&PS::subBassBoostAgcSub, Member>();
}

// Whether a parametric row of the Sub Bass Boost changed in this walk (the
// rows are walked one after another, one walk at a time per thread).
thread_local bool subBassChanged = false;

bool subBassParametric(const RowContext& c)
{
    return valueOf(c, PARAM_BIYF_EQ_PEQ_on) == 1.0;
}

// The mode: its change starts the equalizer's change, and the drawn curve
// is locked while the parametric bands draw it.
void subBassModeStep(const RowContext& c)
{
    subBassChanged = c.parameter->takeChangeFlag(kSummaryIndex) != 0;
    if (Parameter* curve = c.parSet.parameterById(PARAM_biyf_equalizer_peq))
        curve->setEditable(!enabledAndOn(c, PARAM_BIYF_EQ_PEQ_on) || !subBassParametric(c));
}

void subBassValueStep(const RowContext& c)
{
    if (c.parameter->takeChangeFlag(kSummaryIndex) != 0) subBassChanged = true;
}

// After the compressor's meters: the curve's response, forced by a change.
void subBassResponse(const RowContext& c)
{
    if (auto* curve = dynamic_cast<PPeq*>(c.parSet.parameterById(PARAM_biyf_equalizer_peq)))
        curve->updateResponse(peqResponseMode(currentWalker()), subBassChanged);
    subBassChanged = false;
}

// ---- bass protection (the clipper's bass stage) ----

template <auto Member>
constexpr Binding bassProtection()
{
    return settingsField<&PS::bassExciter, Member>();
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
    WalkerRules r = boundTo(PARAM_bs412_interval_level_band0, field<&bs412IntervalWeight>());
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
    WalkerRules r = boundTo(firstId, settingsArray<&PS::bassExciterWorker, Member>());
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
        publishField(s->noiseGate[1].bandThreshold[band + 1],
                     gateWorkingLevel(levels.scale * levels.level[band], kHighsGateFactor));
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

// ---- highs, limiting and clipping pages: rows with a condition beyond
// their page's switch ----

// A stage's difference switch: the stage shown and on, and the hear and
// difference switches offered.
template <int32_t Switch>
bool differenceShown(const RowContext& c)
{
    return enabledAndOn(c, Switch) && hearAndDifferenceShown(c);
}

bool highsHighpassShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_Delossifier_SpectralHole_On) && enabledAndOn(c, PARAM_hiyf_on);
}

bool highsShapeWidthShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_hiyf_on) && !enabledAndOn(c, PARAM_hiyf_on_beta008_one_band);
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

// ---- Advanced Clipper distortion pages ----
//
// LM: the legacy mode's value (X: not 0); Q: the clipper runs as a clipper
// or feeds a transmitter; FMX: the output is not optimised for a lossy
// codec alone; all read at the row.

bool legacyModeOff(const RowContext& c)
{
    return !clipperLegacy(c);
}

bool clipsForTransmitter(const RowContext& c)
{
    return enabledAndOn(c, PARAM_FM_Enabled) || enabledAndOn(c, PARAM_AM_Enabled);
}

bool notOnlyLossy(const RowContext& c)
{
    return !enabledAndOn(c, PARAM_override_optimize_for_lossy_codec) || clipsForTransmitter(c);
}

bool clipsAsClipper(const RowContext& c)
{
    return !enabledAndOn(c, PARAM_clipper_run_as_limiter) || clipsForTransmitter(c);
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

bool clipperClips(const RowContext& c)
{
    return loudnessAtEntry(c) && clipsAsClipper(c);
}

bool compositeClipping(const RowContext& c)
{
    return enabledAndOn(c, PARAM_composite_clipper_on);
}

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

bool stage1LowBass(const RowContext& c)
{
    return valueOf(c, PARAM_stage1_clipper_lowbass_on) != 0.0;
}

bool stage3LowBass(const RowContext& c)
{
    return valueOf(c, PARAM_stage3_clipper_lowbass_on) != 0.0;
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

bool evenHarmonics(const RowContext& c)
{
    return notOnlyLossy(c) && valueOf(c, PARAM_Clipper_even_harmonics_on) != 0.0;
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
    r.bound = field<&bassClipperHarmonic>();
    r.greying = bassClipperHarmonicsByType;
    r.visibility = bassClipperHarmonicLimitsShown;
    r.derive = bassClipperHarmonicOffset;
    r.deriveWalkers = kDerivedWalkers;
    return r;
}

// ---- distortion curve and the legacy-clipper question ----

// The curve's lower limit reaches the settings record in every walk; the
// load and visibility walks also floor the shown curve and redraw its
// response (caller codes 3 and 1).
void distortionCurveStep(const RowContext& c)
{
    const float db = perLowerLimitDb(static_cast<float>(valueOf(c, PARAM_ControlledDistortion_lowerlimit)));
    if (c.sources.settings != nullptr) c.sources.settings->laneClipper.filterBank.setLowerLimitDb(db);
    const Walker walker = currentWalker();
    if (auto* curve = dynamic_cast<PPeq*>(c.parameter);
        curve != nullptr && (walker == Walker::Load || walker == Walker::Visibility)) {
        curve->setLowerLimit(db);
        curve->updateResponse(walker == Walker::Load ? 3 : 1, false);
    }
    legacyClipperStep(c);
}

constexpr uint8_t kEveryWalker = kAllWalkers;

constexpr WalkerRules kBassHighsClippingRules[] = {
    // Bass EQ.
    withDerived(boundTo(PARAM_NCME_BASS_after_mb1, settingsField<&PS::bassEq, &MultibandSettings::placement>()),
                placeSelector<&HearSettings::bassEqSelector>),
    withVisibility(boundTo(PARAM_NCME_BASS_on, settingsField<&PS::bassEq, &MultibandSettings::enabled>()), stageOffered<HearStage::BassEq, PARAM_NCME_BASS_after_mb1>),
    // The spectrum correction keeps its adjustment time (500 .. 2500 ms) in
    // the block's release multiplier, as the Auto EQ does.
    boundTo(PARAM_NCME_BASS_ReleaseMultiplier, settingsField<&PS::bassEq, &MultibandSettings::releaseMultiplier>()),
    boundTo(PARAM_NCME_BASS_AttackMultiplier, settingsField<&PS::bassEq, &MultibandSettings::attackMultiplier>()),
    hearSwitch<kHearBassEq>(PARAM_NCME_BASS_Hear),
    boundTo(PARAM_ncme_bass_mode_dorin, bassEqBlock<&MultibandSettings::bandMode>()),
    boundTo(PARAM_NCME_BASS_rms_size, bassEqBlock<&MultibandSettings::rmsSizeMs>()),
    boundTo(PARAM_NCME_BASS_sudden_jump_protection_on, bassEqBlock<&MultibandSettings::abruptChangeProtection>()),
    boundTo(PARAM_NCME_BASS_sudden_jump_level_boost, bassEqBlock<&MultibandSettings::abruptChangeReductionDb>()),
    boundTo(PARAM_NCME_BASS_voice_effect_allbands, bassEqBlock<&MultibandSettings::speechReductionAllBands>()),
    // The option value is the band count, top band included.
    boundTo(PARAM_NCME_BASS_Bands, bassEqBlock<&MultibandSettings::bandCount>()),
    boundTo(PARAM_NCME_BASS_wavessquared, bassEqBlock<&MultibandSettings::flatBandTops>()),
    boundTo(PARAM_NCME_BASS_flat_frequency_response_new, bassEqBlock<&MultibandSettings::flatness>()),
    boundTo(PARAM_NCME_BASS_protect_weird_shapes, bassEqBlock<&MultibandSettings::protectOddShapes>()),
    boundTo(PARAM_BASSEQ_immediate_attack, bassEqBlock<&MultibandSettings::immediateAttack>()),
    bassEqBandRow(PARAM_NCME_BASS_monitor_band0, bassEqBand<&MultibandSettings::monitor>()),
    bassEqBandRow(PARAM_NCME_BASS_threshold_band0, field<&bassEqDetector<&AgcEngineSubSettings::threshold>>()),
    [] {
        WalkerRules r = bassEqBandRow(PARAM_NCME_BASS_amplification_out_band0,
                                      field<&bassEqDetector<&AgcEngineSubSettings::bandOutputLevel>>());
        r.derive = bassEqOutputFactor;
        r.deriveWalkers = kDerivedWalkers;
        return r;
    }(),
    bassEqBandRow(PARAM_NCME_BASS_channel_linking_band0, field<&bassEqLinking>()),
    bassEqBandRow(PARAM_NCME_BASS_itu1770_bass_band0, field<&bassEqDetector<&AgcEngineSubSettings::bs1770Bass>>()),
    bassEqBandRow(PARAM_NCME_BASS_effect_strength_band0, bassEqBand<&MultibandSettings::effectStrength>()),
    bassEqBandRow(PARAM_NCME_BASS_minimum_level_band0, bassEqBand<&MultibandSettings::minimumLevel>()),
    bassEqBandRow(PARAM_NCME_BASS_maximum_level_band0, bassEqBand<&MultibandSettings::maximumLevel>()),
    bassEqBandRow(PARAM_NCME_BASS_gate_threshold_hard_band0, bassEqBand<&MultibandSettings::gateThreshold>()),
    bassEqBandRow(PARAM_NCME_BASS_gate_target_max_speed_db_per_second_band0,
                  bassEqBand<&MultibandSettings::gateTargetSpeed>()),
    bassEqBandRow(PARAM_NCME_BASS_gate_recovery_max_speed_db_per_second_band0,
                  bassEqBand<&MultibandSettings::gateRecoverySpeed>()),
    bassEqBandRow(PARAM_NCME_BASS_Freq_band0, bassEqBand<&MultibandSettings::lowerEdge>()),
    bassEqBandRow(PARAM_NCME_BASS_steepness_left_band0, bassEqBand<&MultibandSettings::leftSlope>()),
    bassEqBandRow(PARAM_NCME_BASS_steepness_right_band0, bassEqBand<&MultibandSettings::rightSlope>()),
    bassEqBandRow(PARAM_NCME_BASS_wavessquaredvalue_band0, bassEqBand<&MultibandSettings::flatTop>()),
    // Immersive Bass.
    withVisibility(boundTo(PARAM_BassPelto_Enabled, settingsField<&PS::immersiveBass, &ImmersiveBassSettings::enabled>()),
                   stageOffered<HearStage::ImmersiveBass, PARAM_BassPelto_place>),
    boundTo(PARAM_BassPelto_Difference, settingsField<&PS::immersiveBass, &ImmersiveBassSettings::difference>()),
    hearSwitch<kHearImmersiveBass>(PARAM_BassPelto_Hear),
    withDerived(boundTo(PARAM_BassPelto_place, settingsField<&PS::immersiveBass, &ImmersiveBassSettings::placement>()),
                placeSelector<&HearSettings::immersiveBassSelector>),
    boundTo(PARAM_BASSPELTO_multiply_effect, immersiveBass<&BasstardizerSettings::multiplyEffect>()),
    boundTo(PARAM_BASSPELTO_even_min_amp, immersiveBass<&BasstardizerSettings::evenMinAmp>()),
    boundTo(PARAM_BASSPELTO_even_max_amp, immersiveBass<&BasstardizerSettings::evenMaxAmp>()),
    boundTo(PARAM_BASSPELTO_lowpass_freq, immersiveBass<&BasstardizerSettings::inLowpassHz>()),
    boundTo(PARAM_BASSPELTO_lowpass_slope, immersiveBass<&BasstardizerSettings::inLowpassSlope>()),
    boundTo(PARAM_BASSPELTO_output_highpass_freq, immersiveBass<&BasstardizerSettings::outHighpassHz>()),
    boundTo(PARAM_BASSPELTO_output_highpass_slope, immersiveBass<&BasstardizerSettings::outHighpassSlope>()),
    boundTo(PARAM_BASSPELTO_output_lowpass_freq, immersiveBass<&BasstardizerSettings::outLowpassHz>()),
    boundTo(PARAM_BASSPELTO_output_lowpass_slope, immersiveBass<&BasstardizerSettings::outLowpassSlope>()),
    boundTo(PARAM_BASSPELTO_remove_harmonics, immersiveBass<&BasstardizerSettings::cleanupAmount>()),
    boundTo(PARAM_BASSPELTO_remove_all_harmonics_offset, immersiveBass<&BasstardizerSettings::cleanupOffsetDb>()),
    [] {
        WalkerRules r = boundTo(PARAM_IMMERSIVEBASS_remove_specific_harmonic_x2, field<&immersiveHarmonic>());
        r.count = 9;
        r.family = MemberFamily::ImmersiveBassHarmonic;
        return r;
    }(),
    // True Bass and Sub Bass Boost.
    withVisibility(boundTo(PARAM_biyf_on, settingsField<&PS::trueBass, &TrueBassSettings::enabled>()), trueBassOffered),
    hearSwitch<kHearTrueBass>(PARAM_biyf_hear),
    withDerived(boundTo(PARAM_biyf_before_mb, trueBass<&TrueBassSettings::place>()),
                placeSelector<&HearSettings::trueBassSelector>),
    boundTo(PARAM_biyf_relative_non_phase_linear_hpf_frequency, trueBass<&TrueBassSettings::highPassFactor>()),
    boundTo(PARAM_biyf_compatibility_legacy_incoming_copy, trueBass<&TrueBassSettings::legacyLevel>()),
    boundTo(PARAM_BIYF_voice_effect, trueBass<&TrueBassSettings::speechReduction>()),
    trueBassStage<0, &TrueBassBand::on>(PARAM_biyf1_on),
    trueBassStage<0, &TrueBassBand::difference>(PARAM_biyf1_diff),
    withDerived(trueBassStage<0, &TrueBassBand::strength>(PARAM_biyf1_volume), quickBassFactor),
    trueBassStage<0, &TrueBassBand::peakFrequency>(PARAM_biyf1_lowpass_freq),
    withDerived(trueBassStage<0, &TrueBassBand::lookUpTo>(PARAM_biyf1_lpf_pre_filter), lookUpToInHz<PARAM_biyf1_lowpass_freq>),
    trueBassStage<0, &TrueBassBand::upperSlope>(PARAM_biyf1_drop_per_oct),
    trueBassStage<0, &TrueBassBand::dropSteepness>(PARAM_biyf1_drop_steepness),
    trueBassStage<0, &TrueBassBand::preRingLevel>(PARAM_biyf1_prering_clip_level),
    trueBassStage<0, &TrueBassBand::voiceStartFrequency>(PARAM_biyf1_voice_start_freq),
    trueBassStage<0, &TrueBassBand::voiceRumble>(PARAM_biyf1_lows_vs_voice_multiplier),
    trueBassStage<1, &TrueBassBand::on>(PARAM_biyf2_on),
    trueBassStage<1, &TrueBassBand::difference>(PARAM_biyf2_diff),
    withDerived(trueBassStage<1, &TrueBassBand::strength>(PARAM_biyf2_volume), quickBassFactor),
    trueBassStage<1, &TrueBassBand::peakFrequency>(PARAM_biyf2_lowpass_freq),
    withDerived(trueBassStage<1, &TrueBassBand::lookUpTo>(PARAM_biyf2_lpf_pre_filter), lookUpToInHz<PARAM_biyf2_lowpass_freq>),
    trueBassStage<1, &TrueBassBand::upperSlope>(PARAM_biyf2_drop_per_oct),
    trueBassStage<1, &TrueBassBand::dropSteepness>(PARAM_biyf2_drop_steepness),
    trueBassStage<1, &TrueBassBand::preRingLevel>(PARAM_biyf2_prering_clip_level),
    trueBassStage<1, &TrueBassBand::voiceStartFrequency>(PARAM_biyf2_voice_start_freq),
    trueBassStage<1, &TrueBassBand::voiceRumble>(PARAM_biyf2_lows_vs_voice_multiplier),
    // Sub Bass Boost.
    [] {
        WalkerRules r;
        r.id = PARAM_biyf_equalizer_peq;
        r.store = storeCurve;
        return r;
    }(),
    boundTo(PARAM_biyf_equalizer_on, settingsField<&PS::subBassBoostEq, &EqualizerSettings::enabled>()),
    [] {
        WalkerRules r = derivedIn(PARAM_BIYF_EQ_PEQ_on, subBassModeStep, kEveryWalker);
        r.bound = field<&subBassBoostMode>();
        return r;
    }(),
    boundTo(PARAM_biyf_equalizer_diff, subBassCompressor<&AgcEngineSubSettings::difference>()),
    hearSwitch<kHearSubBassBoost>(PARAM_biyf_equalizer_hear),
    [] {
        WalkerRules r = derivedIn(PARAM_BIYF_EQ_PEQ_Frequency_0, subBassValueStep, kEveryWalker);
        r.bound = field<&subBassBoostFrequency>();
        return r;
    }(),
    [] {
        WalkerRules r = derivedIn(PARAM_BIYF_EQ_PEQ_Q_0, subBassValueStep, kEveryWalker);
        r.bound = field<&subBassBoostQ>();
        return r;
    }(),
    withDerived(boundTo(PARAM_biyf_biyfEqualizer_effectStrength, field<&subBassBoostScale<kSubBassStrength>>()),
                quickBassFactor),
    boundTo(PARAM_biyf_biyfEqualizer_reduction, field<&subBassBoostScale<kSubBassReduction>>()),
    boundTo(PARAM_biyf_Singleband_threshold, subBassCompressor<&AgcEngineSubSettings::threshold>()),
    boundTo(PARAM_biyf_Singleband_clip, subBassCompressor<&AgcEngineSubSettings::limitLevel>()),
    boundTo(PARAM_biyf_Singleband_downspeed, subBassCompressor<&AgcEngineSubSettings::attackMs>()),
    boundTo(PARAM_biyf_Singleband_upspeed, subBassCompressor<&AgcEngineSubSettings::releaseMs>()),
    boundTo(PARAM_biyf_Singleband_ratio, subBassCompressor<&AgcEngineSubSettings::ratio>()),
    boundTo(PARAM_biyf_Singleband_itu1770_bass, subBassCompressor<&AgcEngineSubSettings::bs1770Bass>()),
    boundTo(PARAM_biyf_Singleband_release_hold, settingsField<&PS::subBassBoostAgc, &AgcEngineSettings::releaseHoldMs>()),
    derivedIn(ID_BIYF_Singleband_OutBar_DBS, subBassResponse, kEveryWalker),
    // Zazo Zido and the legacy bass boost.
    withVisibility(boundTo(PARAM_BassBoost_Enabled, settingsField<&PS::bassBoost, &BassBoostSettings::enabled>()),
                   stageOffered<HearStage::ZazoZido, PARAM_bassboost_before_mb>),
    boundTo(PARAM_BassBoost_Difference, bassBoost<&BassBoostSettings::legacyDifference>()),
    hearSwitch<kHearZazoZido>(PARAM_BassBoost_Hear),
    withDerived(boundTo(PARAM_bassboost_before_mb, settingsField<&PS::bassBoost, &BassBoostSettings::location>()),
                placeSelector<&HearSettings::bassBoostSelector>),
    inUseWhile(ID_SUBLEVEL_BASSBOOST, whileOn<PARAM_BassBoost_Enabled>),
    greyed(ID_OPEN_BASSTARDIZER_BETWEEN_MBS, bassBoostPlaceHeading<1>),
    greyed(ID_OPEN_BASSTARDIZER_AFTER_MBS, bassBoostPlaceHeading<2>),
    boundTo(PARAM_BASSTARDIZER_on, settingsField<&PS::legacyBassBoost, &LegacyBassBoostSettings::enabled>()),
    greyedAndBound(PARAM_BASSTARDIZER_multiply_effect, legacyBassBoostOff, legacyBassBoost<&BasstardizerSettings::multiplyEffect>()),
    greyedAndBound(PARAM_BASSTARDIZER_headroom, legacyBassBoostOff, legacyBassBoost<&BasstardizerSettings::softness>()),
    greyedAndBound(PARAM_BASSTARDIZER_lookahead, legacyBassBoostOff, legacyBassBoost<&BasstardizerSettings::lookaheadMs>()),
    greyedAndBound(PARAM_BASSTARDIZER_lowpass_freq, legacyBassBoostOff, legacyBassBoost<&BasstardizerSettings::inLowpassHz>()),
    greyedAndBound(PARAM_BASSTARDIZER_lowpass_slope, legacyBassBoostOff, legacyBassBoost<&BasstardizerSettings::inLowpassSlope>()),
    greyedAndBound(PARAM_BASSTARDIZER_output_lowpass_freq, legacyBassBoostOff, legacyBassBoost<&BasstardizerSettings::outLowpassHz>()),
    greyedAndBound(PARAM_BASSTARDIZER_output_lowpass_slope, legacyBassBoostOff, legacyBassBoost<&BasstardizerSettings::outLowpassSlope>()),
    greyed(ID_OPEN_BB_STRENGTH, legacyBassBoostOn),
    greyedAndBound(PARAM_BassBoost_Drive, legacyBassBoostOn, bassBoost<&BassBoostSettings::drive>()),
    [] {
        WalkerRules r = greyedAndBound(PARAM_BassBoost_Strength2, legacyBassBoostOn, bassBoost<&BassBoostSettings::amount>());
        r.derive = quickBoostFactor;
        r.deriveWalkers = kDerivedWalkers;
        return r;
    }(),
    greyed(ID_OPEN_BB_FREQS, legacyBassBoostOn),
    greyedAndBound(PARAM_BassBoost_Freq1, bassBoostFrequency1, bassBoost<&BassBoostSettings::boostFullHz>()),
    greyedAndBound(PARAM_BassBoost_Freq2, legacyBassBoostOn, bassBoost<&BassBoostSettings::boostEndHz>()),
    greyedAndBound(PARAM_BassBoost_HarmonicsFreq1, legacyBassBoostOn, bassBoost<&BassBoostSettings::harmonicsFullHz>()),
    greyedAndBound(PARAM_BassBoost_HarmonicsFreq2, legacyBassBoostOn, bassBoost<&BassBoostSettings::harmonicsEndHz>()),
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
    greyedAndBound(PARAM_BassBoost_PreserveLouderPeaks, legacyBassBoostOn, bassBoost<&BassBoostSettings::preserveLouderPeaks>()),
    // Bass exciter and its two extra exciters.
    withVisibility(boundTo(PARAM_BE_on, bassExciter<&SpectralWorkerSettings::on>()), bassExciterOffered),
    boundTo(PARAM_BE_diff, bassExciter<&SpectralWorkerSettings::diff>()),
    hearSwitch<kHearBassExciter>(PARAM_BE_hear),
    boundTo(PARAM_BE_volume, bassExciter<&SpectralWorkerSettings::volume>()),
    boundTo(PARAM_exciter_swap_channels, bassExciter<&SpectralWorkerSettings::swap_channels>()),
    boundTo(PARAM_exciter_extreme_quality, bassExciter<&SpectralWorkerSettings::extreme_quality>()),
    boundTo(PARAM_BE_start_at_freq_2, bassExciter<&SpectralWorkerSettings::start_at_freq_2>()),
    boundTo(PARAM_BE_start_at_freq_1, bassExciter<&SpectralWorkerSettings::start_at_freq_1>()),
    boundTo(PARAM_BE_voice_effect, bassExciter<&SpectralWorkerSettings::voice_effect>()),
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
    withVisibility(boundTo(PARAM_hiyf_on, highsWorker<&SpectralWorkerSettings::on>()),
                   stageOffered<HearStage::HighsGenerator, ID_NONE>),
    shownWhen(ID_HIYF_MAIN, whileOn<PARAM_hiyf_on>),
    withVisibility(boundTo(PARAM_hiyf_diff, highsWorker<&SpectralWorkerSettings::diff>()), differenceShown<PARAM_hiyf_on>),
    hearSwitch<kHearHighsGenerator>(PARAM_hiyf_hear),
    [] {
        WalkerRules r = greyed(PARAM_hiyf_highpass_detection_delossifier, whileOn<PARAM_Delossifier_SpectralHole_On>);
        r.bound = highsWorker<&SpectralWorkerSettings::highpass_detection_delossifier>();
        r.visibility = highsHighpassShown;
        return r;
    }(),
    boundTo(PARAM_hiyf_before_mb, highsWorker<&SpectralWorkerSettings::before_mb>()),
    boundTo(PARAM_hiyf_volume, highsWorker<&SpectralWorkerSettings::volume>()),
    withVisibility(boundTo(PARAM_hiyf_shape_width, highsWorker<&SpectralWorkerSettings::shape_width>()),
                   highsShapeWidthShown),
    withVisibility(boundTo(PARAM_hiyf_shape_distance, highsWorker<&SpectralWorkerSettings::shape_distance>()),
                   shownNow<PARAM_hiyf_shape_width>),
    boundTo(PARAM_hiyf_start_at_freq_2, highsWorker<&SpectralWorkerSettings::start_at_freq_2>()),
    boundTo(PARAM_hiyf_start_at_freq_1, highsWorker<&SpectralWorkerSettings::start_at_freq_1>()),
    boundTo(PARAM_hiyf_peak_distance_multiplier, highsWorker<&SpectralWorkerSettings::peak_distance_multiplier>()),
    boundTo(PARAM_hiyf_peak_distance_maximum, highsWorker<&SpectralWorkerSettings::peak_distance_maximum>()),
    withVisibility(boundTo(PARAM_hiyf_shape_collect_immediately,
                         highsWorker<&SpectralWorkerSettings::shape_collect_immediately>()),
                   shownNow<PARAM_hiyf_shape_width>),
    boundTo(PARAM_hiyf_x4, highsWorker<&SpectralWorkerSettings::x4>()),
    boundTo(PARAM_hiyf_on_beta008_one_band, highsWorker<&SpectralWorkerSettings::one_band>()),
    withDerived(boundTo(PARAM_hiyf_NoiseLevel, field<&highsGateLevel>()), highsGateBands),
    withVisibility(boundTo(PARAM_HE_on, settingsField<&PS::highsCrossover, &HighsExciterSettings::enabled>()),
                   stageOffered<HearStage::HighsExciter, PARAM_HE_place>),
    shownWhen(ID_HE_MAIN, whileOn<PARAM_HE_on>),
    withVisibility(boundTo(PARAM_HE_diff, settingsField<&PS::highsCrossover, &HighsExciterSettings::difference>()),
                   differenceShown<PARAM_HE_on>),
    hearSwitch<kHearHighsExciter>(PARAM_HE_hear),
    withDerived(boundTo(PARAM_HE_place, settingsField<&PS::highsCrossover, &HighsExciterSettings::place>()),
                placeSelector<&HearSettings::highsExciterSelector>),
    boundTo(PARAM_HE_effectStrength, settingsField<&PS::highsCrossover, &HighsExciterSettings::strength>()),
    boundTo(PARAM_HE_start_freq, settingsField<&PS::highsCrossover, &HighsExciterSettings::startHz>()),
    boundTo(PARAM_HE_end_freq, settingsField<&PS::highsCrossover, &HighsExciterSettings::fullHz>()),
    boundTo(PARAM_HE_invert, settingsField<&PS::highsCrossover, &HighsExciterSettings::invert>()),
    boundTo(PARAM_HE_swap_channels, settingsField<&PS::highsCrossover, &HighsExciterSettings::swapChannels>()),
    boundTo(PARAM_HE_percentage_of_peak, settingsField<&PS::highsCrossover, &HighsExciterSettings::roughness>()),
    boundTo(PARAM_HE_percentage_of_adjustment, settingsField<&PS::highsCrossover, &HighsExciterSettings::tightness>()),
    boundTo(PARAM_HE_use_climbing_offset, settingsField<&PS::highsCrossover, &HighsExciterSettings::climbingOffset>()),
    withVisibility(WalkerRules{.id = PARAM_HBRIGHTNESS_on}, stageOffered<HearStage::Brilliance, ID_NONE>),
    hearSwitch<kHearBrilliance>(PARAM_HBRIGHTNESS_hear),
    shownWhen(ID_HBRIGHTNESS_MAIN, whileOn<PARAM_HBRIGHTNESS_on>),
    shownWhen(PARAM_HBRIGHTNESS_diff, differenceShown<PARAM_HBRIGHTNESS_on>),
    // Hard limit.
    boundTo(PARAM_HardLimit, settingsField<&PS::hardLimit, &HardLimitSettings::enabled>()),
    boundTo(PARAM_HardLimit_Diff, settingsField<&PS::hardLimit, &HardLimitSettings::difference>()),
    boundTo(PARAM_HardLimit_Faster, settingsField<&PS::hardLimit, &HardLimitSettings::limitTime>()),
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
    withVisibility(boundTo(PARAM_BassClipper_Enabled, settingsField<&PS::bassClipper, &BassClipperSettings::enabled>()),
                   bassClipperOffered),
    shownWhen(ID_OPEN_BASSCLIPPER2, shownNow<PARAM_BassClipper_Enabled>),
    shownWhen(ID_OPEN_BASSCLIPPER, shownNow<PARAM_BassClipper_Enabled>),
    withVisibility(boundTo(PARAM_BassClipper_Difference, settingsField<&PS::bassClipper, &BassClipperSettings::difference>()),
                   differenceShown<PARAM_BassClipper_Enabled>),
    hearSwitch<kHearBassClipper>(PARAM_BassClipper_Hear),
    withDerived(boundTo(PARAM_BassClipper_Location, settingsField<&PS::bassClipper, &BassClipperSettings::location>()),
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
        r.bound = settingsField<&PS::finalLimiter, &FinalLimiterSettings::enabled>();
        return r;
    }(),
    shownWhen(ID_OPEN_FINALCLIP_GEN, shownNow<PARAM_FinalLimiterEnabled>),
    withVisibility(boundTo(PARAM_FinalLimiterDiff, settingsField<&PS::finalLimiter, &FinalLimiterSettings::difference>()),
                   differenceShown<PARAM_FinalLimiterEnabled>),
    boundTo(PARAM_FinalLimiterPreAmp, settingsField<&PS::finalLimiter, &FinalLimiterSettings::preAmp>()),
    // "Reduced CPU processing" is the limiter's limiting mode.
    boundTo(PARAM_FinalLimiterLowCpu, settingsField<&PS::finalLimiter, &FinalLimiterSettings::limiterMode>()),
    withVisibility(boundTo(PARAM_FinalLimiterPreLimit, settingsField<&PS::finalLimiter, &FinalLimiterSettings::preLimit>()),
                   finalPreLimitShown),
    withVisibility(boundTo(PARAM_FinalLimiterPreLimitVolume,
                         settingsField<&PS::finalLimiter, &FinalLimiterSettings::preLimitVolume>()),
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

WalkerRuleTable bassHighsClippingWalkerRules()
{
    return walkerRuleTable(kBassHighsClippingRules);
}

// ---- Advanced Clipper distortion, sound and RF mask pages: visibility ----
//
// BCE: bass intermodulation protection shown and on; FMX, X, LM as above;
// AQ: the clipper pages shown and the clipper clips; AF: AQ and FMX.

bool bassProtectionShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_bass_clip_enabled);
}

bool bassProtectionDifferenceShown(const RowContext& c)
{
    return bassProtectionShown(c) && hearAndDifferenceShown(c);
}

bool bassProtectionForTransmitterShown(const RowContext& c)
{
    return bassProtectionShown(c) && notOnlyLossy(c);
}

bool stage1LowBassShown(const RowContext& c)
{
    return bassProtectionShown(c) && stage1LowBass(c);
}

bool stage3LowBassShown(const RowContext& c)
{
    return bassProtectionShown(c) && stage3LowBass(c);
}

bool bassClipperStepsShown(const RowContext& c)
{
    const Parameter* legacy = c.parSet.parameterById(PARAM_bass_legacy_855_bass_clipper);
    return legacy != nullptr && legacy->enabled != 0 && parameterValue(legacy) == 0.0;
}

bool highsPriorityThresholdShown(const RowContext& c)
{
    return valueOf(c, PARAM_clipper_highs_priority) > 0.0 && legacyModeOff(c);
}

bool imdLegacyShown(const RowContext& c)
{
    return clipperLegacy(c) && bassProtectionShown(c);
}

bool imdStrengthShown(const RowContext& c)
{
    return bassProtectionShown(c) && !enabledAndOn(c, PARAM_clipper_bass_high_imd_reduction_legacy);
}

bool highsImdDetailsShown(const RowContext& c)
{
    return shownNow<PARAM_clipper_bass_high_imd_reduction_strength>(c) &&
           isBetweenLabels(c, PARAM_clipper_bass_high_imd_reduction_strength);
}

bool midsImdDetailsShown(const RowContext& c)
{
    return shownNow<PARAM_clipper_bass_mids_imd_reduction_strength>(c) &&
           isBetweenLabels(c, PARAM_clipper_bass_mids_imd_reduction_strength);
}

bool clipperSoundShown(const RowContext& c)
{
    return clipperClips(c);
}

bool clipperSoundForTransmitterShown(const RowContext& c)
{
    return clipperClips(c) && notOnlyLossy(c);
}

bool clipperForTransmitterShown(const RowContext& c)
{
    return loudnessAtEntry(c) && notOnlyLossy(c);
}

bool dirtyBassShown(const RowContext& c)
{
    return loudnessAtEntry(c) && (bassProtectionShown(c) || clipperClips(c)) && notOnlyLossy(c);
}

bool toneProtectionShown(const RowContext& c)
{
    return shownBetweenLabels(c, PARAM_Loudness_dirty_bass_protection) ||
           shownBetweenLabels(c, PARAM_Loudness_allow_more_distortion) ||
           shownBetweenLabels(c, PARAM_MAIN_loudness_allow_more_distortion_highs) ||
           enabledAndOn(c, PARAM_sparkling_highs_on);
}

bool sparklingHighsShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_sparkling_highs_on);
}

bool tonePurityShown(const RowContext& c)
{
    return sparklingHighsShown(c) && enabledAndOn(c, PARAM_disable_distortion_on_tones) &&
           valueOf(c, PARAM_small_filter_minimum_spread) < 0.995;
}

bool evenHarmonicsShown(const RowContext& c)
{
    return loudnessAtEntry(c) && evenHarmonics(c);
}

bool controlledDistortionSwitchShown(const RowContext& c)
{
    return loudnessAtEntry(c) && (clipperClips(c) || bassProtectionShown(c)) && notOnlyLossy(c);
}

bool controlledDistortionShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_ControlledDistortion);
}

bool controlledDistortionThresholdShown(const RowContext& c)
{
    return controlledDistortionShown(c) && valueOf(c, PARAM_ControlledDistortion_sensitivity) > 0.0;
}

bool neverShown(const RowContext&)
{
    return false;
}

bool maskSmoothingShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_clipper_zezararoze) && compositeClipping(c);
}

}  // namespace velorin
