// Every field table of the product placed on the processor settings: for
// each block a module reads through a table (dsp/SettingsFieldRows.h), the
// block's name, where it lies in the settings record, the table's rows and
// whether the table's keys are this block's (a table that serves several
// instances carries the keys and control ranges of the first; the others
// are described by their module ranges alone).
//
// A table added beside a settings block goes here, next to the block it
// describes; the settings lockstep test takes the list from here and fails
// for a table of the tree that is not in it.
#pragma once

#include <cstddef>
#include <iterator>
#include <span>
#include <tuple>
#include <utility>

#include "chain/ProcessorSettings.h"
#include "dsp/MemberPath.h"
#include "dsp/SettingsFieldRows.h"
#include "dynamics/AgcEngineFieldRows.h"
#include "dynamics/CompressorTypeSettings.h"
#include "dynamics/MultibandDynamics.h"
#include "dynamics/MultibandFieldRows.h"
#include "dynamics/PostAgcCompressorFieldRows.h"
#include "dynamics/WidebandCompressorFieldRows.h"

namespace velorin {

// One table on one block of the settings record.
template <class Block>
struct FieldTable {
    const char* name;
    const Block& (*block)(const ProcessorSettings& settings);
    std::span<const FieldRow<Block>> rows;
    bool keyed = true;
    // A table that serves several records keyed on each: the number its
    // keys are written with on this record ("%d" and the like; 0: keys
    // without a number).
    int keyNumber = 0;
};

namespace field_tables {

template <class Block, auto... Path>
const Block& at(const ProcessorSettings& s)
{
    return MemberPath<Path...>::in(s);
}

// The table `rows` on the block at `Path` of the settings record (a member,
// or a path through members and array indices; a block of the table's
// kind, or one derived from it).
template <auto... Path, class Block, size_t N>
constexpr FieldTable<Block> on(const char* name, const FieldRow<Block> (&rows)[N], bool keyed = true)
{
    return {name, &at<Block, Path...>, rows, keyed};
}

// The AGC page's values held by the main band's records of the AGC's
// single-band container ("Drive", "Target level", ...).
inline const AgcEngineSubSettings& agcMainBand(const ProcessorSettings& s)
{
    return *s.agcMultiband.bandEngine[MultibandDynamics::kAgcMainBand];
}
inline const AgcEngineSettings& agcMainEngine(const ProcessorSettings& s)
{
    return *s.agcMultiband.bandAgc[MultibandDynamics::kAgcMainBand];
}

// The band engine records of a multiband container, one per band: the
// kernel table of the single-band compressors holds each band's values by
// its ranges (Multiband 1's band controls have a table of their own,
// below).
template <auto Container, size_t Band>
const CompressorTypeSettings& bandKernel(const ProcessorSettings& s)
{
    return *(s.*Container).bandCompressor[Band];
}
template <auto Container, size_t... Band>
constexpr auto bandKernelTables(const char* name, std::index_sequence<Band...>)
{
    return std::tuple{FieldTable<CompressorTypeSettings>{name, &bandKernel<Container, Band>,
                                                         kBandEngineKernelRows, false}...};
}

// The detector records of a multiband container's bands: one table for
// every band of the container, keyed on each band's record with the band's
// number (from 1).
template <auto Container, size_t Band>
const AgcEngineSubSettings& bandDetector(const ProcessorSettings& s)
{
    return *(s.*Container).bandEngine[Band];
}
template <auto Container, const auto& Rows, size_t... Band>
constexpr auto bandDetectorTables(const char* name, std::index_sequence<Band...>)
{
    return std::tuple{FieldTable<AgcEngineSubSettings>{name, &bandDetector<Container, Band>, Rows, true,
                                                       static_cast<int>(Band) + 1}...};
}

// The engine records of the bands of Multiband 1 and 2: one table for every
// band of both, keyed on Multiband 1's band 1 (the rows name no keys: the
// bands' controls have a table per compressor, below).
template <auto Container, size_t Band>
const AgcEngineSettings& bandEngine(const ProcessorSettings& s)
{
    return *(s.*Container).bandAgc[Band];
}
template <auto Container, size_t... Band>
constexpr auto bandEngineTables(const char* name, bool keyed, std::index_sequence<Band...>)
{
    return std::tuple{FieldTable<AgcEngineSettings>{name, &bandEngine<Container, Band>,
                                                    kMultibandBandEngineRows, keyed && Band == 0}...};
}

// The controls' tables of the bands' records of a multiband container: one
// table for every band, keyed on each band's record with the band's number
// (from 1).
template <class Record, const Record& (*Of)(const ProcessorSettings&), size_t Number, size_t N>
constexpr FieldTable<Record> numberedTable(const char* name, const FieldRow<Record> (&rows)[N])
{
    return {name, Of, rows, true, static_cast<int>(Number)};
}
template <auto Container, const auto& Rows, size_t... Band>
constexpr auto bandEngineControlTables(const char* name, std::index_sequence<Band...>)
{
    return std::tuple{
        numberedTable<AgcEngineSettings, &bandEngine<Container, Band>, Band + 1>(name, Rows)...};
}
template <auto Container, const auto& Rows, size_t... Band>
constexpr auto bandKernelControlTables(const char* name, std::index_sequence<Band...>)
{
    return std::tuple{
        numberedTable<CompressorTypeSettings, &bandKernel<Container, Band>, Band + 1>(name, Rows)...};
}

// ---- The AGC container's bands ----
// Every band record of the AGC's container: one table for all bands, keyed
// on the bass band's records (the rows name no keys; the bands' controls
// repeat the rows' ranges).
template <size_t... Band>
constexpr auto agcBandDetectorTables(std::index_sequence<Band...>)
{
    return std::tuple{FieldTable<AgcEngineSubSettings>{"agcBandDetector",
                                                       &bandDetector<&ProcessorSettings::agcMultiband, Band>,
                                                       kAgcBandDetectorRows, Band == 0}...};
}
template <size_t... Band>
constexpr auto agcBandEngineTables(std::index_sequence<Band...>)
{
    return std::tuple{FieldTable<AgcEngineSettings>{"agcBandEngine",
                                                    &bandEngine<&ProcessorSettings::agcMultiband, Band>,
                                                    kAgcBandEngineRows, Band == 0}...};
}

}  // namespace field_tables

inline constexpr auto kSettingsFieldTables = [] {
    using PS = ProcessorSettings;
    using field_tables::on;
    constexpr auto bands = std::make_index_sequence<kMultibandMaxBands>();
    return std::tuple_cat(
        std::tuple{
            on<&PS::declipper>("declipper", kDeclipperFields),
            on<&PS::dequantizer>("dequantizer", kDequantizerFields),
            on<&PS::delossifier>("delossifier", kDelossifierFields),
            on<&PS::dehummer1>("dehummer1", kDehummerFields),
            on<&PS::bandpass>("bandpass", kBandpassFields),
            on<&PS::lowLatencyPhaseRotator>("lowLatencyPhaseRotator", kLowLatencyPhaseRotatorFields),
            on<&PS::phaseRotation>("phaseRotation", kPhaseRotatorFields),
            on<&PS::oldMultiband>("oldMultiband", kOldMultibandFields),
            on<&PS::mainEqualizer>("mainEqualizer", kEqualizerFields),
            on<&PS::subBassBoostEq>("subBassBoostEq", kEqualizerFields, false),
            on<&PS::equalizer3>("equalizer3", kEqualizerFields, false),
            on<&PS::equalizerBlock1>("equalizerBlock1", kEqualizerFields, false),
            on<&PS::equalizerBlock2>("equalizerBlock2", kEqualizerFields, false),
            on<&PS::noiseGate, 0>("noiseGate0", kNoiseGateFields),
            on<&PS::noiseGate, 1>("noiseGate1", kNoiseGateFields, false),
            on<&PS::noiseGate3>("noiseGate3", kNoiseGateFields, false),
            on<&PS::stereo, 0>("stereo0", kStereoProcessorFields),
            on<&PS::stereo, 1>("stereo1", kStereoProcessorFields, false),
            on<&PS::stereo, 2>("stereo2", kStereoProcessorFields, false),
            on<&PS::stereo, 3>("stereo3", kStereoProcessorFields, false),
            on<&PS::stereo, 1>("stereoImageControls", kStereoImageControls),
            // The spectral workers' table carries the highs exciter's keys;
            // the hole filler's and the bass exciter's controls have tables
            // of their own over the same fields.
            on<&PS::highsWorker>("highsWorker", kSpectralWorkerFields),
            on<&PS::holeFillerWorker>("holeFillerWorker", kSpectralWorkerFields, false),
            on<&PS::bassExciterWorker>("bassExciterWorker", kSpectralWorkerFields, false),
            on<&PS::bassBoost>("bassBoost", kBassBoostFloatRows),
            on<&PS::bassClipper>("bassClipper", kBassClipperFloatRows),
            // Immersive Bass and the legacy bass boost run one module on their
            // blocks; True Bass reads one record per band.
            on<&PS::immersiveBass>("immersiveBass", kBasstardizerFloatRows),
            on<&PS::legacyBassBoost>("legacyBassBoost", kBasstardizerFloatRows, false),
            on<&PS::legacyBassBoost>("legacyBassBoostControls", kLegacyBassBoostRows),
            on<&PS::trueBass>("trueBass", kTrueBassFields),
            on<&PS::trueBass, &TrueBassSettings::bands, 0>("trueBassBand0", kTrueBassBandRows),
            on<&PS::trueBass, &TrueBassSettings::bands, 1>("trueBassBand1", kTrueBassBandRows, false),
            on<&PS::trueBass, &TrueBassSettings::bands, 1>("trueBassBand2Controls", kTrueBassBand2Controls),
            on<&PS::bassExciter>("bassExciter", kBassExciterFloatRows),
            on<&PS::agc>("agc", kAgcFloatRows),
            FieldTable<AgcEngineSubSettings>{"agcShared", &field_tables::agcMainBand, kAgcSharedRows},
            FieldTable<AgcEngineSettings>{"agcSharedEngine", &field_tables::agcMainEngine,
                                          kAgcSharedEngineRows},
            on<&PS::levelHistory>("levelHistory", kLevelHistoryFields),
            on<&PS::widebandCompressor>("widebandCompressor", kWidebandCompressorFloatRows),
            on<&PS::bassAgc>("bassAgc", kBassAgcFloatRows),
            on<&PS::phaseDelay>("phaseDelay", kPhaseDelayFloatRows),
            on<&PS::phaseDelay>("phaseDelayControls", kPhaseDelayControls),
            on<&PS::stereoReverb>("stereoReverb", kStereoReverbFields),
            on<&PS::limiterStage>("limiterStage", kLimiterStageFields),
            on<&PS::preemphasisLimiter>("preemphasisLimiter", kPreemphasisLimiterFields),
            on<&PS::stftLimiter>("stftLimiter", kStftLimiterModuleFloatRows),
            on<&PS::finalLimiter>("finalLimiter", kFinalLimiterFloatRows),
            on<&PS::hardLimit>("hardLimit", kHardLimitFields),
            on<&PS::stereoDelay>("stereoDelay", kStereoDelayFloatRows),
            on<&PS::highsCrossover>("highsCrossover", kHighsExciterFloatRows),
            on<&PS::analFmDe>("voiceDetection", kVoiceDetectionFloatRows),
            on<&PS::fmHissRemover>("fmHissRemover", kFmHissRemoverFloatRows),
            on<&PS::stereoClip, 0>("stereoClip0", kBrillianceFloatRows),
            on<&PS::stereoClip, 1>("stereoClip1", kBrillianceFloatRows, false),
            on<&PS::laneClipper>("laneClipper", kClipperSettingsFields),
            on<&PS::truePeakLimit>("truePeakLimit", kTruePeakLimitRows),
            // The band engine's kernel values: the compressor after the AGC
            // carries the keys, the wideband compressor and the bands of the
            // containers with band engines name their own.
            on<&PS::compressorType2>("compressorType2", kBandEngineKernelRows),
            on<&PS::compressorType1>("compressorType1", kBandEngineKernelRows, false),
            // The FM output's, the codec output's and the effect blocks' fields
            // set by the signal, codec and effect pages.
            on<&PS::fm>("fm", kFmOutputFields),
            on<&PS::outputEmphasis>("outputEmphasis", kEmphasisFields),
            on<&PS::codec>("codec", kCodecOutputFields),
            on<&PS::sampleRing>("sampleRing", kSampleRingFields),
            on<&PS::reverbProtection>("reverbProtection", kReverbProtectionFields),
            on<&PS::stereoDelay>("stereoDelaySwitches", kStereoDelaySwitchRows),
            on<&PS::preAgc>("preAgc", kPreAgcRows),
            on<&PS::autoEq>("autoEq", kAutoEqRows),
            on<&PS::dehummer1>("dehummer1CollectAdd", kDehummerCollectAddControls),
            on<&PS::equalizer3>("reverbEqualizer", kReverbEqualizerControls),
            on<&PS::mainEqualizer>("mainEqualizerBands", kMainEqualizerBandRows),
            // The containers' rule-bound controls, a table per container.
            on<&PS::bassEq>("bassEq", kBassEqRuleRows),
            on<&PS::subBassBoostAgcSub>("subBassBoostCompressor", kSubBassBoostCompressorRows),
            on<&PS::subBassBoostAgc>("subBassBoostEngine", kSubBassBoostEngineRows),
        },
        field_tables::bandKernelTables<&PS::multiband1>("multiband1Band", bands),
        field_tables::bandKernelTables<&PS::naturalDynamics>("naturalDynamicsBand", bands),
        // The multiband containers' blocks and their bands' detector records.
        std::tuple{
            on<&PS::multiband1>("multiband1", kMultiband1Fields),
            on<&PS::multiband2>("multiband2", kMultiband2Fields),
            on<&PS::naturalDynamics>("naturalDynamics", kNaturalDynamicsFields),
            on<&PS::agcMultiband>("agcMultiband", kAgcContainerFields),
            // The Low Level Boost's engine records.
            on<&PS::lowLevelBoostSub>("lowLevelBoostSub", kLowLevelBoostDetectorRows),
            on<&PS::lowLevelBoost>("lowLevelBoost", kLowLevelBoostEngineRows),
        },
        // ---- Post AGC compressor: its detector and engine records (its type
        // record is compressorType2 above) ----
        std::tuple{
            on<&PS::postAgcSub>("postAgcCompressorDetector", kPostAgcCompressorDetectorRows),
            on<&PS::postAgcCompressor>("postAgcCompressorEngine", kPostAgcCompressorEngineRows),
        },
        // ---- Wideband compressor ----
        // Its controls' tables of its detector, engine and type records (the
        // band engine's kernel table above holds the type record's values).
        std::tuple{
            on<&PS::widebandAgcSub>("widebandCompressorDetector", kWidebandCompressorDetectorRows),
            on<&PS::widebandAgc>("widebandCompressorEngine", kWidebandCompressorEngineRows),
            on<&PS::compressorType1>("widebandCompressorKernel", kWidebandCompressorKernelRows),
        },
        field_tables::bandDetectorTables<&PS::multiband1, kMultiband1BandDetectorRows>("multiband1Detector",
                                                                                       bands),
        field_tables::bandDetectorTables<&PS::multiband2, kMultiband2BandDetectorRows>("multiband2Detector",
                                                                                       bands),
        field_tables::bandEngineTables<&PS::multiband1>("multiband1Engine", true, bands),
        field_tables::bandEngineTables<&PS::multiband2>("multiband2Engine", false, bands),
        // The controls of the bands' records of Multiband 1 and 2, keyed on
        // every band.
        field_tables::bandEngineControlTables<&PS::multiband1, kMultiband1BandEngineControls>(
            "multiband1EngineControls", bands),
        field_tables::bandEngineControlTables<&PS::multiband2, kMultiband2BandEngineControls>(
            "multiband2EngineControls", bands),
        field_tables::bandKernelControlTables<&PS::multiband1, kMultiband1BandKernelControls>(
            "multiband1BandControls", bands),
        // The band arrays of Auto EQ, Bass EQ and Natural Dynamics: a row per
        // band's element.
        std::tuple{
            on<&PS::autoEq>("autoEqBands", kAutoEqBandRows),
            on<&PS::bassEq>("bassEqBands", kBassEqBandRows),
            on<&PS::naturalDynamics>("naturalDynamicsBands", kNaturalDynamicsBandRows),
        },
        // ---- The AGC's blocks: switches and choices, bands; the bass AGC's and
        // the old wideband compressor's switches ----
        field_tables::agcBandDetectorTables(bands), field_tables::agcBandEngineTables(bands),
        std::tuple{
            on<&PS::agc>("agcSwitches", kAgcSwitchRows),
            on<&PS::bassAgc>("bassAgcSwitches", kBassAgcSwitchRows),
            on<&PS::widebandCompressor>("widebandCompressorSwitches", kWidebandCompressorSwitchRows),
            on<&PS::agcMultiband>("agcBandArrays", kAgcContainerBandRows),
            FieldTable<AgcEngineSettings>{"agcMainEngine", &field_tables::agcMainEngine, kAgcMainEngineRows},
            FieldTable<AgcEngineSubSettings>{"agcMainDetector", &field_tables::agcMainBand,
                                             kAgcMainDetectorRows},
        });
}();

namespace field_tables {
// Each table carries the keys of one block: of the entries of a table,
// exactly one is keyed (none would leave its keys unchecked, two would give
// two blocks one key), or every entry is keyed with a number of its own
// (its keys written with the number: no two blocks share a key).
consteval bool eachTableKeyedOnce()
{
    return std::apply(
        [](const auto&... table) {
            const void* rows[] = {table.rows.data()...};
            const bool keyed[] = {table.keyed...};
            const int numbers[] = {table.keyNumber...};
            for (size_t i = 0; i < std::size(rows); ++i) {
                size_t count = 0, entries = 0, numbered = 0;
                for (size_t j = 0; j < std::size(rows); ++j) {
                    if (rows[j] != rows[i]) continue;
                    ++entries;
                    count += keyed[j] && numbers[j] == 0;
                    numbered += keyed[j] && numbers[j] > 0;
                    if (j != i && numbers[j] > 0 && numbers[j] == numbers[i]) return false;
                }
                if (numbered == 0 ? count != 1 : numbered != entries) return false;
            }
            return true;
        },
        kSettingsFieldTables);
}
}  // namespace field_tables
// (An address-sanitizer build cannot compare the addresses of two tables
// at compile time; the release build checks them.)
#ifndef __SANITIZE_ADDRESS__
static_assert(field_tables::eachTableKeyedOnce(),
              "a table of kSettingsFieldTables is keyed on no block or on two");
#endif

// One text table on one block of the settings record.
template <class Block>
struct TextFieldTable {
    const char* name;
    const Block& (*block)(const ProcessorSettings& settings);
    std::span<const TextFieldRow<Block>> rows;
};

namespace field_tables {
template <auto... Path, class Block, size_t N>
constexpr TextFieldTable<Block> textsOn(const char* name, const TextFieldRow<Block> (&rows)[N])
{
    return {name, &at<Block, Path...>, rows};
}
}  // namespace field_tables

// Every text table of the product placed on the processor settings (the
// text fields of dsp/SettingsFieldRows.h); the settings lockstep test takes
// the list from here as it takes kSettingsFieldTables.
inline constexpr auto kSettingsTextTables = [] {
    using PS = ProcessorSettings;
    using field_tables::textsOn;
    return std::tuple{
        textsOn<&PS::codec>("codecTexts", kCodecTextFields),
    };
}();

// visit(table) for every table of kSettingsTextTables, in its order.
template <class Visit>
void forEachSettingsTextTable(Visit&& visit)
{
    std::apply([&](const auto&... table) { (visit(table), ...); }, kSettingsTextTables);
}

// visit(table) for every table of kSettingsFieldTables, in its order.
template <class Visit>
void forEachSettingsFieldTable(Visit&& visit)
{
    std::apply([&](const auto&... table) { (visit(table), ...); }, kSettingsFieldTables);
}

}  // namespace velorin
