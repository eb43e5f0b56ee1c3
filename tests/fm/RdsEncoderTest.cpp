// The RDS encoder on its own: blocks and groups on exact words, the group
// order, the counters, TA with its timeout, PIN repeats, clock time at each
// minute, the settings interface's refusals and the on-air snapshots, all
// read back through the tests' own receiver.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "RdsEncoderRig.h"
#include "core/AlignedAlloc.h"
#include "fm/RdsAfCodes.h"
#include "fm/RdsBlockCoder.h"
#include "fm/RdsGenerator.h"
#include "support/AllocationCounter.h"

namespace velorin {

using namespace rdstest;

namespace {

int64_t pinOf(int day, int hour, int minute)
{
    return day * 2048 + hour * 64 + minute;
}

// A generator with its encoder and its defaults, as the application builds it.
AlignedPtr<RdsGenerator> generatorWithEncoder()
{
    AlignedPtr<RdsGenerator> g = makeAligned<RdsGenerator>();
    g->createEncoder();
    g->initDefaults();
    return g;
}

}  // namespace

TEST(RdsBlockCoder, BlocksCarryTheCheckwordAndOffsetOfTheirPlace)
{
    struct Case {
        uint16_t data;
        RdsOffset offset;
        uint32_t coded;
    };
    const Case cases[] = {
        {0x1234, RdsOffset::A, 0x048D06A}, {0x0000, RdsOffset::A, 0x00000FC},
        {0xFFFF, RdsOffset::D, 0x3FFFD79}, {0x0548, RdsOffset::B, 0x0152100},
        {0xE0CD, RdsOffset::C, 0x38335E9}, {0x5645, RdsOffset::D, 0x1591443},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.data);
        EXPECT_EQ(rdsBlock(c.data, c.offset), c.coded);
        EXPECT_EQ(syndrome(c.coded), rdsOffsetWord(c.offset));
    }
    // Every data word: the receiver's syndrome gives back the offset.
    for (uint32_t d = 0; d < 0x10000; d += 97)
        ASSERT_EQ(syndrome(rdsBlock(static_cast<uint16_t>(d), RdsOffset::CPrime)),
                  static_cast<uint32_t>(CPrime));
}

TEST(RdsEncoder, BasicTuningAndClockTimeGroupsOnExactWords)
{
    {
        EncoderRig rig;
        RdsEncoder& e = *rig.encoder;
        e.setPi(0x1234);
        e.setPty(10);
        e.setTp(true);
        e.setMusic(true);
        e.setTextTemplate(kRdsTextPs, "VELORIN");
        rig.settle();
        const std::vector<uint8_t> bits = rig.pull(104);
        const uint32_t expected[4] = {0x048D06A, 0x0152100, 0x38335E9, 0x1591443};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(blockAt(bits, 26 * k), expected[k]) << k;
    }
    {
        // 2025-01-01 12:34 UTC, one hour ahead locally, TP 0, PTY 10.
        EncoderRig rig((k20250101 + 12 * 3600 + 34 * 60) * 1000, 2);
        RdsEncoder& e = *rig.encoder;
        e.setPty(10);
        e.setClockTimeEnabled(true);
        rig.pull(104);
        Decoded d;
        rig.receive(&d);
        ASSERT_EQ(d.groups.size(), 1u);
        const Group& g = d.groups[0];
        EXPECT_EQ(g.blocks[1], 0x4141);
        EXPECT_EQ(g.blocks[2], 0xDA08);
        EXPECT_EQ(g.blocks[3], 0xC882);
        bool changed = false;
        char text[RdsTextSegments::kCapacity + 1];
        int32_t length = 0;
        ASSERT_TRUE(e.clockTimeOnAir().snapshot(text, &length, &changed));
        EXPECT_STREQ(text, "2025-01-01 13:34 UTC+01:00");
        EXPECT_EQ(length, 26);
        EXPECT_TRUE(changed);
    }
}

TEST(RdsEncoder, ClockTimeGoesOutInTheFirstGroupAfterEachMinute)
{
    // Start 20 s before a minute, UTC minus 3.5 hours.
    const int64_t origin = (k20250101 + 23 * 3600 + 59 * 60 + 40) * 1000;
    EncoderRig rig(origin, -7);
    rig.encoder->setClockTimeEnabled(true);
    rig.encoder->setRadioTextEnabled(true);
    rig.pull(static_cast<int64_t>(150 * kRdsBitsPerSecond));
    const Receiver r = rig.receive();
    ASSERT_EQ(r.clockTimes.size(), 4u);  // the start and three minute changes
    for (size_t k = 1; k < r.clockTimes.size(); ++k) {
        const ClockTime& ct = r.clockTimes[k];
        const int64_t minute = msAtBit(origin, ct.startBit) / 60000;
        // The group before it started in the previous minute.
        EXPECT_LT(msAtBit(origin, ct.startBit - 104) / 60000, minute) << k;
        const int64_t days = minute / 1440;
        EXPECT_EQ(ct.mjd, days + 40587) << k;
        EXPECT_EQ(ct.hour * 60 + ct.minute, minute - days * 1440) << k;
        EXPECT_EQ(ct.offsetHalfHours, -7);
    }
    // Across midnight: the last one is on 2025-01-02 00:02 UTC.
    EXPECT_EQ(r.clockTimes.back().mjd, 60677);
    EXPECT_EQ(r.clockTimes.back().minute, 2);
    char text[RdsTextSegments::kCapacity + 1];
    ASSERT_TRUE(rig.encoder->clockTimeOnAir().snapshot(text, nullptr, nullptr));
    EXPECT_STREQ(text, "2025-01-01 20:32 UTC-03:30");
}

TEST(RdsEncoder, DefaultOrderRotatesTheOptionalGroupsAndCountersMatchTheGroupsSent)
{
    EncoderRig rig;
    RdsEncoder& e = *rig.encoder;
    e.setRadioTextEnabled(true);
    e.setPin(static_cast<int32_t>(pinOf(15, 12, 30)));
    e.setPtynEnabled(true);
    e.setTextTemplate(kRdsTextPtyn, "SPORTS");
    e.setLongPsEnabled(true);
    e.setLongPsText(kRdsLongPs, "Velorin");
    rig.settle();
    rig.pull(104 * 400);
    Decoded d;
    const Receiver r = rig.receive(&d);
    ASSERT_EQ(d.groups.size(), 400u);
    EXPECT_EQ(d.blockErrors, 0);
    // Group 0: the first PS screen; then the four 1A of the new PIN; then
    // 0A 2A 0A 2A 0A X 0A 2A with X over 1A, 10A and 15A.
    std::vector<int> codes;
    for (const Group& g : d.groups) codes.push_back(g.code());
    const std::vector<int> start = {0, 2, 2, 2, 2,             // PS screen, PIN
                                    0, 4, 0, 4, 0, 2,  0, 4,   // X = 1A
                                    0, 4, 0, 4, 0, 20, 0, 4,   // X = 10A
                                    0, 4, 0, 4, 0, 30, 0, 4};  // X = 15A
    EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + static_cast<long>(start.size())), start);
    EXPECT_EQ(r.pin, pinOf(15, 12, 30));
    EXPECT_EQ(r.pin, 0x7B1E);
    EXPECT_EQ(r.ptynText, "SPORTS  ");
    EXPECT_EQ(r.longPsText(), "Velorin");
    // Every group whose last bit went out is counted, by type and version.
    for (int code = 0; code < 32; ++code) {
        const auto it = r.counts.find(code);
        EXPECT_EQ(e.groupCount(code / 2, code % 2), it == r.counts.end() ? 0 : it->second) << code;
    }
    e.resetGroupCounters();
    EXPECT_EQ(e.groupCount(0, 0), 0);
    rig.pull(104);
    EXPECT_EQ(e.groupCount(0, 0) + e.groupCount(2, 0) + e.groupCount(1, 0) + e.groupCount(10, 0) +
                  e.groupCount(15, 0),
              1);
}

TEST(RdsEncoder, AlternativeFrequenciesByMethod)
{
    EXPECT_EQ(rdsAfValueOf("98.3", 4), 108);
    EXPECT_EQ(rdsAfValueOf("1602", 4), 339);
    EXPECT_EQ(rdsLfMfCode(339), 135);
    struct Text {
        const char* text;
        int32_t value;
    };
    for (const Text& t : {Text{"87.6", 1}, Text{"107.9", 204}, Text{"87.5", -1}, Text{"108.0", -1},
                          Text{"153", 205}, Text{"279", 219}, Text{"531", 220}, Text{"530", -1},
                          Text{"98.30", -1}, Text{"x", -1}, Text{"", -1}, Text{"9999999999", -1}})
        EXPECT_EQ(rdsAfValueOf(t.text, static_cast<int32_t>(std::strlen(t.text))), t.value) << t.text;

    // Method A: 98.3, 101.2 and 1602 kHz: 224 + 3, the FM codes, 250 before
    // the LF/MF code.
    {
        EncoderRig rig;
        RdsEncoder& e = *rig.encoder;
        e.setAfA(0, 108);
        e.setAfA(1, 137);
        e.setAfA(2, 339);
        rig.pull(104 * 40);
        const Receiver r = rig.receive();
        EXPECT_EQ(r.afHeader, 3);
        EXPECT_EQ(r.afCodes, (std::set<int>{108, 137, 339}));
        const auto& basic = static_cast<RdsBasicTuningGenerator&>(e.generator(kRdsBasicTuning));
        EXPECT_EQ(std::vector<uint8_t>(basic.afList(), basic.afList() + basic.afLength()),
                  (std::vector<uint8_t>{227, 108, 137, 205, 250, 135}));
    }
    // Method B: the tuning frequency 98.3 with 101.2 for the same programme
    // (ascending pair) and 95.0 regional (descending pair).
    {
        EncoderRig rig;
        RdsEncoder& e = *rig.encoder;
        e.setAfMethod(1);
        e.setAfBTuningFrequency(108);
        e.setAfBFlag(0, 137, true);
        e.setAfBFlag(1, 75, true);
        rig.pull(104);
        const auto& basic = static_cast<RdsBasicTuningGenerator&>(e.generator(kRdsBasicTuning));
        EXPECT_EQ(std::vector<uint8_t>(basic.afList(), basic.afList() + basic.afLength()),
                  (std::vector<uint8_t>{229, 108, 108, 75, 108, 137}));
        // With multiple lists (the method B of the settings) the own list
        // stays first and the other transmitter's list (89.1 with 90.0 for
        // the same programme) follows; without a tuning frequency only the
        // multiple list is left.
        e.setAfMethod(2);
        uint8_t same[205] = {};
        same[25] = 1;
        e.setAfBMultipleTuning(0, 16);
        e.setAfBMultipleFlags(0, 0, same);
        rig.pull(104);
        EXPECT_EQ(std::vector<uint8_t>(basic.afList(), basic.afList() + basic.afLength()),
                  (std::vector<uint8_t>{229, 108, 108, 75, 108, 137, 227, 16, 16, 25}));
        e.setAfBTuningFrequency(-1);
        rig.pull(104);
        EXPECT_EQ(std::vector<uint8_t>(basic.afList(), basic.afList() + basic.afLength()),
                  (std::vector<uint8_t>{227, 16, 16, 25}));
    }
}

TEST(RdsEncoder, TaTimeoutCountsSentBitsAndSwitchingGroupsFollowEachChange)
{
    EncoderRig rig;
    RdsEncoder& e = *rig.encoder;
    e.setTp(true);
    e.setTaTimeoutEnabled(true);
    e.setTaTimeout(10.0f);
    e.setTa(true);
    rig.pull(104);
    EXPECT_TRUE(e.sendingTa());
    rig.pull(static_cast<int64_t>(12 * kRdsBitsPerSecond));
    EXPECT_FALSE(e.sendingTa());
    Decoded d;
    const Receiver r = rig.receive(&d);
    // TA 1 in every 0A and 15B group that starts before 10 s x 1,187.5 =
    // 11,875 bits.
    int64_t lastOn = -1;
    int64_t firstOff = -1;
    for (const Group& g : d.groups) {
        if (g.type() != 0 && g.code() != 31) continue;
        if ((g.blocks[1] >> 4) & 1)
            lastOn = g.startBit;
        else if (firstOff < 0)
            firstOff = g.startBit;
    }
    EXPECT_LT(lastOn, 11875);
    EXPECT_GE(firstOff, 11875);
    EXPECT_LT(firstOff - 11875, 104);
    // Four 15B at the switch-on and four at the timeout.
    ASSERT_EQ(r.taChanges.size(), 8u);
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(r.taChanges[k].second, k < 4 ? 1 : 0) << k;
}

TEST(RdsEncoder, GroupSequenceFollowersAndSkippedGroups)
{
    AlignedPtr<RdsGenerator> g = generatorWithEncoder();
    RdsEncoder& e = *g->encoder();
    FixedClock clock((k20250101 + 3600) * 1000, 0);
    e.setClock(&clock);
    RdsSettingsCopy& copy = g->settingsCopy();
    RdsEncoderConfig settings;

    struct Followers {
        const char* text;
        std::vector<std::vector<int>> expected;  // by head code 0 .. 31
    };
    auto followersOf = [&](int head) {
        return std::vector<int>(settings.followers[head],
                                settings.followers[head] + settings.followerCount[head]);
    };
    std::snprintf(copy.extendedGroupSequence, sizeof copy.extendedGroupSequence, "0A 2A 4A - 2A 0A");
    g->applyExtendedGroupSequence();
    e.copyPendingSettings(settings);
    EXPECT_EQ(followersOf(0), (std::vector<int>{4, 8}));
    EXPECT_EQ(followersOf(4), (std::vector<int>{0}));
    for (int head = 0; head < 32; ++head) {
        if (head != 0 && head != 4) {
            EXPECT_EQ(settings.followerCount[head], 0) << head;
        }
    }
    std::snprintf(copy.extendedGroupSequence, sizeof copy.extendedGroupSequence, "0A - 2A 3A");
    g->applyExtendedGroupSequence();
    e.copyPendingSettings(settings);
    EXPECT_EQ(settings.followerCount[0], 0);
    EXPECT_EQ(followersOf(4), (std::vector<int>{6}));

    // The sequence: codes by type x 2 + version, an unknown code skipped
    // with one line, a pause refused where pauses are not allowed.
    testing::internal::CaptureStderr();
    std::snprintf(copy.groupSequence, sizeof copy.groupSequence, "0A,2A 5A XY - 15b 1A");
    g->applyGroupSequence();
    const std::string err = testing::internal::GetCapturedStderr();
    e.copyPendingSettings(settings);
    EXPECT_EQ(std::vector<int>(settings.sequence, settings.sequence + settings.sequenceCount),
              (std::vector<int>{0, 4, 10, 31, 2}));
    EXPECT_NE(err.find("\"XY\""), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);

    // On air: 2A (RT off) and 5A (no generator) skipped, 15B sent, 1A with
    // the PIN; the followers of 0A cleared, 2A's (3A) has nothing to send.
    e.setGroupSequenceEnabled(true);
    e.setPin(static_cast<int32_t>(pinOf(1, 0, 0)));
    int32_t bitsSent = 0;
    std::vector<int> codes;
    std::vector<uint8_t> bits;
    for (int k = 0; k < 104 * 12; ++k, ++bitsSent) bits.push_back(e.nextBit(0, -1));
    const Decoded d = decodeGroups(bits);
    for (const Group& group : d.groups) codes.push_back(group.code());
    // 0A first (new PS screen), four 1A for the new PIN, then 0A 15B 1A.
    EXPECT_EQ(codes, (std::vector<int>{0, 2, 2, 2, 2, 0, 31, 2, 0, 31, 2, 0}));
    e.setClock(nullptr);
}

TEST(RdsEncoder, EonPsnMoveRefillsOrClearsTheOldSlot)
{
    AlignedPtr<RdsGenerator> g = generatorWithEncoder();
    RdsEncoder& e = *g->encoder();
    RdsSettingsCopy& copy = g->settingsCopy();
    // Items 0 and 1 both on PSN 3, with their own data.
    auto fill = [&](int item, uint16_t pi, const char* ps, int pty, const char* af) {
        RdsEonItemCopy& it = copy.eon[item];
        it.enabled = 1;
        it.pi = pi;
        std::snprintf(it.ps, sizeof it.ps, "%s", ps);
        it.pty = pty;
        it.tp = 1;
        it.pin = static_cast<int32_t>(pinOf(2, 3, 4)) + item;
        it.linkage = 0x100 + item;
        std::snprintf(it.af, sizeof it.af, "%s", af);
        e.setEonItemEnabled(item, true);
    };
    fill(0, 0xC201, "ZERO", 5, "98.3");
    fill(1, 0xC202, "ONE", 6, "101.2 1602");
    for (int item : {0, 1}) g->moveEonItemPsn(item, 3);
    RdsEncoderConfig s;
    // Item 1 moves to PSN 5: slot 3 takes item 0's data, slot 5 item 1's.
    g->moveEonItemPsn(1, 5);
    e.copyPendingSettings(s);
    EXPECT_EQ(s.slots[3].pi, 0xC201);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.slots[3].ps), 8), "ZERO    ");
    EXPECT_EQ(s.slots[3].pty, 5);
    EXPECT_EQ(s.slots[3].tp, 1);
    EXPECT_EQ(s.slots[3].pin, pinOf(2, 3, 4));
    EXPECT_EQ(s.slots[3].linkage, 0x100);
    EXPECT_EQ(s.slots[3].afCount, 1);
    EXPECT_EQ(s.slots[3].af[0], 108);
    EXPECT_EQ(s.items[1].slot, 5);
    EXPECT_EQ(s.slots[5].pi, 0xC202);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.slots[5].ps), 8), "ONE     ");
    EXPECT_EQ(s.slots[5].afCount, 2);
    EXPECT_EQ(s.slots[5].af[1], 339);
    EXPECT_EQ(s.slots[5].linkage, 0x101);
    // Item 0 leaves PSN 3 with nobody left on it: slot 3 is cleared.
    g->moveEonItemPsn(0, 7);
    e.copyPendingSettings(s);
    EXPECT_EQ(s.slots[3].pi, -1);
    EXPECT_EQ(s.slots[3].pty, -1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.slots[3].ps), 8), "        ");
    EXPECT_EQ(s.slots[3].tp, 0);
    EXPECT_EQ(s.slots[3].pin, 0);
    EXPECT_EQ(s.slots[3].afCount, 0);
    EXPECT_EQ(s.slots[3].linkage, 0);
    EXPECT_EQ(s.slots[7].pi, 0xC201);
}

TEST(RdsEncoder, EonGroupsCarryTheOtherNetworkAndBurstOnItsTaSwitchOn)
{
    EncoderRig rig;
    RdsEncoder& e = *rig.encoder;
    e.setEonEnabled(true);
    e.setEonFilterPsn(true);
    e.setEonItemEnabled(0, true);
    e.setEonItemPsn(0, 9);
    e.setEonItemPs(0, 0, "OTHER FM");
    e.setEonItemPi(0, 0, 0xC3A1);
    e.setEonItemPty(0, 0, 7);
    e.setEonItemPin(0, 0, static_cast<int32_t>(pinOf(3, 4, 5)));
    e.setEonItemTp(0, 0, true);
    e.setEonItem14bBurst(0, 0, true);
    const int16_t af[2] = {108, 339};
    e.setEonAf(0, 0, af, 2, nullptr, 0);
    // A slot nobody maps is filtered out.
    e.setEonItemPi(1, 100, 0xD000);
    rig.pull(104 * 200);
    e.setEonItemTa(0, 0, true);
    rig.pull(104 * 40);
    const Receiver r = rig.receive();
    EXPECT_EQ(r.eonPs.count(0xD000), 0u);
    EXPECT_EQ(r.eonPs.at(0xC3A1), "OTHER FM");
    EXPECT_EQ(r.eonAf.at(0xC3A1), (std::set<int>{108, 339}));
    EXPECT_EQ(r.eonPty.at(0xC3A1), 7);
    EXPECT_EQ(r.eonPin.at(0xC3A1), pinOf(3, 4, 5));
    ASSERT_EQ(r.eonTaBursts.size(), 8u);
    for (const auto& [pi, ta] : r.eonTaBursts) {
        EXPECT_EQ(pi, 0xC3A1);
        EXPECT_EQ(ta, 1);
    }
    // The item's PIN is withheld while its PIN-on is off.
    e.setEonItemPinEnabled(0, false);
    rig.pull(104 * 8);  // the cycle under way ends
    const size_t from = rig.sent.size();
    rig.pull(104 * 200);
    const Decoded later = decodeGroups(
        std::vector<uint8_t>(rig.sent.begin() + static_cast<long>(from), rig.sent.end()));
    int eonGroups = 0;
    for (const Group& g : later.groups) {
        if (g.code() == 28) {
            ++eonGroups;
            EXPECT_NE(g.blocks[1] & 15, 14);
        }
    }
    EXPECT_GT(eonGroups, 10);
}

TEST(RdsEncoder, OutOfRangeValuesAreRefusedWithOneLineNamingTheSetterAndKeepTheirValue)
{
    EncoderRig rig;
    RdsEncoder& e = *rig.encoder;
    e.setPi(0x1234);
    e.setPin(static_cast<int32_t>(pinOf(1, 2, 3)));
    struct Case {
        const char* setter;
        std::function<void()> call;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"setPi", [&] { e.setPi(0x10000); }},
        {"setPi", [&] { e.setPi(-2); }},
        {"setPty", [&] { e.setPty(32); }},
        {"setAfA", [&] { e.setAfA(0, 340); }},
        {"setAfA", [&] { e.setAfA(0, -2); }},
        {"setAfA", [&] { e.setAfA(25, 100); }},
        {"setPin", [&] { e.setPin(static_cast<int32_t>(pinOf(0, 12, 0))); }},
        {"setPin", [&] { e.setPin(static_cast<int32_t>(pinOf(32, 0, 0))); }},
        {"setPin", [&] { e.setPin(static_cast<int32_t>(pinOf(1, 24, 0))); }},
        {"setPin", [&] { e.setPin(static_cast<int32_t>(pinOf(1, 0, 60))); }},
        {"setSlowLabel", [&] { e.setSlowLabel(1, 5); }},
        {"setSlowLabel", [&] { e.setSlowLabel(0, 256); }},
        {"setEonItemEnabled", [&] { e.setEonItemEnabled(10, true); }},
        {"setEonItemPsn", [&] { e.setEonItemPsn(-1, 3); }},
        {"setEonItemPi", [&] { e.setEonItemPi(0, 12, 0x1000); }},
        {"setTaTimeout", [&] { e.setTaTimeout(-1.0f); }},
        {"setTaTimeout", [&] { e.setTaTimeout(nan); }},
        {"setRds2Logo", [&] { e.setRds2Logo(7, "x.png"); }},
        {"setTextTemplate", [&] { e.setTextTemplate(2, "x"); }},
        {"setLongPsText", [&] { e.setLongPsText(3, "x"); }},
        {"setInputEncoding", [&] { e.setInputEncoding(3); }},
    };
    RdsEncoderConfig before;
    RdsEncoderConfig after;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setter);
        e.copyPendingSettings(before);
        testing::internal::CaptureStderr();
        c.call();
        const std::string err = testing::internal::GetCapturedStderr();
        e.copyPendingSettings(after);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(c.setter), std::string::npos) << err;
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    }
    EXPECT_EQ(after.headers[0].pi, 0x1234);
    EXPECT_EQ(after.pin, pinOf(1, 2, 3));
    EXPECT_EQ(e.inputEncoding(), 0);
}

// The generator's setters keep a refused value out of the settings copy the
// walkers read back, too.
TEST(RdsEncoder, GeneratorKeepsARefusedPinOutOfItsSettingsCopy)
{
    AlignedPtr<RdsGenerator> g = generatorWithEncoder();
    g->setPin(static_cast<int32_t>(pinOf(1, 2, 3)), false);
    testing::internal::CaptureStderr();
    g->setPin(static_cast<int32_t>(pinOf(1, 24, 0)), false);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("RdsGenerator::setPin"), std::string::npos) << err;
    EXPECT_EQ(g->settingsCopy().pin, pinOf(1, 2, 3));
    RdsEncoderConfig c;
    g->encoder()->copyPendingSettings(c);
    EXPECT_EQ(c.pin, pinOf(1, 2, 3));
}

TEST(RdsEncoder, OnAirTextsAreSnapshotsThatTheBuilderDoesNotRewrite)
{
    AlignedPtr<RdsGenerator> g = generatorWithEncoder();
    RdsEncoder& e = *g->encoder();
    FixedClock clock((k20250101 + 3600) * 1000, 0);
    e.setClock(&clock);
    e.setTextTemplate(kRdsTextPs, "1s:FIRST/1s:SECOND");
    e.setTextTemplate(kRdsTextRadioText, "Hello");
    e.setRadioTextEnabled(true);
    ASSERT_TRUE(e.waitForWorkers(5000));
    const char* text = nullptr;
    int32_t length = -1;
    bool changed = false;
    g->getCurrentPs(&text, &length, &changed);
    EXPECT_EQ(text, nullptr);  // nothing sent yet
    for (int k = 0; k < 104; ++k) e.nextBit(0, -1);
    g->getCurrentPs(&text, &length, &changed);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "FIRST   ");
    EXPECT_EQ(length, 8);
    EXPECT_TRUE(changed);
    // The builder moves on to the next screen; the snapshot stays as taken.
    for (int k = 0; k < 1300; ++k) e.nextBit(0, -1);
    EXPECT_STREQ(text, "FIRST   ");
    const char* rt = nullptr;
    g->getCurrentRadioText(&rt, &length, nullptr);
    EXPECT_STREQ(rt, "Hello");
    EXPECT_EQ(length, 5);
    g->getCurrentPs(&text, &length, &changed);
    EXPECT_STREQ(text, "SECOND  ");
    EXPECT_EQ(g->getCurrentPi(), 0xFFFF);
    e.setClock(nullptr);
}

TEST(RdsEncoder, BitClockPathNeitherAllocatesNorWaitsOnTheSetters)
{
    EncoderRig rig;
    RdsEncoder& e = *rig.encoder;
    e.setRadioTextEnabled(true);
    e.setClockTimeEnabled(true);
    e.setEonEnabled(true);
    e.setEonItemPi(0, 0, 0xC000);
    e.setTextTemplate(kRdsTextPs, "<1=1s,-1=1s:SCROLLING ALONG/1s:\\T2h\\:\\T02m");
    e.setTextTemplate(kRdsTextRadioText, "1s:ONE/1s:TWO \\+Wx.example\\-");
    rig.settle();
    rig.pull(104);  // takes the lists
    testsupport::resetCountedThreadAllocations();
    testsupport::countThisThread(true);
    for (int k = 0; k < static_cast<int>(20 * kRdsBitsPerSecond); ++k) {
        for (int s = 0; s < kRdsStreams; ++s) e.nextBit(s, -1);
        // Settings change while the bits go out.
        if (k % 5000 == 0) e.setPty(k / 5000);
    }
    testsupport::countThisThread(false);
    EXPECT_EQ(testsupport::countedThreadAllocations(), 0);
}

}  // namespace velorin
