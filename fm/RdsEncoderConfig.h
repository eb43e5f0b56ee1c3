// The settings of the RDS encoder as its group builder uses them. The
// setters edit a pending copy under a mutex; the builder takes the whole
// copy at a group start when it can (try-lock), so one group never mixes
// old and new values. Plain data: copied with memcpy.
#pragma once

#include <cstdint>
#include <type_traits>

namespace velorin {

constexpr int32_t kRdsGeneratorCount = 10;
constexpr int32_t kRdsAfAEntries = 25;
constexpr int32_t kRdsAfFmCodes = 205;  // 87.5 + code / 10 MHz, code 0 .. 204
constexpr int32_t kRdsAfMaxCode = 339;  // 205 .. 339: LF/MF (value - 204)
constexpr int32_t kRdsAfBLists = 6;     // 0: method B, 1 .. 5: the multiple lists
constexpr int32_t kRdsAfBMultipleLists = 5;
constexpr int32_t kRdsEonItems = 10;
constexpr int32_t kRdsEonPsnSlots = 256;
constexpr int32_t kRdsEonSlots = kRdsEonPsnSlots + kRdsEonItems;  // PSN 0 .. 255, then each item's own
constexpr int32_t kRdsEonAfCodes = 25;
constexpr int32_t kRdsEonMapped = 8;
constexpr int32_t kRdsSequenceSize = 1024;
constexpr int32_t kRdsGroupCodes = 32;  // type x 2 + version
constexpr int32_t kRdsMaxFollowers = 32;
constexpr int32_t kRdsLongPsBytes = 32;

// The generators, in their table order.
enum RdsGeneratorIndex : int32_t {
    kRdsBasicTuning = 0,    // 0A, 0B (and 15B)
    kRdsSlowLabelling = 1,  // 1A
    kRdsRadioText = 2,      // 2A
    kRdsOda = 3,            // 3A
    kRdsClockTime = 4,      // 4A
    kRdsRtPlus = 5,         // 11A
    kRdsPtyn = 6,           // 10A
    kRdsEon = 7,            // 14A, 14B
    kRdsRds2Logo = 8,       // RDS2 streams
    kRdsLongPs = 9,         // 15A
};

// The fields every group carries (PI, TP, PTY) and those of the basic
// tuning groups; each generator has its own.
struct RdsGroupHeader {
    uint16_t pi = 0xFFFF;
    uint8_t pty = 0;
    uint8_t tp = 0;
    uint8_t ta = 0;
    uint8_t music = 0;
    uint8_t dynamicPty = 0;
    uint8_t compressed = 0;
    uint8_t artificialHead = 0;
};

// An AF method B list: the tuning frequency and, per FM code, whether it
// is an alternative of the same programme (0) or a regional one (1).
struct RdsAfBList {
    int16_t tuning = -1;
    uint8_t flags[2][(kRdsAfFmCodes + 7) / 8] = {};

    bool flag(int32_t list, int32_t code) const { return (flags[list][code >> 3] >> (code & 7)) & 1; }
    void setFlag(int32_t list, int32_t code, bool on)
    {
        const uint8_t bit = static_cast<uint8_t>(1u << (code & 7));
        flags[list][code >> 3] = static_cast<uint8_t>(on ? (flags[list][code >> 3] | bit)
                                                         : (flags[list][code >> 3] & ~bit));
    }
};

// A mapped frequency of an EON entry: on `tuning` (FM code), the other
// network is found on `mapped` (FM code, or LF/MF value above 204).
struct RdsMappedFrequency {
    uint8_t tuning = 0;
    int16_t mapped = 0;
};

// One EON entry (a PSN slot).
struct RdsEonSlot {
    int32_t pi = -1;  // -1: no data
    int32_t pty = -1;
    int32_t pin = 0;
    int32_t linkage = 0;
    uint8_t tp = 0;
    uint8_t ta = 0;
    uint8_t linkageOn = 0;
    uint8_t burst14b = 0;
    uint8_t ps[8] = {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    uint8_t afCount = 0;
    uint8_t mappedCount = 0;
    int16_t af[kRdsEonAfCodes] = {};
    RdsMappedFrequency mapped[kRdsEonMapped] = {};
};

struct RdsEonItem {
    uint8_t enabled = 0;
    uint8_t pinOn = 1;  // the item's PIN is withheld while off
    int16_t slot = 0;   // 0 .. 255 its PSN, else kRdsEonPsnSlots + item
};

struct RdsEncoderConfig {
    RdsGroupHeader headers[kRdsGeneratorCount];
    uint8_t longPsOn = 0;
    uint8_t radioTextOn = 0;
    uint8_t ptynOn = 0;
    uint8_t clockTimeOn = 0;
    uint8_t taTimeoutOn = 0;
    uint8_t sequenceOn = 0;
    uint8_t eonOn = 0;
    uint8_t eonFilterPsn = 0;
    float taTimeout = 0.0f;    // seconds
    uint32_t taSwitchOns = 0;  // counts every switch-on (restarts the countdown)
    int32_t afMethod = 0;      // 0 A, 1 B, 2 B with multiple lists
    int32_t afBTuning = -1;
    int16_t afA[kRdsAfAEntries] = {};
    RdsAfBList afB[kRdsAfBLists];
    int32_t pin = -1;            // day x 2048 + hour x 64 + minute; -1 off
    int32_t slowLabels[8] = {};  // by variant; -1 off
    int32_t sequenceCount = 0;
    uint8_t sequence[kRdsSequenceSize] = {};
    uint8_t followerCount[kRdsGroupCodes] = {};
    uint8_t followers[kRdsGroupCodes][kRdsMaxFollowers] = {};
    RdsEonItem items[kRdsEonItems];
    RdsEonSlot slots[kRdsEonSlots];
    int32_t longPsLength = 0;
    uint8_t longPs[kRdsLongPsBytes] = {};

    RdsEncoderConfig();
};

static_assert(std::is_trivially_copyable_v<RdsEncoderConfig>);

}  // namespace velorin
