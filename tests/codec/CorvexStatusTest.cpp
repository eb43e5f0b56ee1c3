// The status interface's range ring and peer table.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>
#include <vector>

#include "codec/CorvexStatus.h"

namespace velorin {

namespace {

int64_t fakeNow = 1000;
int64_t fakeClock()
{
    return fakeNow;
}

struct Heard : CorvexStatus {
    Heard() : CorvexStatus(nullptr, 2040, fakeClock) {}
    std::vector<std::string> said;
    int outside = 0;
    void onValueOutsideRanges(uint64_t, float) override { ++outside; }
    void onPeerNew(const std::string& t) override { said.push_back("new " + t); }
    void onPeerTimeout(const std::string& t) override { said.push_back("timeout " + t); }
    void onPeerReturned(const std::string& t) override { said.push_back("returned " + t); }
    void onPeerTableFull() override { said.push_back("full"); }
};

sockaddr_storage ipv4(const char* text, int port)
{
    sockaddr_storage s{};
    auto& a = reinterpret_cast<sockaddr_in&>(s);
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, text, &a.sin_addr);
    return s;
}

sockaddr_storage ipv6(const char* text, int port)
{
    sockaddr_storage s{};
    auto& a = reinterpret_cast<sockaddr_in6&>(s);
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET6, text, &a.sin6_addr);
    return s;
}

}  // namespace

TEST(CorvexStatus, RangeRingHitsAndValues)
{
    Heard status;
    for (int i = 0; i < 11; ++i) status.addRange(100 * (i + 1), 100 * (i + 1) + 50);
    EXPECT_EQ(status.ringPosition(), 1u);
    for (int slot = 0; slot < 10; ++slot) EXPECT_NE(status.range(slot).sequence, 0);

    Heard wrapped;
    wrapped.addRange(0xFFFFFFF0u, 0x10);
    wrapped.countRangeHit(0xFFFFFFF5u, 1);
    wrapped.countRangeHit(0x05, 0);
    wrapped.countRangeHit(0x100, 0);
    EXPECT_EQ(wrapped.range(0).hitsWithFlag, 1);
    EXPECT_EQ(wrapped.range(0).hitsWithoutFlag, 1);
    EXPECT_EQ(wrapped.range(0).expectedMinusHits, -2);

    Heard values;
    values.addRange(10000, 20000);
    values.addRangeValue(20000 + 2040 + 3071, 1.5f);
    EXPECT_EQ(values.range(0).valueSum, 1.5f);
    values.addRangeValue(20000 + 2040 + 3072, 1.0f);
    EXPECT_EQ(values.outside, 1);
    values.addRangeExpected(10000, 10000 + 3 * 2040);
    EXPECT_EQ(values.range(0).expectedMinusHits, 3);
}

TEST(CorvexStatus, PeersNewReturnedFullAndTimedOut)
{
    Heard status;
    fakeNow = 1000;
    status.notePeerAddress(ipv4("192.0.2.1", 5000));
    status.notePeerAddress(ipv4("192.0.2.1", 6000));  // the same peer
    status.notePeerAddress(ipv6("2001:db8::1", 5000));
    status.notePeerAddress(ipv6("2001:db8::1", 6000));  // a new peer
    EXPECT_EQ(status.said, std::vector<std::string>({"new 192.0.2.1", "new 2001:db8::1", "new 2001:db8::1"}));
    for (int i = 0; i < 7; ++i) {
        const std::string a = "198.51.100." + std::to_string(i + 1);
        status.notePeerAddress(ipv4(a.c_str(), 1));
    }
    status.said.clear();
    status.notePeerAddress(ipv4("203.0.113.9", 1));
    EXPECT_EQ(status.said, std::vector<std::string>({"full"}));
    fakeNow += 6000000000;
    status.said.clear();
    status.notePeerAddress(ipv4("192.0.2.1", 5000));
    EXPECT_EQ(status.said.size(), 9u);  // still active: the nine others time out
    EXPECT_EQ(status.said.front(), "timeout 2001:db8::1");
    sockaddr_storage other{};
    other.ss_family = AF_UNIX;
    EXPECT_EQ(peerAddressText(other), "IP Family invalid");
}

}  // namespace velorin
