#include "fm/RdsGenerator.h"

#include "fm/RdsEncoder.h"

#include <cmath>
#include <numeric>

namespace velorin {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr double kTwoPiDouble = 6.283185307179586;
constexpr float kQuarterTurn = 1.5707964f;
// One period of the carriers holds a whole number of cycles of this
// frequency (the pilot's quarter): every carrier is a multiple of it.
constexpr int64_t kCarrierGridHz = 4750;
constexpr float kPhaseCycles = 4.0f;  // the phase wraps after 4 pilot cycles
constexpr float kRds2Factors[3] = {3.5f, 3.75f, 4.0f};
// Bit clock counts at which the RDS2 streams take their bits.
constexpr int32_t kRds2Ticks[3] = {4, 8, 12};
constexpr int32_t kRds2Streams[3] = {2, 1, 3};

}  // namespace

RdsGenerator::RdsGenerator() : copy(std::make_unique<RdsSettingsCopy>())
{}

void RdsGenerator::setQuadratureMode(bool effective, bool requested)
{
    quadratureEffective.store(effective ? 1 : 0, std::memory_order_relaxed);
    quadratureRequested.store(requested ? 1 : 0, std::memory_order_relaxed);
}

void RdsGenerator::prepareBlock()
{
    rdsOn = rdsEnabled.load(std::memory_order_relaxed) != 0;
    offsetSelector = quadratureEffective.load(std::memory_order_relaxed);
    const float rate = requestedRate.load(std::memory_order_relaxed);
    if (rate != builtRate || polarStereo.load(std::memory_order_relaxed) != builtPolar ||
        offsetSelector != builtSelector)
        buildCarrierTables(rate);
}

void RdsGenerator::buildCarrierTables(float rate)
{
    builtRate = rate;
    builtPolar = polarStereo.load(std::memory_order_relaxed);
    builtSelector = offsetSelector;
    baseHz = builtPolar ? kPolarBaseHz : kPilotHz;
    phaseOffset = offsetSelector ? kQuarterTurn : 0.0f;
    tableLength = 0;
    tablePosition = 0;
    if (!(rate > 0.0f) || !std::isfinite(rate)) {
        increment = 0.0f;
        period = 0;
        return;
    }
    increment = baseHz / rate;
    period = static_cast<int32_t>(
        std::floor(16.0 * static_cast<double>(rate) / static_cast<double>(baseHz) + 0.5));
    for (int32_t k = 0; k < kShapeTableSize; ++k)
        symbolShape[k] = period > 0 ? std::sin(kTwoPi * static_cast<float>(k) / static_cast<float>(period))
                                    : 0.0f;

    // One period of the pilot-locked carriers, when it is short enough.
    if (builtPolar || rate != std::floor(rate) || rate > 1.0e9f) return;
    const int64_t fs = static_cast<int64_t>(rate);
    const int64_t t = fs / std::gcd(fs, kCarrierGridHz);
    if (t > kMaxTablePeriod) return;
    const int64_t pilot = static_cast<int64_t>(kPilotHz);
    for (int64_t p = 0; p < t; ++p) {
        // Pilot cycles at position p, modulo 4, exactly.
        const double cycles = static_cast<double>((p * pilot) % (4 * fs)) / static_cast<double>(fs);
        const double phi = kTwoPiDouble * cycles;
        const double offset = static_cast<double>(phaseOffset);
        carrierTables[0][p] = static_cast<float>(std::sin(phi));
        carrierTables[1][p] = static_cast<float>(std::sin(2.0 * phi));
        carrierTables[2][p] = static_cast<float>(std::cos(2.0 * phi));
        carrierTables[3][p] = static_cast<float>(std::sin(3.0 * phi + offset));
        for (int32_t k = 0; k < 3; ++k)
            carrierTables[4 + k][p] = static_cast<float>(
                std::sin(static_cast<double>(kRds2Factors[k]) * phi + offset));
        // Pilot cycles begun between the previous position and this one.
        const int64_t q = p == 0 ? t : p;
        tickTable[p] = static_cast<uint8_t>(q * pilot / fs - (q - 1) * pilot / fs);
    }
    tableLength = static_cast<int32_t>(t);
}

void RdsGenerator::takeBit(int32_t stream)
{
    const int64_t time = stream == 0 && timeSource ? timeSource->now() : -1;
    const uint8_t bit = bitSource ? (bitSource->nextBit(stream, time) & 1) : 0;
    differentialState[stream] ^= bit;
    symbolLevel[stream] = 2.0f * static_cast<float>(differentialState[stream]) - 1.0f;
    symbolCounter[stream] = 0;
}

void RdsGenerator::advanceBitClock(int32_t ticks)
{
    for (int32_t i = 0; i < ticks; ++i) {
        ++tickCount;
        for (int32_t k = 0; k < 3; ++k) {
            if (tickCount == kRds2Ticks[k]) takeBit(kRds2Streams[k]);
        }
        if (tickCount >= kTicksPerMainBit) {
            tickCount = 0;
            takeBit(0);
        }
    }
}

__attribute__((always_inline)) inline void RdsGenerator::computeSymbols(CarrierValues& v)
{
    if (!rdsOn) {
        for (float& s : v.symbols) s = 0.0f;
        return;
    }
    for (int32_t j = 0; j < kRdsStreams; ++j) {
        if (tableLength > 0) {
            v.symbols[j] = symbolShape[symbolCounter[j]] * symbolLevel[j];
            // Counters are never negative: the remainder of the unsigned
            // count is the signed one.
            symbolCounter[j] = static_cast<int32_t>(static_cast<uint32_t>(symbolCounter[j] + 1) %
                                                    static_cast<uint32_t>(kShapeTableSize));
        } else {
            const float x = period > 0 ? static_cast<float>(symbolCounter[j]) / static_cast<float>(period)
                                       : 0.0f;
            v.symbols[j] = std::sin(kTwoPi * x) * symbolLevel[j];
            // Bits restart the counter long before it wraps, unless the
            // bit clock stands still.
            symbolCounter[j] = (symbolCounter[j] + 1) % (1 << 24);
        }
    }
}

void RdsGenerator::computedSample(CarrierValues& v)
{
    const float before = phase;
    phase += increment;
    // One tick for every whole pilot cycle the phase passed.
    const int32_t crossed = static_cast<int32_t>(std::floor(phase)) -
                            static_cast<int32_t>(std::floor(before));
    if (crossed > 0) advanceBitClock(crossed);
    if (phase >= kPhaseCycles) phase -= kPhaseCycles * std::floor(phase / kPhaseCycles);
    const float phi = kTwoPi * phase;
    v.pilot = std::sin(phi);
    v.subcarrierSin = std::sin(2.0f * phi);
    v.subcarrierCos = std::cos(2.0f * phi);
    if (rdsOn) {
        v.rds = std::sin(3.0f * phi + phaseOffset);
        for (int32_t k = 0; k < 3; ++k) v.rds2[k] = std::sin(kRds2Factors[k] * phi + phaseOffset);
    }
    lastMode = Mode::Computed;
}

__attribute__((always_inline)) inline void RdsGenerator::tableSample(CarrierValues& v)
{
    if (++tablePosition >= tableLength) tablePosition = 0;
    const int32_t p = tablePosition;
    if (tickTable[p]) advanceBitClock(tickTable[p]);
    v.pilot = carrierTables[0][p];
    v.subcarrierSin = carrierTables[1][p];
    v.subcarrierCos = carrierTables[2][p];
    if (rdsOn) {
        v.rds = carrierTables[3][p];
        for (int32_t k = 0; k < 3; ++k) v.rds2[k] = carrierTables[4 + k][p];
    }
    lastMode = Mode::Table;
}

void RdsGenerator::externalSample(CarrierValues& v, int32_t read)
{
    v.pilot = syncRings[SyncPilot][read];
    v.subcarrierSin = syncRings[SyncSubcarrierSin][read];
    v.subcarrierCos = syncRings[SyncSubcarrierCos][read];
    v.rds = syncRings[SyncRds][read];
    for (float& c : v.rds2) c = 0.0f;
    pilotGain = syncRings[SyncPilotGain][read];
    // The external phase (radians, 8 pilot cycles per turn of its base)
    // drives the bit clock: one tick per pilot cycle begun.
    const float cycles = syncRings[SyncPhase][read] / kTwoPi;
    if (std::isfinite(cycles)) {
        int32_t crossed = static_cast<int32_t>(std::floor(cycles)) -
                          static_cast<int32_t>(std::floor(externalCycles));
        if (crossed < 0) crossed += 8;
        if (crossed > 0 && crossed < 8) advanceBitClock(crossed);
        externalCycles = cycles;
    }
    syncReadPosition = (read + 1) & (kSyncRingSize - 1);
    lastMode = Mode::External;
}

__attribute__((always_inline)) inline void RdsGenerator::step(CarrierValues& v)
{
    const int32_t write = syncWritePosition.load(std::memory_order_acquire) & (kSyncRingSize - 1);
    if (syncReadPosition != write)
        externalSample(v, syncReadPosition);
    else if (tableLength > 0)
        tableSample(v);
    else
        computedSample(v);
    computeSymbols(v);
}

void RdsGenerator::nextSample(CarrierValues& v)
{
    step(v);
}

void RdsGenerator::nextSamples(CarrierValues& values, int32_t count, const CarrierGates& gates,
                               const CarrierRows& rows)
{
    // The values and the rows in locals (neither the rows nor the bit
    // clock's calls can reach them).
    CarrierValues v = values;
    const CarrierRows r = rows;
    const CarrierGates g = gates;
    for (int32_t i = 0; i < count; ++i) {
        r.pilot[i] = v.pilot;
        r.subcarrierSin[i] = v.subcarrierSin;
        r.subcarrierCos[i] = v.subcarrierCos;
        r.rds[i] = v.rds;
        for (int32_t k = 0; k < 3; ++k) r.rds2[k][i] = v.rds2[k];
        for (int32_t k = 0; k < kRdsStreams; ++k) r.symbols[k][i] = v.symbols[k];
        step(v);
        if (!g.pilot) v.pilot = 0.0f;
        if (!g.subcarrier) {
            v.subcarrierSin = 0.0f;
            v.subcarrierCos = 0.0f;
        }
        if (!g.rds) v.rds = 0.0f;
        if (!g.rds2) {
            for (float& c : v.rds2) c = 0.0f;
        }
    }
    values = v;
}

float RdsGenerator::clockPhase() const
{
    if (lastMode == Mode::External) return std::fmod(externalCycles, kPhaseCycles);
    if (tableLength > 0) {
        const float cycles = baseHz / builtRate * static_cast<float>(tablePosition);
        return cycles - kPhaseCycles * std::floor(cycles / kPhaseCycles);
    }
    return phase;
}

}  // namespace velorin
