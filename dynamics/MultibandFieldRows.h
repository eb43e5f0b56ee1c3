// The field tables of the multiband containers' settings: the values their
// main pages set on a container block (MultibandSettings) and the values
// their band pages set on each band's detector record (AgcEngineSubSettings,
// one table per container, the same for every band). Each row gives the key
// and the range of the control that sets the field; the containers read
// these values by their own rules (the walkers hold each to the control's
// range), so the rows are plain rows: the module's read takes the value as
// it is.
//
// A container's main block has the keys of its own pages; the band tables
// carry the keys of the container's band pages with the band's number as
// "%d" (or "%2d", "%02d"), one table for every band, and the ranges the band
// pages give (every band's record holds them to the control's range).
#pragma once

#include "dsp/SettingsFieldRows.h"
#include "dynamics/AgcEngineSettings.h"
#include "dynamics/CompressorTypeSettings.h"
#include "dynamics/MultibandSettings.h"

namespace velorin {

// ---- the band arrays of the band pages of Multiband 1 and 2 ----
//
// One row per band element of each array of the container block a band loop
// of the compressors' band pages sets, keyed with the band's number as the
// pages number their bands (from 1; the element index counts from 0). The
// compressors read these values by their own rules: the rows give the keys
// and the controls' ranges, and no read cleans the block through them.

namespace band_array_rows {

// The row of element `Band` of the switch array `Member`, keyed with band
// number Band + 1.
template <int Band, KeyFormat Format, auto Member>
constexpr FieldRow<MultibandSettings> switchElement()
{
    return plainRow<Member, Band>(kBandKey<Format, Band + 1>.data());
}

// The row of cell (`Band`, `Column`) of the matrix `Member`, keyed with band
// number Band + 1 (the column is written in `Format`), its range low .. high.
template <int Column>
struct Cell {
    template <int Band, KeyFormat Format, auto Member>
    static constexpr FieldRow<MultibandSettings> element(double low, double high)
    {
        return plainRow<Member, Band, Column>(kBandKey<Format, Band + 1>.data(), low, high);
    }
};

}  // namespace band_array_rows

static_assert(kMultibandMaxBands == 9, "the band rows below name nine bands");
#define VELORIN_MB_ROW(band, make, format, member, ...) \
    band_array_rows::make<band, format, member>(__VA_ARGS__)
#define VELORIN_MB_BANDS_2_TO_8(make, ...)                                          \
    VELORIN_MB_ROW(1, make, __VA_ARGS__), VELORIN_MB_ROW(2, make, __VA_ARGS__),     \
        VELORIN_MB_ROW(3, make, __VA_ARGS__), VELORIN_MB_ROW(4, make, __VA_ARGS__), \
        VELORIN_MB_ROW(5, make, __VA_ARGS__), VELORIN_MB_ROW(6, make, __VA_ARGS__), \
        VELORIN_MB_ROW(7, make, __VA_ARGS__)
#define VELORIN_MB_EVERY_BAND(make, ...)                                              \
    VELORIN_MB_ROW(0, make, __VA_ARGS__), VELORIN_MB_BANDS_2_TO_8(make, __VA_ARGS__), \
        VELORIN_MB_ROW(8, make, __VA_ARGS__)
#define VELORIN_MB_BANDS_BUT_FIRST(make, ...) \
    VELORIN_MB_BANDS_2_TO_8(make, __VA_ARGS__), VELORIN_MB_ROW(8, make, __VA_ARGS__)
#define VELORIN_MB_BANDS_BUT_LAST(make, ...) \
    VELORIN_MB_ROW(0, make, __VA_ARGS__), VELORIN_MB_BANDS_2_TO_8(make, __VA_ARGS__)
// Column `column` of the coupling matrix, its key `prefix` with the band
// number and, after a dash, the column's number `number`.
#define VELORIN_MB_COUPLING_COLUMN(prefix, column, number)                                                 \
    VELORIN_MB_EVERY_BAND(Cell<column>::element, prefix "%d-" #number, &MultibandSettings::couplingMatrix, \
                          0.0, 1.0)

// The band arrays both compressors' band pages set, given their keys (the
// band number as "%d" or "%02d"): the band frequencies, the slopes (none
// left of band 1, none right of band 9) and flat tops of the "Bands" page,
// each band's density ("Levels"), clip level and soft clipping ("Limit /
// Clip"), the adaptive types' sudden drop speedup ("Dynamic speeds"), the
// spectral balance sliders and the band coupling matrix with its rows'
// "Auto" and "Norm".
#define VELORIN_MULTIBAND_BAND_ROWS(frequencyKey, leftSlopeKey, rightSlopeKey, flatTopKey, densityKey,       \
                                    clipKey, softClipKey, dropSpeedupKey, balanceThresholdKey,               \
                                    balanceSlopeKey, balancePowerKey, couplingKey, couplingAutoKey,          \
                                    couplingNormalizeKey)                                                    \
    VELORIN_MB_EVERY_BAND(element, frequencyKey, &MultibandSettings::lowerEdge, 0.0, 24000.0),               \
        VELORIN_MB_BANDS_BUT_FIRST(element, leftSlopeKey, &MultibandSettings::leftSlope, 3.0, 48.0),         \
        VELORIN_MB_BANDS_BUT_LAST(element, rightSlopeKey, &MultibandSettings::rightSlope, 3.0, 48.0),        \
        VELORIN_MB_EVERY_BAND(element, flatTopKey, &MultibandSettings::flatTop, 0.5, 1.0),                   \
        VELORIN_MB_EVERY_BAND(element, densityKey, &MultibandSettings::bandDensity, 0.25, 4.0),              \
        VELORIN_MB_EVERY_BAND(element, clipKey, &MultibandSettings::bandClipLevel, 4096.0, 262144.0),        \
        VELORIN_MB_EVERY_BAND(switchElement, softClipKey, &MultibandSettings::bandSoftClip),                 \
        VELORIN_MB_EVERY_BAND(element, dropSpeedupKey, &MultibandSettings::adaptiveDropSpeedup, 1.0, 8.0),   \
        VELORIN_MB_EVERY_BAND(element, balanceThresholdKey, &MultibandSettings::balanceThreshold, 1.0, 4.0), \
        VELORIN_MB_EVERY_BAND(element, balanceSlopeKey, &MultibandSettings::balanceSlope, 0.0, 4.0),         \
        VELORIN_MB_EVERY_BAND(element, balancePowerKey, &MultibandSettings::balancePower, 0.0, 4.0),         \
        VELORIN_MB_COUPLING_COLUMN(couplingKey, 0, 1), VELORIN_MB_COUPLING_COLUMN(couplingKey, 1, 2),        \
        VELORIN_MB_COUPLING_COLUMN(couplingKey, 2, 3), VELORIN_MB_COUPLING_COLUMN(couplingKey, 3, 4),        \
        VELORIN_MB_COUPLING_COLUMN(couplingKey, 4, 5), VELORIN_MB_COUPLING_COLUMN(couplingKey, 5, 6),        \
        VELORIN_MB_COUPLING_COLUMN(couplingKey, 6, 7), VELORIN_MB_COUPLING_COLUMN(couplingKey, 7, 8),        \
        VELORIN_MB_COUPLING_COLUMN(couplingKey, 8, 9),                                                       \
        VELORIN_MB_EVERY_BAND(switchElement, couplingAutoKey, &MultibandSettings::couplingAuto),             \
        VELORIN_MB_EVERY_BAND(switchElement, couplingNormalizeKey, &MultibandSettings::couplingNormalize)

// ---- Multiband Compressor 1 (keys "Mb3...") ----

inline constexpr FieldRow<MultibandSettings> kMultiband1Fields[] = {
    plainRow<&MultibandSettings::enabled>("Mb3Enab"),
    plainRow<&MultibandSettings::engineKind>("Mb34"),
    plainRow<&MultibandSettings::density>("Mb3Dens", 0.25, 4),
    plainRow<&MultibandSettings::aggressiveness>("Mb3Aggr", 0.1, 10),
    plainRow<&MultibandSettings::drive>("Mb3Drive", 1, 128),
    plainRow<&MultibandSettings::amplification>("Mb3Amp", 0.0625, 1),
    plainRow<&MultibandSettings::attackMultiplier>("Mb3AttM", 0.1, 10),
    plainRow<&MultibandSettings::releaseMultiplier>("Mb3RelM", 0.1, 10),
    plainRow<&MultibandSettings::releaseHoldMultiplier>("Mb3ReHM", 0.1, 10),
    plainRow<&MultibandSettings::emphasisTau>("Mb3Preem", 0, 75),
    plainRow<&MultibandSettings::emphasisUpper>("Mb3PreeE", 10000, 24000),
    plainRow<&MultibandSettings::bandCount>("Mb3Bands"),
    plainRow<&MultibandSettings::flatBandTops>("Mb3FlatT"),
    plainRow<&MultibandSettings::flatness>("Mb3FlaN", 0, 1),
    plainRow<&MultibandSettings::protectOddShapes>("Mb3FlatP"),
    plainRow<&MultibandSettings::dropIndependence>("Mb3SdpI", 0, 1),
    plainRow<&MultibandSettings::gainCoupling>("Mb3Coup", 0, 1),
    plainRow<&MultibandSettings::gainCouplingPullsDownOnly>("Mb3CoDo"),
    plainRow<&MultibandSettings::lowestBandFreedom>("Mb3LoLo", 0, 1),
    plainRow<&MultibandSettings::highestBandFreedom>("Mb3LoHi", 0, 1),
    plainRow<&MultibandSettings::gainLinkFirst>("Mb3L1_0", 0, 1),
    plainRow<&MultibandSettings::gainLinkSecond>("Mb3L2_1", 0, 1),
    plainRow<&MultibandSettings::gainLinkSecondToLast>("Mb3LN2N1", 0, 1),
    plainRow<&MultibandSettings::gainLinkLast>("Mb3LN1N", 0, 1),
    plainRow<&MultibandSettings::gainLinkNonLinear>("Mb3NonLi"),
    plainRow<&MultibandSettings::speechLinkFirst>("M3VoBass", 0, 1),
    plainRow<&MultibandSettings::speechLinkSecond>("M3VoBa21", 0, 1),
    plainRow<&MultibandSettings::dbLinkSoft>("M4ALSOFT"),
    plainRow<&MultibandSettings::dbLinkSpeed>("Mb4LSLOW", 0, 1),
    plainRow<&MultibandSettings::dbLink2To1>("M4AL1_0", 1, 32),
    plainRow<&MultibandSettings::dbLink3To2>("M4AL2_1", 1, 32),
    plainRow<&MultibandSettings::dbLinkN4ToN3>("M4ALN4N3", 1, 32),
    plainRow<&MultibandSettings::dbLinkN3ToN2>("M4ALN3N2", 1, 32),
    plainRow<&MultibandSettings::dbLinkN2ToN1>("M4ALN2N1", 1, 32),
    plainRow<&MultibandSettings::dbLinkN1ToN>("M4ALN1N", 1, 32),
    plainRow<&MultibandSettings::dbLinkN3ToN1>("M4ALN3N1", 1, 32),
    plainRow<&MultibandSettings::dbLinkN2ToN>("M4ALN2N", 1, 32),
    // The spectral balance switches: one pass each of their band loops.
    plainRow<&MultibandSettings::balanceOn>("Mb4SOn1"),
    plainRow<&MultibandSettings::balanceSmoothStart>("Mb5SSm2"),
    // The wideband release gate: freeze, slowdown and the level's speed.
    plainRow<&MultibandSettings::widebandGateFreeze>("M4GStpW", 0, 32768),
    plainRow<&MultibandSettings::widebandGateSlowdown>("Mb4GatW", 0, 32768),
    plainRow<&MultibandSettings::widebandGateSpeed>("M4GSpdW", 1, 20),
    // The band arrays of its band pages, and the Digital type's detector
    // tweaks of each band ("Non-standard tweaks").
    VELORIN_MULTIBAND_BAND_ROWS("Mb3Frq%02d", "Mb3StL%d", "Mb3StR%d", "Mb3FlV%d", "Mb4Den%d", "M4CLP%d",
                                "M4CLS%d", "M4WowSS%d", "Mb4STh%d", "Mb4SSl%d", "Mb4SPw%d", "Mb3Cp",
                                "Mb3CpA%d", "Mb3CpN%d"),
    VELORIN_MB_EVERY_BAND(element, "MB3RBS%d", &MultibandSettings::rmsBlockMs, 0.1, 40.0),
    VELORIN_MB_EVERY_BAND(element, "MB3PBV%d", &MultibandSettings::peakSmoothingMs, 0.1, 10.0),
    VELORIN_MB_EVERY_BAND(element, "MB3PBS%d", &MultibandSettings::peakBassHz, 40.0, 400.0),
    VELORIN_MB_EVERY_BAND(element, "MB3PBP%d", &MultibandSettings::peakBassPower, 0.0, 5.0),
    // Each band's "Monitor" switch of the main page (no settings entry).
    VELORIN_MB_EVERY_BAND(switchElement, "MbMon%02d", &MultibandSettings::monitor),
};

// Each band's detector record ("Threshold level band N", ...).
inline constexpr FieldRow<AgcEngineSubSettings> kMultiband1BandDetectorRows[] = {
    plainRow<&AgcEngineSubSettings::ratio>("Mb3Rat%02d", 1, 1000),
    plainRow<&AgcEngineSubSettings::attackMs>("Mb3Dwn%02d", 0.5, 5000),
    plainRow<&AgcEngineSubSettings::releaseMs>("Mb3Ups%02d", 0.3125, 20000),
    plainRow<&AgcEngineSubSettings::threshold>("Mb3Thr%02d", 1024, 65536),
    plainRow<&AgcEngineSubSettings::knee>("Mb3Kne%02d", 0, 12),
    plainRow<&AgcEngineSubSettings::gateLevel>("Mb3Gat%02d", 0, 32768),
    plainRow<&AgcEngineSubSettings::limitLevel>("Mb3Lim%02d", 4096, 262144),
    plainRow<&AgcEngineSubSettings::limitBeforeCompress>("M4LBC%02d"),
    plainRow<&AgcEngineSubSettings::bandOutputLevel>("Mb3AmO%02d", 0.5, 2),
    plainRow<&AgcEngineSubSettings::channelSeparation>("Mb3ChS%d", 0, 1),
    plainRow<&AgcEngineSubSettings::detectionType>("Mb3Det%d"),
    plainRow<&AgcEngineSubSettings::feedback>("Mb3FB%d", 0, 1),
    plainRow<&AgcEngineSubSettings::bs1770Bass>("M4B177%d"),
    plainRow<&AgcEngineSubSettings::window>("M4Win%d", 0, 12),
};

// ---- Multiband Compressor 2 (keys "Mb5...") ----

inline constexpr FieldRow<MultibandSettings> kMultiband2Fields[] = {
    plainRow<&MultibandSettings::enabled>("Mb5Enab"),
    plainRow<&MultibandSettings::engineKind>("Mb5"),
    plainRow<&MultibandSettings::parallelMix>("Mb5PARAM", 0, 1),
    plainRow<&MultibandSettings::density>("Mb5Dens", 0.25, 4),
    plainRow<&MultibandSettings::aggressiveness>("Mb5Aggr", 0.1, 10),
    plainRow<&MultibandSettings::drive>("Mb5Drive", 1, 32),
    plainRow<&MultibandSettings::amplification>("Mb5Amp", 0.0625, 1),
    plainRow<&MultibandSettings::attackMultiplier>("Mb5AttM", 0.1, 10),
    plainRow<&MultibandSettings::releaseMultiplier>("Mb5RelM", 0.1, 10),
    plainRow<&MultibandSettings::emphasisTau>("Mb5Preem", 0, 75),
    plainRow<&MultibandSettings::emphasisUpper>("Mb5PreeE", 10000, 24000),
    plainRow<&MultibandSettings::bandCount>("Mb5Bands"),
    plainRow<&MultibandSettings::flatBandTops>("Mb5FlatT"),
    plainRow<&MultibandSettings::flatness>("Mb5FlaN", 0, 1),
    plainRow<&MultibandSettings::protectOddShapes>("Mb5FlatP"),
    plainRow<&MultibandSettings::dropIndependence>("Mb5SdpI", 0, 1),
    plainRow<&MultibandSettings::gainCoupling>("Mb5Coup", 0, 1),
    plainRow<&MultibandSettings::gainCouplingPullsDownOnly>("Mb5CoDo"),
    plainRow<&MultibandSettings::lowestBandFreedom>("Mb5LoLo", 0, 1),
    plainRow<&MultibandSettings::highestBandFreedom>("Mb5LoHi", 0, 1),
    plainRow<&MultibandSettings::gainLinkFirst>("Mb5L1_0", 0, 1),
    plainRow<&MultibandSettings::gainLinkSecond>("Mb5L2_1", 0, 1),
    plainRow<&MultibandSettings::gainLinkSecondToLast>("Mb5LN2N1", 0, 1),
    plainRow<&MultibandSettings::gainLinkLast>("Mb5LN1N", 0, 1),
    plainRow<&MultibandSettings::gainLinkNonLinear>("Mb5NonLi"),
    plainRow<&MultibandSettings::speechLinkFirst>("M5VoBass", 0, 1),
    plainRow<&MultibandSettings::speechLinkSecond>("M5VoBa21", 0, 1),
    plainRow<&MultibandSettings::dbLinkSoft>("M5ALSOFT"),
    plainRow<&MultibandSettings::dbLinkSpeed>("Mb5LSLOW", 0, 1),
    plainRow<&MultibandSettings::dbLink2To1>("M5AL1_0", 1, 32),
    plainRow<&MultibandSettings::dbLink3To2>("M5AL2_1", 1, 32),
    plainRow<&MultibandSettings::dbLinkN4ToN3>("M5ALN4N3", 1, 32),
    plainRow<&MultibandSettings::dbLinkN3ToN2>("M5ALN3N2", 1, 32),
    plainRow<&MultibandSettings::dbLinkN2ToN1>("M5ALN2N1", 1, 32),
    plainRow<&MultibandSettings::dbLinkN1ToN>("M5ALN1N", 1, 32),
    plainRow<&MultibandSettings::dbLinkN3ToN1>("M5ALN3N1", 1, 32),
    plainRow<&MultibandSettings::dbLinkN2ToN>("M5ALN2N", 1, 32),
    plainRow<&MultibandSettings::balanceOn>("Mb5SBO1"),
    plainRow<&MultibandSettings::balanceSmoothStart>("Mb5SBS2"),
    plainRow<&MultibandSettings::widebandGateFreeze>("M5GStpW", 0, 32768),
    plainRow<&MultibandSettings::widebandGateSlowdown>("Mb5GatW", 0, 32768),
    plainRow<&MultibandSettings::widebandGateSpeed>("M5GSpdW", 1, 20),
    // The band arrays of its band pages, and each band's "Monitor" switch of
    // the main page (no settings entry).
    VELORIN_MULTIBAND_BAND_ROWS("Mb5Frq%02d", "Mb5StL%d", "Mb5StR%d", "Mb5FlV%d", "Mb5Den%d", "M5CLP%d",
                                "M5CLS%d", "M5WowSS%d", "Mb5SBT%d", "Mb5SBl%d", "Mb5SBP%d", "Mb5Cp",
                                "Mb5CpA%d", "Mb5CpN%d"),
    VELORIN_MB_EVERY_BAND(switchElement, "Mb5Mon%d", &MultibandSettings::monitor),
};

#undef VELORIN_MULTIBAND_BAND_ROWS
#undef VELORIN_MB_COUPLING_COLUMN
#undef VELORIN_MB_BANDS_BUT_LAST
#undef VELORIN_MB_BANDS_BUT_FIRST
#undef VELORIN_MB_EVERY_BAND
#undef VELORIN_MB_BANDS_2_TO_8
#undef VELORIN_MB_ROW

// Each band's detector record: Multiband 1's ranges but the limit level's,
// which reaches down to 1024 and up to 2,097,152 ("off" lies inside).
inline constexpr FieldRow<AgcEngineSubSettings> kMultiband2BandDetectorRows[] = {
    plainRow<&AgcEngineSubSettings::ratio>("Mb5Rat%d", 1, 1000),
    plainRow<&AgcEngineSubSettings::attackMs>("Mb5Dwn%d", 0.5, 5000),
    plainRow<&AgcEngineSubSettings::releaseMs>("M5Ups%d", 0.3125, 20000),
    plainRow<&AgcEngineSubSettings::threshold>("Mb5Thr%d", 1024, 65536),
    plainRow<&AgcEngineSubSettings::knee>("Mb5Kne%d", 0, 12),
    plainRow<&AgcEngineSubSettings::gateLevel>("M5GSlw%d", 0, 32768),
    plainRow<&AgcEngineSubSettings::limitLevel>("Mb5Lim%d", 1024, 2097152),
    plainRow<&AgcEngineSubSettings::limitBeforeCompress>("M5LBC%d"),
    plainRow<&AgcEngineSubSettings::bandOutputLevel>("Mb5AmO%d", 0.5, 2),
    plainRow<&AgcEngineSubSettings::channelSeparation>("Mb5ChS%d", 0, 1),
    plainRow<&AgcEngineSubSettings::detectionType>("Mb5Det%d"),
    plainRow<&AgcEngineSubSettings::feedback>("Mb5FB%d", 0, 1),
    plainRow<&AgcEngineSubSettings::bs1770Bass>("M5B177%d"),
    plainRow<&AgcEngineSubSettings::window>("Mb5Win%d", 0, 12),
};

// ---- Natural Dynamics (keys "ND...", "Xp...") ----

inline constexpr FieldRow<MultibandSettings> kNaturalDynamicsFields[] = {
    plainRow<&MultibandSettings::expansionStrength>("XpMultTt", 0, 4),
    plainRow<&MultibandSettings::bandCount>("NDBands"),
    plainRow<&MultibandSettings::speechReductionAllBands>("NDVoic", 0, 1),
    plainRow<&MultibandSettings::expansionCoupling>("NDCoup", 0, 1),
    plainRow<&MultibandSettings::lowestBandFreedom>("NDLoLo", 0, 1),
    plainRow<&MultibandSettings::highestBandFreedom>("NDLoHi", 0, 1),
    plainRow<&MultibandSettings::flatBandTops>("NDFlatTp"),
    plainRow<&MultibandSettings::flatness>("NDFlat", 0, 1),
    plainRow<&MultibandSettings::protectOddShapes>("NDFlatPr"),
    // The switches, which the walkers' rules bind.
    switchRow<&MultibandSettings::enabled>("NDEnab"),
    switchRow<&MultibandSettings::difference>("NDDiff"),
};

// ---- the AGC's container (the AGC pages' band count, bass band linking
// and flat band tops) ----

inline constexpr FieldRow<MultibandSettings> kAgcContainerFields[] = {
    plainRow<&MultibandSettings::bandCount>("Ag2Band"),
    plainRow<&MultibandSettings::speechBassLink>("AgVoBass", 0, 1),
    plainRow<&MultibandSettings::bassLink>("AG2BL1_0", 1, 16),
    plainRow<&MultibandSettings::flatBandTops>("AG2MFltT"),
};

// ---- the band engine records of Multiband 1 and 2 ----

// Each band's engine record (AgcEngineSettings) of both compressors, whose
// band pages one generator makes alike: one table for every band of both.
inline constexpr FieldRow<AgcEngineSettings> kMultibandBandEngineRows[] = {
    plainRow<&AgcEngineSettings::gateFreeze>(nullptr, 0, 32768),
    plainRow<&AgcEngineSettings::gateSpeedFollowsRms>(nullptr),
    plainRow<&AgcEngineSettings::gateSpeed>(nullptr, 1, 20),
    plainRow<&AgcEngineSettings::thresholdStop>(nullptr, 0, 131072),
    plainRow<&AgcEngineSettings::limitTimeMs>(nullptr, 0.1, 50),
    plainRow<&AgcEngineSettings::limitType>(nullptr),
    plainRow<&AgcEngineSettings::feedbackSquared>(nullptr),
    plainRow<&AgcEngineSettings::rmsSizeMs>(nullptr, 0, 40),
    plainRow<&AgcEngineSettings::peakMode>(nullptr, 1, 50),
    plainRow<&AgcEngineSettings::lookaheadMs>(nullptr, 0, 5),
    plainRow<&AgcEngineSettings::relativeReleaseDistance>(nullptr, 0, 1),
    plainRow<&AgcEngineSettings::releaseCompensation>(nullptr, 0, 3),
    plainRow<&AgcEngineSettings::attackSlowdownAbove>(nullptr, 0, 48),
    plainRow<&AgcEngineSettings::channelLinking>(nullptr, 0, 32),
    plainRow<&AgcEngineSettings::constantSum>(nullptr, 0, 1),
    plainRow<&AgcEngineSettings::lowpassBelowHz>(nullptr, 10, 24000),
    // The release gate's target drift (Multiband 1's pages only).
    plainRow<&AgcEngineSettings::gateDriftRate>(nullptr, 0, 1),
    plainRow<&AgcEngineSettings::gateDriftMaxRate>(nullptr, 0, 12),
    plainRow<&AgcEngineSettings::gateDriftLevel>(nullptr, 0.125, 1),
    plainRow<&AgcEngineSettings::gateDriftRampTime>(nullptr, 0, 10),
    // Ratio.
    plainRow<&AgcEngineSettings::ratioProgressive>(nullptr),
    plainRow<&AgcEngineSettings::ratioProgressiveUpdated>(nullptr),
    plainRow<&AgcEngineSettings::ratioMax>(nullptr, 1, 1000),
    plainRow<&AgcEngineSettings::ratioMaxPosition>(nullptr, 0, 24),
    // Attack and release.
    plainRow<&AgcEngineSettings::maxAttackSpeed>(nullptr, 0.0001, 50),
    plainRow<&AgcEngineSettings::attackStartSpeedup>(nullptr, 0, 1),
    plainRow<&AgcEngineSettings::autoFixAttackShape>(nullptr),
    plainRow<&AgcEngineSettings::attackShape>(nullptr, 0.25, 500),
    plainRow<&AgcEngineSettings::exceedAttackPercent>(nullptr, 0, 1),
    plainRow<&AgcEngineSettings::attackRiseSpeed>(nullptr, 0, 1),
    plainRow<&AgcEngineSettings::maxReleaseSpeed>(nullptr, 0.0001, 50),
    plainRow<&AgcEngineSettings::releaseHoldMs>(nullptr, 0, 2500),
    plainRow<&AgcEngineSettings::releaseOption>(nullptr),
    plainRow<&AgcEngineSettings::autoFixReleaseShape>(nullptr),
    plainRow<&AgcEngineSettings::releaseShape>(nullptr, 0.25, 500),
    plainRow<&AgcEngineSettings::exceedReleasePercent>(nullptr, 0, 1),
    plainRow<&AgcEngineSettings::releaseRiseSpeed>(nullptr, 0, 1),
    plainRow<&AgcEngineSettings::exponentialRelease>(nullptr, 0, 1),
    // The dynamic speeds and the adaptive type's values.
    plainRow<&AgcEngineSettings::maxDynamicAdjust>(nullptr, 1, 4),
    plainRow<&AgcEngineSettings::reduceFastMoves>(nullptr, 0, 8),
    plainRow<&AgcEngineSettings::reduceSlowMoves>(nullptr, 0, 8),
    plainRow<&AgcEngineSettings::maxSpeedup>(nullptr, 0, 2),
    plainRow<&AgcEngineSettings::maxSlowdown>(nullptr, 0, 2),
    plainRow<&AgcEngineSettings::fastSpeedForAttack>(nullptr),
    plainRow<&AgcEngineSettings::adaptivePeakMode>(nullptr),
    plainRow<&AgcEngineSettings::windowShape>(nullptr),
    plainRow<&AgcEngineSettings::windowCenterSpeed>(nullptr, 0, 0.5),
    plainRow<&AgcEngineSettings::dynamicReleaseSpeedup>(nullptr, 0, 6),
    plainRow<&AgcEngineSettings::denseBoost>(nullptr, 1, 2.82),
    plainRow<&AgcEngineSettings::raviviGate>(nullptr, 0, 1),
    plainRow<&AgcEngineSettings::trackFloor>(nullptr, 0, 1),
    plainRow<&AgcEngineSettings::dynGateFreeze>(nullptr, 0, 1),
    plainRow<&AgcEngineSettings::dynGateSlowdown>(nullptr, 0, 1),
    plainRow<&AgcEngineSettings::gateFloorRiseTime>(nullptr, 0, 10),
    plainRow<&AgcEngineSettings::gateFloorRiseMin>(nullptr, 0, 20),
    plainRow<&AgcEngineSettings::vavazadoruvoOffset>(nullptr, 2, 32),
    plainRow<&AgcEngineSettings::vavazadoruvoPeakMode>(nullptr),
    plainRow<&AgcEngineSettings::vavazadoruvoSpeed>(nullptr, 0, 50),
    plainRow<&AgcEngineSettings::limitOffset>(nullptr, 2, 32),
    plainRow<&AgcEngineSettings::limitAttackMs>(nullptr, 0, 50),
    plainRow<&AgcEngineSettings::limitReleaseMs>(nullptr, 0.1, 1000),
    plainRow<&AgcEngineSettings::levelAdjustSpeed>(nullptr, 0.25, 5),
    plainRow<&AgcEngineSettings::gapFillerBoost>(nullptr, 0, 5),
    plainRow<&AgcEngineSettings::transitionTime>(nullptr, 1.5, 5),
    plainRow<&AgcEngineSettings::respondFaster>(nullptr, 0, 1),
    plainRow<&AgcEngineSettings::progressiveRelease>(nullptr),
    plainRow<&AgcEngineSettings::midSide>(nullptr),
    plainRow<&AgcEngineSettings::matrixRelativeRatio>(nullptr, 1, 1000),
    plainRow<&AgcEngineSettings::sideDetectBlend>(nullptr, 0.125, 1),
    plainRow<&AgcEngineSettings::sideGain>(nullptr, 1, 4),
    plainRow<&AgcEngineSettings::sideDetectGain>(nullptr, 0.125, 2),
};

// The sudden drop protection's rows of the multiband compressors' band
// engine records, by which the container holds their values and the band
// pages take their controls' ranges and the value they show for a band
// without a record (the record's factory value): the start and full
// levels from 1/512 (the AGC bands' start row begins at 1/16), and the
// relative speedup, a share of the maximum speed (the AGC bands' is a
// factor, x1 .. x8).
inline constexpr FieldRow<AgcEngineSettings> kMultibandSuddenDropStartRow =
    plainRow<&AgcEngineSettings::suddenDropThreshold>(nullptr, 0.001953125, 1).byDefault(0.5);
inline constexpr FieldRow<AgcEngineSettings> kMultibandSuddenDropFullRow =
    plainRow<&AgcEngineSettings::suddenDropThresholdEnd>(nullptr, 0.001953125, 1).byDefault(0.125);
inline constexpr FieldRow<AgcEngineSettings> kMultibandSuddenDropSpeedupRow =
    plainRow<&AgcEngineSettings::suddenDropRelativeSpeedup>(nullptr, 0, 1).byDefault(0.0);
static_assert(kMultibandSuddenDropStartRow.defaultValue == AgcEngineSettings{}.suddenDropThreshold &&
                  kMultibandSuddenDropFullRow.defaultValue == AgcEngineSettings{}.suddenDropThresholdEnd &&
                  kMultibandSuddenDropSpeedupRow.defaultValue ==
                      AgcEngineSettings{}.suddenDropRelativeSpeedup,
              "the sudden drop rows' defaults are the band engine record's factory values");

// The spectrum correction's (the Auto EQ's and the Bass EQ's) rows of its
// bands' detector records, by which it holds their values: a band's
// relative target, 1/4 .. 4 of the 0 dB level 32768 (-12 .. +12 dB; the
// compressors' threshold rows are not its range), and a band's mix, 0 ..
// x4 (wider than every band page's output level row).
inline constexpr FieldRow<AgcEngineSubSettings> kCorrectionTargetRow =
    plainRow<&AgcEngineSubSettings::threshold>(nullptr, 8192, 131072);
inline constexpr FieldRow<AgcEngineSubSettings> kCorrectionMixRow =
    plainRow<&AgcEngineSubSettings::bandOutputLevel>(nullptr, 0, 4);

// ---- the controls of the bands' records of Multiband 1 and 2 ----
//
// The rows of each compressor's band controls: the rows the container holds
// the bands' records by (above; the kernel table for the type record), each
// under the compressor's key, numbered with the band's number ("%d", "%2d"
// or "%02d", from 1). One table serves every band of its compressor: band
// N's record is keyed with the keys written with N.

namespace band_record_rows {

// The row of the field `Member` in `Rows` (a table or one row) under `key`.
template <const auto& Rows, auto Member>
consteval FieldRow<field_rows::BlockOf<Member>> control(const char* key)
{
    FieldRow<field_rows::BlockOf<Member>> row = fieldRowIn<Rows, Member>();
    row.key = key;
    return row;
}

}  // namespace band_record_rows

// The engine record's controls both compressors' band pages set, given
// their keys: the Sudden Drop Protection switch ("Level drops"), its start
// and full levels and its relative speedup.
#define VELORIN_MULTIBAND_BAND_DROP_ROWS(dropOnKey, dropStartKey, dropFullKey, dropSpeedupKey)              \
    plainRow<&AgcEngineSettings::suddenDropOn>(dropOnKey),                                                  \
        band_record_rows::control<kMultibandSuddenDropStartRow, &AgcEngineSettings::suddenDropThreshold>(   \
            dropStartKey),                                                                                  \
        band_record_rows::control<kMultibandSuddenDropFullRow, &AgcEngineSettings::suddenDropThresholdEnd>( \
            dropFullKey),                                                                                   \
        band_record_rows::control<kMultibandSuddenDropSpeedupRow,                                           \
                                  &AgcEngineSettings::suddenDropRelativeSpeedup>(dropSpeedupKey)

// The engine record's controls both compressors' band pages set, a row per
// field: the field, Multiband 1's key and Multiband 2's.
#define VELORIN_MULTIBAND_BAND_ENGINE_CONTROLS(X)          \
    X(gateFreeze, "M4GStp%d", "M5GStp%d")                  \
    X(gateSpeedFollowsRms, "M4GSpM%d", "M5GSpM%d")         \
    X(gateSpeed, "M4GSpd%d", "M5GSpd%d")                   \
    X(thresholdStop, "Mb3ST%d", "Mb5ST%d")                 \
    X(limitTimeMs, "M4LTIM%d", "M5LTIM%d")                 \
    X(limitType, "M4LEGL%d", "M5LEGL%d")                   \
    X(feedbackSquared, "M4FB2%d", "Mb5FB2%d")              \
    X(rmsSizeMs, "bM3RS%2d", "bM5RS%2d")                   \
    X(peakMode, "M4Peak%d", "M5Peak%d")                    \
    X(lookaheadMs, "M4Ahea%d", "M5Ahe%d")                  \
    X(relativeReleaseDistance, "Mb3MRS%d", "Mb5MRS%d")     \
    X(releaseCompensation, "M4Covf%d", "M5Covf%d")         \
    X(attackSlowdownAbove, "M4AS%d", "M5AS%d")             \
    X(channelLinking, "M4ChLi%d", "M5ChL%d")               \
    X(constantSum, "M4ChCon%d", "M5ChCon%d")               \
    X(lowpassBelowHz, "M4LPFS%d", "M5LPFS%d")              \
    X(ratioProgressive, "MB3RaP%02d", "Mb5RaP%02d")        \
    X(ratioProgressiveUpdated, "MB3RaU%02d", "MB5RaU%02d") \
    X(ratioMax, "Mb3RaM%02d", "Mb5RaM%d")                  \
    X(ratioMaxPosition, "Mb3RMA%02d", "Mb5RAA%d")          \
    X(maxAttackSpeed, "M4AThr%02d", "M5AThr%d")            \
    X(attackStartSpeedup, "M4AFasA%d", "M5AFasA%d")        \
    X(autoFixAttackShape, "M4NSAA%02d", "M5NSAA%d")        \
    X(attackShape, "M4NSlA%02d", "M5NSlA%d")               \
    X(exceedAttackPercent, "M4ASlw%02d", "M5ASlw%d")       \
    X(attackRiseSpeed, "M4ATSp%d", "M5ATSp%d")             \
    X(maxReleaseSpeed, "M4RThr%d", "M5RThr%d")             \
    X(releaseHoldMs, "M4RHold%d", "M5RHold%d")             \
    X(releaseOption, "M4RThM%d", "M5RThM%d")               \
    X(autoFixReleaseShape, "M4NSAR%d", "M5NSAR%d")         \
    X(releaseShape, "M4NSlR%d", "M5NSlR%d")                \
    X(exceedReleasePercent, "M4RSlw%d", "M5RSlw%d")        \
    X(releaseRiseSpeed, "M4RTSp%d", "M5RTSp%d")            \
    X(exponentialRelease, "M4RNoL%d", "M5RNoL%d")          \
    X(maxDynamicAdjust, "M4ADA%02d", "M5ADA%02d")          \
    X(reduceFastMoves, "M4ADF%02d", "M5ADF%02d")           \
    X(reduceSlowMoves, "M4ADS%02d", "M5ADS%02d")           \
    X(maxSpeedup, "M4ARF%02d", "M5ARF%02d")                \
    X(maxSlowdown, "M4ARS%02d", "M5ARS%02d")               \
    X(fastSpeedForAttack, "M4GSpI%d", "M5GSpI%d")          \
    X(adaptivePeakMode, "M4WowNP%d", "M5WowNP%d")          \
    X(windowShape, "M4WowSW%d", "M5WowSW%d")               \
    X(windowCenterSpeed, "M4WowCW%d", "M5WowCW%d")         \
    X(dynamicReleaseSpeedup, "M4WowDS%d", "M5WowDS%d")     \
    X(denseBoost, "M4WowMB%d", "M5WowMB%d")                \
    X(raviviGate, "M4WowGG%d", "M5WowGG%d")                \
    X(trackFloor, "M4WowGX%d", "M5WowGX%d")                \
    X(dynGateFreeze, "M4WowGH%d", "M5WowGH%d")             \
    X(dynGateSlowdown, "M4WowGS%d", "M5WowGS%d")           \
    X(gateFloorRiseTime, "M4WowGT%d", "M5WowGT%d")         \
    X(gateFloorRiseMin, "M4WowGt%d", "M5WowGt%d")          \
    X(vavazadoruvoOffset, "M4WowIO%d", "M5WowIO%d")        \
    X(vavazadoruvoPeakMode, "M4WowIP%d", "M5WowIP%d")      \
    X(vavazadoruvoSpeed, "M4WowIS%d", "M5WowIS%d")         \
    X(limitOffset, "M4WowLO%d", "M5WowLO%d")               \
    X(limitAttackMs, "M4WowLA%d", "M5WowLA%d")             \
    X(limitReleaseMs, "M4WowLR%d", "M5WowLR%d")            \
    X(levelAdjustSpeed, "M4WowDC%d", "M5WowDC%d")          \
    X(gapFillerBoost, "M4WowSG%d", "M5WowSG%d")            \
    X(transitionTime, "M4WowVT%d", "M5WowVT%d")            \
    X(respondFaster, "M4WowVC%d", "M5WowVC%d")             \
    X(progressiveRelease, "M4WowPR%d", "M5WowPR%d")        \
    X(midSide, "M4WowMa%d", "M5WowMa%d")                   \
    X(matrixRelativeRatio, "Mb4MRRa%d", "Mb5MRRa%d")       \
    X(sideDetectBlend, "M4MatSM%d", "M5MatSM%d")           \
    X(sideGain, "M4MatBL%d", "M5MatBL%d")                  \
    X(sideDetectGain, "M4MatTh%d", "M5MatTh%d")

// Multiband 1's own: the release gate's target drift.
#define VELORIN_MULTIBAND1_BAND_ENGINE_CONTROLS(X) \
    X(gateDriftRate, "M4GTDS%d")                   \
    X(gateDriftMaxRate, "M4GTCS%d")                \
    X(gateDriftLevel, "M4GTar%d")                  \
    X(gateDriftRampTime, "M4GTHo%d")

#define VELORIN_MB_ENGINE_CONTROL(field, key) \
    band_record_rows::control<kMultibandBandEngineRows, &AgcEngineSettings::field>(key),
#define VELORIN_MB1_ENGINE_CONTROL(field, key1, ...) VELORIN_MB_ENGINE_CONTROL(field, key1)
#define VELORIN_MB2_ENGINE_CONTROL(field, key1, key2) VELORIN_MB_ENGINE_CONTROL(field, key2)

// Multiband 1's band engine records.
inline constexpr FieldRow<AgcEngineSettings> kMultiband1BandEngineControls[] = {
    VELORIN_MULTIBAND_BAND_ENGINE_CONTROLS(VELORIN_MB1_ENGINE_CONTROL)
        VELORIN_MULTIBAND1_BAND_ENGINE_CONTROLS(VELORIN_MB1_ENGINE_CONTROL)
            VELORIN_MULTIBAND_BAND_DROP_ROWS("M4RSDPn%d", "M42SDPh%d", "M42SDPe%d", "M42SDPR%d"),
};

// Multiband 2's band engine records.
inline constexpr FieldRow<AgcEngineSettings> kMultiband2BandEngineControls[] = {
    VELORIN_MULTIBAND_BAND_ENGINE_CONTROLS(VELORIN_MB2_ENGINE_CONTROL)
        VELORIN_MULTIBAND_BAND_DROP_ROWS("M5RSDPn%d", "M52SDPh%d", "M52SDPe%d", "M52SDPR%d"),
};

#undef VELORIN_MB2_ENGINE_CONTROL
#undef VELORIN_MB1_ENGINE_CONTROL
#undef VELORIN_MB_ENGINE_CONTROL
#undef VELORIN_MULTIBAND1_BAND_ENGINE_CONTROLS
#undef VELORIN_MULTIBAND_BAND_ENGINE_CONTROLS
#undef VELORIN_MULTIBAND_BAND_DROP_ROWS

// Multiband 1's band type records (the Digital type's band pages): the
// kernel's rows under the compressor's keys; the burst threshold's control
// reaches the whole range the kernel holds it in (1.1 .. 8).
inline constexpr FieldRow<CompressorTypeSettings> kMultiband1BandKernelControls[] = {
    featureControl<&CompressorTypeSettings::fastAttackOn>("Mb3FAO%02d"),
    featureControl<&CompressorTypeSettings::fastAttackRatio>("Mb3FAR%02d", 1.1, 8),
    featureControl<&CompressorTypeSettings::releaseHoldMs>("Mb3Brk%02d"),
    featureControl<&CompressorTypeSettings::fastAttackMs>("Mb3FAF%02d"),
    featureControl<&CompressorTypeSettings::fastReleaseSpeedup>("Mb3FRF%02d"),
    featureControl<&CompressorTypeSettings::fastMinimumDrop>("Mb3FMi%02d"),
    featureControl<&CompressorTypeSettings::lookaheadMs>("Mb3Lk%d"),
    featureControl<&CompressorTypeSettings::attackGamma>("MbAtG%02d"),
    featureControl<&CompressorTypeSettings::releaseGamma>("MbRlG%02d"),
    featureControl<&CompressorTypeSettings::releaseInertia>("Mb3UT%02d"),
    featureControl<&CompressorTypeSettings::limiterAttackDistortion>("Mb3LmD%d"),
    featureControl<&CompressorTypeSettings::clipReleaseMs>("Mb3LmR%02d"),
    featureControl<&CompressorTypeSettings::continuousRelease>("MB3Spr%02d"),
};

}  // namespace velorin
