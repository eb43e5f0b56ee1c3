// The band pages that Multiband Compressors 1 and 2 share (attack, release,
// dynamic speeds): one row template per page, made for each compressor from
// its description below (ids, keys, settings block and what its compressor
// types mean). Also the bindings of the per-band records and the rules the
// band pages of both compressors use.
#pragma once

#include <cstdint>

#include "chain/ProcessorSettings.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/rows/processing/MultibandDetailRows.h"
#include "pages/rows/processing/ProcessingRules.h"

namespace velorin {

// ---- the two compressors ----

// The ids and keys of a compressor's band pages (a family's first member).
struct BandPageIds {
    int32_t attackTime;
    int32_t releaseTime;
    int32_t attackPage;
    int32_t attackHeading;
    int32_t maxAttackSpeed;
    int32_t attackStart;
    int32_t attackAutoFix;
    int32_t attackShape;
    int32_t attackExceed;
    int32_t attackRise;
    int32_t releasePage;
    int32_t releaseHeading;
    int32_t maxReleaseSpeed;
    int32_t releaseHold;
    int32_t releaseType;
    int32_t releaseAutoFix;
    int32_t releaseShape;
    int32_t releaseExceed;
    int32_t releaseRise;
    int32_t exponentialRelease;
    // Dynamic speeds.
    int32_t dynamicPage;
    int32_t dynamicHeading;
    int32_t adaptiveHeading;
    int32_t speedupHeading;
    int32_t detectionHeading;
    int32_t detectionTypeHeading;
    int32_t matrixHeading;
    int32_t neverReduceHeading;
    int32_t channelMixHeading;
    int32_t boostHeading;
    int32_t thresholdHeading;
    int32_t ratioHeading;
    int32_t dynamicAdjust;
    int32_t reduceFast;
    int32_t reduceSlow;
    int32_t maxSpeedup;
    int32_t maxSlowdown;
    int32_t immediateAttack;
    int32_t peakMode;
    int32_t windowShape;
    int32_t windowCenter;
    int32_t dynamicRelease;
    int32_t denseBoost;
    int32_t raviviGate;
    int32_t raviviEscape;
    int32_t raviviMeter;
    int32_t gateFreeze;
    int32_t gateSlowdown;
    int32_t gateHold;
    int32_t gateRelease;
    int32_t dropSpeedup;
    int32_t vavazadoruvo;
    int32_t vavazadoruvoPeak;
    int32_t vavazadoruvoSpeed;
    int32_t vavazadoruvoMeter;
    int32_t limit;
    int32_t limitAttack;
    int32_t limitRelease;
    int32_t detectionSpeed;
    int32_t gapFiller;
    int32_t transitionTime;
    int32_t respondFaster;
    int32_t progressiveRelease;
    int32_t matrix;
    int32_t matrixRatio;
    int32_t matrixMix;
    int32_t matrixBoost;
    int32_t matrixThreshold;
};

// The texts of the band pages that differ between the compressors (the
// rows of the bands' records take their keys from their table rows).
struct BandPageKeys {
    const char* dynamicAdjustLabel;
};

inline constexpr BandPageIds kMultiband1BandIds = {
    .attackTime = PARAM_Multiband3_downspeed_band0,
    .releaseTime = PARAM_Multiband3_upspeed_band0,
    .attackPage = ID_SUBLEVEL_MULTIBAND4_ATTACK,
    .attackHeading = ID_MULTIBAND4_ATTACK,
    .maxAttackSpeed = PARAM_Multiband4_attackSpeedThreshold_band0,
    .attackStart = PARAM_Multiband4_peak_mode_attack_speedup_band0,
    .attackAutoFix = PARAM_Multiband4_attackResistance_AutoFix_band0,
    .attackShape = PARAM_Multiband4_attackResistance_band0,
    .attackExceed = PARAM_Multiband4_attackSpeedLetThrough_band0,
    .attackRise = PARAM_Multiband4_attack_oil_temperature_rise_speed_band0,
    .releasePage = ID_SUBLEVEL_MULTIBAND4_RELEASE,
    .releaseHeading = ID_MULTIBAND4_RELEASE,
    .maxReleaseSpeed = PARAM_Multiband4_releaseSpeedThreshold_band0,
    .releaseHold = PARAM_Multiband4_release_hold_band0,
    .releaseType = PARAM_Multiband4_releaseSpeedThresholdIncreasesUpto_band0,
    .releaseAutoFix = PARAM_Multiband4_releaseResistance_AutoFix_band0,
    .releaseShape = PARAM_Multiband4_releaseResistance_band0,
    .releaseExceed = PARAM_Multiband4_releaseSpeedLetThrough_band0,
    .releaseRise = PARAM_Multiband4_release_oil_temperature_rise_speed_band0,
    .exponentialRelease = PARAM_Multiband4_nonlinearRelease_band0,
    .dynamicPage = ID_SUBLEVEL_MULTIBAND4_DYNAMIC,
    .dynamicHeading = ID_MULTIBAND4_DYNAMIC,
    .adaptiveHeading = ID_OPEN_MULTIBAND4A_DYNAMIC_COMPRESSOR,
    .speedupHeading = ID_Multiband4_sdp_speedup,
    .detectionHeading = ID_OPEN_MULTIBAND4A_MORE_ADAPTIVE_DYNAMIC_CONTROL,
    .detectionTypeHeading = ID_OPEN_MULTIBAND4_DETECTION_MODE,
    .matrixHeading = ID_OPEN_Multiband4A_ADAPTIVE_matrix,
    .neverReduceHeading = ID_OPEN_Multiband4A_ADAPTIVE_matrix_never_reduce,
    .channelMixHeading = ID_OPEN_Multiband4A_ADAPTIVE_matrix_reducestereo_channelmix,
    .boostHeading = ID_OPEN_Multiband4A_ADAPTIVE_matrix_lminr_boost,
    .thresholdHeading = ID_OPEN_Multiband4A_ADAPTIVE_matrix_threshold,
    .ratioHeading = ID_OPEN_Multiband4A_ADAPTIVE_matrix_ratio,
    .dynamicAdjust = PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_band0,
    .reduceFast = PARAM_Multiband4_dynamicattackrelease_dynamic_threshold_fast_band0,
    .reduceSlow = PARAM_Multiband4_dynamicattackrelease_dynamic_threshold_slow_band0,
    .maxSpeedup = PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_fast_band0,
    .maxSlowdown = PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_slow_band0,
    .immediateAttack = PARAM_Multiband4_dynamicattackrelease_immediate_attack_band0,
    .peakMode = PARAM_Multiband4A_ADAPTIVE_peak_band0,
    .windowShape = PARAM_Multiband4A_ADAPTIVE_square_window_band0,
    .windowCenter = PARAM_Multiband4A_ADAPTIVE_window_center_speed_band0,
    .dynamicRelease = PARAM_Multiband4A_ADAPTIVE_dynamic_release_speed_band0,
    .denseBoost = PARAM_Multiband4A_ADAPTIVE_dynamic_threshold_max_boost_band0,
    .raviviGate = PARAM_Multiband4A_ADAPTIVE_green_line_gate_band0,
    .raviviEscape = PARAM_Multiband4A_ADAPTIVE_ravivi_escape_strength_band0,
    .raviviMeter = ID_Multiband4A_ADAPTIVE_OUT_ravivi_band0,
    .gateFreeze = PARAM_Multiband4A_ADAPTIVE_green_line_hard_gate_band0,
    .gateSlowdown = PARAM_Multiband4A_ADAPTIVE_green_line_soft_gate_band0,
    .gateHold = PARAM_Multiband4A_ADAPTIVE_green_line_hold_time_band0,
    .gateRelease = PARAM_Multiband4A_ADAPTIVE_green_line_release_time_band0,
    .dropSpeedup = PARAM_Multiband4A_sdp_speedup_band0,
    .vavazadoruvo = PARAM_Multiband4A_ADAPTIVE_iltellilimit_offset_band0,
    .vavazadoruvoPeak = PARAM_Multiband4A_ADAPTIVE_vavazadoruvo_peak_band0,
    .vavazadoruvoSpeed = PARAM_Multiband4A_ADAPTIVE_iltellilimit_speedup_band0,
    .vavazadoruvoMeter = ID_Multiband4A_ADAPTIVE_OUT_vavazadoruvo_band0,
    .limit = PARAM_Multiband4A_ADAPTIVE_limiter_band0,
    .limitAttack = PARAM_Multiband4A_ADAPTIVE_limiter_attack_band0,
    .limitRelease = PARAM_Multiband4A_ADAPTIVE_limiter_release_band0,
    .detectionSpeed = PARAM_Multiband4A_ADAPTIVE_dynamic_control_band0,
    .gapFiller = PARAM_Multiband4A_ADAPTIVE_green_line_s_gap_protection_booster_band0,
    .transitionTime = PARAM_Multiband4A_ADAPTIVE_variance_time_sec_band0,
    .respondFaster = PARAM_Multiband4A_ADAPTIVE_double_squared_variances_band0,
    .progressiveRelease = PARAM_Multiband4A_ADAPTIVE_progressiveRelease_band0,
    .matrix = PARAM_Multiband4A_ADAPTIVE_matrix_band0,
    .matrixRatio = PARAM_Multiband4A_ADAPTIVE_matrix_ratio_band0,
    .matrixMix = PARAM_Multiband4A_ADAPTIVE_matrix_reducestereo_channelmix_band0,
    .matrixBoost = PARAM_Multiband4A_ADAPTIVE_matrix_lminr_boost_band0,
    .matrixThreshold = PARAM_Multiband4A_ADAPTIVE_matrix_threshold_band0,
};

inline constexpr BandPageKeys kMultiband1BandKeys = {
    .dynamicAdjustLabel = "Maximum dynamic attack/release speed adjustment band %d",
};

inline constexpr BandPageIds kMultiband2BandIds = {
    .attackTime = PARAM_Multiband5_downspeed_band0,
    .releaseTime = PARAM_Multiband5_upspeed_band0,
    .attackPage = ID_SUBLEVEL_MULTIBAND5_ATTACK,
    .attackHeading = ID_MULTIBAND5_ATTACK,
    .maxAttackSpeed = PARAM_Multiband5_attackSpeedThreshold_band0,
    .attackStart = PARAM_Multiband5_peak_mode_attack_speedup_band0,
    .attackAutoFix = PARAM_Multiband5_attackResistance_AutoFix_band0,
    .attackShape = PARAM_Multiband5_attackResistance_band0,
    .attackExceed = PARAM_Multiband5_attackSpeedLetThrough_band0,
    .attackRise = PARAM_Multiband5_attack_oil_temperature_rise_speed_band0,
    .releasePage = ID_SUBLEVEL_MULTIBAND5_RELEASE,
    .releaseHeading = ID_MULTIBAND5_RELEASE,
    .maxReleaseSpeed = PARAM_Multiband5_releaseSpeedThreshold_band0,
    .releaseHold = PARAM_Multiband5_release_hold_band0,
    .releaseType = PARAM_Multiband5_releaseSpeedThresholdIncreasesUpto_band0,
    .releaseAutoFix = PARAM_Multiband5_releaseResistance_AutoFix_band0,
    .releaseShape = PARAM_Multiband5_releaseResistance_band0,
    .releaseExceed = PARAM_Multiband5_releaseSpeedLetThrough_band0,
    .releaseRise = PARAM_Multiband5_release_oil_temperature_rise_speed_band0,
    .exponentialRelease = PARAM_Multiband5_nonlinearRelease_band0,
    .dynamicPage = ID_SUBLEVEL_MULTIBAND5_DYNAMIC,
    .dynamicHeading = ID_MULTIBAND5_DYNAMIC,
    .adaptiveHeading = ID_OPEN_MULTIBAND5A_DYNAMIC_COMPRESSOR,
    .speedupHeading = ID_Multiband5_sdp_speedup,
    .detectionHeading = ID_OPEN_MULTIBAND5A_MORE_ADAPTIVE_DYNAMIC_CONTROL,
    .detectionTypeHeading = ID_OPEN_MULTIBAND5_DETECTION_MODE,
    .matrixHeading = ID_OPEN_Multiband5A_ADAPTIVE_matrix,
    .neverReduceHeading = ID_OPEN_Multiband5A_ADAPTIVE_matrix_never_reduce,
    .channelMixHeading = ID_OPEN_Multiband5A_ADAPTIVE_matrix_reducestereo_channelmix,
    .boostHeading = ID_OPEN_Multiband5A_ADAPTIVE_matrix_lminr_boost,
    .thresholdHeading = ID_OPEN_Multiband5A_ADAPTIVE_matrix_threshold,
    .ratioHeading = ID_OPEN_Multiband5A_ADAPTIVE_matrix_ratio,
    .dynamicAdjust = PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_band0,
    .reduceFast = PARAM_Multiband5_dynamicattackrelease_dynamic_threshold_fast_band0,
    .reduceSlow = PARAM_Multiband5_dynamicattackrelease_dynamic_threshold_slow_band0,
    .maxSpeedup = PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_fast_band0,
    .maxSlowdown = PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_slow_band0,
    .immediateAttack = PARAM_Multiband5_dynamicattackrelease_immediate_attack_band0,
    .peakMode = PARAM_Multiband5A_ADAPTIVE_peak_band0,
    .windowShape = PARAM_Multiband5A_ADAPTIVE_square_window_band0,
    .windowCenter = PARAM_Multiband5A_ADAPTIVE_window_center_speed_band0,
    .dynamicRelease = PARAM_Multiband5A_ADAPTIVE_dynamic_release_speed_band0,
    .denseBoost = PARAM_Multiband5A_ADAPTIVE_dynamic_threshold_max_boost_band0,
    .raviviGate = PARAM_Multiband5A_ADAPTIVE_green_line_gate_band0,
    .raviviEscape = PARAM_Multiband5A_ADAPTIVE_ravivi_escape_strength_band0,
    .raviviMeter = ID_Multiband5A_ADAPTIVE_OUT_ravivi_band0,
    .gateFreeze = PARAM_Multiband5A_ADAPTIVE_green_line_hard_gate_band0,
    .gateSlowdown = PARAM_Multiband5A_ADAPTIVE_green_line_soft_gate_band0,
    .gateHold = PARAM_Multiband5A_ADAPTIVE_green_line_hold_time_band0,
    .gateRelease = PARAM_Multiband5A_ADAPTIVE_green_line_release_time_band0,
    .dropSpeedup = PARAM_Multiband5A_sdp_speedup_band0,
    .vavazadoruvo = PARAM_Multiband5A_ADAPTIVE_iltellilimit_offset_band0,
    .vavazadoruvoPeak = PARAM_Multiband5A_ADAPTIVE_vavazadoruvo_peak_band0,
    .vavazadoruvoSpeed = PARAM_Multiband5A_ADAPTIVE_iltellilimit_speedup_band0,
    .vavazadoruvoMeter = ID_Multiband5A_ADAPTIVE_OUT_vavazadoruvo_band0,
    .limit = PARAM_Multiband5A_ADAPTIVE_limiter_band0,
    .limitAttack = PARAM_Multiband5A_ADAPTIVE_limiter_attack_band0,
    .limitRelease = PARAM_Multiband5A_ADAPTIVE_limiter_release_band0,
    .detectionSpeed = PARAM_Multiband5A_ADAPTIVE_dynamic_control_band0,
    .gapFiller = PARAM_Multiband5A_ADAPTIVE_green_line_s_gap_protection_booster_band0,
    .transitionTime = PARAM_Multiband5A_ADAPTIVE_variance_time_sec_band0,
    .respondFaster = PARAM_Multiband5A_ADAPTIVE_double_squared_variances_band0,
    .progressiveRelease = PARAM_Multiband5A_ADAPTIVE_progressiveRelease_band0,
    .matrix = PARAM_Multiband5A_ADAPTIVE_matrix_band0,
    .matrixRatio = PARAM_Multiband5A_ADAPTIVE_matrix_ratio_band0,
    .matrixMix = PARAM_Multiband5A_ADAPTIVE_matrix_reducestereo_channelmix_band0,
    .matrixBoost = PARAM_Multiband5A_ADAPTIVE_matrix_lminr_boost_band0,
    .matrixThreshold = PARAM_Multiband5A_ADAPTIVE_matrix_threshold_band0,
};

inline constexpr BandPageKeys kMultiband2BandKeys = {
    .dynamicAdjustLabel = "Maximum dynamic attack speed adjustment band %d",
};

// Multiband Compressor 1: types 1 "Digital" (no band pages), 2 "Analog",
// 3 "Adaptive"; its speed controls stand on a page of their own.
struct Multiband1Bands {
    static constexpr auto block = &ProcessorSettings::multiband1;
    static constexpr int32_t type = PARAM_Multiband34_Type12;
    static constexpr int32_t bands = PARAM_Multiband3_Bands;
    static constexpr int32_t masterAttack = PARAM_Multiband3_AttackMultiplier;
    static constexpr int32_t masterRelease = PARAM_Multiband3_ReleaseMultiplier;
    static constexpr int32_t hotter = PARAM_Multiband3_TotalMultiplier;
    static constexpr bool bandsInUse(double t) { return t != 1.0; }
    static constexpr bool analog(double t) { return t == 2.0; }
    static constexpr bool adaptive(double t) { return t == 3.0; }
    static constexpr bool fullyAdaptive(double t) { return t == 3.0; }
    // The band pages are greyed with the "Digital" type.
    static constexpr bool pagesFollowType = true;
    // The band times stand on the speeds page, not on attack and release.
    static constexpr bool timesOnAttackAndRelease = false;
    // "Speed up release for dynamic audio" shows "none" at 0.
    static constexpr bool dynamicReleaseLabel = true;
    static constexpr const BandPageIds& id = kMultiband1BandIds;
    static constexpr const BandPageKeys& key = kMultiband1BandKeys;
    // The rules shared with the compressor's other pages.
    using Shared = multiband_detail::Multiband1;
    // Runs after the last band of the compressor's band pages.
    static void finishPages(const RowContext& c);
};

// Multiband Compressor 2: types 2 "Analog", 3 and 7 (adaptive; 7 fully);
// every band page follows the band count alone.
struct Multiband2Bands {
    static constexpr auto block = &ProcessorSettings::multiband2;
    static constexpr int32_t type = PARAM_Multiband55_Type12;
    static constexpr int32_t bands = PARAM_Multiband5_Bands;
    static constexpr int32_t masterAttack = PARAM_Multiband5_AttackMultiplier;
    static constexpr int32_t masterRelease = PARAM_Multiband5_ReleaseMultiplier;
    static constexpr int32_t hotter = PARAM_Multiband5_TotalMultiplier;
    static constexpr bool bandsInUse(double) { return true; }
    static constexpr bool analog(double t) { return t != 3.0 && t != 7.0; }
    static constexpr bool adaptive(double t) { return t == 3.0 || t == 7.0; }
    static constexpr bool fullyAdaptive(double t) { return t == 7.0; }
    static constexpr bool pagesFollowType = false;
    static constexpr bool timesOnAttackAndRelease = true;
    static constexpr bool dynamicReleaseLabel = false;
    static constexpr const BandPageIds& id = kMultiband2BandIds;
    static constexpr const BandPageKeys& key = kMultiband2BandKeys;
    // The rules shared with the compressor's other pages.
    using Shared = multiband_detail::Multiband2;
    // Runs after the last band of the compressor's band pages.
    static void finishPages(const RowContext& c);
};

// ---- rows ----

// A band row that only one of the compressors has: the other makes it for
// no band.
constexpr ParameterRow onlyIf(bool present, ParameterRow row)
{
    if (!present) row.endIndex = 0;
    return row;
}

constexpr ParameterRow withLowLabel(const char* text, double at, ParameterRow row)
{
    row.args.lowLabel = text;
    row.args.lowLabelAt = at;
    return row;
}

// The two-bar action meters of the dynamic speeds pages (linear).
constexpr MeterArgs kActionMeter = {.style = 0, .range = 0, .offset = 0, .grid = -1, .subStep = -1, .colour = 31};

// Precision codes of display modes 2 and 3.
constexpr int32_t decimalsMode2(int32_t n) { return 0x11000000 + n; }
constexpr int32_t decimalsMode3(int32_t n) { return 0x12000000 + n; }

// The band times and check boxes of both compressors' band pages.
constexpr RowArgs kBandAttackTime = {.decimals = decimalsMode3(-1), .minimum = 0.5, .maximum = 5000, .scale = 10000, .curve = 3, .displayScale = kShownAsIs, .format = "%.1f$ ms"};
constexpr RowArgs kBandReleaseTime = {.decimals = decimalsMode3(-1), .minimum = 0.3125, .maximum = 20000, .scale = 1000000, .curve = 8, .displayScale = kShownAsIs, .format = "%.1f$ ms"};

// ---- bindings of the per-band records ----

// Band c.index's gain-engine record, its detector record and (Multiband 1
// only) its compressor record of block Block; null when absent.
AgcEngineSettings* bandGainEngine(const RowContext& c, MultibandSettings ProcessorSettings::*block);
AgcEngineSubSettings* bandDetector(const RowContext& c, MultibandSettings ProcessorSettings::*block);
CompressorTypeSettings* bandCompressor(const RowContext& c, MultibandSettings ProcessorSettings::*block);

template <auto Block, auto Member>
auto* gainEngineMember(const RowContext& c)
{
    AgcEngineSettings* e = bandGainEngine(c, Block);
    using Result = decltype(&(e->*Member));
    return e != nullptr ? &(e->*Member) : static_cast<Result>(nullptr);
}
template <auto Block, auto Member>
auto* detectorMember(const RowContext& c)
{
    AgcEngineSubSettings* e = bandDetector(c, Block);
    using Result = decltype(&(e->*Member));
    return e != nullptr ? &(e->*Member) : static_cast<Result>(nullptr);
}
template <auto Block, auto Member>
auto* compressorMember(const RowContext& c)
{
    CompressorTypeSettings* e = bandCompressor(c, Block);
    using Result = decltype(&(e->*Member));
    return e != nullptr ? &(e->*Member) : static_cast<Result>(nullptr);
}

template <auto Block, auto Member>
constexpr Binding gainEngineField()
{
    return field<&gainEngineMember<Block, Member>>();
}
template <auto Block, auto Member>
constexpr Binding detectorField()
{
    return field<&detectorMember<Block, Member>>();
}
template <auto Block, auto Member>
constexpr Binding compressorField()
{
    return field<&compressorMember<Block, Member>>();
}

// ---- rules ----

// Band `band` of a compressor is in use: below its band count (the value of
// bandsId), and its type has band pages.
bool multibandBandInUse(const RowContext& c, int32_t bandsId, bool typeHasBands, int32_t band);

template <class M>
double compressorType(const RowContext& c)
{
    return valueOf(c, M::type);
}
template <class M>
bool pageBandUsed(const RowContext& c, int32_t band)
{
    return multibandBandInUse(c, M::bands, M::bandsInUse(compressorType<M>(c)), band);
}
template <class M>
bool pageBandInUse(const RowContext& c)
{
    return pageBandUsed<M>(c, c.index);
}
template <class M>
bool pageBandAnalog(const RowContext& c)
{
    return pageBandInUse<M>(c) && M::analog(compressorType<M>(c));
}
template <class M>
bool inUseAdaptive(const RowContext& c)
{
    return pageBandInUse<M>(c) && M::adaptive(compressorType<M>(c));
}
template <class M>
bool inUseFullyAdaptive(const RowContext& c)
{
    return pageBandInUse<M>(c) && M::fullyAdaptive(compressorType<M>(c));
}
template <class M>
bool analogType(const RowContext& c)
{
    return M::analog(compressorType<M>(c));
}
template <class M>
bool adaptiveType(const RowContext& c)
{
    return M::adaptive(compressorType<M>(c));
}
template <class M>
bool typeHasBandPages(const RowContext& c)
{
    return M::bandsInUse(compressorType<M>(c));
}

// The greying of the band controls that follow from all bands is the
// shared rule set of multiband_detail (M::Shared): the closing greying pass
// and the greying walker apply the same rules.

// ---- build-time values ----

// The factors the band times show against: the master attack, release and
// release-hold times over the quick-adjust aggressiveness A, the release
// also over "Hotter" (attack AM x 0.25 / A, release RM x 0.4 / (H x A),
// neither below 0.001; hold HM / (H x A)).
double bandAttackFactor(const RowContext& c, int32_t masterAttackId);
double bandReleaseFactor(const RowContext& c, int32_t masterReleaseId, int32_t hotterId);
double bandHoldFactor(const RowContext& c, int32_t masterHoldId, int32_t hotterId);

template <class M>
void bandAttackDisplay(const RowContext& c)
{
    setDisplayFactor(c, bandAttackFactor(c, M::masterAttack));
}
template <class M>
void bandReleaseDisplay(const RowContext& c)
{
    setDisplayFactor(c, bandReleaseFactor(c, M::masterRelease, M::hotter));
}

// A band's maximum speed shows against the band's own time t (no less than
// minimumTime) and the band time factor f: numerator / (t x f).
void bandSpeedDisplay(const RowContext& c, int32_t firstTimeId, double numerator, double minimumTime, double factor);
template <class M>
void maxAttackSpeedDisplay(const RowContext& c)
{
    bandSpeedDisplay(c, M::id.attackTime, 750.0, 0.003, bandAttackFactor(c, M::masterAttack));
}
template <class M>
void maxReleaseSpeedDisplay(const RowContext& c)
{
    bandSpeedDisplay(c, M::id.releaseTime, 504.0, 0.0018, bandReleaseFactor(c, M::masterRelease, M::hotter));
}

// A band's shape shows its gain engine's automatic factor while the band's
// "Auto compensate" is on.
void bandShapeDisplay(const RowContext& c, MultibandSettings ProcessorSettings::*block, int32_t firstAutoFixId,
                      bool attack);
template <class M>
void attackShapeDisplay(const RowContext& c)
{
    bandShapeDisplay(c, M::block, M::id.attackAutoFix, true);
}
template <class M>
void releaseShapeDisplay(const RowContext& c)
{
    bandShapeDisplay(c, M::block, M::id.releaseAutoFix, false);
}

// A band's slowdown threshold is raised to at least the band's freeze.
template <int32_t FirstFloorId>
void bandFloor(const RowContext& c)
{
    raiseToAtLeast(c, familyMemberId(FirstFloorId, c.index));
}

// "Max speedup" and "Max slowdown" of a band: after the band's "Reduce slow
// movements" the client changes of its dynamic adjustment, attack and
// release times are taken; each override is linked to those three sliders
// and marked changed when one of them had been changed.
void takeBandSpeedChanges(const RowContext& c, int32_t firstAdjustId, int32_t firstAttackId, int32_t firstReleaseId);
void linkBandOverride(const RowContext& c, int32_t firstAdjustId, int32_t firstAttackId, int32_t firstReleaseId,
                      bool speedup);
// The override slider's mark alone (the walkers: the sliders stay linked).
void markOverrideAfterSpeedChange(const RowContext& c);
template <class M>
void takeSpeedChanges(const RowContext& c)
{
    takeBandSpeedChanges(c, M::id.dynamicAdjust, M::id.attackTime, M::id.releaseTime);
}
template <class M, bool Speedup>
void linkOverride(const RowContext& c)
{
    linkBandOverride(c, M::id.dynamicAdjust, M::id.attackTime, M::id.releaseTime, Speedup);
}

// Once the last band of a compressor's band pages exists, the active rules
// of every row those pages' tables made run again: the rules that summarise
// all bands then see every band.
void regreyRows(const RowContext& c, const RowTable* tables, int count);

}  // namespace velorin
