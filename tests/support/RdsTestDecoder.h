// The tests' own RDS receiver, written from the RDS standard and sharing no
// code with the encoder: block synchronisation by syndrome, group decoding,
// and the receiver state of the features the encoder sends (PI, PS, RT with
// RT+, PTYN, CT, AF, EON, PIN and slow labelling, long PS, TA), plus the
// reassembly of an RDS2 file transfer from C groups.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velorin {

namespace rdstest {

// The syndrome of a 26-bit block: the remainder of its polynomial divided
// by g(x) = x^10 + x^8 + x^7 + x^5 + x^4 + x^3 + 1. For a valid block it is
// the offset word.
inline uint32_t syndrome(uint32_t block)
{
    uint32_t r = block & 0x3FFFFFF;
    for (int bit = 25; bit >= 10; --bit) {
        if (r & (1u << bit)) r ^= 0x5B9u << (bit - 10);
    }
    return r;
}

enum Offset { A = 0x0FC, B = 0x198, C = 0x168, CPrime = 0x350, D = 0x1B4 };

struct Group {
    uint16_t blocks[4] = {};
    bool versionB = false;                        // block 3 carried offset C'
    bool valid = true;                            // every block's syndrome was the expected one
    int64_t startBit = 0;                         // position of the group's first bit in the stream
    int code() const { return blocks[1] >> 11; }  // type x 2 + version
    int type() const { return blocks[1] >> 12; }
};

struct Decoded {
    std::vector<Group> groups;
    int64_t blocks = 0;
    int64_t blockErrors = 0;
    int64_t syncBit = -1;
    int64_t resyncs = 0;  // times the block sequence was found again
};

inline uint32_t blockAt(const std::vector<uint8_t>& bits, int64_t at)
{
    uint32_t v = 0;
    for (int k = 0; k < 26; ++k) v = (v << 1) | (bits[static_cast<size_t>(at + k)] & 1);
    return v;
}

// The first bit from `from` on where four blocks in a row carry the offsets
// A, B, C or C', D; -1 when there is none.
inline int64_t findSync(const std::vector<uint8_t>& bits, int64_t from)
{
    const int64_t n = static_cast<int64_t>(bits.size());
    for (int64_t start = from; start + 104 <= n; ++start) {
        if (syndrome(blockAt(bits, start)) != A || syndrome(blockAt(bits, start + 26)) != B) continue;
        const uint32_t s3 = syndrome(blockAt(bits, start + 52));
        if ((s3 != C && s3 != CPrime) || syndrome(blockAt(bits, start + 78)) != D) continue;
        return start;
    }
    return -1;
}

// Finds the first place where four blocks in a row carry the offsets A, B,
// C or C', D, then reads group after group; a block with another syndrome is
// a block error (its group is marked invalid). With `resync`, as a receiver
// does, two invalid groups in a row make it look for the block sequence
// again from the second of them (a signal that lost or gained bits).
inline Decoded decodeGroups(const std::vector<uint8_t>& bits, bool resync = false)
{
    Decoded out;
    const int64_t n = static_cast<int64_t>(bits.size());
    out.syncBit = findSync(bits, 0);
    if (out.syncBit < 0) return out;
    int32_t invalidRun = 0;
    for (int64_t at = out.syncBit; at + 104 <= n; at += 104) {
        if (resync && invalidRun >= 2) {
            const int64_t again = findSync(bits, at - 104);
            if (again < 0) break;
            at = again;
            invalidRun = 0;
            ++out.resyncs;
        }
        Group g;
        g.startBit = at;
        for (int k = 0; k < 4; ++k) {
            const uint32_t word = blockAt(bits, at + 26 * k);
            const uint32_t s = syndrome(word);
            const bool ok = k == 0 ? s == A : k == 1 ? s == B : k == 2 ? (s == C || s == CPrime) : s == D;
            if (k == 2 && s == CPrime) g.versionB = true;
            if (!ok) {
                g.valid = false;
                ++out.blockErrors;
            }
            g.blocks[k] = static_cast<uint16_t>(word >> 10);
            ++out.blocks;
        }
        invalidRun = g.valid ? 0 : invalidRun + 1;
        out.groups.push_back(g);
    }
    return out;
}

// The basic RDS character table back to text (ASCII and the few others the
// tests use).
inline std::string textOf(const uint8_t* codes, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(codes[i]);
    return s;
}

struct ClockTime {
    int64_t groupIndex;
    int64_t startBit;
    int mjd;
    int hour;
    int minute;
    int offsetHalfHours;
};

struct PsScreen {
    std::string text;
    int64_t firstGroup;  // index of the first group that carried it
    int64_t startBit;
};

struct RtMessage {
    std::string text;
    int ab;
    int64_t firstGroup;
};

struct RtPlusTag {
    int contentType;
    int start;
    int length;
};

// A receiver: feed it the valid groups in order.
class Receiver {
public:
    void feed(const Group& g, int64_t index)
    {
        if (!g.valid) return;
        ++counts[g.code()];
        pis.insert(g.blocks[0]);
        const int type = g.type();
        const bool b = (g.blocks[1] >> 11) & 1;
        tp = (g.blocks[1] >> 10) & 1;
        pty = (g.blocks[1] >> 5) & 31;
        if (type == 0)
            basic(g, index, b);
        else if (type == 1 && !b)
            slowLabelling(g);
        else if (type == 2 && !b)
            radioText(g, index);
        else if (type == 3 && !b)
            oda(g);
        else if (type == 4 && !b)
            clockTimes.push_back({index, g.startBit, ((g.blocks[1] & 3) << 15) | (g.blocks[2] >> 1),
                                  ((g.blocks[2] & 1) << 4) | (g.blocks[3] >> 12), (g.blocks[3] >> 6) & 63,
                                  ((g.blocks[3] >> 5) & 1 ? -1 : 1) * (g.blocks[3] & 31)});
        else if (type == 10 && !b)
            ptyn(g);
        else if (type == 11 && !b)
            rtPlus(g);
        else if (type == 14)
            eon(g, b);
        else if (type == 15 && !b)
            longPs(g);
        else if (type == 15 && b)
            taChanges.push_back({index, (g.blocks[1] >> 4) & 1});
    }

    // PS: the screen is complete when segments 0 .. 3 of one text arrived
    // after a change; a screen begins with the first group of its text.
    std::vector<PsScreen> psScreens;
    uint8_t ps[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::vector<std::pair<int64_t, int>> taBits;  // (group index, TA) of 0A/0B groups
    std::set<int> afCodes;                        // method A list codes (LF/MF as value + 204)
    int afHeader = -1;
    std::vector<RtMessage> rtMessages;
    std::vector<ClockTime> clockTimes;
    std::vector<RtPlusTag> rtPlusTags;
    std::vector<std::pair<int64_t, int>> taChanges;  // 15B
    std::map<int, int64_t> counts;                   // per group code
    std::set<int> pis;
    uint16_t odaAid = 0;
    int odaGroup = -1;
    std::string ptynText = std::string(8, ' ');
    std::map<uint16_t, std::string> eonPs;  // by PI(ON)
    std::map<uint16_t, std::set<int>> eonAf;
    std::map<uint16_t, int> eonPty;
    std::map<uint16_t, int> eonPin;
    std::vector<std::pair<uint16_t, int>> eonTaBursts;  // 14B: PI(ON), TA
    int pin = -1;
    std::map<int, int> slowLabels;  // variant -> code
    uint8_t longPsBytes[32] = {};
    int tp = 0;
    int pty = 0;
    uint8_t di = 0;

    std::string psText() const { return textOf(ps, 8); }
    std::string longPsText() const
    {
        std::string s;
        for (uint8_t c : longPsBytes) {
            if (c == 0x0D) break;
            s += static_cast<char>(c);
        }
        return s;
    }

private:
    void basic(const Group& g, int64_t index, bool b)
    {
        const int seg = g.blocks[1] & 3;
        taBits.push_back({index, (g.blocks[1] >> 4) & 1});
        if ((g.blocks[1] >> 2) & 1)
            di |= static_cast<uint8_t>(1 << (3 - seg));
        else
            di &= static_cast<uint8_t>(~(1 << (3 - seg)));
        const uint8_t c0 = g.blocks[3] >> 8;
        const uint8_t c1 = g.blocks[3] & 0xFF;
        if (seg == 0) {
            pendingMask = 0;
            pendingStart = index;
            pendingBit = g.startBit;
        }
        ps[2 * seg] = c0;
        ps[2 * seg + 1] = c1;
        pendingMask |= 1 << seg;
        if (pendingMask == 15) {
            const std::string text = psText();
            if (psScreens.empty() || psScreens.back().text != text)
                psScreens.push_back({text, pendingStart, pendingBit});
            pendingMask = 0;
        }
        if (!b) {
            const int hi = g.blocks[2] >> 8;
            const int lo = g.blocks[2] & 0xFF;
            for (int v : {hi, lo}) {
                if (afLf) {
                    afCodes.insert(v + 204);
                    afLf = false;
                } else if (v >= 224 && v <= 249) {
                    afHeader = v - 224;
                } else if (v == 250) {
                    afLf = true;
                } else if (v >= 1 && v <= 204) {
                    afCodes.insert(v);
                }
            }
        }
    }

    void slowLabelling(const Group& g)
    {
        const int variant = (g.blocks[2] >> 12) & 7;
        slowLabels[variant] = variant == 0 ? (g.blocks[2] & 0xFF) : (g.blocks[2] & 0xFFF);
        pin = g.blocks[3];
    }

    void radioText(const Group& g, int64_t index)
    {
        const int ab = (g.blocks[1] >> 4) & 1;
        const int seg = g.blocks[1] & 15;
        if (ab != rtAb) {
            rt.fill(' ');
            rtSeen.fill(false);
            rtAb = ab;
            rtStart = index;
        }
        const uint8_t c[4] = {
            static_cast<uint8_t>(g.blocks[2] >> 8), static_cast<uint8_t>(g.blocks[2] & 0xFF),
            static_cast<uint8_t>(g.blocks[3] >> 8), static_cast<uint8_t>(g.blocks[3] & 0xFF)};
        for (int k = 0; k < 4; ++k) rt[4 * seg + k] = c[k];
        rtSeen[seg] = true;
        // Complete: every segment up to the one with the end mark (or all 16).
        int end = 64;
        for (int i = 0; i < 64; ++i) {
            if (rt[i] == 0x0D && rtSeen[i / 4]) {
                end = i;
                break;
            }
        }
        for (int s = 0; s <= (end - 1) / 4 && s < 16; ++s) {
            if (!rtSeen[s]) return;
        }
        const std::string text = textOf(rt.data(), static_cast<size_t>(end));
        if (rtMessages.empty() || rtMessages.back().text != text || rtMessages.back().ab != ab)
            rtMessages.push_back({text, ab, rtStart});
    }

    void oda(const Group& g)
    {
        odaGroup = g.blocks[1] & 31;
        odaAid = g.blocks[3];
    }

    void ptyn(const Group& g)
    {
        const int seg = g.blocks[1] & 1;
        ptynText[4 * seg] = static_cast<char>(g.blocks[2] >> 8);
        ptynText[4 * seg + 1] = static_cast<char>(g.blocks[2] & 0xFF);
        ptynText[4 * seg + 2] = static_cast<char>(g.blocks[3] >> 8);
        ptynText[4 * seg + 3] = static_cast<char>(g.blocks[3] & 0xFF);
    }

    void rtPlus(const Group& g)
    {
        const int type1 = ((g.blocks[1] & 7) << 3) | (g.blocks[2] >> 13);
        const int start1 = (g.blocks[2] >> 7) & 63;
        const int length1 = (g.blocks[2] >> 1) & 63;
        rtPlusTags.clear();
        if (type1 != 0) rtPlusTags.push_back({type1, start1, length1 + 1});
        const int type2 = ((g.blocks[2] & 1) << 5) | (g.blocks[3] >> 11);
        if (type2 != 0) rtPlusTags.push_back({type2, (g.blocks[3] >> 5) & 63, (g.blocks[3] & 31) + 1});
    }

    void eon(const Group& g, bool b)
    {
        const uint16_t on = g.blocks[3];
        if (b) {
            eonTaBursts.push_back({on, (g.blocks[1] >> 3) & 1});
            return;
        }
        const int variant = g.blocks[1] & 15;
        std::string& ps = eonPs[on];
        if (ps.size() != 8) ps = std::string(8, ' ');
        if (variant <= 3) {
            ps[2 * variant] = static_cast<char>(g.blocks[2] >> 8);
            ps[2 * variant + 1] = static_cast<char>(g.blocks[2] & 0xFF);
        } else if (variant == 4) {
            for (int v : {g.blocks[2] >> 8, g.blocks[2] & 0xFF}) {
                if (eonLf) {
                    eonAf[on].insert(v + 204);
                    eonLf = false;
                } else if (v == 250) {
                    eonLf = true;
                } else if (v >= 1 && v <= 204) {
                    eonAf[on].insert(v);
                }
            }
        } else if (variant == 13) {
            eonPty[on] = g.blocks[2] >> 11;
        } else if (variant == 14) {
            eonPin[on] = g.blocks[2];
        }
    }

    void longPs(const Group& g)
    {
        const int seg = g.blocks[1] & 7;
        longPsBytes[4 * seg] = static_cast<uint8_t>(g.blocks[2] >> 8);
        longPsBytes[4 * seg + 1] = static_cast<uint8_t>(g.blocks[2] & 0xFF);
        longPsBytes[4 * seg + 2] = static_cast<uint8_t>(g.blocks[3] >> 8);
        longPsBytes[4 * seg + 3] = static_cast<uint8_t>(g.blocks[3] & 0xFF);
    }

    int pendingMask = 0;
    int64_t pendingStart = 0;
    int64_t pendingBit = 0;
    bool afLf = false;
    bool eonLf = false;
    std::array<uint8_t, 64> rt{};
    std::array<bool, 16> rtSeen{};
    int rtAb = -1;
    int64_t rtStart = 0;
};

// The RDS2 file transfer as the encoder sends it in C groups: announcements
// (function header 0x00, AID 0xFF7F) with the file's size, id, version and
// CRC, and 5-byte segments (function header 0x40 | pipe) by address.
class FileTransferReceiver {
public:
    void feed(const Group& g)
    {
        if (!g.valid) return;
        const int header = g.blocks[0] >> 8;
        if (header == 0x00 && g.blocks[1] == 0xFF7F) {
            const int variant = g.blocks[0] & 15;
            if (variant == 0) {
                crcFlag = (g.blocks[2] >> 15) & 1;
                version = (g.blocks[2] >> 12) & 7;
                fileId = (g.blocks[2] >> 6) & 63;
                size = ((g.blocks[2] & 63) << 12) | (g.blocks[3] >> 4);
            } else if (variant == 1) {
                crc = g.blocks[3];
                haveCrc = true;
            }
            ++announcements;
            return;
        }
        if ((header & 0xF0) != 0x40) return;
        const int address = ((g.blocks[0] & 0x7F) << 8) | (g.blocks[1] >> 8);
        toggle = (g.blocks[0] >> 7) & 1;
        segments[address] = {static_cast<uint8_t>(g.blocks[1] & 0xFF), static_cast<uint8_t>(g.blocks[2] >> 8),
                             static_cast<uint8_t>(g.blocks[2] & 0xFF), static_cast<uint8_t>(g.blocks[3] >> 8),
                             static_cast<uint8_t>(g.blocks[3] & 0xFF)};
    }

    bool complete() const
    {
        if (size <= 0) return false;
        for (int a = 0; a < (size + 4) / 5; ++a) {
            if (!segments.count(a)) return false;
        }
        return true;
    }

    std::vector<uint8_t> file() const
    {
        std::vector<uint8_t> bytes;
        for (int a = 0; a < (size + 4) / 5; ++a) {
            auto it = segments.find(a);
            for (int k = 0; k < 5 && static_cast<int>(bytes.size()) < size; ++k)
                bytes.push_back(it == segments.end() ? 0 : it->second[k]);
        }
        return bytes;
    }

    // CRC-16: polynomial 0x1021, start 0xFFFF, inverted result.
    static uint16_t crc16(const std::vector<uint8_t>& bytes)
    {
        uint32_t crc = 0xFFFF;
        for (uint8_t byte : bytes) {
            for (int bit = 7; bit >= 0; --bit) {
                const uint32_t in = (byte >> bit) & 1;
                const uint32_t top = (crc >> 15) & 1;
                crc = (crc << 1) & 0xFFFF;
                if (in ^ top) crc ^= 0x1021;
            }
        }
        return static_cast<uint16_t>(~crc & 0xFFFF);
    }

    int size = -1;
    int fileId = -1;
    int version = -1;
    int crcFlag = -1;
    int toggle = -1;
    uint16_t crc = 0;
    bool haveCrc = false;
    int64_t announcements = 0;
    std::map<int, std::array<uint8_t, 5>> segments;
};

}  // namespace rdstest

}  // namespace velorin
