// The allow-list parser and its address check.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "web/AllowList.h"

namespace velorin {
namespace {

uint32_t ip(const char* text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return ntohl(a.s_addr);
}

struct AllowCase {
    const char* list;
    const char* address;
    bool allowed;
};

TEST(AllowList, EntriesAllowTheirAddressesAndNothingElse)
{
    const AllowCase cases[] = {
        {"", "127.0.0.1", true},
        {"", "127.0.0.2", false},
        {"192.168/16", "192.168.0.0", true},
        {"192.168/16", "192.168.255.255", true},
        {"192.168/16", "192.169.0.0", false},
        // Octets missing, prefix 32: only 10.0.0.0; the wildcard rule needs four parts.
        {"10.*", "10.0.0.0", true},
        {"10.*", "10.0.0.1", false},
        {"10.0.0.*", "10.0.0.77", true},
        {"10.0.0.*", "10.0.1.0", false},
        {"10.1.*.*", "10.1.200.3", true},
        {"172.22.16/24", "172.22.16.9", true},
        {"172.22.16.0/24", "172.22.17.9", false},
        // Too many dots: dropped, the next entry is still read.
        {"1.2.3.4.5, 9.9.9.9", "1.2.3.4", false},
        {"1.2.3.4.5, 9.9.9.9", "9.9.9.9", true},
        {"0.0.0.0/0", "203.0.113.5", true},
        {"1.2.3.4/33", "1.2.3.4", false},
        // An octet above 255 would be carried into the next one (10.0.1.44).
        {"10.0.0.300", "10.0.1.44", false},
        {"127.0.0.300 127.0.1.2", "127.0.1.44", false},
        {"127.0.0.300 127.0.1.2", "127.0.1.2", true},
        {"1.2.3.4;5.6.7.8", "5.6.7.8", true},
        // Line breaks of the settings text separate entries too.
        {"1.2.3.4\n5.6.7.8", "5.6.7.8", true},
        {"*.*.*.*", "198.51.100.11", true},
        {"/8", "0.255.0.1", true},
        {"99999999999999999999.1.1.1", "1.1.1.1", false},
    };
    for (const AllowCase& c : cases) {
        AllowList list;
        list.parse(c.list);
        EXPECT_EQ(list.allows(ip(c.address)), c.allowed)
            << "list \"" << c.list << "\", address " << c.address;
    }
}

TEST(AllowList, TheLoopbackEntryComesFirstAndTheTableEndsAt2048)
{
    // 2,047 entries after the loopback one fill the table.
    std::string text;
    for (int i = 0; i < AllowList::kMaxEntries - 2; ++i) text += "1 ";
    text += "10.0.7.254 10.0.7.255";
    AllowList list;
    list.parse(text.c_str());
    EXPECT_EQ(list.count(), AllowList::kMaxEntries);
    EXPECT_EQ(list.entry(0).address, ip("127.0.0.1"));
    EXPECT_EQ(list.entry(0).prefix, 32);
    EXPECT_TRUE(list.allows(ip("1.0.0.0")));
    EXPECT_TRUE(list.allows(ip("10.0.7.254")));   // the 2,048th entry
    EXPECT_FALSE(list.allows(ip("10.0.7.255")));  // the 2,049th: no room
    EXPECT_FALSE(list.differsFrom(text.c_str()));
    EXPECT_TRUE(list.differsFrom("127.0.0.1"));
}

}  // namespace
}  // namespace velorin
