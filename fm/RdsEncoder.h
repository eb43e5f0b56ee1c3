// The RDS encoder: ten group generators behind one interface (a table,
// RdsGeneratorIndex), the group order, the group counters, the TA
// countdown, the clock and the text workers. It is the data source of the
// RDS generator's bit clock: each stream's next group is built when its last
// one has gone out, on the bit clock's thread, with bounded work and
// without allocation or blocking.
//
// Settings: every setter edits a pending settings copy under a mutex and
// bumps its version; the builder takes the copy at a group start when the
// mutex is free (try-lock). Templates go to their "RDS Decoder" worker,
// which parses them into lists the builder takes by pointer; the RDS2 logo
// file is read by a worker too.
//
// Time: durations, scrolls and the TA countdown count sent bits (1,187.5
// per second). The clock is the wall clock at the first bit plus the bits
// sent since, so an offline run faster than real time keeps every screen's
// length; a test installs its own clock.
//
// Group order: with the group sequence off, 0A 2A 0A 2A 0A X 0A 2A, X
// rotating over the optional groups that have something to send (1A, 3A,
// 10A, 11A, 14A, 15A); a group with nothing to send is skipped. With it on,
// the sequence's codes in turn (an empty group skipped). Before either: 4A
// in the first group after each minute change, a PS screen change (0A),
// the four 1A of a changed PIN, four 15B on a TA change, eight 14B on an
// EON TA switch-on; after a group, its followers of the extended sequence.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "fm/Rds2Logo.h"
#include "fm/RdsBitSource.h"
#include "fm/RdsEncoderConfig.h"
#include "fm/RdsGroupGenerators.h"
#include "fm/RdsTextThread.h"

namespace velorin {

// The encoder's clock: the UTC time read at the first bit, and the local
// time offset (read at each group).
class RdsClock {
public:
    virtual ~RdsClock() = default;
    virtual int64_t utcMilliseconds() = 0;
    virtual int32_t offsetHalfHours() = 0;
};

// The template kinds (and text workers) of the encoder.
enum RdsTextKind : int32_t {
    kRdsTextPs = 0,
    kRdsTextRadioText = 1,
    kRdsTextLogo = 2,  // the RDS2 logo file's worker
    kRdsTextPtyn = 3,
    kRdsTextKinds = 10,
};

class RdsEncoder final : public RdsBitSource {
public:
    static constexpr int32_t kRunningWorkers = 4;

    RdsEncoder();
    ~RdsEncoder() override;
    RdsEncoder(const RdsEncoder&) = delete;
    RdsEncoder& operator=(const RdsEncoder&) = delete;

    // ---- The bit clock (one processing thread at a time) ----
    uint8_t nextBit(int32_t stream, int64_t timeValue) override;

    // Every setting back to off or empty (PI 0xFFFF), blank templates, no
    // logo.
    void resetSettings();

    // ---- Settings on every generator (loops over the table) ----
    void setPi(int32_t pi);
    void setPty(int32_t pty);
    void setTp(bool on);
    void setDynamicPty(bool on);
    void setMusic(bool on);
    void setArtificialHead(bool on);
    void setCompressed(bool on);
    // TA on or off; switching on starts the countdown (when the TA timeout
    // is on) and a change sends four 15B. The originator is not informed
    // (no remote control listens here).
    void setTa(bool on, const void* originator = nullptr);
    // The decoder identification's stereo bit (lock-free: the processor's
    // per-frame update calls it).
    void setStereoFlag(bool stereo) { stereoFlag.store(stereo ? 1 : 0, std::memory_order_relaxed); }

    // ---- Switches and values of single generators ----
    void setLongPsEnabled(bool on);
    void setRadioTextEnabled(bool on);
    void setPtynEnabled(bool on);
    void setClockTimeEnabled(bool on);
    void setTaTimeoutEnabled(bool on);
    void setTaTimeout(float seconds);
    void setGroupSequenceEnabled(bool on);
    // The input encoding of the PS, RadioText and PTYN texts (0 UTF-8,
    // 1 Windows-1252, 2 raw RDS characters); the templates are parsed again.
    void setInputEncoding(int32_t encoding);
    int32_t inputEncoding() const { return encoding.load(std::memory_order_relaxed); }

    // AF: method (0 A, 1 B, 2 B with multiple lists), method A entry n
    // (code -1 .. 339, -1 empty), method B tuning frequency and flags (list 0
    // same programme, 1 regional; code 0 .. 204), the multiple lists k 0 .. 4.
    void setAfMethod(int32_t method);
    void setAfA(int32_t n, int32_t code);
    void setAfBTuningFrequency(int32_t code);
    void setAfBFlag(int32_t list, int32_t code, bool on);
    void setAfBMultipleTuning(int32_t k, int32_t code);
    void setAfBMultipleFlags(int32_t k, int32_t list, const uint8_t* flags205);

    // 1A: PIN (day x 2048 + hour x 64 + minute, -1 off; a change goes out
    // four times) and the slow labelling variants 0 ECC, 3 language, 7 EWS
    // (code -1 off).
    void setPin(int32_t pin);
    void setSlowLabel(int32_t variant, int32_t code);

    // The group sequence (group codes, type x 2 + version) and the
    // followers of each group code.
    void setGroupSequence(const int32_t* codes, int32_t count);
    void setFollowers(int32_t head, const int32_t* codes, int32_t count);
    void clearFollowers();

    // Templates: kind 0 PS, 1 RadioText, 3 PTYN; at most 8,192 characters,
    // an empty text is one blank. Parsed by the kind's worker.
    void setTextTemplate(int32_t kind, const char* text);
    // The long PS (generator 9): UTF-8, cut to 32 bytes on a character
    // boundary; invalid sequences become spaces.
    void setLongPsText(int32_t generator, const char* text);

    // EON. Addressing of the entry setters: source 0 the item `index`
    // through its PSN mapping, 1 the PSN slot `index` directly, anything
    // else slot 256.
    void setEonEnabled(bool on);
    void setEonFilterPsn(bool on);
    void setEonItemEnabled(int32_t item, bool on);
    void setEonItemPsn(int32_t item, int32_t psn);
    void setEonItemPinEnabled(int32_t item, bool on);
    void setEonItemPs(int32_t source, int32_t index, const char* text);
    void setEonItemPi(int32_t source, int32_t index, int32_t pi);
    void setEonItemPty(int32_t source, int32_t index, int32_t pty);
    void setEonItemPin(int32_t source, int32_t index, int32_t pin);
    void setEonItemTp(int32_t source, int32_t index, bool on);
    void setEonItemTa(int32_t source, int32_t index, bool on);
    void setEonItemLinkageEnabled(int32_t source, int32_t index, bool on);
    void setEonItem14bBurst(int32_t source, int32_t index, bool on);
    void setEonItemLinkage(int32_t source, int32_t index, int32_t linkage);
    void setEonAfCount(int32_t source, int32_t index, int32_t count);
    // The AF codes (method A list, -1 .. 339) and mapped frequencies of an
    // entry, as applyEonAf parses them.
    void setEonAf(int32_t source, int32_t index, const int16_t* codes, int32_t count,
                  const RdsMappedFrequency* mapped, int32_t mappedCount);

    // RDS2 logo: type 0 .. 3 or 255 (random bits) and the file name, both
    // copied; a change is read by the logo worker.
    void setRds2Logo(int32_t type, const char* fileName);
    int32_t rds2Status(int32_t* logo, int32_t* version, int32_t* size) const;

    // ---- What is on air ----
    int32_t currentPi() const { return onAirPi.load(std::memory_order_relaxed); }
    bool sendingTa() const { return taOnAir.load(std::memory_order_relaxed) != 0; }
    RdsTextSegments& psOnAir() { return segments[0]; }
    RdsTextSegments& radioTextOnAir() { return segments[1]; }
    RdsTextSegments& ptynOnAir() { return segments[2]; }
    RdsTextSegments& clockTimeOnAir() { return clockText; }

    // Groups of a type and version (0 A, 1 B) whose last bit went out since
    // the last reset.
    int64_t groupCount(int32_t type, int32_t version) const;
    void resetGroupCounters();

    // The clock (null: the system clock); takes effect at the next bit,
    // which reads the time afresh.
    void setClock(RdsClock* clock);

    // Waits until every worker has handled what it was given (tests, and
    // start-up before the first bits); false on time-out.
    bool waitForWorkers(int32_t timeoutMs);

    // A copy of the settings as the setters left them (tests, diagnostics).
    void copyPendingSettings(RdsEncoderConfig& out);

    // The generator of a table index (tests read their state).
    RdsGroupGenerator& generator(int32_t index) { return *generators[index]; }

    // The last template of a kind, as handed to its worker.
    void templateText(int32_t kind, char* out);

private:
    template <class Edit>
    void edit(Edit&& change);
    RdsEonSlot* eonSlot(RdsEncoderConfig& c, int32_t source, int32_t index, const char* setter);
    void parseTemplate(int32_t kind, const char* text, bool posted);
    void loadLogo(bool posted);

    // Builder side.
    void takeSettings();
    void buildMainGroup();
    int32_t chooseGroup();
    int32_t nextFromOrder();
    bool has(int32_t code) const;

    // Settings.
    std::mutex pendingMutex;
    std::unique_ptr<RdsEncoderConfig> pending;
    std::atomic<uint32_t> pendingVersion{1};
    std::unique_ptr<RdsEncoderConfig> active;
    std::unique_ptr<RdsEncoderConfig> previous;
    uint32_t activeVersion = 0;
    std::atomic<uint8_t> stereoFlag{0};
    std::atomic<int32_t> encoding{0};

    // Texts and logo.
    RdsHandOver<RdsTextList> lists[kRdsTextKinds];
    RdsHandOver<Rds2LogoFile> logoFiles;
    RdsTextSegments segments[3];  // PS, RadioText, PTYN
    RdsTextSegments clockText;
    std::mutex logoMutex;
    int32_t logoType = 0;
    char logoName[256] = {};
    bool logoNameTooLong = false;
    std::atomic<int32_t> logoStatus{kRds2Zeros};
    std::atomic<int32_t> logoVersion{0};
    std::atomic<int32_t> logoSize{0};
    std::atomic<int32_t> logoShownType{0};
    std::unique_ptr<uint8_t[]> lastLogo;  // the logo worker's copy of the last file sent
    int32_t lastLogoSize = -1;
    int32_t lastLogoType = -1;

    // Builder state.
    RdsBuilderState state;
    std::unique_ptr<RdsGroupGenerator> generators[kRdsGeneratorCount];
    int32_t generatorOfCode[kRdsGroupCodes] = {};
    struct Stream {
        uint32_t coded[4] = {0, 0, 0, 0};
        int32_t bit = kRdsGroupBits;
        int32_t code = -1;  // main stream: the group being sent
    };
    Stream streams[kRdsStreams];
    int64_t mainBits = 0;
    bool clockStarted = false;
    int64_t originMs = 0;
    std::atomic<RdsClock*> clock{nullptr};
    RdsClock* clockInUse = nullptr;
    int32_t patternPosition = 0;
    int32_t rotation = 0;
    int32_t sequencePosition = 0;
    int32_t followerHead = -1;
    int32_t followerPosition = 0;
    int64_t taEndBit = 0;
    int32_t fastSwitchingLeft = 0;
    uint32_t taSwitchOnsSeen = 0;
    std::atomic<int32_t> onAirPi{0xFFFF};
    std::atomic<uint8_t> taOnAir{0};
    std::atomic<int64_t> counters[kRdsGroupCodes] = {};

    // The workers: one text object per template kind, the first four run.
    std::unique_ptr<RdsTextThread> workers[kRdsTextKinds];
};

// A value outside lo .. hi is refused with one line on standard error that
// names the setter; true when the value may be used.
bool rdsValueAccepted(const char* setter, int64_t value, int64_t lo, int64_t hi);

// A programme item number (day x 2048 + hour x 64 + minute, -1 off) with a
// day of 1 to 31, an hour of 0 to 23 and a minute of 0 to 59; otherwise one
// line as above and false.
bool rdsPinAccepted(const char* setter, int32_t pin);

}  // namespace velorin
