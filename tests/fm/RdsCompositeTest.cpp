// RDS from the whole program's composite: the application's own RDS encoder
// with the default texts and every feature set, its main stream demodulated
// from the captured composite by the tests' own receiver (syndrome
// synchronisation and group decoding), and its RDS2 streams carrying the
// logo. The bits the bit clock took are recorded beside it, so the group
// counters and the timing are checked on exact bits and the composite on
// every checkword.
//
// The suite runs a few seconds of composite; scripts/mpx-long.sh runs it
// long enough for the whole logo (VELORIN_MPX_SECONDS).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fm/Rds2Logo.h"
#include "fm/RdsEncoder.h"
#include "fm/RdsEncoderRig.h"
#include "tests/app/MpxRig.h"

namespace velorin {

using namespace mpxtest;
using namespace rdstest;

namespace {

// The encoder as the bit clock's source, every bit it hands out recorded.
class RecordingSource : public RdsBitSource {
public:
    explicit RecordingSource(RdsBitSource& source) : source(source)
    {
        for (auto& s : sent) s.reserve(1 << 16);
    }
    uint8_t nextBit(int32_t stream, int64_t timeValue) override
    {
        const uint8_t bit = source.nextBit(stream, timeValue);
        sent[stream].push_back(bit);
        return bit;
    }
    RdsBitSource& source;
    std::vector<uint8_t> sent[kRdsStreams];
};

// 2025-01-01 12:33:59.5 UTC, local time one hour ahead.
constexpr int64_t kStartMs = (k20250101 + 12 * 3600 + 33 * 60 + 59) * 1000 + 500;
constexpr int32_t kMjd20250101 = 60676;

int32_t pinOf(int day, int hour, int minute)
{
    return day * 2048 + hour * 64 + minute;
}

// Everything the encoder offers, set through the encoder's and the
// generator's interfaces as the settings walkers do. The group sequence
// gives the optional groups enough room for a few seconds of composite.
void setEveryFeature(RdsGenerator& g, const std::string& logo)
{
    RdsEncoder& e = *g.encoder();
    e.setPi(0x1234);
    e.setPty(10);
    e.setTp(true);
    e.setMusic(true);
    e.setRadioTextEnabled(true);
    e.setClockTimeEnabled(true);
    e.setPtynEnabled(true);
    e.setTextTemplate(kRdsTextPtyn, "NEWSFLSH");
    e.setLongPsEnabled(true);
    e.setLongPsText(kRdsLongPs, "Velorin FM");
    e.setAfMethod(0);
    const int32_t af[5] = {1, 108, 126, 204, 339};
    for (int32_t n = 0; n < 5; ++n) e.setAfA(n, af[n]);
    e.setEonEnabled(true);
    e.setEonItemEnabled(0, true);
    e.setEonItemPsn(0, 0);
    e.setEonItemPs(0, 0, "OTHER FM");
    e.setEonItemPi(0, 0, 0xC3A1);
    e.setEonItemPty(0, 0, 7);
    const int16_t eonAf[2] = {108, 339};
    e.setEonAf(0, 0, eonAf, 2, nullptr, 0);
    g.setPin(pinOf(15, 12, 30), false);
    g.setSlowLabel(0, 0xE0);
    g.setRds2Logo(0, logo.c_str());
    const char* cycle = "0A 2A 2A 14A 0A 2A 2A 15A 0A 2A 2A 14A 0A 2A 2A 10A 0A 2A 2A 14A "
                        "0A 2A 2A 1A 0A 2A 2A 14A 0A 2A 2A 15A 0A 2A 2A 3A 0A 2A 2A 11A";
    int32_t codes[64];
    const int32_t count = g.parseGroupSequence(cycle, codes, 64, true);
    ASSERT_EQ(count, 40);
    e.setGroupSequence(codes, count);
    e.setGroupSequenceEnabled(true);
}

// Groups of a range of the composite.
Decoded compositeGroups(const std::vector<float>& x, size_t from, size_t to, double pilotPhase,
                        double harmonic = 3.0)
{
    const std::vector<uint8_t> bits = decodeRds(x, from, to - from, pilotPhase, harmonic);
    return decodeGroups(bits);
}

}  // namespace

TEST(RdsComposite, EveryFeatureDecodesFromTheCompositeOfSilenceAndMusic)
{
    const double seconds = mpxTestSeconds(7.0);
    const double silent = seconds / 2.0;
    const std::string logo = imageFile(homeFolder() + "/composite-logo.png", 2048);
    const std::vector<float> music = musicAt192k(seconds - silent);  // music-a first
    FixedClock clock(kStartMs, 2);
    const int before = threadsNamed("RDS Decoder");
    {
        MpxRig rig(1, false);
        RdsGenerator& g = *rig.p->rdsGenerator;
        RdsEncoder& e = *g.encoder();
        EXPECT_TRUE(threadsNamedSettleAt("RDS Decoder", before + RdsEncoder::kRunningWorkers));
        RecordingSource recorder(e);
        g.setBitSource(&recorder);
        e.setClock(&clock);
        setEveryFeature(g, logo);
        ASSERT_TRUE(e.waitForWorkers(5000));

        const int64_t silentFrames = static_cast<int64_t>(silent * kRate);
        rig.run(silence, silentFrames);
        // A new RadioText with a link a second into the music.
        const Signal playing = [&](int64_t t, float* l, float* r) {
            const size_t i = static_cast<size_t>(t - silentFrames);
            *l = music[2 * i];
            *r = music[2 * i + 1];
        };
        rig.run(playing, static_cast<int64_t>(kRate));
        e.setTextTemplate(kRdsTextRadioText, R"(Velorin on air: \+Wwww.velorin.example\-)");
        rig.run(playing, static_cast<int64_t>(music.size() / 2) - static_cast<int64_t>(kRate));
        rig.finish();

        // The counters count every group whose last bit went out.
        const Decoded exact = decodeGroups(recorder.sent[0]);
        ASSERT_EQ(exact.syncBit, 0);
        EXPECT_EQ(exact.blockErrors, 0);
        Receiver sent;
        for (size_t k = 0; k < exact.groups.size(); ++k) sent.feed(exact.groups[k], static_cast<int64_t>(k));
        for (int32_t code = 0; code < 32; ++code) {
            const auto it = sent.counts.find(code);
            EXPECT_EQ(g.getGroupCount(code / 2, code % 2), it == sent.counts.end() ? 0 : it->second) << code;
        }
        // The first PS screen holds 2 s from the first bit (its first 0A
        // waits behind the start-up clock time and PIN groups), the scroll's
        // first one 1.5 s, each within one group.
        ASSERT_GE(sent.psScreens.size(), 3u);
        EXPECT_EQ(sent.psScreens[0].text, "VELORIN ");
        EXPECT_EQ(sent.psScreens[1].text, "WWW.VELO");
        EXPECT_NEAR(sent.psScreens[1].startBit, 2.0 * kRdsBitsPerSecond, 104.0);
        EXPECT_NEAR(sent.psScreens[2].startBit - sent.psScreens[1].startBit, 1.5 * kRdsBitsPerSecond, 104.0);
        // 4A at the first group, then in the first group after the minute
        // changed, half a second in.
        ASSERT_EQ(sent.clockTimes.size(), 2u);
        EXPECT_EQ(sent.clockTimes[0].startBit, 0);
        EXPECT_EQ(sent.clockTimes[0].minute, 33);
        const ClockTime& ct = sent.clockTimes[1];
        EXPECT_EQ(ct.minute, 34);
        EXPECT_GT(ct.startBit + 104, static_cast<int64_t>(0.5 * kRdsBitsPerSecond));
        EXPECT_LE(ct.startBit, static_cast<int64_t>(0.5 * kRdsBitsPerSecond) + 104);

        // The composite: the pilot's phase, then the silent part and the
        // music part, each synchronised on its own.
        const std::vector<float>& x = rings.ring[0][0];
        ASSERT_EQ(rings.rate, kRate);
        const size_t from = static_cast<size_t>(0.1 * kRate);
        const size_t boundary = static_cast<size_t>(silent * kRate);
        const size_t end = x.size() - 16384;
        ASSERT_GT(end, boundary + static_cast<size_t>(kRate));
        const Tone pilot = lockIn(x.data() + from, static_cast<int64_t>(boundary - from), kPilotHz, kRate, 1,
                                  static_cast<int64_t>(from));
        const Decoded quiet = compositeGroups(x, from, boundary, pilot.phase);
        const Decoded loud = compositeGroups(x, boundary, end, pilot.phase);
        ASSERT_GE(quiet.syncBit, 0);
        ASSERT_GE(loud.syncBit, 0);
        EXPECT_EQ(quiet.blockErrors, 0);
        EXPECT_GT(quiet.blocks, static_cast<int64_t>(0.9 * 4 * 11.4 * (silent - 0.3)));
        EXPECT_LE(static_cast<double>(loud.blockErrors), 0.01 * static_cast<double>(loud.blocks));
        RecordProperty("music_block_errors",
                       std::to_string(loud.blockErrors) + " of " + std::to_string(loud.blocks));

        Receiver r;
        int64_t index = 0;
        for (const Decoded* part : {&quiet, &loud}) {
            for (const Group& group : part->groups) r.feed(group, index++);
        }
        EXPECT_EQ(r.pis, (std::set<int>{0x1234}));
        EXPECT_EQ(r.pty, 10);
        EXPECT_EQ(r.tp, 1);
        EXPECT_EQ(r.di & 1, 1);  // stereo
        bool nameSeen = false;
        for (const PsScreen& screen : r.psScreens) nameSeen = nameSeen || screen.text == "VELORIN ";
        EXPECT_TRUE(nameSeen);
        ASSERT_EQ(r.rtMessages.size(), 2u);
        EXPECT_EQ(r.rtMessages[0].text, "Velorin broadcast audio processor - www.quandor.example");
        EXPECT_EQ(r.rtMessages[1].text, "Velorin on air: www.velorin.example");
        EXPECT_NE(r.rtMessages[0].ab, r.rtMessages[1].ab);
        EXPECT_EQ(r.odaAid, 0x4BD7);
        ASSERT_FALSE(r.rtPlusTags.empty());
        EXPECT_EQ(r.rtPlusTags[0].start, 16);
        EXPECT_EQ(r.rtPlusTags[0].length, 19);
        EXPECT_EQ(r.ptynText, "NEWSFLSH");
        ASSERT_EQ(r.clockTimes.size(), 1u);  // the minute's; the first one went out before 0.1 s
        EXPECT_EQ(r.clockTimes[0].mjd, kMjd20250101);
        EXPECT_EQ(r.clockTimes[0].hour, 12);
        EXPECT_EQ(r.clockTimes[0].minute, 34);
        EXPECT_EQ(r.clockTimes[0].offsetHalfHours, 2);
        EXPECT_EQ(r.afCodes, (std::set<int>{1, 108, 126, 204, 339}));
        EXPECT_EQ(r.eonPs[0xC3A1], "OTHER FM");
        EXPECT_EQ(r.eonAf[0xC3A1], (std::set<int>{108, 339}));
        EXPECT_EQ(r.eonPty[0xC3A1], 7);
        EXPECT_EQ(r.pin, pinOf(15, 12, 30));
        EXPECT_EQ(r.slowLabels[0], 0xE0);
        EXPECT_EQ(r.longPsText(), "Velorin FM");
        // The on-air getters report what went out.
        EXPECT_EQ(g.getCurrentPi(), 0x1234);
        const char* text = nullptr;
        int32_t length = 0;
        g.getLatestClockTime(&text, &length, nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text, static_cast<size_t>(length)).substr(0, 16), "2025-01-01 13:34");

        // The logo on RDS2 streams 1 to 3 (carriers at 3.5, 3.75 and 4 times
        // the pilot): every segment received is the file's, the announced
        // CRC is the file's; a long run (which also decodes the music part)
        // reassembles the whole file.
        const bool longRun = seconds >= 20.0;
        int32_t type = -1, version = -1, size = -1;
        EXPECT_EQ(g.getRds2Status(&type, &version, &size), kRds2Sending);
        EXPECT_EQ(size, 2048);
        const std::string original = readFile(logo);
        std::vector<uint8_t> bytes(original.begin(), original.end());
        FileTransferReceiver file;
        for (double harmonic : {3.5, 3.75, 4.0}) {
            SCOPED_TRACE(harmonic);
            const Decoded silentPart = compositeGroups(x, from, boundary, pilot.phase, harmonic);
            const Decoded musicPart = longRun ? compositeGroups(x, boundary, end, pilot.phase, harmonic)
                                              : Decoded();
            ASSERT_GE(silentPart.syncBit, 0);
            ASSERT_GE(musicPart.syncBit, longRun ? 0 : -1);
            EXPECT_EQ(silentPart.blockErrors, 0);
            EXPECT_LE(static_cast<double>(musicPart.blockErrors),
                      0.01 * static_cast<double>(musicPart.blocks));
            for (const Decoded* part : {&silentPart, &musicPart}) {
                for (const Group& group : part->groups) file.feed(group);
            }
        }
        EXPECT_EQ(file.size, 2048);
        EXPECT_EQ(file.fileId, 0);
        ASSERT_TRUE(file.haveCrc);
        EXPECT_EQ(file.crc, FileTransferReceiver::crc16(bytes));
        ASSERT_FALSE(file.segments.empty());
        for (const auto& [address, segment] : file.segments) {
            for (int k = 0; k < 5 && 5 * address + k < 2048; ++k)
                EXPECT_EQ(segment[k], bytes[static_cast<size_t>(5 * address + k)]) << address;
        }
        if (longRun) {
            EXPECT_TRUE(file.complete());
            EXPECT_EQ(file.file(), bytes);
        }
        e.setClock(nullptr);
    }
    // The teardown ends every text thread.
    EXPECT_TRUE(threadsNamedSettleAt("RDS Decoder", before));
}

// The group sequence does not depend on how many lanes process the audio.
TEST(RdsComposite, LaneCountsGiveTheSameGroupSequence)
{
    std::vector<uint8_t> first;
    for (int32_t lanes : {1, 7}) {
        SCOPED_TRACE(lanes);
        FixedClock clock(kStartMs, 2);
        MpxRig rig(lanes, false);
        RdsGenerator& g = *rig.p->rdsGenerator;
        RdsEncoder& e = *g.encoder();
        RecordingSource recorder(e);
        g.setBitSource(&recorder);
        e.setClock(&clock);
        e.setRadioTextEnabled(true);
        e.setClockTimeEnabled(true);
        e.setPtynEnabled(true);
        e.setTextTemplate(kRdsTextPtyn, "NEWSFLSH");
        ASSERT_TRUE(e.waitForWorkers(5000));
        rig.run(silence, static_cast<int64_t>(0.8 * kRate));
        rig.finish();
        e.setClock(nullptr);
        const std::vector<uint8_t>& bits = recorder.sent[0];
        ASSERT_GT(bits.size(), 500u);
        if (first.empty()) {
            first = bits;
            continue;
        }
        const size_t common = std::min(first.size(), bits.size());
        EXPECT_TRUE(std::equal(bits.begin(), bits.begin() + static_cast<long>(common), first.begin()));
    }
}

}  // namespace velorin
