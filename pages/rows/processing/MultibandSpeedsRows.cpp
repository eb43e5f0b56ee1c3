// The band pages of Multiband Compressor 1 that only its "Digital" type
// uses: speeds (ratios and band times), levels, behavior and burst
// protection.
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
constexpr RowArgs kReleaseHold = {.decimals = 1, .minimum = 0, .maximum = 1000, .scale = 10000, .curve = 3, .displayScale = kShownAsIs, .format = "%.2f ms"};
constexpr RowArgs kThreshold = {.decimals = 1, .minimum = 1024, .maximum = 65536, .scale = 524288, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB"};
constexpr RowArgs kKnee = {.decimals = 1, .minimum = 0, .maximum = 12, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB"};
constexpr RowArgs kInputGate = {.decimals = 1, .minimum = 0, .maximum = 32768, .scale = 524288, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = "%+4.1f dB", .lowLabel = "off", .lowLabelAt = 0.3};
constexpr RowArgs kLimiter = {.decimals = 1, .minimum = 4096, .maximum = 262144, .scale = 33554432, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB", .highLabel = "off", .highLabelValue = 2050000};
constexpr RowArgs kLimiterRelease = {.decimals = 0, .minimum = 0.001, .maximum = 500, .scale = 1000000, .curve = 2, .displayScale = kShownAsIs, .format = "%+.2f ms"};
constexpr RowArgs kBandMix = {.decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 100, .curve = 1, .reference = 1, .displayScale = kShownInPercent, .format = "%+.1f dB"};
constexpr RowArgs kAttackGamma = {.decimals = 2, .minimum = 0.5, .maximum = 5, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f"};
constexpr RowArgs kReleaseGamma = {.decimals = 2, .minimum = 0.5, .maximum = 10, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f"};
constexpr RowArgs kInertia = {.decimals = 2, .minimum = 0, .maximum = 2, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f"};
constexpr RowArgs kBurstThreshold = {.decimals = 2, .minimum = 1.1, .maximum = 8, .scale = 16, .curve = 1.5, .displayScale = kShownAsIs, .format = "%.2f : 1"};
constexpr RowArgs kBurstAttack = {.decimals = 1, .minimum = 0, .maximum = 1000, .scale = 10000, .curve = 3, .displayScale = kShownAsIs, .format = "%.2f ms"};
constexpr RowArgs kReleaseSpeedup = {.decimals = 0, .minimum = 1, .maximum = 500, .scale = 2000, .curve = 8, .displayScale = kShownAsIs, .format = "x%.2f"};
constexpr RowArgs kMinimumDrop = {.decimals = 2, .minimum = 1, .maximum = 16, .scale = 64, .curve = 2, .reference = 1, .displayScale = kShownAsIs, .format = "%4.2f dB"};

constexpr auto kSpeedsPage = std::array{
    withActive(digitalType, page(ID_SUBLEVEL_MULTIBAND3_SPEEDS, kMask8, 3, nullptr, "Speeds")),
};

constexpr auto kSpeedsBandRows = std::array{
    heading(ID_MULTIBAND3_MAIN_BANDS, kMask8, "Speeds"),
    loopRow(kMultibandMaxBands),
    bandRow(RowClass::FloatRev, PARAM_Multiband3_ratio_band0, "Ratio", "Ratio band %d", "Mb3Rat%02d",
            kRatio, detectorField<kBlock, &D::ratio>(), belowBandCount),
    bandRow(RowClass::Bool, PARAM_Multiband3_ratio_progressive_band0, "Progressive ratio", "Ratio progressive band %d", "MB3RaP%02d",
            kCheck, gainEngineField<kBlock, &E::ratioProgressive>(), pageBandInUse<M1>),
    bandRow(RowClass::Bool, PARAM_Multiband3_ratio_progressive_UPDATED_band0, "Progressive ratio __UPDATED__", "Ratio progressive band %d __UPDATED__", "MB3RaU%02d",
            {.style = kCheckBox, .hasDefault = 1, .defaultValue = 0}, gainEngineField<kBlock, &E::ratioProgressiveUpdated>(), neverActive),
    bandRow(RowClass::FloatRev, PARAM_Multiband3_ratio_band0_max, "Max Ratio", "Ratio max band %d", "Mb3RaM%02d",
            kMaxRatio, gainEngineField<kBlock, &E::ratioMax>(), pageBandInUse<M1>),
    bandRow(RowClass::Float, PARAM_Multiband3_ratio_band0_max_at, "Max ratio at", "Ratio max position band %d", "Mb3RMA%02d",
            kMaxRatioAt, gainEngineField<kBlock, &E::ratioMaxPosition>(), pageBandInUse<M1>),
    bandRow(RowClass::Float, PARAM_Multiband3_downspeed_band0, "Attack time", "Attack (time to drop 86%% in ms) band %d", "Mb3Dwn%02d",
            kBandAttackTime, detectorField<kBlock, &D::attackMs>(), belowBandCount, bandAttackDisplay<M1>),
    bandRow(RowClass::Float, PARAM_Multiband3_upspeed_band0, "Release time", "Release (time to rise 10 dB in ms) band %d", "Mb3Ups%02d",
            kBandReleaseTime, detectorField<kBlock, &D::releaseMs>(), belowBandCount, bandReleaseDisplay<M1>),
    bandRow(RowClass::Float, PARAM_Multiband3_brake_band0, "Release hold", "Soft release start band %d", "Mb3Brk%02d",
            kReleaseHold, compressorField<kBlock, &C::releaseHoldMs>(), digitalBand, bandHoldDisplay),
    loopEnd(),

    withActive(digitalType, page(ID_SUBLEVEL_MULTIBAND3_LEVELS, kMask8, 3, nullptr, "Levels")),
    heading(ID_MULTIBAND3_MAIN_LEVELS, kMask8, "Levels"),
    heading(ID_OPEN_MULTIBAND3_BANDCONTROLS3, kMask8, "Levels"),
    heading(ID_MULTIBAND3_limiter, kMask8, "Limit"),
    loopRow(kMultibandMaxBands),
    bandRow(RowClass::FloatDb, PARAM_Multiband3_threshold_band0, "Threshold", "Threshold level band %d", "Mb3Thr%02d",
            kThreshold, detectorField<kBlock, &D::threshold>(), belowBandCount),
    bandRow(RowClass::Float, PARAM_Multiband3_knee_band0, "Knee", "Knee band %d", "Mb3Kne%02d",
            kKnee, detectorField<kBlock, &D::knee>(), belowBandCount),
    bandRow(RowClass::FloatDb, PARAM_Multiband3_gate_band0, "Input gate slowdown", "Gate level band %d", "Mb3Gat%02d",
            kInputGate, detectorField<kBlock, &D::gateLevel>(), belowBandCount),
    // The band's limit level; "off" (2,050,000) lies above the slider's range.
    bandRow(RowClass::FloatDb, PARAM_Multiband3_clip_band0, "Limiter", "Limit level band %d", "Mb3Lim%02d",
            kLimiter, detectorField<kBlock, &D::limitLevel>(), multiband_detail::limitLevelActive<Shared>),
    bandRow(RowClass::Bool, PARAM_Multiband3_limit_before_compress_band0, "Limit before compress", "Limit before compress band %d", "M4LBC%02d",
            kCheck, detectorField<kBlock, &D::limitBeforeCompress>(), multiband_detail::limitBeforeCompressActive<Shared>),
    bandRow(RowClass::Float, PARAM_Multiband3_clip_release_band0, "Override limiter release", "Limiter Maximum Release (time to rise 10 dB in ms) band %d", "Mb3LmR%02d",
            kLimiterRelease, compressorField<kBlock, &C::clipReleaseMs>(), digitalBand),
    bandRow(RowClass::FloatDb, PARAM_Multiband3_amplification_out_band0, "Band mix", "Output Level band %d", "Mb3AmO%02d",
            kBandMix, detectorField<kBlock, &D::bandOutputLevel>(), belowBandCount, bandDisplayFactor<kBlock>),
    loopEnd(),

    withActive(digitalType, page(ID_SUBLEVEL_MULTIBAND3_BEHAVIOR, kMask8, 3, nullptr, "Behavior")),
    heading(ID_MULTIBAND3_BEHAVIOR, kMask8, "Behavior"),
    loopRow(kMultibandMaxBands),
    bandRow(RowClass::Float, PARAM_Multiband3_attack_gamma_band0, "Attack Gamma", "Attack Gamma band %d", "MbAtG%02d",
            kAttackGamma, compressorField<kBlock, &C::attackGamma>(), digitalBand),
    bandRow(RowClass::Float, PARAM_Multiband3_release_gamma_band0, "Release Gamma", "Release Gamma band %d", "MbRlG%02d",
            kReleaseGamma, compressorField<kBlock, &C::releaseGamma>(), digitalBand),
    bandRow(RowClass::Float, PARAM_Multiband3_up_travel_factor_band0, "Release Inertia", "Inertia band %d", "Mb3UT%02d",
            kInertia, compressorField<kBlock, &C::releaseInertia>(), digitalBand),
    bandRow(RowClass::Float, PARAM_Multiband3_continuous_release_band0, "Continuous Release", "Gass mode band %d", "MB3Spr%02d",
            kPercent, compressorField<kBlock, &C::continuousRelease>(), digitalBand),
    withFlags(kUntranslated | kNoSettingsEntry,
              bandRow(RowClass::Bool, PARAM_Multiband3_attack_compatibility_mode_band0, "7.31 Attack compatibility", "Attack compatibility mode band %d", "MB3AtC%02d",
                      kCheck, constant(0))),
    loopEnd(),

    withActive(digitalType, page(ID_SUBLEVEL_MULTIBAND3_BURST, kMask8, 3, nullptr, "Burst protection")),
    withActive(digitalType, heading(ID_OPEN_MULTIBAND3_NONSTANDARDATTACK, kMask8, "Burst protection")),
    withActive(digitalType, heading(ID_OPEN_MULTIBAND3_MORE_BURST, kMask8, "Burst protection settings")),
    loopRow(kMultibandMaxBands),
    bandRow(RowClass::Bool, PARAM_Multiband3_fast_attack_on_band0, "Loud burst protection", "Fast Attack enabled band %d", "Mb3FAO%02d",
            kCheck, compressorField<kBlock, &C::fastAttackOn>(), digitalBand),
    bandRow(RowClass::Float, PARAM_Multiband3_fast_attack_ratio_band0, "Burst threshold", "Fast Attack Ratio band %d", "Mb3FAR%02d",
            kBurstThreshold, compressorField<kBlock, &C::fastAttackRatio>(), digitalBand),
    bandRow(RowClass::Float, PARAM_Multiband3_fast_attack_faster_band0, "Burst Attack", "Fast Attack band %d", "Mb3FAF%02d",
            kBurstAttack, compressorField<kBlock, &C::fastAttackMs>(), digitalBand),
    bandRow(RowClass::Float, PARAM_Multiband3_fast_release_faster_band0, "Release speedup", "Fast Release speedup band %d", "Mb3FRF%02d",
            kReleaseSpeedup, compressorField<kBlock, &C::fastReleaseSpeedup>(), digitalBand),
    bandRow(RowClass::FloatDb, PARAM_Multiband3_fast_enable_minimum_drop_band0, "Minimum drop", "Loud burst minimum drop band %d", "Mb3FMi%02d",
            kMinimumDrop, compressorField<kBlock, &C::fastMinimumDrop>(), digitalBand),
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
