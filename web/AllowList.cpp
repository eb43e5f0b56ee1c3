#include "web/AllowList.h"

#include <cstring>

namespace velorin {

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;
// Digits beyond this value make the part invalid; accumulation stops there
// so that a long run of digits cannot overflow.
constexpr int32_t kPartCeiling = 1000;

bool isSeparator(char c)
{
    return c == 0 || c == ' ' || c == ',' || c == ';' || c == '\n' || c == '\r' || c == '\t';
}

struct EntryScan {
    int part = -1;           // -1 outside an entry, 0..3 octets, 4 prefix
    int32_t values[5] = {};  // four octets and the prefix
    bool wildcard[4] = {};
    bool numberSeen = false;
    bool skip = false;

    void begin(int firstPart)
    {
        *this = EntryScan{};
        part = firstPart;
    }
};

}  // namespace

AllowList::AllowList()
{
    copy_[0] = 0;
    entries_[0] = {kLoopback, 32};
}

bool AllowList::differsFrom(const char* text) const
{
    return std::strncmp(copy_, text != nullptr ? text : "", kTextSize) != 0;
}

void AllowList::parse(const char* text)
{
    std::strncpy(copy_, text != nullptr ? text : "", kTextSize);
    copy_[kTextSize] = 0;
    entries_[0] = {kLoopback, 32};
    count_ = 1;

    EntryScan scan;
    auto finish = [&] {
        if (scan.part < 0) return;
        int32_t prefix = 32;
        if (scan.part == 4) {
            prefix = scan.values[4];
        } else if (scan.part == 3) {
            for (int octet = 3; octet >= 0 && scan.values[octet] == 0 && scan.wildcard[octet]; --octet)
                prefix -= 8;
        }
        bool octetsValid = true;
        for (int octet = 0; octet < 4; ++octet) octetsValid = octetsValid && scan.values[octet] <= 255;
        if (scan.numberSeen && !scan.skip && octetsValid && prefix >= 0 && prefix <= 32 &&
            count_ < kMaxEntries) {
            const uint32_t address = (static_cast<uint32_t>(scan.values[0]) << 24) |
                                     (static_cast<uint32_t>(scan.values[1]) << 16) |
                                     (static_cast<uint32_t>(scan.values[2]) << 8) |
                                     static_cast<uint32_t>(scan.values[3]);
            entries_[count_++] = {address, prefix};
        }
        scan.part = -1;
    };

    for (const char* c = copy_;; ++c) {
        const char ch = *c;
        if (isSeparator(ch)) {
            finish();
            if (ch == 0) break;
            continue;
        }
        if (ch >= '0' && ch <= '9') {
            if (scan.part < 0) scan.begin(0);
            scan.numberSeen = true;
            if (scan.skip) continue;
            int32_t& v = scan.values[scan.part];
            if (v < kPartCeiling) v = v * 10 + (ch - '0');
        } else if (ch == '.') {
            if (scan.part < 0) continue;
            if (++scan.part > 3) scan.skip = true;
            if (scan.part > 4) scan.part = 4;
        } else if (ch == '/') {
            if (scan.part < 0)
                scan.begin(4);
            else
                scan.part = 4;
        } else if (ch == '*') {
            // An entry that begins with "*" has a wildcard first octet.
            if (scan.part < 0) scan.begin(0);
            if (scan.part <= 3) scan.wildcard[scan.part] = true;
            scan.numberSeen = true;
        }
    }
}

bool AllowList::allows(uint32_t address) const
{
    for (int i = 0; i < count_; ++i) {
        const AllowListEntry& e = entries_[i];
        if (e.prefix >= 32) {
            if (address == e.address) return true;
        } else if (e.prefix <= 0) {
            return true;
        } else {
            const int shift = 32 - e.prefix;
            if ((address >> shift) == (e.address >> shift)) return true;
        }
    }
    return false;
}

}  // namespace velorin
