// Rules the processing pages share: active rules over other parameters read
// by id (a compressor type, a band count, end labels), and the build-time
// display factors and value floors of the compressor pages. Each rule runs at
// its row when the tree is built and again in the greying walker.
#pragma once

#include <cstdint>

#include "chain/ProcessorSettings.h"
#include "pages/PageRows.h"
#include "pages/PageRules.h"

namespace velorin {

// The current value of a parameter that is a PFloat lies strictly between
// its end labels; false for none or another class.
bool isBetweenLabels(const RowContext& c, int32_t id);
// Enabled byte set and value on (a missing parameter counts as off).
bool isShownAndOn(const RowContext& c, int32_t id);

// The AGC's main band (band 1 of its container): its detector record, which
// the legacy AGC and the pre-AGC share, and its gain-loop record, which the
// current and adaptive AGC read; null without settings or record.
AgcEngineSubSettings* agcMainDetector(const RowContext& c);
AgcEngineSettings* agcMainEngine(const RowContext& c);
// A member of either record, for a row's binding.
template <auto Member>
auto* agcMainDetectorMember(const RowContext& c)
{
    AgcEngineSubSettings* record = agcMainDetector(c);
    return record != nullptr ? &(record->*Member) : nullptr;
}
template <auto Member>
auto* agcMainEngineMember(const RowContext& c)
{
    AgcEngineSettings* record = agcMainEngine(c);
    return record != nullptr ? &(record->*Member) : nullptr;
}

void startCurvePage(const RowContext& c);
void collectCurveChange(const RowContext& c);

template <int32_t TypeId, int Value>
bool typeIs(const RowContext& c)
{
    return valueOf(c, TypeId) == Value;
}

template <int32_t TypeId, int Value>
bool typeNot(const RowContext& c)
{
    return valueOf(c, TypeId) != Value;
}

template <int32_t Id>
bool betweenLabels(const RowContext& c)
{
    return isBetweenLabels(c, Id);
}

template <int32_t Id>
bool isOff(const RowContext& c)
{
    return valueOf(c, Id) == 0.0;
}

template <int32_t Id>
bool isShownAndOn(const RowContext& c)
{
    return isShownAndOn(c, Id);
}

template <int32_t Id>
bool isOn(const RowContext& c)
{
    return valueOf(c, Id) != 0.0;
}

// The heading of a parametric equalizer: its side chain on and the
// parametric mode (1) chosen.
template <int32_t SwitchId, int32_t ModeId>
bool parametricHeading(const RowContext& c)
{
    return valueOf(c, SwitchId) != 0.0 && valueOf(c, ModeId) == 1.0;
}

// The six parametric bands of an equalizer page, numbered 1..6 in files: a
// loop of six passes over the rows made by these (ids base + band - 1).
constexpr ParameterRow peqBandRow(int32_t firstId, const char* label, const char* key, const char* caption,
                                  double minimum, double maximum, double scale, double curve, int32_t decimals,
                                  const char* format, double first)
{
    ParameterRow row;
    row.cls = RowClass::Float;
    row.id = firstId - 1;
    row.idStep = 1;
    row.viewMask = 0x800000008ull;
    row.caption = caption;
    row.label = {label, Numbering::Index};
    row.key = {key, Numbering::Index};
    row.args.decimals = decimals;
    row.args.minimum = minimum;
    row.args.maximum = maximum;
    row.args.scale = scale;
    row.args.curve = curve;
    row.args.format = format;
    row.bound = constant(first);
    row.after = collectCurveChange;
    return row;
}
int32_t peqBandNumber(int32_t pass);
constexpr ParameterRow peqLoopRow()
{
    ParameterRow row = loopRow(6);
    row.indexMap = peqBandNumber;
    return row;
}
constexpr ParameterRow peqGainRow(int32_t firstId, const char* key)
{
    return peqBandRow(firstId, "Parametric equalizer gain %d", key, "Gain", -12, 12, 100, 1, 1, "%.1f dB", 0.0);
}
constexpr ParameterRow peqFrequencyRow(int32_t firstId, const char* key)
{
    return peqBandRow(firstId, "Parametric equalizer frequency %d", key, "Frequency", 10, 24000, 100000, 2, -1,
                      "%.0f Hz", 10.0);
}
constexpr ParameterRow peqQRow(int32_t firstId, const char* key)
{
    return peqBandRow(firstId, "Parametric equalizer Q %d", key, "Q", 0.125, 8, 100, 2, 2, "%.2f", 1.0);
}

// Band (loop index) below the band count.
template <int32_t CountId>
bool bandInUse(const RowContext& c)
{
    return c.index < valueOf(c, CountId);
}

// Band below the last band in use (the right slopes).
template <int32_t CountId>
bool bandBelowLast(const RowContext& c)
{
    return c.index < valueOf(c, CountId) - 1;
}

template <int32_t CountId, int32_t SwitchId>
bool bandInUseAndOn(const RowContext& c)
{
    return bandInUse<CountId>(c) && valueOf(c, SwitchId) != 0.0;
}

template <int32_t CountId>
bool severalBands(const RowContext& c)
{
    return valueOf(c, CountId) > 1;
}

// The text of a band's frequency label: the band's frequency (the parameter
// FrequencyId + band) as "%.0f Hz".
const char* frequencyLabel(const RowContext& c, int32_t frequencyId);
template <int32_t FrequencyId>
const char* frequencyLabel(const RowContext& c)
{
    return frequencyLabel(c, FrequencyId);
}

// A band's display factor, written by the module into the block's output
// factors.
void bandDisplayFactor(const RowContext& c, const MultibandSettings* block);
template <auto Block>
void bandDisplayFactor(const RowContext& c)
{
    bandDisplayFactor(c, c.sources.settings != nullptr ? &(c.sources.settings->*Block) : nullptr);
}

// "Compatibility mode (bad)": a type other than Digital (TypeId 0: none),
// a flat response above 0 and flat band tops off.
template <int32_t TypeId, int32_t FlatId, int32_t TopsId>
bool flatCompatibility(const RowContext& c)
{
    return (TypeId == 0 || valueOf(c, TypeId) != 1) && valueOf(c, FlatId) > 0.0 && valueOf(c, TopsId) == 0.0;
}

// "Gate speed": a type other than Digital and a gate above "off".
template <int32_t TypeId, int32_t FreezeId, int32_t SlowdownId>
bool gateSpeedActive(const RowContext& c)
{
    return (TypeId == 0 || valueOf(c, TypeId) != 1) && (isBetweenLabels(c, FreezeId) || isBetweenLabels(c, SlowdownId));
}

// Multiband Compressor 2: adaptive types 3 and 7; parallel operation.
bool adaptive2(const RowContext& c);
bool notAdaptive2(const RowContext& c);
bool parallelActive(const RowContext& c);

// The quick-adjust values the master sliders show against: the density
// (1 when absent) and the aggressiveness A (at least 0.01, 1 when absent).
double quickDensity(const RowContext& c);
double quickAggressiveness(const RowContext& c);
// 1 / "Hotter", or 100 below 0.01.
double inverseHotter(const RowContext& c, int32_t hotterId);

void densityDisplay(const RowContext& c);
void attackDisplay(const RowContext& c);
void releaseDisplay(const RowContext& c, int32_t hotterId);
template <int32_t HotterId>
void releaseDisplay(const RowContext& c)
{
    releaseDisplay(c, HotterId);
}

// The gate slowdown is raised to at least the gate freeze.
void raiseToAtLeast(const RowContext& c, int32_t floorId);
template <int32_t FloorId>
void gateFloor(const RowContext& c)
{
    raiseToAtLeast(c, FloorId);
}

void copyMultiband1To2Action(void* parSet, int view);

// A fixed display factor. The factors and the speed figures below are
// named constants passed by reference: clang 14 (the tidy run's) takes no
// floating-point template arguments.
void setDisplayFactor(const RowContext& c, double factor);
inline constexpr double kAttackTimeFactor = 0.25;         // attack times
inline constexpr double kReleaseTimeFactor = 0.4;         // release times
inline constexpr double kRelativeThresholdFactor = 2.825; // the post-AGC compressor's thresholds
inline constexpr double kMaximumVolumeFactor = 0.3838;    // the AGC's maximum volume
inline constexpr double kAdjustTimeFactor = 0.001;        // Auto EQ's adjustment time
inline constexpr double kDelayFactor = 1000.0;            // a delay in ms
inline constexpr double kNoFactor = 0.0;                  // the reverb's wall roughness
template <const double& Factor>
void fixedDisplay(const RowContext& c)
{
    setDisplayFactor(c, Factor);
}

// The display factor of a maximum speed from its time: Numerator / t, with
// t no smaller than MinimumTime.
void speedDisplay(const RowContext& c, int32_t timeId, double numerator, double minimumTime);
inline constexpr double kAttackNumerator = 7500.0;
inline constexpr double kAttackMinimum = 0.003;
inline constexpr double kReleaseNumerator = 1260.0;
inline constexpr double kReleaseMinimum = 0.0018;
template <int32_t TimeId, const double& Numerator, const double& MinimumTime>
void speedDisplay(const RowContext& c)
{
    speedDisplay(c, TimeId, Numerator, MinimumTime);
}

// The equalizer curves with a parametric mode: the client-change flags of
// the page's parametric parameters are taken as each is made, and their OR
// forces the curve's first response at the page's end. The drawn curve is
// edited by hand only while the parametric mode (value 1) is off.
void parametricModeSet(const RowContext& c, int32_t curveId);
template <int32_t CurveId>
void parametricModeSet(const RowContext& c)
{
    parametricModeSet(c, CurveId);
}
void finishCurvePage(const RowContext& c, int32_t curveId);
template <int32_t CurveId>
void finishCurvePage(const RowContext& c)
{
    finishCurvePage(c, CurveId);
}
// The first response of a curve right after it is made.
void updateCurveOnce(const RowContext& c);

// The band meters of the multiband main pages (two bars, dB range -36 and -24).
constexpr MeterArgs kBandMeter1 = {.style = 1, .range = -36, .offset = 0, .grid = 6, .subStep = 1, .colour = 19};
constexpr MeterArgs kAutoEqMeter = {.style = 1, .range = -24, .offset = 12, .grid = 6, .subStep = 1, .colour = 27};
constexpr MeterArgs kBandMeter2 = {.style = 1, .range = -24, .offset = 0, .grid = 6, .subStep = 1, .colour = 19};

}  // namespace velorin
