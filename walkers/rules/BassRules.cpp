// The walker rules of the bass pages: the module blocks the rows leave unbound
// (Bass EQ, Immersive Bass, True Bass, Sub Bass Boost, Zazo Zido, the legacy
// bass boost, the bass exciter), the stage places and hear switches and the
// greying rules of the Zazo Zido page.
#include "walkers/rules/BassHighsClippingRuleKit.h"
#include "walkers/rules/TableFieldRules.h"

namespace velorin {

using namespace bass_highs_rules;

namespace {


// ---- bass blocks ----

template <auto Member>
constexpr Binding immersiveBass()
{
    return tableField<&PS::immersiveBass, Member>();
}

template <auto Member>
constexpr Binding legacyBassBoost()
{
    return featureField<kLegacyBassBoostRows, &PS::legacyBassBoost, Member>();
}

template <auto Member>
constexpr Binding bassBoost()
{
    return tableField<&PS::bassBoost, Member>();
}

template <auto Member>
constexpr Binding trueBass()
{
    return tableField<&PS::trueBass, Member>();
}

// A field of True Bass stage Stage (0 or 1), by its row in the stages' table.
template <int Stage, auto Member>
constexpr WalkerRules trueBassStage(int32_t id)
{
    return boundTo(id, recordField<&PS::trueBass, Member, &TrueBassSettings::bands, Stage>());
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

// ---- Bass EQ bands (the block's arrays and each band's records) ----

template <auto Member>
constexpr Binding bassEqBlock()
{
    return featureField<kBassEqRuleRows, &PS::bassEq, Member>();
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
    return c.sources.settings != nullptr ? c.sources.settings->subBassBoostEq.eq.bandSettings() : nullptr;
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
    return featureField<kSubBassBoostCompressorRows, &PS::subBassBoostAgcSub, Member>();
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

// Harmonic k's row of the two extra exciters (2nd and 3rd harmonic).
template <auto Member>
constexpr WalkerRules exciterHarmonic(int32_t firstId)
{
    WalkerRules r = boundTo(firstId, featureElementRows<kBassExciterWorkerRows, &PS::bassExciterWorker, Member, 2>());
    r.count = 2;
    r.family = MemberFamily::ExciterVolume;
    return r;
}

bool trueBassOffered(const RowContext& c)
{
    return stageOffered<HearStage::TrueBass, PARAM_biyf_before_mb>(c) && blockSizeAllows(c, BlockGate::TrueBass);
}

bool bassExciterOffered(const RowContext& c)
{
    return stageOffered<HearStage::BassExciter, ID_NONE>(c) && blockSizeAllows(c, BlockGate::BassExciter);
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

void quickBassFactor(const RowContext& c)
{
    setFactor(c.parameter, valueOf(c, PARAM_QUICK_BIYF));
}

void quickBoostFactor(const RowContext& c)
{
    setFactor(c.parameter, valueOf(c, PARAM_QUICK_BB));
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

constexpr WalkerRules kRules[] = {
    // Bass EQ.
    withDerived(boundTo(PARAM_NCME_BASS_after_mb1, bassEqBlock<&MultibandSettings::placement>()),
                placeSelector<&HearSettings::bassEqSelector>),
    withVisibility(boundTo(PARAM_NCME_BASS_on, bassEqBlock<&MultibandSettings::enabled>()), stageOffered<HearStage::BassEq, PARAM_NCME_BASS_after_mb1>),
    // The spectrum correction keeps its adjustment time (500 .. 2500 ms) in
    // the block's release multiplier, as the Auto EQ does.
    boundTo(PARAM_NCME_BASS_ReleaseMultiplier, bassEqBlock<&MultibandSettings::releaseMultiplier>()),
    boundTo(PARAM_NCME_BASS_AttackMultiplier, bassEqBlock<&MultibandSettings::attackMultiplier>()),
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
    withVisibility(boundTo(PARAM_BassPelto_Enabled, immersiveBass<&ImmersiveBassSettings::enabled>()),
                   stageOffered<HearStage::ImmersiveBass, PARAM_BassPelto_place>),
    boundTo(PARAM_BassPelto_Difference, immersiveBass<&ImmersiveBassSettings::difference>()),
    hearSwitch<kHearImmersiveBass>(PARAM_BassPelto_Hear),
    withDerived(boundTo(PARAM_BassPelto_place, immersiveBass<&ImmersiveBassSettings::placement>()),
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
    withVisibility(boundTo(PARAM_biyf_on, trueBass<&TrueBassSettings::enabled>()), trueBassOffered),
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
    boundTo(PARAM_biyf_equalizer_on, tableField<&PS::subBassBoostEq, &EqualizerSettings::enabled>()),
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
    boundTo(PARAM_biyf_Singleband_release_hold, featureField<kSubBassBoostEngineRows, &PS::subBassBoostAgc, &AgcEngineSettings::releaseHoldMs>()),
    derivedIn(ID_BIYF_Singleband_OutBar_DBS, subBassResponse, kEveryWalker),
    // Zazo Zido and the legacy bass boost.
    withVisibility(boundTo(PARAM_BassBoost_Enabled, bassBoost<&BassBoostSettings::enabled>()),
                   stageOffered<HearStage::ZazoZido, PARAM_bassboost_before_mb>),
    boundTo(PARAM_BassBoost_Difference, bassBoost<&BassBoostSettings::legacyDifference>()),
    hearSwitch<kHearZazoZido>(PARAM_BassBoost_Hear),
    withDerived(boundTo(PARAM_bassboost_before_mb, bassBoost<&BassBoostSettings::location>()),
                placeSelector<&HearSettings::bassBoostSelector>),
    inUseWhile(ID_SUBLEVEL_BASSBOOST, whileOn<PARAM_BassBoost_Enabled>),
    greyed(ID_OPEN_BASSTARDIZER_BETWEEN_MBS, bassBoostPlaceHeading<1>),
    greyed(ID_OPEN_BASSTARDIZER_AFTER_MBS, bassBoostPlaceHeading<2>),
    boundTo(PARAM_BASSTARDIZER_on, legacyBassBoost<&LegacyBassBoostSettings::enabled>()),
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
        r.bound = bassBoost<&BassBoostSettings::relativeClipLevel>();
        return r;
    }(),
    [] {
        WalkerRules r = greyed(PARAM_BassBoost_ClipLevel, legacyBassBoostOn);
        r.bound = bassBoost<&BassBoostSettings::clipLevel>();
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
};

}  // namespace


WalkerRuleTable bassWalkerRules()
{
    return walkerRuleTable(kRules);
}

}  // namespace velorin
