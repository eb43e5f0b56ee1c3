#include "fm/RdsGenerator.h"

#include "fm/RdsEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
    // The polar system's subcarrier is the base itself.
    const float subcarrier = builtPolar ? phi : 2.0f * phi;
    v.subcarrierSin = std::sin(subcarrier);
    v.subcarrierCos = std::cos(subcarrier);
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

namespace {

// row[0] = first, then row[j] = table[(p + j) mod length] for j = 1 to
// count - 1 (the table's run from p + 1 on), or +0 past row[0] when the
// gate is closed.
void carrierRun(float* row, float first, const float* table, int32_t p, int32_t length, int32_t count,
                bool open)
{
    if (count <= 0) return;
    row[0] = first;
    if (!open) {
        std::fill(row + 1, row + count, 0.0f);
        return;
    }
    int32_t j = 1;
    int32_t at = p + 1 >= length ? 0 : p + 1;
    while (j < count) {
        const int32_t run = std::min(count - j, length - at);
        std::memcpy(row + j, table + at, static_cast<size_t>(run) * sizeof(float));
        j += run;
        at = 0;
    }
}

}  // namespace

// Table mode with the RDS switch on, from sample `from` while the external
// sync ring stays empty: the steps of `step` (the ring's write position
// still read before every one), with the symbols and their counters in
// locals, written back around the bit clock's calls. The carriers of a
// table step are table entries, so their rows are the table's runs, written
// after the loop. Returns the first sample not taken (count, or the one
// whose step takes an external entry).
int32_t RdsGenerator::tableRun(CarrierValues& v, int32_t from, int32_t count, const CarrierGates& g,
                               const CarrierRows& r)
{
    const int32_t length = tableLength;
    const int32_t read = syncReadPosition;
    const int32_t first = tablePosition;
    int32_t p = first;
    // One stream's symbol, counter and level in scalars of their own (as
    // arrays, the compiler packed them into vectors and unpacked them
    // through memory every sample).
    struct Stream {
        float* row;
        float symbol;
        uint32_t counter;
        float level;
    };
    Stream s0{r.symbols[0], v.symbols[0], static_cast<uint32_t>(symbolCounter[0]), symbolLevel[0]};
    Stream s1{r.symbols[1], v.symbols[1], static_cast<uint32_t>(symbolCounter[1]), symbolLevel[1]};
    Stream s2{r.symbols[2], v.symbols[2], static_cast<uint32_t>(symbolCounter[2]), symbolLevel[2]};
    Stream s3{r.symbols[3], v.symbols[3], static_cast<uint32_t>(symbolCounter[3]), symbolLevel[3]};
    const auto store = [this](Stream& x, int32_t k) { symbolCounter[k] = static_cast<int32_t>(x.counter); };
    const auto load = [this](Stream& x, int32_t k) {
        x.counter = static_cast<uint32_t>(symbolCounter[k]);
        x.level = symbolLevel[k];
    };
    const auto next = [this](Stream& x) {
        x.symbol = symbolShape[x.counter] * x.level;
        x.counter = (x.counter + 1) % static_cast<uint32_t>(kShapeTableSize);
    };
    int32_t i = from;
    for (; i < count; ++i) {
        s0.row[i] = s0.symbol;
        s1.row[i] = s1.symbol;
        s2.row[i] = s2.symbol;
        s3.row[i] = s3.symbol;
        if ((syncWritePosition.load(std::memory_order_acquire) & (kSyncRingSize - 1)) != read) break;
        p = p + 1 >= length ? 0 : p + 1;
        if (tickTable[p]) {
            tablePosition = p;
            store(s0, 0);
            store(s1, 1);
            store(s2, 2);
            store(s3, 3);
            advanceBitClock(tickTable[p]);
            load(s0, 0);
            load(s1, 1);
            load(s2, 2);
            load(s3, 3);
        }
        next(s0);
        next(s1);
        next(s2);
        next(s3);
    }
    tablePosition = p;
    store(s0, 0);
    store(s1, 1);
    store(s2, 2);
    store(s3, 3);
    v.symbols[0] = s0.symbol;
    v.symbols[1] = s1.symbol;
    v.symbols[2] = s2.symbol;
    v.symbols[3] = s3.symbol;
    const int32_t taken = i - from;
    if (taken == 0) return i;
    lastMode = Mode::Table;
    carrierRun(r.pilot + from, v.pilot, carrierTables[0], first, length, taken, g.pilot);
    carrierRun(r.subcarrierSin + from, v.subcarrierSin, carrierTables[1], first, length, taken, g.subcarrier);
    carrierRun(r.subcarrierCos + from, v.subcarrierCos, carrierTables[2], first, length, taken, g.subcarrier);
    carrierRun(r.rds + from, v.rds, carrierTables[3], first, length, taken, g.rds);
    for (int32_t k = 0; k < 3; ++k)
        carrierRun(r.rds2[k] + from, v.rds2[k], carrierTables[4 + k], first, length, taken, g.rds2);
    v.pilot = g.pilot ? carrierTables[0][p] : 0.0f;
    v.subcarrierSin = g.subcarrier ? carrierTables[1][p] : 0.0f;
    v.subcarrierCos = g.subcarrier ? carrierTables[2][p] : 0.0f;
    v.rds = g.rds ? carrierTables[3][p] : 0.0f;
    for (int32_t k = 0; k < 3; ++k) v.rds2[k] = g.rds2 ? carrierTables[4 + k][p] : 0.0f;
    return i;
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
        if (tableLength > 0 && rdsOn &&
            (syncWritePosition.load(std::memory_order_acquire) & (kSyncRingSize - 1)) == syncReadPosition) {
            i = tableRun(v, i, count, g, r);
            if (i >= count) break;
        }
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
