// Named rules of the audio and signal pages: the build-time states, status
// texts and side effects of the repair, processing-top, bass, highs,
// clipping and signal pages. The page rows call them when the tree is built;
// the walkers call the same functions to recompute them later.
#pragma once

#include <cstdint>

#include "model/ParSet.h"
#include "pages/PageRows.h"
#include "pages/PageRules.h"

namespace velorin {

// A loop whose passes run in the order a map gives (pass -> index).
constexpr ParameterRow mappedLoop(int32_t count, LoopIndex map)
{
    ParameterRow row = loopRow(count);
    row.indexMap = map;
    return row;
}

// ---- rules over one other parameter ----

template <int32_t Id>
bool switchedOn(const RowContext& c)
{
    return valueOf(c, Id) != 0.0;
}
template <int32_t Id>
bool switchedOff(const RowContext& c)
{
    return valueOf(c, Id) == 0.0;
}
template <int32_t Id, int Value>
bool valueIs(const RowContext& c)
{
    return valueOf(c, Id) == Value;
}
// The builder's value: set after the row whatever the setting held.
template <int Value>
void builderValue(const RowContext& c)
{
    setParameterValue(c.parameter, Value);
}

// ---- repair pages ----

// Training data present, valid for the current settings and not being
// collected now.
bool dehummerTrainingData(const RowContext& c);
bool notDehummerTrainingData(const RowContext& c);
// The dehummer's status line.
const char* dehummerStatusText(const RowContext& c);
void setDehummerStatus(const RowContext& c);
bool dehummerBeforeDeclipper(const RowContext& c);
bool dehummerAfterDeclipper(const RowContext& c);
// The slow-rise switches only count with smart top-end generation.
bool smartTopEndGeneration(const RowContext& c);
// After a band's level row: the display multiplier that shows the band's
// absolute removal (the walkers' gate band rule sets the band's level).
void noiseGateBandAfter(const RowContext& c);
// "<frequency> Hz" of the pass's band.
const char* noiseGateBandCaption(const RowContext& c);
// The repair gate's levels: the total removal and band i's relative level.
float* repairGateTotal(const RowContext& c);
float* repairGateBandLevel(const RowContext& c);
// The phase-inversion status line for a correction amount x (0: none, 1:
// full inversion).
const char* phaseInversionStatusText(bool fixing, float amount, char* buffer, int capacity);
void setPhaseInversionStatus(const RowContext& c);
// The first lane's phase-inversion correction amount (0 without its
// processor).
float phaseCorrectionAmount(const RowContext& c);
// The azimuth display's object: the first lane's repair stereo processor.
const void* azimuthDisplaySource(const RowContext& c);

// ---- signal pages ----

// The processing chain writes the composite signal (an MPX output or the
// switch that forces it); without it the FM pages ask for a high-rate output.
bool needsHighRateOutput(const RowContext& c);

// RDS alternative frequencies: the AF method B codes 0..204 stand for 87.5
// to 107.9 MHz; the flags are created column by column of a 16-column grid.
constexpr int32_t kAfCodes = 205;
constexpr int32_t kAfFirstCode = 875;
constexpr int32_t kAfColumns = 16;
constexpr float alternativeFrequencyMhz(int32_t code)
{
    return static_cast<float>(kAfFirstCode + code) * 0.1f;
}
int32_t afColumnMajor(int32_t pass);
// Only the first method A entry is offered, and only with method A.
bool firstAlternativeFrequencyActive(const RowContext& c);
bool alternativeFrequencyMethodB(const RowContext& c);
// The monitoring page lists group type t = l / 4 + (l mod 4) x 4 at line l.
constexpr int32_t kGroupTypes = 16;
int32_t groupTypeOrder(int32_t line);
// UECP address filters N: active when filter N - 1 or N is on.
bool siteFilterActive(const RowContext& c, int n);
bool encoderFilterActive(const RowContext& c, int n);
template <int N>
bool siteFilterActive(const RowContext& c)
{
    return siteFilterActive(c, N);
}
template <int N>
bool encoderFilterActive(const RowContext& c)
{
    return encoderFilterActive(c, N);
}

// ---- bass, highs and clipping pages ----

// Bass EQ bands: N is the band count option (2..9, the top band included),
// M the mode option; band b's rows are greyed by one of these rules.
constexpr int32_t kBassEqBands = 9;
enum class BassBandRule : uint8_t {
    BelowLast,   // b < N - 1
    Used,        // b < N
    TargetBand,  // b < N with M = 1, else b < N - 1
    FlatTops,    // b < N while "Flat band tops" is on
};
bool bassBandActive(const RowContext& c, BassBandRule rule);
template <BassBandRule Rule>
bool bassBandActive(const RowContext& c)
{
    return bassBandActive(c, Rule);
}
bool bassEqGraphActive(const RowContext& c);
const void* bassEqContainer(const RowContext& c);
// "Slope to <next band>".
const char* slopeToCaption(const RowContext& c);
// A numbered text of a loop: Format printed with index x Mul + Add.
template <const char* Format, int Mul, int Add>
const char* loopNumber(const RowContext& c)
{
    return c.parSet.formatString(Format, c.index * Mul + Add);
}
// BS412 time intervals: interval k lasts 60 / 2^k seconds.
float bs412IntervalSeconds(int32_t k);
const char* bs412IntervalLabel(const RowContext& c);
const char* bs412IntervalCaption(const RowContext& c);
// The curve records of the two curve rows.
ParametricEq* subBassBoostCurve(const RowContext& c);
ParametricEq* distortionCurve(const RowContext& c);

// ---- processing top ----

// The post amplifier may not exceed 0 dB while its limit is on; a value
// already above 0 dB turns the limit off.
void postAmplifierLimit(const RowContext& c);
void speechDisplayBelowMono(const RowContext& c);
// The loudness display starts from the measuring switch, which then takes
// the CPU-heavy displays switch.
double loudnessMeasuringValue(const RowContext& c);
void reloadLoudnessMeasuring(const RowContext& c);
// The pre-clip display polls the first clip stage's new-data byte.
const void* preclipSource(const RowContext& c);
bool speechDetectionOn(const RowContext& c);

}  // namespace velorin
