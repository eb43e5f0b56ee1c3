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
#include <memory>

#include "core/ZeroedAlloc.h"
#include "fm/RdsBitSource.h"
#include "fm/RdsSettingsCopy.h"

namespace velorin {

// The carrier values of one sample.
struct CarrierValues {
    float pilot = 0.0f;                  // sin phi, phi = 2 pi x pilot cycles
    float subcarrierSin = 0.0f;          // sin 2 phi
    float subcarrierCos = 0.0f;          // cos 2 phi
    float rds = 0.0f;                    // sin(3 phi + offset)
    float rds2[3] = {0.0f, 0.0f, 0.0f};  // sin(3.5 phi + offset), sin(3.75 phi + offset), sin(4 phi + offset)
    float symbols[kRdsStreams] = {0.0f, 0.0f, 0.0f, 0.0f};  // data symbols, main stream first
};

// Where a block of carrier samples goes (RdsGenerator::nextSamples): row
// entry i receives the values before the block's i-th advance.
struct CarrierRows {
    float* pilot;
    float* subcarrierSin;
    float* subcarrierCos;
    float* rds;
    float* rds2[3];
    float* symbols[kRdsStreams];
};

// The carriers a block lets through: a closed gate holds its values at +0
// after every advance.
struct CarrierGates {
    bool pilot;
    bool subcarrier;
    bool rds;
    bool rds2;
};

class RdsEncoder;

class RdsGenerator {
public:
    static constexpr float kPilotHz = 19000.0f;
    static constexpr float kPolarBaseHz = 31250.0f;
    // The polar system's partly suppressed carrier, in per cent of full
    // deviation: 14 dB (a fifth) below the audio's full scale once the
    // audio leaves it room (100 % = audio 5/6 + carrier 1/6).
    static constexpr float kPolarCarrierPercent = 100.0f / 6.0f;
    static constexpr int32_t kMaxTablePeriod = 4096;
    static constexpr int32_t kCarrierTables = 7;
    static constexpr int32_t kShapeTableSize = 512;
    static constexpr int32_t kSyncRingSize = 1 << 18;  // 262,144
    static constexpr int32_t kSyncRings = 6;
    static constexpr int32_t kTicksPerMainBit = 16;

    // The six external-sync rings, in the order the "RdsSync" thread writes
    // them. The pilot gain is the external pilot's level, not a symbol: the
    // data symbols are computed in every mode.
    enum SyncRing : int32_t {
        SyncPilot,
        SyncSubcarrierSin,
        SyncSubcarrierCos,
        SyncRds,
        SyncPhase,
        SyncPilotGain
    };

    enum class Mode : int32_t { Computed = 0, Table = 1, External = 2 };

    RdsGenerator();
    ~RdsGenerator();
    RdsGenerator(const RdsGenerator&) = delete;
    RdsGenerator& operator=(const RdsGenerator&) = delete;

    // ---- Written by the processor's per-frame update ----
    // The stereo switch (pilot and 38 kHz follow it; the encoder's decoder
    // identification too).
    void setStereo(bool on);
    // The RDS switch: RDS carriers and data symbols only while it is set.
    void setRdsEnabled(bool on) { rdsEnabled.store(on ? 1 : 0, std::memory_order_relaxed); }
    // Polar stereo: the difference signal on a 31,250 Hz subcarrier (the
    // base itself) with its partly suppressed carrier in place of the pilot
    // (kPolarCarrierPercent); else the 19 kHz pilot and 38 kHz.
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
    // run). createEncoder installs the encoder.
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
    // count samples at once: the values into the rows' entry i, then one
    // advance (nextSample) and the gates; values end as count calls of
    // nextSample, each followed by the gates, leave them.
    void nextSamples(CarrierValues& values, int32_t count, const CarrierGates& gates,
                     const CarrierRows& rows);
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
    // position moves on to the entry after the last one written.
    float* syncRing(SyncRing ring) { return syncRings[ring]; }
    void moveSyncWritePosition(int32_t position) { syncWritePosition.store(position, std::memory_order_release); }

    // ---- The encoder and its settings interface ----
    // Builds the encoder (group generators, text workers) and makes it the
    // bit source. Everything below works without one (values are kept in
    // the settings copy; on-air getters report nothing).
    void createEncoder();
    RdsEncoder* encoder() { return encoderObject.get(); }
    // PI 0xFFFF, everything else off or empty, in the copy and the encoder;
    // the status word 0.
    void initDefaults();
    // The settings copy, which the walkers write directly.
    RdsSettingsCopy& settingsCopy() { return *copy; }
    // Read by the RDS displays; only initDefaults writes it.
    int32_t statusWord() const { return status; }

    // What is on air. The texts are snapshots (terminated, 8 or 64
    // characters wide, the RDS characters as sent) that stay valid until the
    // calling thread asks again; null when nothing is sent. A given changed
    // flag receives the text's changed flag, which is then cleared.
    int32_t getCurrentPi();
    void getCurrentPs(const char** text, int32_t* length, bool* changed);
    void getCurrentRadioText(const char** text, int32_t* length, bool* changed);
    void getLatestClockTime(const char** text, int32_t* length, bool* changed);
    bool isSendingTa();
    int64_t getGroupCount(int32_t type, int32_t version);

    // The stored settings.
    int32_t getPi() const { return copy->pi; }
    bool getLongPsEnabled() const { return copy->longPsOn != 0; }
    int32_t getInputEncoding();
    bool getRadioTextEnabled() const { return copy->radioTextOn != 0; }
    int32_t getPty() const { return copy->pty; }
    bool getDynamicPty() const { return copy->dynamicPty != 0; }
    bool getPtynEnabled() const { return copy->ptynOn != 0; }
    bool getTp() const { return copy->tp != 0; }
    bool getTa() const { return copy->ta != 0; }
    bool getTaTimeoutEnabled() const { return copy->taTimeoutOn != 0; }
    float getTaTimeout() const { return copy->taTimeout; }
    bool getMusic() const { return copy->music != 0; }
    bool getArtificialHead() const { return copy->artificialHead != 0; }
    bool getCompressed() const { return copy->compressed != 0; }
    bool getClockTimeEnabled() const { return copy->clockTimeOn != 0; }
    bool getGroupSequenceEnabled() const { return copy->groupSequenceOn != 0; }
    int32_t getAfMethod() const { return copy->afMethod; }
    int32_t getAfBTuningFrequency() const { return copy->afBTuning; }
    bool getEonEnabled() const { return copy->eonOn != 0; }
    bool getEonFilterPsn() const { return copy->eonFilterPsn != 0; }
    // Texts, copied and terminated: templates 8,192 characters, long PS 32,
    // group sequences 1,024.
    void getPsText(char* destination) const;
    void getRadioTextText(char* destination) const;
    void getPtynText(char* destination) const;
    void getLongPsText(char* destination) const;
    void getGroupSequence(char* destination) const;
    void getExtendedGroupSequence(char* destination) const;

    // AF: method A entry n (0 for n out of range), method B flags (list 0
    // same programme, 1 regional; code 0 .. 204) and the multiple lists
    // (k 0 .. 4; part 0 the tuning frequency, 1 same programme, 2 regional).
    int32_t getAfA(int32_t n) const;
    bool getAfBFlag(int32_t list, int32_t code) const;
    void setAfBFlag(int32_t list, int32_t code, bool value, bool skipStore);
    void getAfBMultipleList(int32_t list, int32_t part, char* destination) const;
    void setAfBMultipleList(int32_t list, int32_t part, const char* text);

    // EON items 0 .. 9 (out of range: 0 or an empty text).
    bool getEonItemEnabled(int32_t item) const;
    int32_t getEonItemPsn(int32_t item) const;
    int32_t getEonItemPi(int32_t item) const;
    int32_t getEonItemPty(int32_t item) const;
    bool getEonItemPinEnabled(int32_t item) const;
    int32_t getEonItemPin(int32_t item) const;
    bool getEonItemTp(int32_t item) const;
    bool getEonItemTa(int32_t item) const;
    bool getEonItemLinkageEnabled(int32_t item) const;
    int32_t getEonItemLinkage(int32_t item) const;
    bool getEonItem14bBurst(int32_t item) const;
    void getEonItemPs(int32_t item, char* destination) const;
    void getEonItemAf(int32_t item, char* destination) const;
    // Parses the item's AF text of the copy ("98.3 101.2 1602", a mapped
    // frequency as "tuning=mapped") into the item's EON entry.
    void applyEonAf(int32_t item);
    // The item moves to another PSN: its old slot is refilled from another
    // item on it, or cleared.
    void moveEonItemPsn(int32_t item, int32_t psn);

    // 1A.
    void setSlowLabel(int32_t variant, int32_t code);
    void setPin(int32_t pin, bool skipStore);

    // Group sequences: "0A" .. "15B" split by blanks or commas into
    // type x 2 + version, "-" a pause (-1) where allowed; an unknown code
    // is skipped with one line. Returns the count (at most maximum).
    int32_t parseGroupSequence(const char* text, int32_t* values, int32_t maximum, bool allowPauses);
    // The stored sequence texts into the encoder: the sequence, and the
    // followers (a head code, then its followers, up to a pause).
    void applyGroupSequence();
    void applyExtendedGroupSequence();

    // RDS2 logo: type 0 .. 3, 255 for random bits; the name is copied.
    void setRds2Logo(int32_t type, const char* fileName);
    // 0 sending, -1 the file could not be opened, -2 too big, -3 zeros,
    // -4 random bits.
    int32_t getRds2Status(int32_t* logo, int32_t* version, int32_t* size);

private:
    std::atomic<int32_t> syncWritePosition{0};
    void computedSample(CarrierValues& values);
    void tableSample(CarrierValues& values);
    void externalSample(CarrierValues& values, int32_t read);
    void computeSymbols(CarrierValues& values);
    void step(CarrierValues& values);
    int32_t tableRun(CarrierValues& values, int32_t from, int32_t count, const CarrierGates& gates,
                     const CarrierRows& rows);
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

    // The encoder and the settings copy.
    std::unique_ptr<RdsEncoder> encoderObject;
    std::unique_ptr<RdsSettingsCopy> copy;
    int32_t status = 0;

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
    // The synchronisation rings (6 MB) start at zero on lazily zeroed
    // storage: a generator that never syncs touches none of it.
    ZeroedArray<float[kSyncRingSize]> syncRings{kSyncRings};
};

}  // namespace velorin
