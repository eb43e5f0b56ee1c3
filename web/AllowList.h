// The IPv4 allow-list of the web server: a text of entries such as
// "192.168.100.127", "172.22.16.0/24", "172.22.16/24" or "172.22.16.*",
// separated by blanks, commas, semicolons or line breaks. The parsed list
// always begins with 127.0.0.1/32.
#pragma once

#include <cstdint>

namespace velorin {

struct AllowListEntry {
    uint32_t address = 0;  // host byte order
    int32_t prefix = 32;   // 0..32
};

class AllowList {
public:
    static constexpr int kMaxEntries = 2048;
    static constexpr int kTextSize = 8192;

    AllowList();

    // Copies at most kTextSize characters of text and rebuilds the entries.
    // An entry is dropped when it has more than four parts, an octet above
    // 255 or a prefix above 32; a null text counts as empty.
    void parse(const char* text);
    // Whether text differs from the copy last parsed (over kTextSize
    // characters).
    bool differsFrom(const char* text) const;
    // Whether an address (host byte order) matches an entry.
    bool allows(uint32_t address) const;

    int count() const { return count_; }
    const AllowListEntry& entry(int i) const { return entries_[i]; }

private:
    char copy_[kTextSize + 1];
    AllowListEntry entries_[kMaxEntries];
    int count_ = 1;
};

}  // namespace velorin
