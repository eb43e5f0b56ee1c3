// The RDS encoder's group generators. Each one builds the groups of its
// kind from the active settings copy and the state the builder shares with
// them; the encoder keeps them in one table (RdsGeneratorIndex) and asks the
// one that serves a group code. Everything here runs on the bit clock: no
// allocation, lock, log or system call, and bounded work per group.
#pragma once

#include <atomic>
#include <cstdint>

#include "fm/RdsBlockCoder.h"
#include "fm/RdsEncoderConfig.h"
#include "fm/RdsTextTemplate.h"
#include "fm/RdsTextThread.h"

namespace velorin {

// Group codes (type x 2 + version).
constexpr int32_t rdsGroupCode(int32_t type, bool versionB)
{
    return type * 2 + (versionB ? 1 : 0);
}

// What the generators share with the builder.
struct RdsBuilderState {
    const RdsEncoderConfig* config = nullptr;  // the active copy
    int64_t groupStartBit = 0;                 // main-stream bits sent before this group
    int64_t utcMs = 0;                         // the time at the group start
    int32_t offsetHalfHours = 0;               // local time offset
    RdsLocalTime local;
    bool taOnAir = false;
    bool stereo = false;
};

// The screens of one text template (PS, RadioText or PTYN) in turn: takes
// a newly parsed list from its worker, renders each screen when it comes
// up and moves on when the screen's time is up (absolute bit deadlines, so
// late switches do not add up) or its transmissions are done.
class RdsScreenRotation {
public:
    RdsScreenRotation(int32_t width, bool padded, RdsHandOver<RdsTextList>& source, RdsTextSegments& onAir);
    ~RdsScreenRotation();
    RdsScreenRotation(const RdsScreenRotation&) = delete;
    RdsScreenRotation& operator=(const RdsScreenRotation&) = delete;

    // At a group start: true when the text on air changed.
    bool advance(const RdsBuilderState& s);
    // One whole transmission of the current screen went out.
    void countTransmission() { ++transmissions; }

    const uint8_t* text() const { return screen; }
    int32_t length() const { return screenLength; }
    int32_t linkCount() const { return links; }
    const RdsLink& link(int32_t k) const { return screenLinks[k]; }
    bool listHasLinks() const { return list != nullptr && list->hasLinks; }

private:
    bool due(const RdsBuilderState& s) const;
    bool show(const RdsBuilderState& s, int64_t start);

    const int32_t width;
    const bool padded;
    RdsHandOver<RdsTextList>& source;
    RdsTextSegments& onAir;
    RdsTextList* list = nullptr;
    int32_t entry = 0;
    int32_t position = 1;  // scroll position, 1-based
    int32_t positions = 1;
    RdsDuration duration;
    int64_t deadline = 0;  // bit at which a timed screen ends
    int32_t transmissions = 0;
    int32_t screenLength = 0;
    int32_t links = 0;
    RdsLink screenLinks[kRdsMaxLinks];
    uint8_t screen[RdsTextSegments::kCapacity] = {};
    int32_t sourceLength = 0;
    uint8_t scrollSource[kRdsMaxRendered] = {};
};

class RdsGroupGenerator {
public:
    RdsGroupGenerator(int32_t headerIndex, RdsBuilderState& state) : index(headerIndex), s(state) {}
    virtual ~RdsGroupGenerator() = default;
    RdsGroupGenerator(const RdsGroupGenerator&) = delete;
    RdsGroupGenerator& operator=(const RdsGroupGenerator&) = delete;

    // Whether the group of this code has something to send now.
    virtual bool hasGroup(int32_t code) const = 0;
    virtual void build(int32_t code, RdsGroup& group) = 0;
    // At every main-stream group start, before the choice of the group.
    virtual void tick() {}
    // After the builder took new settings (old: the previous copy).
    virtual void settingsChanged(const RdsEncoderConfig& old) { (void)old; }

private:
    const int32_t index;  // of the generator's group header

protected:
    const RdsGroupHeader& header() const { return s.config->headers[index]; }
    // Block 2 above its five lowest bits, and block 1.
    uint16_t block2(int32_t code) const;
    void start(int32_t code, RdsGroup& group) const;

    RdsBuilderState& s;
};

// 0A/0B (PS, AF, TA, MS, DI) and 15B (fast switching information).
class RdsBasicTuningGenerator final : public RdsGroupGenerator {
public:
    RdsBasicTuningGenerator(RdsBuilderState& state, RdsHandOver<RdsTextList>& ps, RdsTextSegments& onAir);
    bool hasGroup(int32_t code) const override;
    void build(int32_t code, RdsGroup& group) override;
    void tick() override;
    void settingsChanged(const RdsEncoderConfig& old) override;

    // True when the PS screen changed at this group start.
    bool screenChanged() const { return changed; }
    // The AF bytes in their sending order (tests and the builder).
    int32_t afLength() const { return afBytes; }
    const uint8_t* afList() const { return af; }

private:
    static constexpr int32_t kMaxAfBytes = 6 * 28;
    void buildAfList();
    uint16_t decoderBits(int32_t segment) const;

    RdsScreenRotation ps;
    bool changed = false;
    int32_t segment = 0;
    int32_t switchSegment = 0;
    int32_t afBytes = 0;
    int32_t afPosition = 0;
    uint8_t af[kMaxAfBytes] = {};
};

// 1A: PIN and slow labelling (ECC, language, EWS).
class RdsSlowLabellingGenerator final : public RdsGroupGenerator {
public:
    using RdsGroupGenerator::RdsGroupGenerator;
    bool hasGroup(int32_t code) const override;
    void build(int32_t code, RdsGroup& group) override;
    void settingsChanged(const RdsEncoderConfig& old) override;
    // Groups are still owed to a changed PIN.
    bool owesPinGroups() const { return pinRepeats > 0; }

private:
    int32_t pinRepeats = 0;  // groups still owed to a changed PIN
    int32_t variantTurn = 0;
};

// 2A RadioText, with the RadioText Plus state its links give.
class RdsRadioTextGenerator final : public RdsGroupGenerator {
public:
    RdsRadioTextGenerator(RdsBuilderState& state, RdsHandOver<RdsTextList>& rt, RdsTextSegments& onAir);
    bool hasGroup(int32_t code) const override;
    void build(int32_t code, RdsGroup& group) override;
    void tick() override;

    bool hasLinks() const { return rt.listHasLinks(); }
    const RdsScreenRotation& rotation() const { return rt; }
    uint8_t abFlag() const { return ab; }
    uint8_t itemToggle() const { return toggle; }

private:
    RdsScreenRotation rt;
    uint8_t ab = 0;
    uint8_t toggle = 0;
    int32_t segment = 0;
};

// 3A: announces RadioText Plus in 11A.
class RdsOdaGenerator final : public RdsGroupGenerator {
public:
    RdsOdaGenerator(RdsBuilderState& state, const RdsRadioTextGenerator& rt)
        : RdsGroupGenerator(kRdsOda, state)
        , rt(rt)
    {}
    bool hasGroup(int32_t code) const override;
    void build(int32_t code, RdsGroup& group) override;

private:
    const RdsRadioTextGenerator& rt;
};

// 4A clock time, in the first group after each minute change.
class RdsClockTimeGenerator final : public RdsGroupGenerator {
public:
    RdsClockTimeGenerator(RdsBuilderState& state, RdsTextSegments& text)
        : RdsGroupGenerator(kRdsClockTime, state)
        , text(text)
    {}
    bool hasGroup(int32_t code) const override;
    void build(int32_t code, RdsGroup& group) override;
    bool due() const;

private:
    RdsTextSegments& text;
    int64_t lastMinute = -1;
};

// 11A RadioText Plus tags.
class RdsRtPlusGenerator final : public RdsGroupGenerator {
public:
    RdsRtPlusGenerator(RdsBuilderState& state, const RdsRadioTextGenerator& rt)
        : RdsGroupGenerator(kRdsRtPlus, state)
        , rt(rt)
    {}
    bool hasGroup(int32_t code) const override;
    void build(int32_t code, RdsGroup& group) override;

private:
    const RdsRadioTextGenerator& rt;
};

// 10A programme type name.
class RdsPtynGenerator final : public RdsGroupGenerator {
public:
    RdsPtynGenerator(RdsBuilderState& state, RdsHandOver<RdsTextList>& ptyn, RdsTextSegments& onAir);
    bool hasGroup(int32_t code) const override;
    void build(int32_t code, RdsGroup& group) override;
    void tick() override;

private:
    RdsScreenRotation ptyn;
    uint8_t ab = 0;
    int32_t segment = 0;
};

// 14A enhanced other networks, 14B bursts on an EON TA switch-on.
class RdsEonGenerator final : public RdsGroupGenerator {
public:
    using RdsGroupGenerator::RdsGroupGenerator;
    bool hasGroup(int32_t code) const override;
    void build(int32_t code, RdsGroup& group) override;
    void settingsChanged(const RdsEncoderConfig& old) override;
    bool burstPending() const { return burstsLeft > 0; }

    // Whether the slot is sent (data present and, with the PSN filter,
    // mapped by an enabled item).
    static bool slotSent(const RdsEncoderConfig& c, int32_t slot);

private:
    // The variants of the slot's cycle: 0-3 PS, 4 AF, 5-9 mapped, 12 linkage, 13 PTY/TA, 14 PIN.
    int32_t stepsOf(int32_t slot, uint8_t* variants, uint8_t* arguments) const;
    bool pinWithheld(int32_t slot) const;

    int32_t slot = -1;
    int32_t step = 0;
    int32_t burstsLeft = 0;
    uint8_t bursts[kRdsEonSlots] = {};
};

// 15A long PS (UTF-8 bytes).
class RdsLongPsGenerator final : public RdsGroupGenerator {
public:
    using RdsGroupGenerator::RdsGroupGenerator;
    bool hasGroup(int32_t code) const override;
    void build(int32_t code, RdsGroup& group) override;
    void settingsChanged(const RdsEncoderConfig& old) override;

private:
    int32_t segment = 0;
};

}  // namespace velorin
