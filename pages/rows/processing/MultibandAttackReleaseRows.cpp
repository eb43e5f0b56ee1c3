// The "Attack" and "Release" pages of Multiband Compressors 1 and 2: per
// band the speed limits, shapes, release hold and type and exponential
// release (Multiband 2 also the band's attack and release times). One
// template makes both compressors' tables.
#include "pages/options/OptionLists.h"
#include "pages/rows/processing/MultibandBandPages.h"
#include "pages/rows/processing/MultibandBandTables.h"

namespace velorin {

namespace {

using E = AgcEngineSettings;
using D = AgcEngineSubSettings;

constexpr RowArgs kMaxSpeed = {.decimals = 1, .minimum = 0.0001, .maximum = 50, .scale = 32768, .curve = 5, .displayScale = kShownAsIs, .format = "%.3f dB/s", .highLabel = "unlimited", .highLabelValue = 49};
constexpr RowArgs kAttackStart = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%", .lowLabel = "off", .lowLabelAt = 0, .hasDefault = 1, .defaultValue = 0};
constexpr RowArgs kShape = {.decimals = 0, .minimum = 0.25, .maximum = 500, .scale = 16384, .curve = 8, .displayScale = kShownAsIs, .format = "%4.1f"};
constexpr RowArgs kExceed = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.1f %%"};
constexpr RowArgs kRise = {.decimals = 3, .minimum = 0, .maximum = 1, .scale = 1, .curve = 30, .displayScale = kShownAsIs, .format = "%8.6f"};
constexpr RowArgs kReleaseHold = {.decimals = 0, .minimum = 0, .maximum = 2500, .scale = 10000, .curve = 1, .displayScale = kShownAsIs, .format = "%.0f ms", .lowLabel = "off", .lowLabelAt = 0};
constexpr RowArgs kReleaseType = {.scale = 16, .list = &releaseTypeOptions};
constexpr RowArgs kExponential = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f %%"};

// The pages of Multiband 1 are greyed with its "Digital" type.
template <class M>
constexpr RowRule kPageRule = M::pagesFollowType ? &typeHasBandPages<M> : nullptr;

template <class M>
constexpr ParameterRow kAttackReleaseRows[] = {
    withActive(kPageRule<M>, page(M::id.attackPage, kMask8, 3, nullptr, "Attack")),
    heading(M::id.attackHeading, kMask8, "Attack"),
    loopRow(kMultibandMaxBands),
    onlyIf(M::timesOnAttackAndRelease,
           multiband_detail::detectorControl<M::block, &AgcEngineSubSettings::attackMs>(
               bandRow({.cls = RowClass::Float, .id = M::id.attackTime, .caption = "Attack time",
                        .label = "Attack (time to drop 86%% in ms) band %d",
                        .args = rangeFromTableRow(kBandAttackTime), .bound = detectorField<M::block, &D::attackMs>(),
                        .active = pageBandInUse<M>, .after = bandAttackDisplay<M>}))),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::maxAttackSpeed>(
        bandRow({.cls = RowClass::Float, .id = M::id.maxAttackSpeed, .caption = "Max attack speed",
                 .label = "Max Attack Speed band %d", .args = rangeFromTableRow(kMaxSpeed),
                 .bound = gainEngineField<M::block, &E::maxAttackSpeed>(), .active = pageBandAnalog<M>,
                 .after = maxAttackSpeedDisplay<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::attackStartSpeedup>(
        bandRow({.cls = RowClass::Float, .id = M::id.attackStart, .caption = "Start attack immediately",
                 .label = "Speedup start of attack band %d", .args = rangeFromTableRow(kAttackStart),
                 .bound = gainEngineField<M::block, &E::attackStartSpeedup>(), .active = pageBandAnalog<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::autoFixAttackShape>(
        bandRow({.cls = RowClass::Bool, .id = M::id.attackAutoFix, .caption = "Auto compensate",
                 .label = "Auto Fix Attack Shape band %d", .args = kCheck,
                 .bound = gainEngineField<M::block, &E::autoFixAttackShape>(),
                 .active = multiband_detail::attackAutoFixActive<typename M::Shared>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::attackShape>(
        bandRow({.cls = RowClass::Float, .id = M::id.attackShape, .caption = "Attack Shape",
                 .label = "Attack Shape band %d", .args = rangeFromTableRow(kShape),
                 .bound = gainEngineField<M::block, &E::attackShape>(), .active = pageBandAnalog<M>,
                 .after = attackShapeDisplay<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::exceedAttackPercent>(
        bandRow({.cls = RowClass::Float, .id = M::id.attackExceed, .caption = "Exceed Max Attack Speed",
                 .label = "Attack Oil Temperature Effect band %d", .args = rangeFromTableRow(kExceed),
                 .bound = gainEngineField<M::block, &E::exceedAttackPercent>(),
                 .active = multiband_detail::exceedAttackActive<typename M::Shared>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::attackRiseSpeed>(
        bandRow({.cls = RowClass::Float, .id = M::id.attackRise, .caption = "Exceed Attack Rise",
                 .label = "Attack Oil Temperature Rise Speed band %d", .args = rangeFromTableRow(kRise),
                 .bound = gainEngineField<M::block, &E::attackRiseSpeed>(),
                 .active = multiband_detail::exceedAttackActive<typename M::Shared>})),
    loopEnd(),
    withActive(kPageRule<M>, page(M::id.releasePage, kMask8, 3, nullptr, "Release")),
    heading(M::id.releaseHeading, kMask8, "Release"),
    loopRow(kMultibandMaxBands),
    onlyIf(M::timesOnAttackAndRelease,
           multiband_detail::detectorControl<M::block, &AgcEngineSubSettings::releaseMs>(
               bandRow({.cls = RowClass::Float, .id = M::id.releaseTime, .caption = "Release time",
                        .label = "Release (time to rise 10 dB in ms) band %d",
                        .args = rangeFromTableRow(kBandReleaseTime), .bound = detectorField<M::block, &D::releaseMs>(),
                        .active = pageBandInUse<M>, .after = bandReleaseDisplay<M>}))),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::maxReleaseSpeed>(
        bandRow({.cls = RowClass::Float, .id = M::id.maxReleaseSpeed, .caption = "Max release speed",
                 .label = "Max Release Speed band %d", .args = rangeFromTableRow(kMaxSpeed),
                 .bound = gainEngineField<M::block, &E::maxReleaseSpeed>(), .active = pageBandAnalog<M>,
                 .after = maxReleaseSpeedDisplay<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::releaseHoldMs>(
        bandRow({.cls = RowClass::Float, .id = M::id.releaseHold, .caption = "Release hold",
                 .label = "Release hold 2 speed band %d", .args = rangeFromTableRow(kReleaseHold),
                 .bound = gainEngineField<M::block, &E::releaseHoldMs>(), .active = pageBandInUse<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::releaseOption>(
        bandRow({.cls = RowClass::Enum, .id = M::id.releaseType, .caption = "Release type",
                 .label = "Progressive release band %d", .args = kReleaseType,
                 .bound = gainEngineField<M::block, &E::releaseOption>(), .active = pageBandAnalog<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::autoFixReleaseShape>(
        bandRow({.cls = RowClass::Bool, .id = M::id.releaseAutoFix, .caption = "Auto compensate",
                 .label = "Auto Fix Release Shape band %d", .args = kCheck,
                 .bound = gainEngineField<M::block, &E::autoFixReleaseShape>(),
                 .active = multiband_detail::releaseAutoFixActive<typename M::Shared>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::releaseShape>(
        bandRow({.cls = RowClass::Float, .id = M::id.releaseShape, .caption = "Release Shape",
                 .label = "Release Shape band %d", .args = rangeFromTableRow(kShape),
                 .bound = gainEngineField<M::block, &E::releaseShape>(), .active = pageBandAnalog<M>,
                 .after = releaseShapeDisplay<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::exceedReleasePercent>(
        bandRow({.cls = RowClass::Float, .id = M::id.releaseExceed, .caption = "Exceed Max Release Speed",
                 .label = "Release Oil Temperature Effect band %d", .args = rangeFromTableRow(kExceed),
                 .bound = gainEngineField<M::block, &E::exceedReleasePercent>(),
                 .active = multiband_detail::exceedReleaseActive<typename M::Shared>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::releaseRiseSpeed>(
        bandRow({.cls = RowClass::Float, .id = M::id.releaseRise, .caption = "Exceed Release Rise",
                 .label = "Release Oil Temperature Rise Speed band %d", .args = rangeFromTableRow(kRise),
                 .bound = gainEngineField<M::block, &E::releaseRiseSpeed>(),
                 .active = multiband_detail::exceedReleaseActive<typename M::Shared>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::exponentialRelease>(
        bandRow({.cls = RowClass::Float, .id = M::id.exponentialRelease, .caption = "Exponential Release",
                 .label = "Exponential Release band %d", .args = rangeFromTableRow(kExponential),
                 .bound = gainEngineField<M::block, &E::exponentialRelease>(), .active = pageBandInUse<M>})),
    loopEnd(),
};

}  // namespace

RowTable multiband1AttackReleaseRows()
{
    return rowTable(kAttackReleaseRows<Multiband1Bands>);
}

RowTable multiband2AttackReleaseRows()
{
    return rowTable(kAttackReleaseRows<Multiband2Bands>);
}

}  // namespace velorin
