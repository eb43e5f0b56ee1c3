// The walker rules of the highs pages: the highs generator and its noise gate,
// the highs exciter and Brilliance, their places and hear switches.
#include "walkers/rules/BassHighsClippingRuleKit.h"
#include "walkers/rules/TableFieldRules.h"

namespace velorin {

using namespace bass_highs_rules;

namespace {


// ---- highs generator and its noise gate ----

template <auto Member>
constexpr Binding highsWorker()
{
    return tableField<&PS::highsWorker, Member>();
}

// ---- highs exciter ----

template <auto Member>
constexpr Binding highsExciter()
{
    return tableField<&PS::highsCrossover, Member>();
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

bool highsHighpassShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_Delossifier_SpectralHole_On) && enabledAndOn(c, PARAM_hiyf_on);
}

bool highsShapeWidthShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_hiyf_on) && !enabledAndOn(c, PARAM_hiyf_on_beta008_one_band);
}

constexpr WalkerRules kRules[] = {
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
    withVisibility(boundTo(PARAM_HE_on, highsExciter<&HighsExciterSettings::enabled>()),
                   stageOffered<HearStage::HighsExciter, PARAM_HE_place>),
    shownWhen(ID_HE_MAIN, whileOn<PARAM_HE_on>),
    withVisibility(boundTo(PARAM_HE_diff, highsExciter<&HighsExciterSettings::difference>()),
                   differenceShown<PARAM_HE_on>),
    hearSwitch<kHearHighsExciter>(PARAM_HE_hear),
    withDerived(boundTo(PARAM_HE_place, highsExciter<&HighsExciterSettings::place>()),
                placeSelector<&HearSettings::highsExciterSelector>),
    boundTo(PARAM_HE_effectStrength, highsExciter<&HighsExciterSettings::strength>()),
    boundTo(PARAM_HE_start_freq, highsExciter<&HighsExciterSettings::startHz>()),
    boundTo(PARAM_HE_end_freq, highsExciter<&HighsExciterSettings::fullHz>()),
    boundTo(PARAM_HE_invert, highsExciter<&HighsExciterSettings::invert>()),
    boundTo(PARAM_HE_swap_channels, highsExciter<&HighsExciterSettings::swapChannels>()),
    boundTo(PARAM_HE_percentage_of_peak, highsExciter<&HighsExciterSettings::roughness>()),
    boundTo(PARAM_HE_percentage_of_adjustment, highsExciter<&HighsExciterSettings::tightness>()),
    boundTo(PARAM_HE_use_climbing_offset, highsExciter<&HighsExciterSettings::climbingOffset>()),
    withVisibility(WalkerRules{.id = PARAM_HBRIGHTNESS_on}, stageOffered<HearStage::Brilliance, ID_NONE>),
    hearSwitch<kHearBrilliance>(PARAM_HBRIGHTNESS_hear),
    shownWhen(ID_HBRIGHTNESS_MAIN, whileOn<PARAM_HBRIGHTNESS_on>),
    shownWhen(PARAM_HBRIGHTNESS_diff, differenceShown<PARAM_HBRIGHTNESS_on>),
};

}  // namespace


WalkerRuleTable highsWalkerRules()
{
    return walkerRuleTable(kRules);
}

}  // namespace velorin
