// The band pages of Multiband Compressor 1 after its dynamic speeds: release
// gate, levels, limit / clip, detection, behaviour, level drops (with the
// closing greying pass), bands, spectral balance, band coupling, and the two
// pages of the Digital type (level detection, non-standard tweaks). Every
// page loops over the nine bands; the band count and the type only grey.
// Settings stay in "Multiband Compressor 1" (written "Multiband Compressor 3").
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/MultibandDetailRows.h"
#include "params/PEnum.h"

namespace velorin {

namespace {

using namespace multiband_detail;

using M = Multiband1;

// The Digital type's own pages: level detection and tweaks of the band
// compressors.
bool digital(const RowContext& c) { return choiceOf(c, M::type) == 1.0; }
bool belowCountDigital(const RowContext& c) { return belowCount<M>(c) && digital(c); }
// The Digital type's detector tweaks of a band (its RMS block size, peak
// smoothing, bass detection and bass power), in the block's per-band arrays.
template <auto Member>
consteval ParameterRow peakTweak(ParameterRow row)
{
    return bandElement<M::block, Member>(row);
}
bool belowCountNotAdaptive(const RowContext& c) { return belowCount<M>(c) && !adaptive<M>(c); }

// The detection types read the same in both lists; the Digital type's texts
// say what each becomes in the Analog type.
void detectionListByType(const RowContext& c)
{
    if (auto* list = dynamic_cast<PEnum*>(c.parameter))
        list->setOptionList(digital(c) ? &digitalDetectionTypeOptions : &detectionTypeOptions);
}

constexpr RowArgs kSpeedPerSecond = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%% / s", .lowLabel = "off", .lowLabelAt = 0};
constexpr RowArgs kMaxTargetSpeed = {.decimals = 1, .minimum = 0, .maximum = 12, .scale = 128, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB / s", .lowLabel = "off", .lowLabelAt = 0};
constexpr RowArgs kTargetLevel = {.decimals = 1, .minimum = 0.125, .maximum = 1, .scale = 16, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%+.1f dB"};
constexpr RowArgs kResponseDelay = {.decimals = 1, .minimum = 0, .maximum = 10, .scale = 120, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f sec"};
// The band engine rows take their ranges from the kernel table.
constexpr RowArgs kLookAheadTime = {.decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f ms"};
constexpr RowArgs kLimiterDistortion = {.decimals = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.1f%%"};
constexpr RowArgs kRmsBlockSize = {.decimals = 1, .scale = 1000, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f ms"};
constexpr RowArgs kPeakSmoothing = {.decimals = 2, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f ms"};
constexpr RowArgs kBassDetection = {.decimals = 0, .scale = 1, .curve = 1, .displayScale = kShownAsIs, .format = "%.0f Hz"};
constexpr RowArgs kBassPower = {.scale = 10, .format = "%d"};

constexpr auto kGateLevelsLimitRows = std::array{
    subPage(ID_SUBLEVEL_MULTIBAND4_GATE, "Release Gate", notDigital<M>),
    heading(ID_MULTIBAND4_GATE, kMask8, "Release Gate"),
    withActive(notDigital<M>, heading(ID_MULTIBAND4_MOVE_TO_TARGET, kMask8, "Move to target on silence")),
    loopRow(kMultibandMaxBands),
    gateFreezeRow<M>(raiseGateSlowdownToFreeze<M>),
    autoGateSpeedRow<M>(),
    gateSpeedRow<M>(),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::gateDriftRate>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband4_gate_target_dynamic_speed_part_per_second_band0,
                 .caption = "Dynamic speed", .label = "Release Gate dynamic move to target speed band %d",
                 .args = rangeFromTableRow(kSpeedPerSecond),
                 .bound = agcBand<M::block, &AgcEngineSettings::gateDriftRate>(0.0), .active = inUse<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::gateDriftMaxRate>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband4_gate_target_max_speed_db_per_second_band0,
                 .caption = "Max speed", .label = "Release Gate maximum move to target speed band %d",
                 .args = rangeFromTableRow(kMaxTargetSpeed),
                 .bound = agcBand<M::block, &AgcEngineSettings::gateDriftMaxRate>(0.0), .active = inUse<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::gateDriftLevel>(
        bandRow({.cls = RowClass::FloatDb, .id = PARAM_Multiband4_gate_target_level_band0,
                 .caption = "Target level", .label = "Release Gate target level band %d",
                 .args = rangeFromTableRow(kTargetLevel), .bound = agcBand<M::block, &AgcEngineSettings::gateDriftLevel>(0.5),
                 .active = inUse<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::gateDriftRampTime>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband4_gate_move_to_target_hold_speed_seconds_band0,
                 .caption = "Response delay", .label = "Release Gate target level hold time band %d",
                 .args = rangeFromTableRow(kResponseDelay),
                 .bound = agcBand<M::block, &AgcEngineSettings::gateDriftRampTime>(0.0), .active = inUse<M>})),
    loopEnd(),
    subPage(ID_SUBLEVEL_MULTIBAND4_LEVELS, "Levels", notDigital<M>),
    heading(ID_MULTIBAND4_LEVELS, kMask8, "Levels"),
    loopRow(kMultibandMaxBands),
    densityRow<M>(PARAM_Multiband4_DensityDrive_band0),
    stopThresholdRow<M>(PARAM_Multiband3_threshold_stop_band0),
    loopEnd(),
    subPage(ID_SUBLEVEL_MULTIBAND4_LIMIT, "Limit / Clip", notDigital<M>),
    heading(ID_OPEN_MULTIBAND4_LIMIT, kMask8, "Limit"),
    heading(ID_MULTIBAND4_LIMIT, kMask8, "Limiters and clippers"),
    heading(ID_OPEN_MULTIBAND4_CLIP, kMask8, "Clipping"),
    loopRow(kMultibandMaxBands),
    limitTypeRow<M>("Limit Type"),
    limitTimeRow<M>(1),
    clipRow<M>(PARAM_Multiband4_clip_instead_band0, "Clipper", 1, "%+.1f dB"),
    softClipRow<M>(PARAM_Multiband4_clip_soft_band0),
    loopEnd(),
};

constexpr auto kDetectionBehaviorRows = std::array{
    subPage(ID_SUBLEVEL_MULTIBAND4_SOUND, "Detection", notDigital<M>),
    heading(ID_MULTIBAND4_SOUND, kMask8, "Detection"),
    heading(ID_MULTIBAND4_CHANNELS, kMask8, "Channels"),
    heading(ID_SUBLEVEL_MULTIBAND4_SIDECHAIN, kMask8, "Side chain"),
    loopRow(kMultibandMaxBands),
    feedbackSquaredRow<M>(PARAM_Multiband4_feedback_pow2_band0),
    rmsSizeRow<M>(PARAM_Multiband3_rms_size_band0),
    peakModeRow<M>(),
    bs1770Row<M>(PARAM_Multiband4_itu1770_bass_band0),
    lookaheadRow<M>(PARAM_Multiband4_lookahead_band0),
    loopEnd(),
    subPage(ID_SUBLEVEL_MULTIBAND4_BEHAVIOR, "Behavior", notDigital<M>),
    heading(ID_SUBLEVEL_MULTIBAND4_RATIO, kMask8, "Ratio"),
    heading(ID_SUBLEVEL_MULTIBAND4_HOLD, kMask8, "Gating"),
    heading(ID_MULTIBAND4_BEHAVIOR, kMask8, "Behavior"),
    heading(ID_OPEN_MULTIBAND3_LINKING2, kMask8, "Channel linking"),
    heading(ID_OPEN_MULTIBAND3_WINDOW, kMask8, "Window"),
    loopRow(kMultibandMaxBands),
    releaseDistanceRow<M>(PARAM_Multiband3_max_release_speedup_band0, inUseAnalog<M>),
    releaseCompensationRow<M>(),
    attackSlowdownRow<M>(),
    windowRow<M>(PARAM_Multiband4_window_band0),
    channelLinkingRow<M>(PARAM_Multiband4_channel_linking_band0),
    constantSumRow<M>(PARAM_Multiband4_keep_sum_of_channels_constant_band0),
    lowpassRow<M>(PARAM_Multiband4_lowpass_filter_start_band0),
    loopEnd(),
};

// The band compressors' own records (channel separation, detection and
// feedback through their detector record).
constexpr auto kDigitalRows = std::array{
    subPage(ID_SUBLEVEL_MULTIBAND3_DETECTION, "Detection", digital),
    heading(ID_MULTIBAND3_MAIN_BANDS_DETECTION, kMask8, "Level detection"),
    loopRow(kMultibandMaxBands),
    detectorControl<M::block, &AgcEngineSubSettings::channelSeparation>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_channel_separation_band0,
                 .caption = "Channel separation", .label = "Channel separation band %d",
                 .args = rangeFromTableRow(kChannelSeparation),
                 .bound = engineBand<M::block, &AgcEngineSubSettings::channelSeparation>(1.0),
                 .active = belowCount<M>})),
    detectorControl<M::block, &AgcEngineSubSettings::detectionType>(
        bandRow({.cls = RowClass::Enum, .id = PARAM_Multiband3_DetectionType_band0, .caption = "Detection type",
                 .label = "Detection type band %d", .args = kDetectionType,
                 .bound = engineBand<M::block, &AgcEngineSubSettings::detectionType>(0),
                 .active = belowCountNotAdaptive, .after = detectionListByType})),
    detectorControl<M::block, &AgcEngineSubSettings::feedback>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_feedback_band0, .caption = "Feedback",
                 .label = "Feedback band %d", .args = rangeFromTableRow(kPercent),
                 .bound = engineBand<M::block, &AgcEngineSubSettings::feedback>(0.0),
                 .active = belowCountNotAdaptive})),
    multiband_detail::kernelControl<M::block, &CompressorTypeSettings::lookaheadMs>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_lookahead_band0, .caption = "Look-ahead",
                 .label = "Look-ahead time band %d", .args = kLookAheadTime,
                 .bound = compressorBand<M::block, &CompressorTypeSettings::lookaheadMs>(0.0),
                 .active = belowCountDigital})),
    multiband_detail::kernelControl<M::block, &CompressorTypeSettings::limiterAttackDistortion>(bandRow(
        {.cls = RowClass::Float, .id = PARAM_Multiband3_limiter_attack_distortion_band0,
         .caption = "Limiter distortion", .label = "Limiter attack distortion band %d",
         .args = kLimiterDistortion,
         .bound = compressorBand<M::block, &CompressorTypeSettings::limiterAttackDistortion>(0.03),
         .active = belowCountDigital})),
    loopEnd(),
    subPage(ID_SUBLEVEL_MULTIBAND3_TRADITIONAL, "Non-standard tweaks", digital),
    heading(ID_OPEN_MULTIBAND3_TRADITIONAL, kMask8, "Non-standard tweaks"),
    withActive(digital, heading(ID_OPEN_MULTIBAND4_MORE_DETECTION_COMPATIBILITY, kMask8, "Non-standard tweaks")),
    loopRow(kMultibandMaxBands),
    peakTweak<&MultibandSettings::rmsBlockMs>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_RMS_block_size_band0, .caption = "RMS block size",
                 .label = "RMS block size band %d", .args = kRmsBlockSize, .active = belowCountDigital})),
    peakTweak<&MultibandSettings::peakSmoothingMs>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_PEAK_base_value_band0,
                 .caption = "Peak smoothing", .label = "Peak smoothing band %d", .args = kPeakSmoothing,
                 .active = belowCountDigital})),
    peakTweak<&MultibandSettings::peakBassHz>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_PEAK_bass_sensitivity_band0,
                 .caption = "Base detection", .label = "Peak bass detection band %d", .args = kBassDetection,
                 .active = belowCountDigital})),
    peakTweak<&MultibandSettings::peakBassPower>(
        bandRow({.cls = RowClass::Int, .id = PARAM_Multiband3_PEAK_bass_pow_band0, .caption = "Smooth Base power",
                 .label = "Smoothing bass power band %d", .args = kBassPower, .active = belowCountDigital})),
    loopEnd(),
    sectionRow(SettingsSection::MultibandCompressor),
};

constexpr auto kMultiband1DetailRows = joinRows(kGateLevelsLimitRows, kDetectionBehaviorRows, levelDropsRows<M>(),
                                                bandsRows<M>(), spectralBalanceRows<M>(), bandCouplingRows<M>(),
                                                kDigitalRows);

}  // namespace

RowTable multiband1DetailRows()
{
    return {kMultiband1DetailRows.data(), static_cast<int>(kMultiband1DetailRows.size())};
}

}  // namespace velorin
