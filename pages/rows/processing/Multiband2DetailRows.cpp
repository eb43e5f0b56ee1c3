// The band pages of Multiband Compressor 2 after its dynamic speeds: release
// gate, levels, limit / clip, detection, behaviour, level drops (with the
// closing greying pass), bands, spectral balance and band coupling. Every
// page loops over the nine bands; the band count and the type only grey.
// Settings stay in "Multiband Compressor 2" (written "Multiband Compressor 5").
#include "pages/PageBuilders.h"
#include "pages/rows/processing/MultibandDetailRows.h"

namespace velorin {

namespace {

using namespace multiband_detail;

using M = Multiband2;

constexpr RowArgs kThreshold = {.decimals = 1, .minimum = 1024, .maximum = 65536, .scale = 524288, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB"};
constexpr RowArgs kKnee = {.decimals = 1, .minimum = 0, .maximum = 12, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB"};
constexpr RowArgs kBandMix = {.decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 100, .curve = 1, .reference = 1, .displayScale = kShownInPercent, .format = "%+.1f dB"};
constexpr RowArgs kLimitLevel = {.decimals = 2, .minimum = 1024, .maximum = 2097152, .scale = 33554432, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = "%+.2f dB", .highLabel = "off", .highLabelValue = 2050000};
// Precision mode 2 with no decimals.
constexpr int32_t kRatioDecimals = 0x11000000;
constexpr RowArgs ratioArgs(const char* format)
{
    return {.decimals = kRatioDecimals, .minimum = 1, .maximum = 1000, .scale = 10000, .curve = 5, .displayScale = kShownAsIs, .format = format, .highLabel = "INF", .highLabelValue = 1000};
}
constexpr RowArgs kRatioPosition = {.decimals = 1, .minimum = 0, .maximum = 24, .scale = 96, .curve = 1, .displayScale = kShownAsIs, .format = "-%.1f dB"};

// A progressive-ratio switch (its key from its table row).
constexpr ParameterRow progressiveRow(int32_t firstId, const char* caption, const char* label, Binding bound,
                                      RowArgs args, RowRule active)
{
    return bandRow({.cls = RowClass::Bool, .id = firstId, .caption = caption, .label = label, .args = args,
                    .bound = bound, .active = active});
}

constexpr auto kGateLevelsLimitRows = std::array{
    subPage(ID_SUBLEVEL_MULTIBAND5_GATE, "Release Gate"),
    heading(ID_MULTIBAND5_GATE, kMask8, "Release Gate"),
    loopRow(kMultibandMaxBands),
    gateFreezeRow<M>(nullptr),
    detectorControl<M::block, &AgcEngineSubSettings::gateLevel>(
        bandRow({.cls = RowClass::FloatDb, .id = PARAM_Multiband5_gate_threshold_soft_band0,
                 .caption = "Input gate slowdown", .label = "Release Gate Slowdown band %d",
                 .args = rangeFromTableRow(kInputGate), .bound = engineBand<M::block, &AgcEngineSubSettings::gateLevel>(512.0),
                 .active = inUse<M>, .after = raiseToGateFreeze<M>})),
    autoGateSpeedRow<M>(),
    gateSpeedRow<M>(),
    loopEnd(),
    subPage(ID_SUBLEVEL_MULTIBAND5_LEVELS, "Levels"),
    heading(ID_MULTIBAND5_LEVELS, kMask8, "Levels"),
    loopRow(kMultibandMaxBands),
    densityRow<M>(PARAM_Multiband5_DensityDrive_band0),
    detectorControl<M::block, &AgcEngineSubSettings::threshold>(
        bandRow({.cls = RowClass::FloatDb, .id = PARAM_Multiband5_threshold_band0, .caption = "Threshold",
                 .label = "Threshold level band %d", .args = rangeFromTableRow(kThreshold),
                 .bound = engineBand<M::block, &AgcEngineSubSettings::threshold>(8192.0), .active = inUse<M>})),
    stopThresholdRow<M>(PARAM_Multiband5_threshold_stop_band0),
    detectorControl<M::block, &AgcEngineSubSettings::knee>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband5_knee_band0, .caption = "Knee",
                 .label = "Knee band %d", .args = rangeFromTableRow(kKnee),
                 .bound = engineBand<M::block, &AgcEngineSubSettings::knee>(0.5), .active = inUse<M>})),
    detectorControl<M::block, &AgcEngineSubSettings::bandOutputLevel>(
        bandRow({.cls = RowClass::FloatDb, .id = PARAM_Multiband5_amplification_out_band0, .caption = "Band mix",
                 .label = "Output Level band %d", .args = rangeFromTableRow(kBandMix),
                 .bound = engineBand<M::block, &AgcEngineSubSettings::bandOutputLevel>(1.0), .active = inUse<M>,
                 .after = levelDisplayFactor<M>})),
    loopEnd(),
    subPage(ID_SUBLEVEL_MULTIBAND5_LIMIT, "Limit / Clip"),
    heading(ID_OPEN_MULTIBAND5_LIMIT, kMask8, "Limit"),
    heading(ID_MULTIBAND5_LIMIT, kMask8, "Limiters and clippers"),
    heading(ID_OPEN_MULTIBAND5_CLIP, kMask8, "Clipping"),
    loopRow(kMultibandMaxBands),
    detectorControl<M::block, &AgcEngineSubSettings::limitLevel>(
        bandRow({.cls = RowClass::FloatDb, .id = PARAM_Multiband5_clip_band0, .caption = "Limit",
                 .label = "Limit level band %d", .args = rangeFromTableRow(kLimitLevel),
                 .bound = engineBand<M::block, &AgcEngineSubSettings::limitLevel>(2050000.0),
                 .active = limitLevelActive<M>})),
    limitTimeRow<M>(2),
    detectorControl<M::block, &AgcEngineSubSettings::limitBeforeCompress>(
        bandRow({.cls = RowClass::Bool, .id = PARAM_Multiband5_limit_before_compress_band0,
                 .caption = "Limit before compress", .label = "Limit before compress band %d",
                 .args = kCheck, .bound = engineBand<M::block, &AgcEngineSubSettings::limitBeforeCompress>(1),
                 .active = limitBeforeCompressActive<M>})),
    limitTypeRow<M>("Limit type"),
    clipRow<M>(PARAM_Multiband5_clip_instead_band0, "Clip", 2, "%+.2f dB"),
    softClipRow<M>(PARAM_Multiband5_clip_soft_band0),
    loopEnd(),
};

constexpr auto kDetectionBehaviorRows = std::array{
    subPage(ID_SUBLEVEL_MULTIBAND5_SOUND, "Detection"),
    heading(ID_MULTIBAND5_SOUND, kMask8, "Detection"),
    heading(ID_MULTIBAND5_CHANNELS, kMask8, "Channels"),
    heading(ID_SUBLEVEL_MULTIBAND5_SIDECHAIN, kMask8, "Side chain"),
    loopRow(kMultibandMaxBands),
    feedbackSquaredRow<M>(PARAM_Multiband5_feedback_pow2_band0),
    detectorControl<M::block, &AgcEngineSubSettings::feedback>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband5_feedback_band0, .caption = "Feedback",
                 .label = "Feedback band %d", .args = rangeFromTableRow(kPercent),
                 .bound = engineBand<M::block, &AgcEngineSubSettings::feedback>(0.0), .active = inUseAnalog<M>})),
    detectorControl<M::block, &AgcEngineSubSettings::detectionType>(
        bandRow({.cls = RowClass::Enum, .id = PARAM_Multiband5_DetectionType_band0, .caption = "Detection type",
                 .label = "Detection type band %d", .args = kDetectionType,
                 .bound = engineBand<M::block, &AgcEngineSubSettings::detectionType>(0),
                 .active = inUseAnalog<M>})),
    rmsSizeRow<M>(PARAM_Multiband5_rms_size_band0),
    peakModeRow<M>(),
    bs1770Row<M>(PARAM_Multiband5_itu1770_bass_band0),
    lookaheadRow<M>(PARAM_Multiband5_lookahead_band0),
    loopEnd(),
    subPage(ID_SUBLEVEL_MULTIBAND5_BEHAVIOR, "Behavior"),
    heading(ID_SUBLEVEL_MULTIBAND5_RATIO, kMask8, "Ratio"),
    heading(ID_SUBLEVEL_MULTIBAND5_HOLD, kMask8, "Gating"),
    heading(ID_MULTIBAND5_BEHAVIOR, kMask8, "Behavior"),
    heading(ID_OPEN_MULTIBAND5_LINKING2, kMask8, "Channel linking"),
    heading(ID_OPEN_MULTIBAND5_WINDOW, kMask8, "Window"),
    loopRow(kMultibandMaxBands),
    detectorControl<M::block, &AgcEngineSubSettings::ratio>(
        bandRow({.cls = RowClass::FloatRev, .id = PARAM_Multiband5_ratio_band0, .caption = "Ratio",
                 .label = "Ratio band %d", .args = rangeFromTableRow(ratioArgs("%.1f$ : 1")),
                 .bound = engineBand<M::block, &AgcEngineSubSettings::ratio>(1000.0), .active = inUse<M>})),
    engineControl<M::block, &AgcEngineSettings::ratioProgressive>(
        progressiveRow(PARAM_Multiband5_ratio_progressive_band0, "Progressive ratio", "Ratio progressive band %d",
                       agcBand<M::block, &AgcEngineSettings::ratioProgressive>(0), kCheck, inUse<M>)),
    withFlags(kInactive, engineControl<M::block, &AgcEngineSettings::ratioProgressiveUpdated>(progressiveRow(
                             PARAM_Multiband5_ratio_progressive_UPDATED_band0, "Progressive ratio __UPDATED__",
                             "Ratio progressive band %d __UPDATED__",
                             agcBand<M::block, &AgcEngineSettings::ratioProgressiveUpdated>(1),
                             kCheckStartingOff, nullptr))),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::ratioMax>(
        bandRow({.cls = RowClass::FloatRev, .id = PARAM_Multiband5_ratio_band0_max, .caption = "Max Ratio",
                 .label = "Ratio max band %d", .args = rangeFromTableRow(ratioArgs("%.1f : 1")),
                 .bound = agcBand<M::block, &AgcEngineSettings::ratioMax>(1.0), .active = inUse<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::ratioMaxPosition>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband5_ratio_band0_max_at, .caption = "Max ratio at",
                 .label = "Ratio max position band %d", .args = rangeFromTableRow(kRatioPosition),
                 .bound = agcBand<M::block, &AgcEngineSettings::ratioMaxPosition>(12.0), .active = inUse<M>})),
    releaseDistanceRow<M>(PARAM_Multiband5_max_release_speedup_band0, inUseAnalog<M>),
    releaseCompensationRow<M>(),
    attackSlowdownRow<M>(),
    windowRow<M>(PARAM_Multiband5_window_band0),
    detectorControl<M::block, &AgcEngineSubSettings::channelSeparation>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband5_channel_separation_band0,
                 .caption = "Channel separation", .label = "Channel separation band %d",
                 .args = rangeFromTableRow(kChannelSeparation),
                 .bound = engineBand<M::block, &AgcEngineSubSettings::channelSeparation>(1.0),
                 .active = inUse<M>})),
    channelLinkingRow<M>(PARAM_Multiband5_channel_linking_band0),
    constantSumRow<M>(PARAM_Multiband5_keep_sum_of_channels_constant_band0),
    lowpassRow<M>(PARAM_Multiband5_lowpass_filter_start_band0),
    loopEnd(),
};

constexpr auto kMultiband2DetailRows = joinRows(kGateLevelsLimitRows, kDetectionBehaviorRows, levelDropsRows<M>(),
                                                bandsRows<M>(), spectralBalanceRows<M>(), bandCouplingRows<M>());

}  // namespace

RowTable multiband2DetailRows()
{
    return {kMultiband2DetailRows.data(), static_cast<int>(kMultiband2DetailRows.size())};
}

}  // namespace velorin
