// The carrier side of the RDS generator: the pilot-locked phase from which
// the multiplex carriers are taken (19 kHz pilot, 38 kHz stereo subcarrier,
// 57 kHz RDS, 66.5, 71.25 and 76 kHz RDS2) and the RDS bit clock, one bit
// per 16 pilot cycles and stream, with differential coding and the biphase
// symbol shape.
//
// The carriers come one of three ways, chosen per sample:
// - external sync: while the "RdsSync" thread has written carriers locked to
//   an external multiplex into the six sync rings that this object has not
//   read yet, they are taken from there;
// - table: when one period of every carrier fits 4,096 samples (the rate is
//   a whole number of Hz and T = rate / gcd(rate, 4,750) <= 4,096), one
//   period is tabulated and read round;
// - computed: otherwise each sample's carriers are computed from the phase.
//
// The processor's per-frame update writes the switches and the rate (main
// thread); the carrier synthesis of the processing lanes, which passes the
// lanes' blocks one at a time in stream order, runs everything else.
#pragma once

#include <atomic>
#include <cstdint>

#include "fm/RdsBitSource.h"

namespace velorin {

// The carrier values of one sample.
struct CarrierValues {
    float pilot = 0.0f;        // sin phi, phi = 2 pi x pilot cycles
    float subcarrierSin = 0.0f;  // sin 2 phi
    float subcarrierCos = 0.0f;  // cos 2 phi
    float rds = 0.0f;          // sin(3 phi + offset)
    float rds2[3] = {0.0f, 0.0f, 0.0f};  // sin(3.5 phi + offset), sin(3.75 phi + offset), sin(4 phi + offset)
    float symbols[kRdsStreams] = {0.0f, 0.0f, 0.0f, 0.0f};  // data symbols, main stream first
};

class RdsGenerator {
public:
    static constexpr float kPilotHz = 19000.0f;
    static constexpr float kPolarBaseHz = 31250.0f;
    static constexpr int32_t kMaxTablePeriod = 4096;
    static constexpr int32_t kCarrierTables = 7;
    static constexpr int32_t kShapeTableSize = 512;
    static constexpr int32_t kSyncRingSize = 1 << 18;  // 262,144
    static constexpr int32_t kSyncRings = 6;
    static constexpr int32_t kTicksPerMainBit = 16;

    // The six external-sync rings, in the order the "RdsSync" thread writes
    // them. The pilot gain is the external pilot's level, not a symbol: the
    // data symbols are computed in every mode.
    enum SyncRing : int32_t { SyncPilot, SyncSubcarrierSin, SyncSubcarrierCos, SyncRds, SyncPhase, SyncPilotGain };

    enum class Mode : int32_t { Computed = 0, Table = 1, External = 2 };

    RdsGenerator();
    RdsGenerator(const RdsGenerator&) = delete;
    RdsGenerator& operator=(const RdsGenerator&) = delete;

    // ---- Written by the processor's per-frame update ----
    // The stereo switch (pilot and 38 kHz follow it).
    void setStereo(bool on) { stereo.store(on ? 1 : 0, std::memory_order_relaxed); }
    // The RDS switch: RDS carriers and data symbols only while it is set.
    void setRdsEnabled(bool on) { rdsEnabled.store(on ? 1 : 0, std::memory_order_relaxed); }
    // Polar stereo: a 31,250 Hz base frequency and no pilot; else the 19 kHz pilot.
    void setPolarStereo(bool polar) { polarStereo.store(polar ? 1 : 0, std::memory_order_relaxed); }
    // The RDS carriers in quadrature (+90 degrees) with the pilot's third
    // harmonic: effective (the caller passes off while the codec encoder is
    // on) and requested (the setting, which getQuadratureMode returns).
    void setQuadratureMode(bool effective, bool requested);
    bool getQuadratureMode() const { return quadratureRequested.load(std::memory_order_relaxed) != 0; }
    // The multiplex rate; the carrier tables follow it at the synthesis's
    // next block (buildCarrierTables).
    void setRate(float rate) { requestedRate.store(rate, std::memory_order_relaxed); }

    bool stereoOn() const { return stereo.load(std::memory_order_relaxed) != 0; }
    bool polar() const { return polarStereo.load(std::memory_order_relaxed) != 0; }

    // The data source and the time source of the main stream; null: zeros
    // and no time. Installed before processing starts (not while the lanes
    // run).
    void setBitSource(RdsBitSource* source) { bitSource = source; }
    void setTimeSource(RdsTimeSource* source) { timeSource = source; }

    // ---- The carrier synthesis (one block at a time, in stream order) ----
    // Brings rate, base frequency, phase offset and tables up to date with
    // the switches; called at the start of every block.
    void prepareBlock();
    // Rate, phase increment, symbol period and, when one carrier period fits
    // kMaxTablePeriod samples, the carrier, tick and symbol-shape tables.
    void buildCarrierTables(float rate);
    // Advances the carriers by one sample and returns the new values; the
    // bit clock moves on with every pilot cycle.
    void nextSample(CarrierValues& values);
    // Ticks (pilot cycles) for the bit clock: at counts 4, 8 and 12 the next
    // bit of RDS2 stream 2, 1 and 3, at 16 (and then from 0 again) the next
    // bit of the main stream. Each new bit is differentially coded and
    // restarts its stream's symbol.
    void advanceBitClock(int32_t ticks);
    // The phase of the carriers in pilot cycles, 0 .. 4.
    float clockPhase() const;
    Mode mode() const { return lastMode; }

    // The phase offset selector of the RDS carriers (1: quadrature).
    uint8_t phaseOffsetSelector() const { return offsetSelector; }
    int32_t symbolPeriod() const { return period; }
    int32_t tablePeriod() const { return tableLength; }
    float rate() const { return builtRate; }
    float baseFrequency() const { return baseHz; }
    float externalPilotGain() const { return pilotGain; }
    // The stream's symbol level: 2 x its differential state - 1.
    float symbolLevelOf(int32_t stream) const { return symbolLevel[stream]; }

    // ---- The external-sync rings ----
    // Written by the "RdsSync" thread: the values first, then the write
    // position moves on.
    float* syncRing(SyncRing ring) { return syncRings[ring]; }
    std::atomic<int32_t> syncWritePosition{0};

private:
    void computedSample(CarrierValues& values);
    void tableSample(CarrierValues& values);
    void externalSample(CarrierValues& values, int32_t read);
    void computeSymbols(CarrierValues& values);
    void takeBit(int32_t stream);

    // Switches.
    std::atomic<uint8_t> stereo{0};
    std::atomic<uint8_t> rdsEnabled{0};
    std::atomic<uint8_t> polarStereo{0};
    std::atomic<uint8_t> quadratureEffective{0};
    std::atomic<uint8_t> quadratureRequested{0};
    std::atomic<float> requestedRate{0.0f};

    RdsBitSource* bitSource = nullptr;
    RdsTimeSource* timeSource = nullptr;

    // Carrier state.
    float builtRate = -1.0f;
    uint8_t builtPolar = 0xff;
    uint8_t offsetSelector = 0;
    uint8_t builtSelector = 0xff;
    float baseHz = kPilotHz;
    float phase = 0.0f;        // pilot cycles, 0 .. 4
    float increment = 0.0f;    // pilot cycles per sample
    float phaseOffset = 0.0f;  // radians
    int32_t period = 0;        // samples per data bit (symbol period)
    Mode lastMode = Mode::Computed;
    bool rdsOn = false;

    // Bit clock and data symbols.
    int32_t tickCount = 0;
    uint8_t differentialState[kRdsStreams] = {0, 0, 0, 0};
    float symbolLevel[kRdsStreams] = {-1.0f, -1.0f, -1.0f, -1.0f};
    int32_t symbolCounter[kRdsStreams] = {0, 0, 0, 0};

    // Tables (table mode when tableLength > 0).
    int32_t tableLength = 0;
    int32_t tablePosition = 0;
    float externalCycles = 0.0f;
    float pilotGain = 0.0f;
    int32_t syncReadPosition = 0;

    alignas(64) float carrierTables[kCarrierTables][kMaxTablePeriod] = {};
    alignas(64) uint8_t tickTable[kMaxTablePeriod] = {};
    alignas(64) float symbolShape[kShapeTableSize] = {};
    alignas(64) float syncRings[kSyncRings][kSyncRingSize] = {};
};

}  // namespace velorin
