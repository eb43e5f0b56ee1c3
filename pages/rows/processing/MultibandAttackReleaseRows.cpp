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
           bandRow(RowClass::Float, M::id.attackTime, "Attack time", "Attack (time to drop 86%% in ms) band %d", M::key.attackTime,
                   kBandAttackTime, detectorField<M::block, &D::attackMs>(), pageBandInUse<M>, bandAttackDisplay<M>)),
    bandRow(RowClass::Float, M::id.maxAttackSpeed, "Max attack speed", "Max Attack Speed band %d", M::key.maxAttackSpeed,
            kMaxSpeed, gainEngineField<M::block, &E::maxAttackSpeed>(), pageBandAnalog<M>, maxAttackSpeedDisplay<M>),
    bandRow(RowClass::Float, M::id.attackStart, "Start attack immediately", "Speedup start of attack band %d", M::key.attackStart,
            kAttackStart, gainEngineField<M::block, &E::attackStartSpeedup>(), pageBandAnalog<M>),
    bandRow(RowClass::Bool, M::id.attackAutoFix, "Auto compensate", "Auto Fix Attack Shape band %d", M::key.attackAutoFix,
            kCheck, gainEngineField<M::block, &E::autoFixAttackShape>(), multiband_detail::attackAutoFixActive<typename M::Shared>),
    bandRow(RowClass::Float, M::id.attackShape, "Attack Shape", "Attack Shape band %d", M::key.attackShape,
            kShape, gainEngineField<M::block, &E::attackShape>(), pageBandAnalog<M>, attackShapeDisplay<M>),
    bandRow(RowClass::Float, M::id.attackExceed, "Exceed Max Attack Speed", "Attack Oil Temperature Effect band %d", M::key.attackExceed,
            kExceed, gainEngineField<M::block, &E::exceedAttackPercent>(), multiband_detail::exceedAttackActive<typename M::Shared>),
    bandRow(RowClass::Float, M::id.attackRise, "Exceed Attack Rise", "Attack Oil Temperature Rise Speed band %d", M::key.attackRise,
            kRise, gainEngineField<M::block, &E::attackRiseSpeed>(), multiband_detail::exceedAttackActive<typename M::Shared>),
    loopEnd(),
    withActive(kPageRule<M>, page(M::id.releasePage, kMask8, 3, nullptr, "Release")),
    heading(M::id.releaseHeading, kMask8, "Release"),
    loopRow(kMultibandMaxBands),
    onlyIf(M::timesOnAttackAndRelease,
           bandRow(RowClass::Float, M::id.releaseTime, "Release time", "Release (time to rise 10 dB in ms) band %d", M::key.releaseTime,
                   kBandReleaseTime, detectorField<M::block, &D::releaseMs>(), pageBandInUse<M>, bandReleaseDisplay<M>)),
    bandRow(RowClass::Float, M::id.maxReleaseSpeed, "Max release speed", "Max Release Speed band %d", M::key.maxReleaseSpeed,
            kMaxSpeed, gainEngineField<M::block, &E::maxReleaseSpeed>(), pageBandAnalog<M>, maxReleaseSpeedDisplay<M>),
    bandRow(RowClass::Float, M::id.releaseHold, "Release hold", "Release hold 2 speed band %d", M::key.releaseHold,
            kReleaseHold, gainEngineField<M::block, &E::releaseHoldMs>(), pageBandInUse<M>),
    bandRow(RowClass::Enum, M::id.releaseType, "Release type", "Progressive release band %d", M::key.releaseType,
            kReleaseType, gainEngineField<M::block, &E::releaseOption>(), pageBandAnalog<M>),
    bandRow(RowClass::Bool, M::id.releaseAutoFix, "Auto compensate", "Auto Fix Release Shape band %d", M::key.releaseAutoFix,
            kCheck, gainEngineField<M::block, &E::autoFixReleaseShape>(), multiband_detail::releaseAutoFixActive<typename M::Shared>),
    bandRow(RowClass::Float, M::id.releaseShape, "Release Shape", "Release Shape band %d", M::key.releaseShape,
            kShape, gainEngineField<M::block, &E::releaseShape>(), pageBandAnalog<M>, releaseShapeDisplay<M>),
    bandRow(RowClass::Float, M::id.releaseExceed, "Exceed Max Release Speed", "Release Oil Temperature Effect band %d", M::key.releaseExceed,
            kExceed, gainEngineField<M::block, &E::exceedReleasePercent>(), multiband_detail::exceedReleaseActive<typename M::Shared>),
    bandRow(RowClass::Float, M::id.releaseRise, "Exceed Release Rise", "Release Oil Temperature Rise Speed band %d", M::key.releaseRise,
            kRise, gainEngineField<M::block, &E::releaseRiseSpeed>(), multiband_detail::exceedReleaseActive<typename M::Shared>),
    bandRow(RowClass::Float, M::id.exponentialRelease, "Exponential Release", "Exponential Release band %d", M::key.exponentialRelease,
            kExponential, gainEngineField<M::block, &E::exponentialRelease>(), pageBandInUse<M>),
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
