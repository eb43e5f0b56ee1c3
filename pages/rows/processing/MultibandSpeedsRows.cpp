// The band pages of Multiband Compressor 1 that only its "Digital" type
// uses: speeds (ratios and band times), levels, behavior and burst
// protection.
#include "pages/BlockFieldRow.h"
#include "pages/rows/processing/MultibandBandPages.h"
#include "pages/rows/processing/MultibandBandTables.h"

namespace velorin {

namespace {

using M1 = Multiband1Bands;
using PS = ProcessorSettings;
using E = AgcEngineSettings;
using D = AgcEngineSubSettings;
using C = CompressorTypeSettings;
constexpr auto kBlock = &PS::multiband1;

bool digitalType(const RowContext& c) { return valueOf(c, M1::type) == 1.0; }
bool belowBandCount(const RowContext& c) { return bandInUse<PARAM_Multiband3_Bands>(c); }
bool digitalBand(const RowContext& c) { return belowBandCount(c) && digitalType(c); }

// The rules shared with the compressor's other pages.
using Shared = multiband_detail::Multiband1;

void bandHoldDisplay(const RowContext& c)
{
    setDisplayFactor(c, bandHoldFactor(c, PARAM_Multiband3_ReleaseHoldMultiplier, M1::hotter));
}

constexpr RowArgs kRatio = {.decimals = decimalsMode2(0), .minimum = 1, .maximum = 1000, .scale = 10000, .curve = 5, .displayScale = kShownAsIs, .format = "%.1f$ : 1", .highLabel = "INF", .highLabelValue = 1000};
constexpr RowArgs kMaxRatio = {.decimals = decimalsMode2(0), .minimum = 1, .maximum = 1000, .scale = 10000, .curve = 5, .displayScale = kShownAsIs, .format = "%.1f : 1", .highLabel = "INF", .highLabelValue = 1000};
constexpr RowArgs kMaxRatioAt = {.decimals = 1, .minimum = 0, .maximum = 24, .scale = 96, .curve = 1, .displayScale = kShownAsIs, .format = "-%.1f dB"};
// The band engine rows take their ranges from the kernel table.
constexpr RowArgs kReleaseHold = {.decimals = 1, .scale = 10000, .curve = 3, .displayScale = kShownAsIs, .format = "%.2f ms"};
constexpr RowArgs kThreshold = {.decimals = 1, .minimum = 1024, .maximum = 65536, .scale = 524288, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB"};
constexpr RowArgs kKnee = {.decimals = 1, .minimum = 0, .maximum = 12, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB"};
constexpr RowArgs kInputGate = {.decimals = 1, .minimum = 0, .maximum = 32768, .scale = 524288, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = "%+4.1f dB", .lowLabel = "off", .lowLabelAt = 0.3};
constexpr RowArgs kLimiter = {.decimals = 1, .minimum = 4096, .maximum = 262144, .scale = 33554432, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB", .highLabel = "off", .highLabelValue = 2050000};
constexpr RowArgs kLimiterRelease = {.decimals = 0, .scale = 1000000, .curve = 2, .displayScale = kShownAsIs, .format = "%+.2f ms"};
constexpr RowArgs kBandMix = {.decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 100, .curve = 1, .reference = 1, .displayScale = kShownInPercent, .format = "%+.1f dB"};
constexpr RowArgs kAttackGamma = {.decimals = 2, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f"};
constexpr RowArgs kReleaseGamma = {.decimals = 2, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f"};
constexpr RowArgs kInertia = {.decimals = 2, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f"};
constexpr RowArgs kBurstThreshold = {.decimals = 2, .minimum = 1.1, .maximum = 8, .scale = 16, .curve = 1.5, .displayScale = kShownAsIs, .format = "%.2f : 1"};
constexpr RowArgs kBurstAttack = {.decimals = 1, .scale = 10000, .curve = 3, .displayScale = kShownAsIs, .format = "%.2f ms"};
constexpr RowArgs kReleaseSpeedup = {.decimals = 0, .scale = 2000, .curve = 8, .displayScale = kShownAsIs, .format = "x%.2f"};
constexpr RowArgs kMinimumDrop = {.decimals = 2, .scale = 64, .curve = 2, .reference = 1, .displayScale = kShownAsIs, .format = "%4.2f dB"};

constexpr auto kSpeedsPage = std::array{
    withActive(digitalType, page(ID_SUBLEVEL_MULTIBAND3_SPEEDS, kMask8, 3, nullptr, "Speeds")),
};

constexpr auto kSpeedsBandRows = std::array{
    heading(ID_MULTIBAND3_MAIN_BANDS, kMask8, "Speeds"),
    loopRow(kMultibandMaxBands),
    multiband_detail::detectorControl<kBlock, &AgcEngineSubSettings::ratio>(
        bandRow({.cls = RowClass::FloatRev, .id = PARAM_Multiband3_ratio_band0, .caption = "Ratio",
                 .label = "Ratio band %d", .args = rangeFromTableRow(kRatio),
                 .bound = detectorField<kBlock, &D::ratio>(), .active = belowBandCount})),
    multiband_detail::engineControl<kBlock, &AgcEngineSettings::ratioProgressive>(
        bandRow({.cls = RowClass::Bool, .id = PARAM_Multiband3_ratio_progressive_band0,
                 .caption = "Progressive ratio", .label = "Ratio progressive band %d",
                 .args = kCheck, .bound = gainEngineField<kBlock, &E::ratioProgressive>(),
                 .active = pageBandInUse<M1>})),
    multiband_detail::engineControl<kBlock, &AgcEngineSettings::ratioProgressiveUpdated>(
        bandRow({.cls = RowClass::Bool, .id = PARAM_Multiband3_ratio_progressive_UPDATED_band0,
                 .caption = "Progressive ratio __UPDATED__", .label = "Ratio progressive band %d __UPDATED__",
                 .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 0},
                 .bound = gainEngineField<kBlock, &E::ratioProgressiveUpdated>(), .active = neverActive})),
    multiband_detail::engineControl<kBlock, &AgcEngineSettings::ratioMax>(
        bandRow({.cls = RowClass::FloatRev, .id = PARAM_Multiband3_ratio_band0_max, .caption = "Max Ratio",
                 .label = "Ratio max band %d", .args = rangeFromTableRow(kMaxRatio),
                 .bound = gainEngineField<kBlock, &E::ratioMax>(), .active = pageBandInUse<M1>})),
    multiband_detail::engineControl<kBlock, &AgcEngineSettings::ratioMaxPosition>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_ratio_band0_max_at, .caption = "Max ratio at",
                 .label = "Ratio max position band %d", .args = rangeFromTableRow(kMaxRatioAt),
                 .bound = gainEngineField<kBlock, &E::ratioMaxPosition>(), .active = pageBandInUse<M1>})),
    multiband_detail::detectorControl<kBlock, &AgcEngineSubSettings::attackMs>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_downspeed_band0, .caption = "Attack time",
                 .label = "Attack (time to drop 86%% in ms) band %d",
                 .args = rangeFromTableRow(kBandAttackTime), .bound = detectorField<kBlock, &D::attackMs>(),
                 .active = belowBandCount, .after = bandAttackDisplay<M1>})),
    multiband_detail::detectorControl<kBlock, &AgcEngineSubSettings::releaseMs>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_upspeed_band0, .caption = "Release time",
                 .label = "Release (time to rise 10 dB in ms) band %d",
                 .args = rangeFromTableRow(kBandReleaseTime), .bound = detectorField<kBlock, &D::releaseMs>(),
                 .active = belowBandCount, .after = bandReleaseDisplay<M1>})),
    multiband_detail::kernelControl<kBlock, &C::releaseHoldMs>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_brake_band0, .caption = "Release hold",
                 .label = "Soft release start band %d", .args = kReleaseHold,
                 .bound = compressorField<kBlock, &C::releaseHoldMs>(), .active = digitalBand,
                 .after = bandHoldDisplay})),
    loopEnd(),

    withActive(digitalType, page(ID_SUBLEVEL_MULTIBAND3_LEVELS, kMask8, 3, nullptr, "Levels")),
    heading(ID_MULTIBAND3_MAIN_LEVELS, kMask8, "Levels"),
    heading(ID_OPEN_MULTIBAND3_BANDCONTROLS3, kMask8, "Levels"),
    heading(ID_MULTIBAND3_limiter, kMask8, "Limit"),
    loopRow(kMultibandMaxBands),
    multiband_detail::detectorControl<kBlock, &AgcEngineSubSettings::threshold>(
        bandRow({.cls = RowClass::FloatDb, .id = PARAM_Multiband3_threshold_band0, .caption = "Threshold",
                 .label = "Threshold level band %d", .args = rangeFromTableRow(kThreshold),
                 .bound = detectorField<kBlock, &D::threshold>(), .active = belowBandCount})),
    multiband_detail::detectorControl<kBlock, &AgcEngineSubSettings::knee>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_knee_band0, .caption = "Knee",
                 .label = "Knee band %d", .args = rangeFromTableRow(kKnee),
                 .bound = detectorField<kBlock, &D::knee>(), .active = belowBandCount})),
    multiband_detail::detectorControl<kBlock, &AgcEngineSubSettings::gateLevel>(
        bandRow({.cls = RowClass::FloatDb, .id = PARAM_Multiband3_gate_band0, .caption = "Input gate slowdown",
                 .label = "Gate level band %d", .args = rangeFromTableRow(kInputGate),
                 .bound = detectorField<kBlock, &D::gateLevel>(), .active = belowBandCount})),
    // The band's limit level; "off" (2,050,000) lies above the slider's range.
    multiband_detail::detectorControl<kBlock, &AgcEngineSubSettings::limitLevel>(
        bandRow({.cls = RowClass::FloatDb, .id = PARAM_Multiband3_clip_band0, .caption = "Limiter",
                 .label = "Limit level band %d", .args = rangeFromTableRow(kLimiter),
                 .bound = detectorField<kBlock, &D::limitLevel>(),
                 .active = multiband_detail::limitLevelActive<Shared>})),
    multiband_detail::detectorControl<kBlock, &AgcEngineSubSettings::limitBeforeCompress>(
        bandRow({.cls = RowClass::Bool, .id = PARAM_Multiband3_limit_before_compress_band0,
                 .caption = "Limit before compress", .label = "Limit before compress band %d",
                 .args = kCheck, .bound = detectorField<kBlock, &D::limitBeforeCompress>(),
                 .active = multiband_detail::limitBeforeCompressActive<Shared>})),
    multiband_detail::kernelControl<kBlock, &C::clipReleaseMs>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_clip_release_band0,
                 .caption = "Override limiter release",
                 .label = "Limiter Maximum Release (time to rise 10 dB in ms) band %d",
                 .args = kLimiterRelease, .bound = compressorField<kBlock, &C::clipReleaseMs>(),
                 .active = digitalBand})),
    multiband_detail::detectorControl<kBlock, &AgcEngineSubSettings::bandOutputLevel>(
        bandRow({.cls = RowClass::FloatDb, .id = PARAM_Multiband3_amplification_out_band0, .caption = "Band mix",
                 .label = "Output Level band %d", .args = rangeFromTableRow(kBandMix),
                 .bound = detectorField<kBlock, &D::bandOutputLevel>(), .active = belowBandCount,
                 .after = bandDisplayFactor<kBlock>})),
    loopEnd(),

    withActive(digitalType, page(ID_SUBLEVEL_MULTIBAND3_BEHAVIOR, kMask8, 3, nullptr, "Behavior")),
    heading(ID_MULTIBAND3_BEHAVIOR, kMask8, "Behavior"),
    loopRow(kMultibandMaxBands),
    multiband_detail::kernelControl<kBlock, &C::attackGamma>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_attack_gamma_band0, .caption = "Attack Gamma",
                 .label = "Attack Gamma band %d", .args = kAttackGamma,
                 .bound = compressorField<kBlock, &C::attackGamma>(), .active = digitalBand})),
    multiband_detail::kernelControl<kBlock, &C::releaseGamma>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_release_gamma_band0, .caption = "Release Gamma",
                 .label = "Release Gamma band %d", .args = kReleaseGamma,
                 .bound = compressorField<kBlock, &C::releaseGamma>(), .active = digitalBand})),
    multiband_detail::kernelControl<kBlock, &C::releaseInertia>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_up_travel_factor_band0,
                 .caption = "Release Inertia", .label = "Inertia band %d", .args = kInertia,
                 .bound = compressorField<kBlock, &C::releaseInertia>(), .active = digitalBand})),
    multiband_detail::kernelControl<kBlock, &C::continuousRelease>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_continuous_release_band0,
                 .caption = "Continuous Release", .label = "Gass mode band %d",
                 .args = rangeFromTableRow(kPercent), .bound = compressorField<kBlock, &C::continuousRelease>(),
                 .active = digitalBand})),
    withFlags(kUntranslated | kNoSettingsEntry,
              bandRow({.cls = RowClass::Bool, .id = PARAM_Multiband3_attack_compatibility_mode_band0,
                       .caption = "7.31 Attack compatibility", .label = "Attack compatibility mode band %d",
                       .key = "MB3AtC%02d", .args = kCheck, .bound = constant(0)})),
    loopEnd(),

    withActive(digitalType, page(ID_SUBLEVEL_MULTIBAND3_BURST, kMask8, 3, nullptr, "Burst protection")),
    withActive(digitalType, heading(ID_OPEN_MULTIBAND3_NONSTANDARDATTACK, kMask8, "Burst protection")),
    withActive(digitalType, heading(ID_OPEN_MULTIBAND3_MORE_BURST, kMask8, "Burst protection settings")),
    loopRow(kMultibandMaxBands),
    multiband_detail::kernelControl<kBlock, &C::fastAttackOn>(
        bandRow({.cls = RowClass::Bool, .id = PARAM_Multiband3_fast_attack_on_band0,
                 .caption = "Loud burst protection", .label = "Fast Attack enabled band %d", .args = kCheck,
                 .bound = compressorField<kBlock, &C::fastAttackOn>(), .active = digitalBand})),
    multiband_detail::kernelControl<kBlock, &C::fastAttackRatio>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_fast_attack_ratio_band0,
                 .caption = "Burst threshold", .label = "Fast Attack Ratio band %d",
                 .args = rangeFromTableRow(kBurstThreshold), .bound = compressorField<kBlock, &C::fastAttackRatio>(),
                 .active = digitalBand})),
    multiband_detail::kernelControl<kBlock, &C::fastAttackMs>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_fast_attack_faster_band0,
                 .caption = "Burst Attack", .label = "Fast Attack band %d",
                 .args = kBurstAttack, .bound = compressorField<kBlock, &C::fastAttackMs>(),
                 .active = digitalBand})),
    multiband_detail::kernelControl<kBlock, &C::fastReleaseSpeedup>(
        bandRow({.cls = RowClass::Float, .id = PARAM_Multiband3_fast_release_faster_band0,
                 .caption = "Release speedup", .label = "Fast Release speedup band %d",
                 .args = kReleaseSpeedup, .bound = compressorField<kBlock, &C::fastReleaseSpeedup>(),
                 .active = digitalBand})),
    multiband_detail::kernelControl<kBlock, &C::fastMinimumDrop>(
        bandRow({.cls = RowClass::FloatDb, .id = PARAM_Multiband3_fast_enable_minimum_drop_band0,
                 .caption = "Minimum drop", .label = "Loud burst minimum drop band %d",
                 .args = kMinimumDrop, .bound = compressorField<kBlock, &C::fastMinimumDrop>(),
                 .active = digitalBand})),
    loopEnd(),
};

constexpr auto kSpeedsRows =
    multiband_detail::joinRows(kSpeedsPage, multiband_detail::moreSettingsHeadings<Shared>(), kSpeedsBandRows);

}  // namespace

RowTable multiband1SpeedsRows()
{
    return {kSpeedsRows.data(), static_cast<int>(kSpeedsRows.size())};
}

}  // namespace velorin
