// The repair and processing-top pages: the dehummer status and training
// switches, the noise gate's working levels, the phase status, the
// amplifiers, the Quick adjust factors, the hear switches and which stage
// switches the hear selection and the block size leave offered.
#include <cmath>

#include "chain/ProcessorSettings.h"
#include "pages/AudioPageRules.h"
#include "pages/PageRules.h"
#include "params/PFloat.h"
#include "walkers/ParameterWalkers.h"
#include "walkers/rules/AudioWalkerRules.h"
#include "walkers/rules/HearRules.h"

namespace velorin {

namespace {

constexpr uint8_t kDerivedWalkers = walkerBit(Walker::Load) | walkerBit(Walker::Store) | walkerBit(Walker::Visibility);

// ---- dehummer ----

// Status texts are set only when they differ (no copy in a steady walk).
void dehummerStatus(const RowContext& c)
{
    setTextIfDifferent(c.parameter, dehummerStatusText(c));
}

// The two training switches stand for one byte: neither copies it; a
// client's change of either sets it, and both then show it.
void noStore(const RowContext&) {}

void trainingSwitchChanged(const RowContext& c)
{
    ProcessorSettings* s = c.sources.settings;
    if (s == nullptr) return;
    s->dehummer1.collect = parameterValue(c.parameter) != 0.0 ? 1 : 0;
    for (int32_t id : {PARAM_analysis_collect_data, PARAM_analysis_collect_data_add})
        setParameterValue(c.parSet.parameterById(id), s->dehummer1.collect);
}

// ---- noise gate ----

// Band i's display shows its removal in units of the main level, and the
// gate works at the band's working level.
void noiseGateBand(const RowContext& c)
{
    ProcessorSettings* s = c.sources.settings;
    if (s == nullptr || c.index < 0 || c.index >= 7) return;
    const NoiseGateLevels& levels = s->noiseGateLevels[0];
    if (auto* band = dynamic_cast<PFloat*>(c.parameter)) band->setDisplayMultiplier(levels.scale);
    s->noiseGate[0].bandThreshold[c.index + 1] = gateWorkingLevel(levels.scale * levels.level[c.index],
                                                                  kRepairGateFactor);
}

// ---- stereo phase ----

// The phase correction amount comes from the FFT stereo processor once it
// is bound; until then no correction is reported.
void phaseStatus(const RowContext& c)
{
    char buffer[128];
    setTextIfDifferent(c.parameter, phaseInversionStatusText(enabledAndOn(c, PARAM_StereoImage_PhaseFix_Enabled),
                                                             0.0f, buffer, sizeof buffer));
}

// ---- amplifiers ----

float* postAmpAt(const RowContext& c)
{
    return c.sources.processor.postAmp;
}

void storePostAmp(const RowContext& c)
{
    if (float* field = postAmpAt(c))
        *field = postAmplifierFactor(static_cast<float>(parameterValue(c.parameter)));
}

void postAmpLimit(const RowContext& c)
{
    postAmplifierLimit(c);
}

// ---- Quick adjust ----

float quickValue(const RowContext& c, int32_t id)
{
    return static_cast<float>(valueOf(c, id));
}

// After the last Quick adjust row: both multiband blocks take the factors.
void quickAdjust(const RowContext& c)
{
    ProcessorSettings* s = c.sources.settings;
    if (s == nullptr) return;
    QuickAdjustValues v;
    v.aggressiveness = quickValue(c, PARAM_QUICK_Aggressiveness);
    v.density = quickValue(c, PARAM_QUICK_Density);
    v.bassDensity = quickValue(c, PARAM_QUICK_Bass_Density);
    v.bassBandMix = quickValue(c, PARAM_QUICK_Bass_BandMix);
    v.midsDensity = quickValue(c, PARAM_QUICK_Mids_Density);
    v.midsBandMix = quickValue(c, PARAM_QUICK_Mids_BandMix);
    v.presenceDensity = quickValue(c, PARAM_QUICK_Presence_Density);
    v.presenceBandMix = quickValue(c, PARAM_QUICK_Presence_BandMix);
    v.highsDensity = quickValue(c, PARAM_QUICK_Highs_Density);
    v.highsBandMix = quickValue(c, PARAM_QUICK_Highs_BandMix);
    const bool shared = enabledAndOn(c, PARAM_multiband3_on) && enabledAndOn(c, PARAM_multiband5_on);
    spreadQuickAdjust(v, shared, s->multiband1);
    spreadQuickAdjust(v, shared, s->multiband2);
}

// ---- visibility ----

template <HearStage Stage>
bool stageOffered(const RowContext& c)
{
    return hearGateOpen(c, hearStagePosition(Stage, 0));
}

bool preringingOffered(const RowContext& c)
{
    return enabledAndOn(c, PARAM_DelossifierEnabled) && blockSizeAllows(c, BlockGate::Preringing) &&
           stageOffered<HearStage::Delossifier>(c);
}

bool spectralHoleOffered(const RowContext& c)
{
    const Parameter* cpu = c.parSet.parameterById(PARAM_block_heavy_processing);
    const bool cpuAllows = cpu == nullptr || cpu->enabled == 0 || parameterValue(cpu) <= 3.0;
    return enabledAndOn(c, PARAM_DelossifierEnabled) && blockSizeAllows(c, BlockGate::SpectralHole) &&
           stageOffered<HearStage::SpectralHole>(c) && cpuAllows;
}

template <int32_t Switch>
bool differenceOffered(const RowContext& c)
{
    return enabledAndOn(c, Switch) && hearAndDifferenceShown(c);
}

bool dehummerDifferenceOffered(const RowContext& c)
{
    return differenceOffered<PARAM_pnr_on>(c) && dehummerTrainingData(c);
}

bool phaseDifferenceOffered(const RowContext& c)
{
    return (enabledAndOn(c, PARAM_StereoAzimuth_Enabled) || enabledAndOn(c, PARAM_StereoFixPhase_on) ||
            enabledAndOn(c, PARAM_StereoImage_PhaseFix_Enabled)) &&
           hearAndDifferenceShown(c);
}

constexpr WalkerRules stage(int32_t id, VisibilityRule rule)
{
    return shownWhen(id, rule);
}

constexpr WalkerRules derived(int32_t id, RowAction action, int32_t count = 1)
{
    WalkerRules r;
    r.id = id;
    r.count = count;
    r.derive = action;
    r.deriveWalkers = kDerivedWalkers;
    return r;
}

constexpr WalkerRules trainingSwitch(int32_t id)
{
    WalkerRules r = onChange(id, trainingSwitchChanged, walkerBit(Walker::Store));
    r.store = noStore;
    r.unsaved = 1;
    return r;
}

constexpr WalkerRules bound(int32_t id, Binding field)
{
    WalkerRules r;
    r.id = id;
    r.bound = field;
    return r;
}

constexpr WalkerRules withVisibility(WalkerRules r, VisibilityRule rule)
{
    r.visibility = rule;
    return r;
}

// The repair gate: the first noise gate block.
template <auto Member>
auto* repairGateAt(const RowContext& c)
{
    using Result = decltype(&(c.sources.settings->noiseGate[0].*Member));
    return c.sources.settings != nullptr ? &(c.sources.settings->noiseGate[0].*Member) : static_cast<Result>(nullptr);
}

template <auto Member>
constexpr Binding repairGate()
{
    return field<&repairGateAt<Member>>();
}

template <auto Member>
constexpr Binding fmHiss()
{
    return settingsField<&ProcessorSettings::fmHissRemover, Member>();
}

// The stereo image block: the first stereo processor record.
template <auto Member>
auto* stereoImageAt(const RowContext& c)
{
    using Result = decltype(&(c.sources.settings->stereo[0].*Member));
    return c.sources.settings != nullptr ? &(c.sources.settings->stereo[0].*Member) : static_cast<Result>(nullptr);
}

template <auto Member>
constexpr Binding stereoImage()
{
    return field<&stereoImageAt<Member>>();
}

constexpr WalkerRules postAmp()
{
    WalkerRules r = bound(PARAM_PostAmp, processorField<&ProcessorFields::postAmp>());
    r.store = storePostAmp;
    return r;
}

constexpr WalkerRules unsaved(WalkerRules r)
{
    r.unsaved = 1;
    return r;
}

constexpr WalkerRules kRepairRules[] = {
    derived(NOSAVEPARAM_dehummer_status, dehummerStatus),
    trainingSwitch(PARAM_analysis_collect_data),
    trainingSwitch(PARAM_analysis_collect_data_add),
    stage(PARAM_pnr_on, stageOffered<HearStage::Dehummer>),
    stage(PARAM_declipper_on, stageOffered<HearStage::Declipper>),
    stage(PARAM_dequantizer_on, stageOffered<HearStage::Dequantizer>),
    stage(PARAM_DelossifierEnabled, stageOffered<HearStage::Delossifier>),
    stage(PARAM_Delossifier_PreringingKiller_Enabled, preringingOffered),
    stage(PARAM_Delossifier_SpectralHole_On, spectralHoleOffered),
    withVisibility(bound(PARAM_StereoAzimuth_Enabled, stereoImage<&StereoProcessorSettings::azimuthEnabled>()),
                   stageOffered<HearStage::StereoRepair>),
    bound(PARAM_StereoAzimuthChangeSpeed, stereoImage<&StereoProcessorSettings::azimuthSpeed>()),
    stage(PARAM_StereoFixPhase_on, stageOffered<HearStage::StereoRepair>),
    withVisibility(bound(PARAM_StereoImage_PhaseFix_Enabled, stereoImage<&StereoProcessorSettings::phaseFixEnabled>()),
                   stageOffered<HearStage::StereoRepair>),
    withVisibility(bound(PARAM_NoiseEnabled, repairGate<&NoiseGateSettings::enabled>()),
                   stageOffered<HearStage::NoiseGate>),
    hearSwitch<kHearDehummer>(PARAM_pnr_hear),
    hearSwitch<kHearDeclipper>(PARAM_declipper_Hear),
    hearSwitch<kHearDequantizer>(PARAM_dequantizer_Hear),
    hearSwitch<kHearDelossifier>(PARAM_Delossifier_PreringingKiller_Hear),
    hearSwitch<kHearSpectralHole>(PARAM_Delossifier_SpectralHole_Hear),
    hearSwitch<kHearNoiseGate>(PARAM_NoiseHear),
    hearSwitch<kHearStereoRepair>(PARAM_StereoAzimuth_hear),
    stage(PARAM_pnr_diff, dehummerDifferenceOffered),
    stage(PARAM_Delossifier_PreringingKiller_Diff, differenceOffered<PARAM_Delossifier_PreringingKiller_Enabled>),
    unsaved(shownWhen(PARAM_Delossifier_SpectralHole_Diff, neverActive)),
    withVisibility(bound(PARAM_NoiseDiff, repairGate<&NoiseGateSettings::difference>()),
                   differenceOffered<PARAM_NoiseEnabled>),
    bound(PARAM_FmHiss_on, fmHiss<&FmHissRemoverSettings::enabled>()),
    withVisibility(bound(PARAM_FmHiss_diff, fmHiss<&FmHissRemoverSettings::hear>()), whileOn<PARAM_FmHiss_on>),
    bound(PARAM_FmHiss_measure_median_pos, fmHiss<&FmHissRemoverSettings::medianPos>()),
    bound(PARAM_FmHiss_measure_max_multiplier, fmHiss<&FmHissRemoverSettings::maxMultiplier>()),
    bound(PARAM_FmHiss_fm_reduce, fmHiss<&FmHissRemoverSettings::reduce>()),
    bound(PARAM_FmHiss_fm_delay, fmHiss<&FmHissRemoverSettings::historySeconds>()),
    bound(PARAM_FmHiss_fm_delay_median, fmHiss<&FmHissRemoverSettings::historyPos>()),
    stage(PARAM_StereoPhaseFilters_diff, phaseDifferenceOffered),
    derived(PARAM_NoiseGate_Band1, noiseGateBand, 7),
    derived(NOSAVEPARAM_stereo_phase_inversion, phaseStatus),
    bound(PARAM_PreAmp, processorField<&ProcessorFields::preAmp>()),
    postAmp(),
    derived(PARAM_PostAmpLimit, postAmpLimit),
    derived(PARAM_QUICK_Highs_BandMix, quickAdjust),
};

}  // namespace

WalkerRuleTable repairWalkerRules()
{
    return walkerRuleTable(kRepairRules);
}

}  // namespace velorin
