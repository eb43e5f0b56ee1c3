// The codec output's settings pass: the cases of switching the codec on
// and off, slot changes, the total bit rate and rate limit, refused slots,
// stream keys, the meters, and the network interface list on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec/CorvexContext.h"
#include "codec/CorvexOutput.h"
#include "codec/NetworkInterfaces.h"
#include "codec/TrpSender.h"
#include "codec/UdpDestination.h"

namespace velorin {

namespace {

struct OutputRig {
    OutputRig()
        : system(std::make_unique<CorvexSystem>(std::string(getenv("HOME")) + "/codec-log", 0))
        , settings(std::make_unique<CodecDestinationSettings>())
        , output(std::make_unique<CorvexOutput>(*system, *settings))
    {
        std::strcpy(settings->address[0], "127.0.0.1");
        settings->port[0] = 9;
    }
    std::unique_ptr<CorvexSystem> system;
    std::unique_ptr<CodecDestinationSettings> settings;
    std::unique_ptr<CorvexOutput> output;
    CorvexContext& context() { return system->context(); }
    bool event(const std::string& text)
    {
        for (const CodecStatusEvent& e : context().statusEvents)
            if (e.kind.load() != 4 && text == e.text) return true;
        return false;
    }
};

}  // namespace

TEST(CorvexOutput, SwitchingOnAddsFromTheNextPassAndOffRemovesAfterOne)
{
    OutputRig rig;
    rig.settings->enabled = 1;
    EXPECT_TRUE(rig.output->applySettings());
    EXPECT_EQ(rig.output->destinationId(0), -1);  // nothing added while off before
    EXPECT_TRUE(rig.output->applySettings());
    EXPECT_GE(rig.output->destinationId(0), 0);
    EXPECT_EQ(rig.output->destinationId(1), -1);  // only slot 0 is on by default
    // Defaults: 320 kbit/s with 4 recovery per 64 packets: 340 kbit/s in
    // all, plus the 100 kbit/s margin: 55,000 bytes a second.
    EXPECT_EQ(rig.output->status().totalBitrate, 340);
    EXPECT_EQ(rig.context().config.rateLimit.load(), 55000);
    EXPECT_EQ(rig.context().config.redundancyK.load(), 64);
    EXPECT_EQ(rig.context().config.redundancyM.load(), 4);

    // A description changes nothing; a port means a new destination.
    const int32_t first = rig.output->destinationId(0);
    std::strcpy(rig.settings->description[0], "studio");
    rig.output->applySettings();
    EXPECT_EQ(rig.output->destinationId(0), first);
    rig.settings->port[0] = 10;
    rig.output->applySettings();
    EXPECT_GT(rig.output->destinationId(0), first);

    // Off: the pass that sees it returns false and leaves the destinations;
    // the next one removes them.
    rig.settings->enabled = 0;
    EXPECT_FALSE(rig.output->applySettings());
    EXPECT_GE(rig.output->destinationId(0), 0);
    EXPECT_FALSE(rig.output->applySettings());
    EXPECT_EQ(rig.output->destinationId(0), -2);
}

TEST(CorvexOutput, BitRateZeroRedundancyOffAndRefusedSlots)
{
    OutputRig rig;
    rig.settings->enabled = 1;
    rig.settings->redundancyDelay = 0;
    rig.output->applySettings();
    EXPECT_EQ(rig.output->status().totalBitrate, 320);
    EXPECT_EQ(rig.context().config.redundancyK.load(), 0);
    EXPECT_EQ(rig.context().config.redundancyM.load(), 0);

    // Slots the sender cannot use are not added, and the event names them.
    struct Case {
        int slot;
        const char* address;
        int port;
        const char* interfaceName;
        int ristOn, ristMode;
        const char* event;
        const char* url = "";
    };
    const Case cases[] = {
        {1, "", 9, "", 0, 21, "Destination 2 not added: no address"},
        {2, "127.0.0.1", 0, "", 0, 21, "Destination 3 not added: port outside 1 to 65535"},
        {3, "127.0.0.1", 70000, "", 0, 21, "Destination 4 not added: port outside 1 to 65535"},
        {4, "127.0.0.1", 9, "nosuch9", 0, 21, "Destination 5 not added: unknown network interface"},
        {5, "127.0.0.1", 9, "", 1, 7, "Destination 6 not added: unknown RIST mode"},
        // librist would divide by the buffer of 0 ms that it reads.
        {6, "", 0, "", 1, 23, "Destination 7 not added: RIST URL with a buffer of 0 ms",
         "rist://127.0.0.1:5000?buffer=abc"},
    };
    for (const Case& c : cases) {
        rig.settings->destinationOn[c.slot] = 1;
        std::strcpy(rig.settings->address[c.slot], c.address);
        rig.settings->port[c.slot] = c.port;
        std::strcpy(rig.settings->interfaceName[c.slot], c.interfaceName);
        rig.settings->ristOn[c.slot] = static_cast<uint8_t>(c.ristOn);
        rig.settings->ristMode[c.slot] = c.ristMode;
        std::strcpy(rig.settings->advancedUrl[c.slot], c.url);
    }
    rig.output->applySettings();
    for (const Case& c : cases) {
        EXPECT_EQ(rig.output->destinationId(c.slot), -1) << c.event;
        EXPECT_TRUE(rig.event(c.event)) << c.event;
    }
    EXPECT_GE(rig.output->destinationId(0), 0);

    // Bit rate 0: not running; the destinations go at the next pass.
    rig.settings->bitrateV1 = 0;
    EXPECT_FALSE(rig.output->applySettings());
    rig.output->applySettings();
    EXPECT_EQ(rig.output->destinationId(0), -2);
}

TEST(CorvexOutput, StreamKeysProtectionAndMeters)
{
    OutputRig rig;
    rig.settings->enabled = 1;
    rig.settings->protectStream = 1;
    rig.output->applySettings();
    // Protection asked for without a key fails closed: the switch is on (the
    // protector sends nothing) and the status says why, once.
    const std::string noKey =
        "Password protection requires a hash code: no stream key is set, nothing is sent to the destinations";
    EXPECT_EQ(rig.output->status().protectionPossible, 0);
    EXPECT_EQ(rig.context().streamKeys.protect.load(), 1);
    EXPECT_TRUE(rig.event(noKey));
    EXPECT_FALSE(rig.output->validateAndSetStreamKey("000102030405060708090a0b0c0d0e0"));
    EXPECT_EQ(rig.context().streamKeys.protect.load(), 1);
    rig.output->setStreamKey("not a key");
    EXPECT_EQ(rig.context().streamKeys.protect.load(), 1);
    int said = 0;
    for (const CodecStatusEvent& e : rig.context().statusEvents)
        said += e.kind.load() != 4 && noKey == e.text;
    EXPECT_EQ(said, 1);
    EXPECT_TRUE(rig.output->validateAndSetStreamKey("000102030405060708090a0b0c0d0e0f"));
    EXPECT_EQ(rig.output->status().protectionPossible, 1);
    EXPECT_EQ(rig.context().streamKeys.protect.load(), 1);

    float average = 0, total = 0;
    EXPECT_FALSE(rig.output->getBitRates(average, total));
    EXPECT_EQ(average, -1.0f);
    EXPECT_EQ(total, -1.0f);
}

TEST(CorvexOutput, ResetAndCopyOfDestinationSlots)
{
    OutputRig rig;
    CodecDestinationSettings& s = *rig.settings;
    s.destinationOn[3] = 1;
    std::strcpy(s.address[3], "192.0.2.7");
    s.port[3] = 7000;
    s.multicastTtl[3] = 9;
    s.ristOn[3] = 1;
    s.ristMode[3] = 22;
    std::strcpy(s.description[3], "north");
    rig.output->copyDestination(3, 4);
    EXPECT_EQ(s.destinationOn[4], 1);
    EXPECT_STREQ(s.address[4], "192.0.2.7");
    EXPECT_EQ(s.port[4], 7000);
    EXPECT_EQ(s.ristMode[4], 22);
    EXPECT_STREQ(s.description[4], "");
    rig.output->resetDestination(3);
    EXPECT_EQ(s.destinationOn[3], 0);
    EXPECT_STREQ(s.address[3], "");
    EXPECT_EQ(s.port[3], 8854);
    EXPECT_EQ(s.multicastTtl[3], 1);
    EXPECT_EQ(s.ristMode[3], 21);
    EXPECT_STREQ(s.description[3], "north");
}

TEST(CorvexOutput, InterfaceListOnLoopback)
{
    NetworkInterfaceList list;
    const int32_t count = list.refresh();
    ASSERT_GE(count, 1);
    bool loopback = false;
    for (int32_t i = 0; i < count; ++i) {
        const CodecNetworkInterface e = list.entry(i);
        if (e.name == "lo") {
            loopback = true;
            EXPECT_EQ(e.ipv4, "127.0.0.1");
            EXPECT_EQ(e.ipv6, "::1");
            EXPECT_GT(e.index, 0);
        }
        if (i > 0) {
            EXPECT_GT(e.index, list.entry(i - 1).index);
        }
    }
    EXPECT_TRUE(loopback);
    EXPECT_EQ(list.refresh(), count);
    const CodecNetworkInterface invalid = list.entry(-1);
    EXPECT_EQ(invalid.name, "Invalid index");
    EXPECT_EQ(invalid.ipv4, "0.0.0.0");
    EXPECT_EQ(invalid.ipv6, "::0");
    EXPECT_EQ(invalid.index, -1);
}

}  // namespace velorin

namespace velorin {

// After ten "Socket error!" lines in a row librist's destination replaces
// itself; the slot follows the new id, so switching the slot off still
// removes the destination that is sending.
TEST(CorvexOutput, SlotFollowsARistDestinationThatReconnected)
{
    OutputRig rig;
    rig.settings->enabled = 1;
    rig.settings->ristOn[0] = 1;
    rig.settings->ristMode[0] = 21;
    rig.settings->port[0] = 40010;
    rig.output->applySettings();
    rig.output->applySettings();
    const int32_t first = rig.output->destinationId(0);
    ASSERT_GE(first, 0);
    Networking::Sender& sender = rig.system->controller()->sender;
    const auto listed = [&] {
        std::vector<int32_t> ids;
        sender.forEachDestination([&](int32_t id, Networking::UdpDestination&) { ids.push_back(id); });
        return ids;
    };
    for (int i = 0; i < 50 && listed().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(listed(), std::vector<int32_t>({first}));
    // Nine errors, another line, one error: no reconnection; then ten.
    sender.forEachDestination([](int32_t, Networking::UdpDestination& d) {
        for (int i = 0; i < 9; ++i) d.onRistLog(3, "Socket error!\n");
        d.onRistLog(6, "peer connected");
        d.onRistLog(3, "Socket error!");
    });
    EXPECT_EQ(sender.currentIdOf(first), first);
    sender.forEachDestination([](int32_t, Networking::UdpDestination& d) {
        for (int i = 0; i < 10; ++i) d.onRistLog(3, "Socket error!");
    });
    const int32_t replacement = sender.currentIdOf(first);
    EXPECT_GT(replacement, first);
    for (int i = 0; i < 150 && listed() != std::vector<int32_t>({replacement}); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(listed(), std::vector<int32_t>({replacement}));
    rig.settings->destinationOn[0] = 0;
    rig.output->applySettings();
    for (int i = 0; i < 150 && !listed().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(listed().empty());
}

}  // namespace velorin

#include <dirent.h>

namespace velorin {

namespace {

int threadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(tasks);
    }
    return count;
}

}  // namespace

// The runtime is built and torn down with its instance: twenty times in a
// row, with a destination up, it leaves no thread behind (and, in the
// sanitizer build, no leak).
TEST(CorvexOutput, RuntimeBuiltAndTornDownTwentyTimesLeavesNoThread)
{
    const int before = threadCount();
    for (int round = 0; round < 20; ++round) {
        OutputRig rig;
        rig.settings->enabled = 1;
        rig.output->applySettings();
        rig.output->applySettings();
        EXPECT_GE(rig.output->destinationId(0), 0);
        EXPECT_GE(threadCount(), before + 3);  // logger, send and destination threads
    }
    EXPECT_EQ(threadCount(), before);
}

}  // namespace velorin
