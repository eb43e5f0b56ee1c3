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
#include "walkers/rules/TableFieldRules.h"

namespace velorin {

namespace {

using SW = SpectralWorkerSettings;
using VD = VoiceDetectionSettings;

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

// "Clear training data": the press marks the button, and the store walk
// that follows raises both clear request counts and clears the ready flag
// (the dehummers forget their data at their next block).
void clearTrainingPressed(const RowContext& c)
{
    ProcessorSettings* s = c.sources.settings;
    if (s == nullptr) return;
    DehummerSettings& d = s->dehummer1;
    publishField(d.dataReady, uint8_t{0});
    for (uint8_t& count : d.clearRequest) publishField(count, static_cast<uint8_t>(count + 1));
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
    publishField(s->noiseGate[0].bandThreshold[c.index + 1],
                 gateWorkingLevel(levels.scale * levels.level[c.index], kRepairGateFactor));
}

// ---- stereo phase ----

// The phase correction amount comes from the FFT stereo processor once it
// is bound; until then no correction is reported.
void phaseStatus(const RowContext& c)
{
    char buffer[128];
    setTextIfDifferent(c.parameter, phaseInversionStatusText(enabledAndOn(c, PARAM_StereoImage_PhaseFix_Enabled),
                                                             phaseCorrectionAmount(c), buffer, sizeof buffer));
}

// ---- amplifiers ----

float* postAmpAt(const RowContext& c)
{
    return c.sources.processor.postAmp;
}

void storePostAmp(const RowContext& c)
{
    if (float* field = postAmpAt(c))
        publishField(*field, postAmplifierFactor(static_cast<float>(parameterValue(c.parameter))));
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
    // The bass effects take theirs as they are, whatever the multibands do.
    const float trueBass = quickValue(c, PARAM_QUICK_BIYF);
    const float bassBoost = quickValue(c, PARAM_QUICK_BB);
    publishField(s->trueBass.bands[0].outputScale, trueBass);
    publishField(s->trueBass.bands[1].outputScale, trueBass);
    publishField(s->subBassBoostEq.scale[2], trueBass);
    publishField(s->bassBoost.strengthScale, bassBoost);
    publishField(s->legacyBassBoost.effectScale, bassBoost);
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

// ---- spectral hole filler and speech detection pages ----

bool smartTopEnd(const RowContext& c)
{
    const Parameter* type = c.parSet.parameterById(PARAM_Delossifier_SpectralHole_reconstruct_top_type);
    return type != nullptr && type->enabled != 0 && parameterValue(type) == 1.0;
}

bool slowRiseFlutterShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_Delossifier_SpectralHole_reconstruct_top_nearby_slow_up) &&
           !enabledAndOn(c, PARAM_Delossifier_SpectralHole_reconstruct_top_nearby_slow_up_flutter_stronger);
}

bool topPartShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_Delossifier_SpectralHole_On) &&
           !enabledAndOn(c, PARAM_Delossifier_SpectralHole_reconstruct_top_nearby);
}

// A stage's speech-detection heading: shown while the detection and the
// stage are on.
template <int32_t Stage>
bool speechEffectShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_VoiceDetection_On) && enabledAndOn(c, Stage);
}

// ---- the rows that follow their stage's switch ----

bool dehummerPlaceShown(const RowContext& c)
{
    return valueOf(c, PARAM_declipper_on) != 0.0 && enabledAndOn(c, PARAM_pnr_on);
}

bool dehummerFilterShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_pnr_on) && dehummerTrainingData(c);
}

bool dehummerTrainingShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_pnr_on) && !enabledAndOn(c, PARAM_pnr_continuous_learning);
}

bool dehummerDataPresent(const RowContext& c)
{
    return c.sources.settings != nullptr && c.sources.settings->dehummer1.dataReady != 0;
}

bool mp3MarginShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_declipper_mp3) && valueOf(c, PARAM_declipper_mp3_margin_samples) > 0.0;
}

bool longMarginShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_declipper_on) && valueOf(c, PARAM_declip_if) == 4.0;
}

bool multibandQuickAdjust(const RowContext& c)
{
    return enabledAndOn(c, PARAM_multiband3_on) || enabledAndOn(c, PARAM_multiband5_on);
}

bool trueBassQuickAdjust(const RowContext& c)
{
    return enabledAndOn(c, PARAM_biyf1_on) || enabledAndOn(c, PARAM_biyf2_on) ||
           enabledAndOn(c, PARAM_biyf_equalizer_on);
}

constexpr WalkerRules stage(int32_t id, VisibilityRule rule)
{
    return shownWhen(id, rule);
}

constexpr WalkerRules trainingSwitch(int32_t id)
{
    WalkerRules r = onChange(id, trainingSwitchChanged, walkerBit(Walker::Store));
    r.store = noStore;
    r.unsaved = 1;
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
    return tableField<&ProcessorSettings::fmHissRemover, Member>();
}

// The spectral hole filler: the delossifier's spectral worker.
template <auto Member>
constexpr Binding holeFiller()
{
    return featureField<kHoleFillerWorkerRows, &ProcessorSettings::holeFillerWorker, Member>();
}

// The speech detection of the chain front.
template <auto Member>
constexpr Binding speech()
{
    return tableField<&ProcessorSettings::analFmDe, Member>();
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

// Rows shown while their group's switch is on.
constexpr WalkerRules holeFillerRow(int32_t id, Binding field)
{
    return withVisibility(boundTo(id, field), whileOn<PARAM_Delossifier_SpectralHole_On>);
}

constexpr WalkerRules monoRow(int32_t id, Binding field)
{
    return withVisibility(boundTo(id, field), whileOn<PARAM_VoiceDetection_VoiceMonoOn>);
}

constexpr WalkerRules sibilanceRow(int32_t id, Binding field)
{
    return withVisibility(boundTo(id, field), whileOn<PARAM_VoiceDetection_VoiceSibilanceOn>);
}

constexpr WalkerRules postAmp()
{
    WalkerRules r = boundTo(PARAM_PostAmp, processorField<&ProcessorFields::postAmp>());
    r.store = storePostAmp;
    return r;
}

constexpr WalkerRules unsaved(WalkerRules r)
{
    r.unsaved = 1;
    return r;
}

// ---- live loudness measuring ----

// The processor makes live loudness measuring available from its creation
// on: the pages reach its measuring switch exactly when they have one.
bool loudnessMeasuringAvailable(const RowContext& c)
{
    return c.sources.processor.loudnessMeasuring != nullptr;
}

// Settings to controls: the switch shows the measuring flag, which then
// becomes the processor's availability. Controls to settings: the flag
// follows the CPU-heavy displays switch again (the switch's own value is
// not used).
void loadLoudnessMeasuring(const RowContext& c)
{
    uint8_t* flag = c.sources.processor.loudnessMeasuring;
    if (flag == nullptr || c.parameter == nullptr) return;
    setParameterValue(c.parameter, *flag);
    *flag = 1;
}

constexpr WalkerRules loudnessMeasuringSwitch()
{
    WalkerRules r;
    r.id = PARAM_itu1770_Display;
    r.load = loadLoudnessMeasuring;
    r.store = reloadLoudnessMeasuring;
    return r;
}

constexpr WalkerRules kRepairRules[] = {
    loudnessMeasuringSwitch(),
    shownWhen(ID_r128_normal_level, loudnessMeasuringAvailable),
    shownWhen(ID_r128_normal_level_400ms, loudnessMeasuringAvailable),
    shownWhen(ID_r128_normal_level_3s, loudnessMeasuringAvailable),
    shownWhen(ID_r128_normal_level_10s, loudnessMeasuringAvailable),
    shownWhen(ID_r128_normal_level_30s, loudnessMeasuringAvailable),
    shownWhen(ID_r128_normal_level_400m_3s, loudnessMeasuringAvailable),
    shownWhen(ID_r128_normal_level_DBS, loudnessMeasuringAvailable),
    withVisibility(derivedIn(NOSAVEPARAM_dehummer_status, dehummerStatus), whileOn<PARAM_pnr_on>),
    withVisibility(trainingSwitch(PARAM_analysis_collect_data), dehummerTrainingShown),
    withVisibility(trainingSwitch(PARAM_analysis_collect_data_add), dehummerTrainingShown),
    stage(PARAM_pnr_on, stageOffered<HearStage::Dehummer>),
    withVisibility(boundTo(PARAM_pnr_after_declipper, processorField<&ProcessorFields::dehummerLocation>()),
                   dehummerPlaceShown),
    // The dehummer's pages.
    shownWhen(ID_OPEN_PNR, shownNow<PARAM_pnr_on>),
    shownWhen(ID_OPEN_PNR_SOUND, whileOn<PARAM_pnr_on>),
    shownWhen(ID_OPEN_PNR_LEARNING, whileOn<PARAM_pnr_on>),
    shownWhen(ID_OPEN_PNR_FILTERING, whileOn<PARAM_pnr_on>),
    shownWhen(PARAM_pnr_analysis_min_median_position, whileOn<PARAM_pnr_on>),
    shownWhen(PARAM_pnr_analysis_ignore_lowest_values, whileOn<PARAM_pnr_on>),
    shownWhen(PARAM_pnr_analysis_ignore_highest_values, whileOn<PARAM_pnr_on>),
    shownWhen(ID_OPEN_PNR_CONTINUOUS, whileOn<PARAM_pnr_on>),
    shownWhen(PARAM_pnr_continuous_learning, whileOn<PARAM_pnr_on>),
    shownWhen(PARAM_pnr_new_valid_data_available, whileOn<PARAM_pnr_on>),
    shownWhen(PARAM_pnr_min_multiplier, dehummerFilterShown),
    shownWhen(PARAM_pnr_avg_multiplier, dehummerFilterShown),
    shownWhen(PARAM_pnr_sigma_multiplier, dehummerFilterShown),
    shownWhen(PARAM_pnr_sigma_steepness, dehummerFilterShown),
    shownWhen(INPUT_DEHUMMER_INPUT, dehummerFilterShown),
    shownWhen(INPUT_DEHUMMER_OUTPUT, dehummerFilterShown),
    withVisibility(onChange(PARAM_PNR_RESET, clearTrainingPressed, walkerBit(Walker::Store)), dehummerDataPresent),
    shownWhen(PARAM_pnr_continuous_learning_time, whileOn<PARAM_pnr_continuous_learning>),
    // The declipper's pages.
    shownWhen(ID_OPEN_DECLIPMAIN, shownNow<PARAM_declipper_on>),
    shownWhen(PARAM_DCWAVE_IN, whileOn<PARAM_declipper_on>),
    shownWhen(PARAM_DCWAVE_VEIL, whileOn<PARAM_declipper_on>),
    shownWhen(PARAM_DCWAVE_OUT, whileOn<PARAM_declipper_on>),
    shownWhen(OUTPUT_DECLIPPER, whileOn<PARAM_declipper_on>),
    shownWhen(ID_OPEN_DECLIPANALOG, whileOn<PARAM_declipper_on>),
    shownWhen(PARAM_declipper_analog_input, whileOn<PARAM_declipper_on>),
    shownWhen(PARAM_declipper_mp3, whileOn<PARAM_declipper_on>),
    shownWhen(PARAM_tilt_level_detection, whileOn<PARAM_declipper_on>),
    shownWhen(ID_OPEN_DECLIPMP3, whileOn<PARAM_declipper_mp3>),
    shownWhen(ID_OPEN_DECLIPANALOG_MORE, whileOn<PARAM_declipper_mp3>),
    shownWhen(PARAM_declipper_mp3_margin_samples, whileOn<PARAM_declipper_mp3>),
    shownWhen(PARAM_declipper_mp3_margin, mp3MarginShown),
    shownWhen(ID_OPEN_DECLIPTILT, whileOn<PARAM_tilt_level_detection>),
    shownWhen(PARAM_only_declip_if_tilt_found, whileOn<PARAM_tilt_level_detection>),
    shownWhen(PARAM_default_center_tilt, whileOn<PARAM_tilt_level_detection>),
    shownWhen(PARAM_tilt_minimum_level, whileOn<PARAM_tilt_level_detection>),
    shownWhen(PARAM_tilt_maximum_level, whileOn<PARAM_tilt_level_detection>),
    shownWhen(PARAM_tilt_maximum_motion, whileOn<PARAM_tilt_level_detection>),
    shownWhen(ID_OPEN_DECLIPTILT_EXTRA, whileOn<PARAM_tilt_level_detection>),
    shownWhen(PARAM_declip_if_long_margin, longMarginShown),
    // The dequantizer's and delossifier's pages.
    shownWhen(ID_OPEN_DEQUANTMAIN, shownNow<PARAM_dequantizer_on>),
    shownWhen(ID_OPEN_DEQUANTIZER, whileOn<PARAM_dequantizer_on>),
    shownWhen(ID_OPEN_DELOSSIFIER, shownNow<PARAM_DelossifierEnabled>),
    shownWhen(ID_OPEN_DELOSSIFIERMAIN_OVERVIEW, shownNow<PARAM_DelossifierEnabled>),
    shownWhen(ID_OPEN_DELOSSIFIER_PRERINGING, whileOn<PARAM_DelossifierEnabled>),
    shownWhen(ID_OPEN_DELOSSIFIER_PRERINGING_SETTINGS, whileOn<PARAM_DelossifierEnabled>),
    shownWhen(PARAM_Delossifier_volume_effect_strength, whileOn<PARAM_Delossifier_PreringingKiller_Enabled>),
    shownWhen(PARAM_DelossifierTestLeftOnly, whileOn<PARAM_Delossifier_PreringingKiller_Enabled>),
    // FM hiss, azimuth and phase pages.
    shownWhen(ID_OPEN_FMHISSMAIN, whileOn<PARAM_FmHiss_on>),
    shownWhen(OUTPUT_FMHISS, whileOn<PARAM_FmHiss_on>),
    shownWhen(ID_OPEN_FMHISSSETTINGS, whileOn<PARAM_FmHiss_on>),
    shownWhen(ID_OPEN_STEREO_AZIM, whileOn<PARAM_StereoAzimuth_Enabled>),
    shownWhen(PARAM_StereoAzimuthChangeSpeed, whileOn<PARAM_StereoAzimuth_Enabled>),
    shownWhen(OUTPUT_AZIMUTH, whileOn<PARAM_StereoAzimuth_Enabled>),
    shownWhen(ID_SUBLEVEL_STEREO_IMAGE_ANTIPHASE2, whileOn<PARAM_StereoFixPhase_on>),
    shownWhen(PARAM_StereoFixPhase_MaxPhase, whileOn<PARAM_StereoFixPhase_on>),
    shownWhen(PARAM_StereoFixPhase_MaxPhase_to_0, whileOn<PARAM_StereoFixPhase_on>),
    shownWhen(ID_OPEN_STEREO_IMAGE_PHASEFIX2, whileOn<PARAM_StereoImage_PhaseFix_Enabled>),
    shownWhen(PARAM_StereoImage_PhaseFix_BadThreshold, whileOn<PARAM_StereoImage_PhaseFix_Enabled>),
    // Quick adjust: each slider while what it adjusts is on.
    shownWhen(PARAM_QUICK_ExtraLoudness, whileOn<PARAM_LoudnessOn>),
    shownWhen(PARAM_QUICK_Aggressiveness, multibandQuickAdjust),
    shownWhen(PARAM_QUICK_Density, multibandQuickAdjust),
    shownWhen(PARAM_QUICK_Bass_Density, multibandQuickAdjust),
    shownWhen(PARAM_QUICK_Bass_BandMix, multibandQuickAdjust),
    shownWhen(PARAM_QUICK_Mids_Density, multibandQuickAdjust),
    shownWhen(PARAM_QUICK_Mids_BandMix, multibandQuickAdjust),
    shownWhen(PARAM_QUICK_Presence_Density, multibandQuickAdjust),
    shownWhen(PARAM_QUICK_Presence_BandMix, multibandQuickAdjust),
    shownWhen(PARAM_QUICK_Highs_Density, multibandQuickAdjust),
    shownWhen(PARAM_QUICK_BIYF, trueBassQuickAdjust),
    shownWhen(PARAM_QUICK_BB, whileOn<PARAM_BassBoost_Enabled>),
    stage(PARAM_declipper_on, stageOffered<HearStage::Declipper>),
    stage(PARAM_dequantizer_on, stageOffered<HearStage::Dequantizer>),
    stage(PARAM_DelossifierEnabled, stageOffered<HearStage::Delossifier>),
    stage(PARAM_Delossifier_PreringingKiller_Enabled, preringingOffered),
    withVisibility(boundTo(PARAM_Delossifier_SpectralHole_On, holeFiller<&SW::on>()),
                   spectralHoleOffered),
    holeFillerRow(PARAM_Delossifier_SpectralHole_Volume, holeFiller<&SW::volume>()),
    holeFillerRow(PARAM_Delossifier_SpectralHole_Threshold, holeFiller<&SW::spectralhole_threshold>()),
    holeFillerRow(PARAM_Delossifier_SpectralHole_SPECTRAL_detect_mp3, holeFiller<&SW::detect_mp3>()),
    holeFillerRow(PARAM_Delossifier_SpectralHole_Maximum_gap_size, holeFiller<&SW::maximum_gap_size>()),
    holeFillerRow(PARAM_Delossifier_SpectralHole_background_noise, holeFiller<&SW::background_noise>()),
    holeFillerRow(PARAM_Delossifier_SpectralHole_start_at_freq_2, holeFiller<&SW::start_at_freq_2>()),
    holeFillerRow(PARAM_Delossifier_SpectralHole_reconstruct_top_type, holeFiller<&SW::reconstruct_top_type>()),
    withVisibility(boundTo(PARAM_Delossifier_SpectralHole_reconstruct_top_nearby_slow_up, holeFiller<&SW::slow_up>()),
                   smartTopEnd),
    withVisibility(boundTo(PARAM_Delossifier_SpectralHole_reconstruct_top_nearby_slow_up_flutter,
                         holeFiller<&SW::slow_up_flutter>()),
                   slowRiseFlutterShown),
    withVisibility(boundTo(PARAM_Delossifier_SpectralHole_reconstruct_top_nearby_slow_up_flutter_stronger,
                         holeFiller<&SW::slow_up_flutter_stronger>()),
                   whileOn<PARAM_Delossifier_SpectralHole_reconstruct_top_nearby_slow_up>),
    holeFillerRow(PARAM_Delossifier_SpectralHole_ShowHistograms, holeFiller<&SW::show_histograms>()),
    withVisibility(boundTo(PARAM_StereoAzimuth_Enabled, stereoImage<&StereoProcessorSettings::azimuthEnabled>()),
                   stageOffered<HearStage::StereoRepair>),
    stage(PARAM_StereoFixPhase_on, stageOffered<HearStage::StereoRepair>),
    withVisibility(boundTo(PARAM_StereoImage_PhaseFix_Enabled, stereoImage<&StereoProcessorSettings::phaseFixEnabled>()),
                   stageOffered<HearStage::StereoRepair>),
    withVisibility(boundTo(PARAM_NoiseEnabled, repairGate<&NoiseGateSettings::enabled>()),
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
    withVisibility(boundTo(PARAM_NoiseDiff, repairGate<&NoiseGateSettings::difference>()),
                   differenceOffered<PARAM_NoiseEnabled>),
    boundTo(PARAM_FmHiss_on, fmHiss<&FmHissRemoverSettings::enabled>()),
    withVisibility(boundTo(PARAM_FmHiss_diff, fmHiss<&FmHissRemoverSettings::hear>()), whileOn<PARAM_FmHiss_on>),
    boundTo(PARAM_FmHiss_measure_median_pos, fmHiss<&FmHissRemoverSettings::medianPos>()),
    boundTo(PARAM_FmHiss_measure_max_multiplier, fmHiss<&FmHissRemoverSettings::maxMultiplier>()),
    boundTo(PARAM_FmHiss_fm_reduce, fmHiss<&FmHissRemoverSettings::reduce>()),
    boundTo(PARAM_FmHiss_fm_delay, fmHiss<&FmHissRemoverSettings::historySeconds>()),
    boundTo(PARAM_FmHiss_fm_delay_median, fmHiss<&FmHissRemoverSettings::historyPos>()),
    stage(PARAM_StereoPhaseFilters_diff, phaseDifferenceOffered),
    // The gate's bands (their ids are not consecutive: rules by family).
    withVisibility(derivedIn(PARAM_NoiseGate_Band1, noiseGateBand, kDerivedWalkers, 7), whileOn<PARAM_NoiseEnabled>),
    shownWhen(PARAM_NoiseGate_Label_Band1, whileOn<PARAM_NoiseEnabled>, 7),
    shownWhen(PARAM_NoiseGate_OutBar_Band1, whileOn<PARAM_NoiseEnabled>, 7),
    withVisibility(derivedIn(NOSAVEPARAM_stereo_phase_inversion, phaseStatus),
                   whileOn<PARAM_StereoImage_PhaseFix_Enabled>),
    boundTo(PARAM_PreAmp, processorField<&ProcessorFields::preAmp>()),
    postAmp(),
    derivedIn(PARAM_PostAmpLimit, postAmpLimit),
    withVisibility(derivedIn(PARAM_QUICK_Highs_BandMix, quickAdjust), multibandQuickAdjust),
    // Speech detection.
    boundTo(PARAM_VoiceDetection_On, speech<&VD::on>()),
    withVisibility(boundTo(PARAM_VoiceDetection_VoiceMonoOn, speech<&VD::monoOn>()),
                   whileOn<PARAM_VoiceDetection_On>),
    monoRow(PARAM_VoiceDetection_mono_adjust_time_seconds, speech<&VD::monoAdjustSeconds>()),
    monoRow(PARAM_VoiceDetection_stereo_voice_below, speech<&VD::stereoVoiceBelow>()),
    monoRow(PARAM_VoiceDetection_stereo_music_above, speech<&VD::stereoMusicAbove>()),
    withVisibility(boundTo(PARAM_VoiceDetection_VoiceSibilanceOn, speech<&VD::sibilanceOn>()),
                   whileOn<PARAM_VoiceDetection_On>),
    sibilanceRow(PARAM_VoiceDetection_VoiceVowelsStart, speech<&VD::vowelsStart>()),
    sibilanceRow(PARAM_VoiceDetection_VoiceVowelsStop, speech<&VD::vowelsStop>()),
    sibilanceRow(PARAM_VoiceDetection_VoiceSiliblesStart, speech<&VD::sibilancesStart>()),
    sibilanceRow(PARAM_VoiceDetection_VoiceSiliblesStop, speech<&VD::sibilancesStop>()),
    sibilanceRow(PARAM_VoiceDetection_time_to_move_top_sliders_seconds, speech<&VD::levelAdjustSeconds>()),
    sibilanceRow(PARAM_VoiceDetection_threshold_vocals, speech<&VD::vowelThreshold>()),
    sibilanceRow(PARAM_VoiceDetection_threshold_sillables, speech<&VD::sibilanceThreshold>()),
    sibilanceRow(PARAM_VoiceDetection_sil_multiplier, speech<&VD::sibilanceMultiplier>()),
    sibilanceRow(PARAM_VoiceDetection_voice_threshold, speech<&VD::voiceThreshold>()),
    sibilanceRow(PARAM_VoiceDetection_music_threshold, speech<&VD::musicThreshold>()),
    sibilanceRow(PARAM_VoiceDetection_voice_decided_speed_seconds, speech<&VD::decisionSeconds>()),
    // Spectral hole filler pages: the rest of the group follows its switch.
    shownWhen(ID_OPEN_DELOSSIFIERSPECTRAL, whileOn<PARAM_Delossifier_SpectralHole_On>),
    shownWhen(ID_OPEN_DELOSSIFIERSPECTRAL_SETTINGS, whileOn<PARAM_Delossifier_SpectralHole_On>),
    shownWhen(ID_OPEN_DELOSSIFIER_MP3, whileOn<PARAM_Delossifier_SpectralHole_On>),
    shownWhen(PARAM_Delossifier_SpectralHole_SPECTRAL_detect_mp3_VIEW,
              whileOn<PARAM_Delossifier_SpectralHole_SPECTRAL_detect_mp3>),
    shownWhen(PARAM_Delossifier_SpectralHole_reconstruct_top_nearby, whileOn<PARAM_Delossifier_SpectralHole_On>),
    shownWhen(PARAM_Delossifier_SpectralHole_reconstruct_top_part, topPartShown),
    shownWhen(ID_MP3HOLE_MAIN_INSPECTRUM, whileOn<PARAM_Delossifier_SpectralHole_On>),
    shownWhen(INPUT_MP3HOLE, whileOn<PARAM_Delossifier_SpectralHole_On>),
    shownWhen(ID_MP3HOLE_MAIN_OUTSPECTRUM, whileOn<PARAM_Delossifier_SpectralHole_On>),
    shownWhen(OUTPUT_MP3HOLE, whileOn<PARAM_Delossifier_SpectralHole_On>),
    shownWhen(INPUT_MP3HOLE_2, whileOn<PARAM_Delossifier_SpectralHole_On>),
    shownWhen(OUTPUT_MP3HOLE_2, whileOn<PARAM_Delossifier_SpectralHole_On>),
    // Speech detection pages.
    shownWhen(ID_VoiceDetection_decision_is_voice, whileOn<PARAM_VoiceDetection_On>),
    shownWhen(ID_VOICEDETECTION_VOICE_STEREO, whileOn<PARAM_VoiceDetection_On>),
    shownWhen(ID_SPEECHDETECTION_MONO_SETTINGS, whileOn<PARAM_VoiceDetection_On>),
    shownWhen(ID_VOICEDETECTION_VOICE_SIBILANCE, whileOn<PARAM_VoiceDetection_On>),
    shownWhen(ID_VOICEDETECTION_VOICE_SIBILANCE_SETTINGS, whileOn<PARAM_VoiceDetection_On>),
    shownWhen(ID_VOICEDETECTION_EFFECTS, whileOn<PARAM_VoiceDetection_On>),
    shownWhen(ID_VoiceDetection_voice_stereo_is_music, whileOn<PARAM_VoiceDetection_VoiceMonoOn>),
    shownWhen(ID_VoiceDetection_voice_sillables_follower, whileOn<PARAM_VoiceDetection_VoiceSibilanceOn>),
    shownWhen(ID_VOICEDETECTION_VOICE_SIBILANCE_FREQUENCIES, whileOn<PARAM_VoiceDetection_VoiceSibilanceOn>),
    shownWhen(ID_VOICEDETECTION_VOICE_SIBILANCE_VOCALS, whileOn<PARAM_VoiceDetection_VoiceSibilanceOn>),
    shownWhen(ID_VoiceDetection_moving_level_vocals, whileOn<PARAM_VoiceDetection_VoiceSibilanceOn>),
    shownWhen(ID_VOICEDETECTION_VOICE_SIBILANCE_SIBILANCES, whileOn<PARAM_VoiceDetection_VoiceSibilanceOn>),
    shownWhen(ID_VoiceDetection_moving_level_sillables, whileOn<PARAM_VoiceDetection_VoiceSibilanceOn>),
    shownWhen(ID_VOICEDETECTION_VOICE_SIBILANCE_CONCLUSION, whileOn<PARAM_VoiceDetection_VoiceSibilanceOn>),
    shownWhen(ID_VoiceDetection_maximum_level, whileOn<PARAM_VoiceDetection_VoiceSibilanceOn>),
    shownWhen(ID_VOICEDETECTION_NATURALYDYNAMICS3, speechEffectShown<PARAM_NATURALDYNAMICS_On>),
    shownWhen(ID_VOICEDETECTION_NCME, speechEffectShown<PARAM_NCME_on>),
    shownWhen(ID_VOICEDETECTION_AGC, speechEffectShown<PARAM_DualbandEnabled>),
    shownWhen(ID_VOICEDETECTION_MULTIBAND3, speechEffectShown<PARAM_multiband3_on>),
    shownWhen(ID_VOICEDETECTION_MULTIBAND5, speechEffectShown<PARAM_multiband5_on>),
    shownWhen(ID_VOICEDETECTION_NCME_BASS, speechEffectShown<PARAM_NCME_BASS_on>),
    shownWhen(ID_VOICEDETECTION_BIYF, speechEffectShown<PARAM_biyf_on>),
    shownWhen(ID_VOICEDETECTION_BE, speechEffectShown<PARAM_BE_on>),
};

// The settings of a repair stage's pages follow its switch, except the rows
// with a rule of their own.
constexpr PageVisibility kRepairPages[] = {
    {PARAM_dequantizer_bits, PARAM_dequanter_sizes, whileOn<PARAM_dequantizer_on>},
    {ID_OPEN_DECLIPPER_RESTORATION, PARAM_DCWAVE_OUT_R, whileOn<PARAM_declipper_on>},
    {ID_OPEN_NOISEGATELEVELS, PARAM_NoiseLevel, whileOn<PARAM_NoiseEnabled>},
    {PARAM_FmHiss_measure_median_pos, PARAM_FmHiss_fm_delay_median, whileOn<PARAM_FmHiss_on>},
    // The highs, limiting and clipping pages (one table serves every audio
    // page group).
    {PARAM_hiyf_before_mb, PARAM_hiyf_NoiseLevel, whileOn<PARAM_hiyf_on>},
    {PARAM_HE_place, ID_OPEN_HE_INSANE_SETTINGS, whileOn<PARAM_HE_on>},
    {PARAM_HBRIGHTNESS_effectStrength, ID_OPEN_HBRIGHTNESS_INSANE_SETTINGS, whileOn<PARAM_HBRIGHTNESS_on>},
    {PARAM_HardLimit_Diff, ID_OPEN_GENCOM_HARDLIMIT_MORE, whileOn<PARAM_HardLimit>},
    {PARAM_TruePeakLimit_ceiling, PARAM_TruePeakLimit_ceiling, whileOn<PARAM_TruePeakLimit_on>},
    {ID_SUBLEVEL_FM_BS412_MORE, PARAM_bs412_legacy_mode, whileOn<PARAM_bs412_on>},
    {PARAM_bs412_extra_pw_multiplier, PARAM_bs412_extra_pw_multiplier, bs412BeyondLegacy},
    {ID_OPEN_412_HEADROOM, ID_OPEN_412_TEST, whileOn<PARAM_bs412_on>},
    {PARAM_bs412_TEST_rise_faster_if_deep, PARAM_bs412_TEST_forced_drop_on_high_output_levels, bs412BeyondLegacy},
    // The interval levels and their totals, up to the compressor's page.
    {ID_bs412_interval_level_band0, ID_SUBLEVEL_SINGLEBAND_412, bs412IntervalsShown},
    {ID_OPEN_SINGLE_GEN2_412, PARAM_Singleband2_on_412, whileOn<PARAM_bs412_on>},
    {ID_OPEN_SINGLEBAND2_QUICKADJUST_412, PARAM_Singleband3_ratio_progressive_412,
     whileOn<PARAM_Singleband2_on_412>},
    {ID_OPEN_BASSCLIPPER_PLACE, ID_BASSCLIPPER_CLEANUP_MAXLEVELS, whileOn<PARAM_BassClipper_Enabled>},
    {ID_OPEN_FINALCLIP_AMP, ID_OPEN_FINALCLIP_PRELIMIT, whileOn<PARAM_FinalLimiterEnabled>},
    {ID_SUBLEVEL_LOUDNESS_OPEN_LIMIT_TIMES, PARAM_clipper_limit_instead_legacy, whileOn<PARAM_clipper_run_as_limiter>},
    {PARAM_Loudness_PreLimiter_Bands, OUTPUT_PRECLIP, whileOn<PARAM_Loudness_PreLimiter_On>},
    {ID_OPEN_CLIPBASSHIGHS, PARAM_clipper_bassshape_strength, advancedClipperAtEntry},
    {PARAM_BassProtection_2Steps, PARAM_BassProtection_BassBoost, whileOn<PARAM_BassProtection_Enabled>},
    {ID_OPEN_CLIP_HOLE, ID_OPEN_CLIPHIGHS_HOLE, advancedClipperAtEntry},
    // Bass intermodulation protection.
    {ID_OPEN_LOUDNESS_DISTORTION, PARAM_bass_clip_enabled, advancedClipperAtEntry},
    {ID_OPEN_LOUDNESS_DISTORTION_MORE, ID_OPEN_LOUDNESS_DISTORTION_MORE_MAIN, bassProtectionShown},
    {PARAM_bass_clip_Diff, PARAM_bass_clip_Diff, bassProtectionDifferenceShown},
    {PARAM_Loudness_sloppy_followup_distortion, PARAM_clipper_protect_voice_vibrations,
     bassProtectionForTransmitterShown},
    {ID_OPEN_CLIPPROTECT_BASS_DELAY, PARAM_stage1_clipper_lowbass_on, bassProtectionShown},
    {PARAM_stage1_clipper_lowbass_static_clip_stopfreq_1, PARAM_stage1_bol, stage1LowBassShown},
    {ID_OPEN_CLIPPROTECT_BASS, PARAM_bass_legacy_855_bass_clipper, bassProtectionShown},
    {PARAM_bass_new_900_bass_clipper_steps, PARAM_bass_new_900_bass_clipper_steps, bassClipperStepsShown},
    {ID_OPEN_CLIPPROTECT_STAGE3_EXTRALOWBASS, PARAM_stage3_clipper_lowbass_on, bassProtectionShown},
    {PARAM_stage3_clipper_lowbass_static_clip_stopfreq_1, PARAM_stage3_clipper_bass_strict_clipping_reps,
     stage3LowBassShown},
    {ID_OPEN_CLIPPROTECT_BASS_MIDBASS, PARAM_clipper_highs_priority, bassProtectionShown},
    {PARAM_clipper_highs_priority_reduction_threshold, PARAM_clipper_highs_priority_reduction_threshold,
     highsPriorityThresholdShown},
    {PARAM_clipper_upsampled_highs_clipping, PARAM_clipper_upsampled_highs_clipping, bassProtectionShown},
    {PARAM_clipper_bass_high_imd_reduction_legacy, PARAM_clipper_bass_high_imd_reduction_legacy, imdLegacyShown},
    {PARAM_clipper_bass_high_imd_reduction_strength, PARAM_clipper_bass_high_imd_reduction_strength,
     imdStrengthShown},
    {PARAM_clipper_bass_high_imd_reduction_threshold, PARAM_clipper_bass_high_imd_reduction_start,
     highsImdDetailsShown},
    {PARAM_clipper_bass_mids_imd_reduction_strength, PARAM_clipper_bass_mids_imd_reduction_strength,
     imdStrengthShown},
    {PARAM_clipper_bass_mids_imd_reduction_threshold, PARAM_clipper_bass_mids_imd_reduction_start,
     midsImdDetailsShown},
    // The clipper's sound.
    {ID_OPEN_LOUDNESS_SOUND, ID_SUBLEVEL_LOUDNESS_MISC, advancedClipperAtEntry},
    {ID_OPEN_CLIPOPEN, PARAM_clipper_max_audio_time_spread_medium, clipperSoundForTransmitterShown},
    {ID_OPEN_PRIORITIZEMIDSGAIN, PARAM_clipper_prioritize_mids, clipperSoundShown},
    {ID_OPEN_CLIPOPEN_GRAIN, PARAM_clipper_filter__on__N7_REPS20__off__N8_REPS2, advancedClipperAtEntry},
    {ID_OPEN_CLIPARTISTIC, PARAM_Loudness_dirty_bass_protection, dirtyBassShown},
    {PARAM_Loudness_allow_more_distortion, PARAM_MAIN_loudness_allow_more_distortion_highs,
     clipperSoundForTransmitterShown},
    {PARAM_disable_distortion_on_tones, PARAM_disable_distortion_on_little_highs, toneProtectionShown},
    {ID_OPEN_CLIPASYMPTOTIC, PARAM_asymptotic_clipper, advancedClipperAtEntry},
    {ID_OPEN_SPARKLINGHIGHS, PARAM_sparkling_highs_on, clipperSoundForTransmitterShown},
    {ID_OPEN_SPARKLING_MORE, PARAM_small_filter_minimum_spread, sparklingHighsShown},
    {PARAM_tone_purity_vs_punch, PARAM_tone_purity_vs_punch, tonePurityShown},
    {PARAM_big_filter_highs_distortion, PARAM_big_filter_highs_distortion, sparklingHighsShown},
    {ID_OPEN_CLIPPER_EVENHARMONICS, PARAM_Clipper_even_harmonics_on, clipperForTransmitterShown},
    {ID_OPEN_CLIPPER_EVENHARMONICS_MORE, ID_OPEN_CLIPPER_EVENHARMONICS_MORE, evenHarmonicsShown},
    {ID_OPEN_CLIPPER_EVENHARMONICS_MORE2, ID_OPEN_CLIPPER_EVENHARMONICS_MORE2, clipperForTransmitterShown},
    {PARAM_Clipper_even_upto_start, PARAM_Clipper_even_limit, evenHarmonicsShown},
    {ID_OPEN_CLIPDISTORTIONPER, ID_OPEN_CLIPDISTORTIONPER, clipperForTransmitterShown},
    {PARAM_ControlledDistortion, PARAM_ControlledDistortion, controlledDistortionSwitchShown},
    {ID_OPEN_CLIPDISTORTIONPER_EXTRA, PARAM_ControlledDistortion_sensitivity, controlledDistortionShown},
    {PARAM_ControlledDistortion_threshold, PARAM_ControlledDistortion_threshold, controlledDistortionThresholdShown},
    {ID_OPEN_CONTROLLEDDISTORTION_SAND, PARAM_Distortion_per, controlledDistortionShown},
    // The RF mask page.
    {ID_OPEN_CLIPTREVIK, ID_OPEN_TREVIK_CPU, advancedClipperAtEntry},
    {PARAM_clipper_zezararoze_amplification, PARAM_clipper_zezararoze_amplification, neverShown},
    {PARAM_trevik_skip_smoothing, PARAM_trevik_faster_smoothing, maskSmoothingShown},
};

}  // namespace

WalkerRuleTable repairWalkerRules()
{
    return walkerRuleTable(kRepairRules);
}

PageVisibilityTable repairPageVisibility()
{
    return pageVisibilityTable(kRepairPages);
}

}  // namespace velorin
