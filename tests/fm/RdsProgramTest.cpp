// The RDS data of a settings file on air: build/velorin runs music with the
// FM output, stereo and RDS on, writes the multiplex with --mpx, and the
// tests' own receiver (pilot-locked 57 kHz demodulation, syndrome
// synchronisation, group decoding) reads back PI, PS, RadioText, PTY, the
// method A alternative frequencies and the clock time the file set, and
// the pilot and RDS levels it gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fm/RdsEncoderRig.h"
#include "support/MusicFiles.h"
#include "support/RdsTestDecoder.h"
#include "tests/app/DriverTestSupport.h"
#include "tests/app/MpxRig.h"

namespace velorin {

namespace {

using namespace driver_test;

// The samples and the rate of a mono 32-bit float WAV.
struct Composite {
    std::vector<float> x;
    double rate = 0.0;
};

uint32_t u32(const Bytes& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

Composite readComposite(const std::string& path)
{
    Composite c;
    const Bytes wav = driver_test::readFile(path);
    if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(&wav[8], "WAVE", 4) != 0)
        return c;
    bool mono32f = false;
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size = u32(wav, at + 4);
        if (std::memcmp(&wav[at], "fmt ", 4) == 0 && at + 24 <= wav.size()) {
            const uint16_t tag = wav[at + 8] | wav[at + 9] << 8;
            const uint16_t channels = wav[at + 10] | wav[at + 11] << 8;
            const uint16_t bits = wav[at + 22] | wav[at + 23] << 8;
            mono32f = tag == 3 && channels == 1 && bits == 32;
            c.rate = u32(wav, at + 12);
        }
        if (std::memcmp(&wav[at], "data", 4) == 0 && mono32f) {
            const size_t n = std::min<size_t>(size, wav.size() - at - 8) / 4;
            c.x.resize(n);
            if (n > 0) std::memcpy(c.x.data(), &wav[at + 8], 4 * n);  // an empty vector's data() may be null
        }
        at += 8 + size + (size & 1);
    }
    return c;
}

constexpr const char* kRdsSettings =
    "[Common]\nExtra loudness - Enabled=1\n"
    "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\nRDS encoder enabled=1\nPre-emphasize=0\n"
    "Pilot signal volume=8\nRDS signal volume=5.5\n"
    "RDS PI=C0DE\nRDS PS text=VELORIN\nRDS PTY=10\n"
    "RDS RadioText Enabled=1\nRDS RadioText text=Settings reach the air\n"
    "RDS ClockTime Enabled=1\n"
    "AF method=0\nRDS Alternative frequency 1=98.3\nRDS Alternative frequency 2=101.2\n";

// Music a looped to `seconds`, 6 dB down, as a 32-bit float WAV.
void writeLoopedMusic(const std::string& path, double seconds)
{
    const std::vector<float> music = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    std::vector<double> v(2 * static_cast<size_t>(seconds * 44100.0));
    for (size_t i = 0; i < v.size() && !music.empty(); ++i) v[i] = 0.5 * music[i % music.size()] / 32768.0;
    writeFile(path, makeWave(encodeSamples(v, 32, true), 32, true, false).whole());
}

// The groups of the main stream in seconds [t0, t1) of the composite.
rdstest::Decoded groupsBetween(const Composite& c, double t0, double t1, double pilotPhase)
{
    const size_t from = static_cast<size_t>(std::max(t0, 0.0) * c.rate);
    const size_t to = std::min(static_cast<size_t>(t1 * c.rate), c.x.size() - 4096);
    if (to <= from + 8192) return {};
    return rdstest::decodeGroups(mpxtest::decodeRds(c.x, from, to - from, pilotPhase, 3.0, c.rate), true);
}

// 98.3 and 101.2 MHz as RDS AF codes: (f - 87.5 MHz) / 100 kHz.
constexpr int kAf983 = 108;
constexpr int kAf1012 = 137;

// The multiplex's power from lo to hi in the tenth of a second from `from`
// on: the sum of its DFT bins `step` Hz apart.
double bandPower(const Composite& c, size_t from, double lo, double hi, double step)
{
    const size_t count = static_cast<size_t>(0.1 * c.rate);
    double total = 0.0;
    for (double f = lo; f < hi; f += step) {
        const double w = 2.0 * M_PI * f / c.rate;
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < count; ++i) {
            re += c.x[from + i] * std::cos(w * static_cast<double>(i));
            im += c.x[from + i] * std::sin(w * static_cast<double>(i));
        }
        total += re * re + im * im;
    }
    return total;
}

// The median over nine tenth-second windows from second 1 on of one band's
// power against another's (dB): a stretch of bad multiplex in one window
// does not decide it.
double bandAgainstBand(const Composite& c, double lo, double hi, double refLo, double refHi, double step)
{
    std::vector<double> ratios;
    for (int k = 0; k < 9; ++k) {
        const size_t from = static_cast<size_t>((1.0 + 0.2 * k) * c.rate);
        const double band = bandPower(c, from, lo, hi, step),
                     reference = bandPower(c, from, refLo, refHi, step);
        ratios.push_back(10.0 * std::log10(band / reference));
    }
    std::nth_element(ratios.begin(), ratios.begin() + 4, ratios.end());
    return ratios[4];
}

}  // namespace

// The clock time goes out at the first group and then at every minute
// change of the stream's clock (which starts at the wall clock and runs
// with the stream): the run lasts past one minute, and the receiver reads
// all of it.
TEST(RdsProgram, SettingsFileDataIsOnAirInTheComposite)
{
    const std::string settings = "rds-program.vnx", out = "rds-program-out.wav", mpx = "rds-program-mpx.wav";
    const std::string music = "rds-program-in.wav";
    driver_test::writeFile(settings, Bytes(kRdsSettings, kRdsSettings + std::strlen(kRdsSettings)));
    constexpr double kSeconds = 62.0;
    writeLoopedMusic(music, kSeconds);
    const std::time_t before = std::time(nullptr);
    const RunResult run = velorin({music, out, "-s", settings, "--mpx", mpx, "-q"});
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Composite c = readComposite(mpx);
    ASSERT_GT(c.rate, 100000.0);
    ASSERT_GT(c.x.size(), static_cast<size_t>((kSeconds - 1.0) * c.rate));

    // The pilot at the level the file gave (1.0 is full deviation): the
    // median over quarter seconds of seconds 1 to 5, and its phase.
    std::vector<double> levels;
    const size_t quarter = static_cast<size_t>(0.25 * c.rate);
    for (size_t at = static_cast<size_t>(c.rate); at + quarter <= static_cast<size_t>(5.0 * c.rate);
         at += quarter)
        levels.push_back(fmtest::lockIn(c.x.data() + at, static_cast<int64_t>(quarter), 19000.0, c.rate, 1,
                                        static_cast<int64_t>(at))
                             .amplitude);
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2),
                     levels.end());
    EXPECT_NEAR(levels[levels.size() / 2], 0.08, 0.002);
    const size_t from = static_cast<size_t>(1.0 * c.rate);
    const double pilotPhase = fmtest::lockIn(c.x.data() + from, static_cast<int64_t>(4.0 * c.rate), 19000.0,
                                             c.rate, 1, static_cast<int64_t>(from))
                                  .phase;

    // The whole run: PI, PTY, PS, RadioText and the AF list, and the clock
    // time at the minute change (when the stream's clock started depends on
    // how fast the program came up; the first group, at the very start, may
    // be cut).
    // Six seconds at a time, each with its own bit timing: a receiver that
    // loses the timing in one stretch finds it again in the next.
    rdstest::Receiver r;
    int64_t groups = 0, blocks = 0, blockErrors = 0;
    for (double t = 0.0; t < kSeconds; t += 6.0) {
        const rdstest::Decoded decoded = groupsBetween(c, t, std::min(t + 6.2, kSeconds), pilotPhase);
        for (const rdstest::Group& g : decoded.groups) r.feed(g, groups++);
        blocks += decoded.blocks;
        blockErrors += decoded.blockErrors;
    }
    EXPECT_GT(groups, 500);
    EXPECT_LT(blockErrors, blocks / 5);
    RecordProperty("block_errors", std::to_string(blockErrors) + " of " + std::to_string(blocks));
    EXPECT_EQ(r.pis, std::set<int>{0xC0DE});
    EXPECT_EQ(r.pty, 10);
    EXPECT_EQ(r.psText(), "VELORIN ");
    ASSERT_FALSE(r.rtMessages.empty());
    EXPECT_EQ(r.rtMessages.back().text, "Settings reach the air");
    EXPECT_TRUE(r.afCodes.count(kAf983)) << "98.3 MHz";
    EXPECT_TRUE(r.afCodes.count(kAf1012)) << "101.2 MHz";
    EXPECT_EQ(r.afHeader, 2);

    // The clock time: the minute it starts, in UTC, with the local offset.
    // 62 s of stream cross one minute change or, when the clock started in
    // the last two seconds of a minute, two; the six-second stretches
    // overlap by 0.2 s, so one group can be read twice. Each minute on air
    // is read once here, and they follow one another.
    ASSERT_GE(r.clockTimes.size(), 1u);
    std::vector<int64_t> minutesOnAir;
    for (const rdstest::ClockTime& t : r.clockTimes) {
        const int64_t minute = (static_cast<int64_t>(t.mjd) - 40587) * 1440 + t.hour * 60 + t.minute;
        if (minutesOnAir.empty() || minutesOnAir.back() != minute) minutesOnAir.push_back(minute);
    }
    ASSERT_LE(minutesOnAir.size(), 3u);
    for (size_t k = 1; k < minutesOnAir.size(); ++k) EXPECT_EQ(minutesOnAir[k], minutesOnAir[k - 1] + 1) << k;
    const rdstest::ClockTime& ct = r.clockTimes.back();
    const int64_t sent = minutesOnAir.back() * 60;
    EXPECT_GE(sent, static_cast<int64_t>(before) / 60 * 60);
    EXPECT_LE(sent, static_cast<int64_t>(after) + static_cast<int64_t>(kSeconds));
    std::tm local{};
    localtime_r(&before, &local);
    EXPECT_EQ(ct.offsetHalfHours, static_cast<int>(local.tm_gmtoff / 1800));

    // The RDS subcarrier's level: the data symbols' peak in the baseband of
    // 57 kHz (the 99.5th percentile of its magnitude, in-phase and
    // quadrature together, so that a stretch of bad pilot phase does not
    // lower it).
    const std::vector<double> h = mpxtest::lowPassTaps(3000.0, 255, c.rate);
    const size_t span = static_cast<size_t>(3.0 * c.rate);
    std::vector<double> baseband = mpxtest::demodulate(c.x, from, span, pilotPhase, 3.0, false, h, c.rate);
    const std::vector<double> quadrature = mpxtest::demodulate(c.x, from, span, pilotPhase, 3.0, true, h,
                                                               c.rate);
    for (size_t k = 0; k < baseband.size(); ++k) baseband[k] = std::hypot(baseband[k], quadrature[k]);
    const size_t rank = baseband.size() * 995 / 1000;
    std::nth_element(baseband.begin(), baseband.begin() + static_cast<std::ptrdiff_t>(rank), baseband.end());
    EXPECT_NEAR(baseband[rank], 0.055, 0.055 * 0.1);
    RecordProperty("rds_peak_percent", std::to_string(100.0 * baseband[rank]));
}

}  // namespace velorin

namespace velorin {

// --mpx without the multiplex (FM output off): refused before processing
// with the reason, no multiplex file and no programme output; naming the
// input or without a file name: refused.
TEST(RdsProgram, MultiplexOutputWithoutTheMultiplexIsRefusedBeforeProcessing)
{
    using namespace driver_test;
    const std::string music = "mpx-none-in.wav", out = "mpx-none-out.wav", mpx = "mpx-none.wav";
    writeFloatMusicExcerpt(music, 44100);
    const RunResult run = velorin({music, out, "--mpx", mpx});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "Error: No MPX signal can be formed for mpx-none.wav")) << run.err;
    EXPECT_TRUE(contains(run.err, "it needs the FM output on")) << run.err;
    EXPECT_FALSE(fileExists(mpx));
    EXPECT_FALSE(fileExists(out));

    // Naming the input: refused before anything is written, the input kept.
    const Bytes before = driver_test::readFile(music);
    const RunResult over = velorin({music, out, "--mpx", music});
    EXPECT_EQ(over.exitCode, 1);
    EXPECT_TRUE(contains(over.err, "name the same file")) << over.err;
    EXPECT_EQ(driver_test::readFile(music), before);

    const RunResult missing = velorin({music, out, "--mpx"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(contains(missing.err, "Error: --mpx: Missing MPX output file name")) << missing.err;
}

}  // namespace velorin

namespace velorin {

// "RDS2 encoder enabled" puts the RDS2 carriers on air: the multiplex's
// power from 65 to 68 kHz (the first RDS2 stream at 66.5 kHz, 4.5 % like
// RDS) is about that of 55.5 to 58.5 kHz (RDS at 57 kHz) with RDS2 on, and
// nothing without it. Band powers from a plain DFT.
TEST(RdsProgram, Rds2SwitchPutsItsCarriersOnAir)
{
    using namespace driver_test;
    const std::string music = "rds2-in.wav", out = "rds2-out.wav", mpx = "rds2-mpx.wav",
                      settings = "rds2.vnx";
    writeLoopedMusic(music, 3.0);
    for (const int on : {0, 1}) {
        SCOPED_TRACE(on);
        const std::string text = "[Common]\nExtra loudness - Enabled=1\n[FM Transmitter]\nEnabled=1\n"
                                 "Stereo encoder enabled=1\nRDS encoder enabled=1\nPre-emphasize=0\n"
                                 "RDS2 encoder enabled=" +
                                 std::to_string(on) + "\n";
        driver_test::writeFile(settings, Bytes(text.begin(), text.end()));
        const RunResult run = velorin({music, out, "-s", settings, "--mpx", mpx, "-q"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Composite c = readComposite(mpx);
        ASSERT_GT(c.x.size(), static_cast<size_t>(2.9 * c.rate));
        const double rds2Db = bandAgainstBand(c, 65000.0, 68000.0, 55500.0, 58500.0, 10.0);
        if (on)
            EXPECT_NEAR(rds2Db, 0.0, 3.0);
        else
            EXPECT_LT(rds2Db, -40.0);
    }
}

}  // namespace velorin

namespace velorin {

// "Composite clipping - Single Side Band mode" and its type reach the
// stereo encoder: without it the stereo subcarrier's two sidebands (26-37
// and 39-50 kHz) carry about the same power; with it (the default type
// keeps the lower one) the upper sideband is taken down. Band powers from a plain DFT, the
// median over nine tenth-second windows.
TEST(RdsProgram, SingleSidebandSwitchLeavesOneSidebandOnAir)
{
    using namespace driver_test;
    const std::string music = "ssb-in.wav", out = "ssb-out.wav", mpx = "ssb-mpx.wav", settings = "ssb.vnx";
    writeLoopedMusic(music, 3.0);
    // Off; on with the default type ("Standard"); on with "Optimal".
    const char* const runs[] = {"0\n", "1\n", "1\nComposite clipper - Single sideband type=Optimal\n"};
    double db[3] = {0.0, 0.0, 0.0};
    std::vector<float> composites[3];
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(runs[k]);
        const std::string text = std::string(
                                     "[Common]\nExtra loudness - Enabled=1\n[FM Transmitter]\nEnabled=1\n"
                                     "Stereo encoder enabled=1\nPre-emphasize=0\n[BS412]\n"
                                     "Composite clipping - Single Side Band mode=") +
                                 runs[k];
        driver_test::writeFile(settings, Bytes(text.begin(), text.end()));
        const RunResult run = velorin({music, out, "-s", settings, "--mpx", mpx, "-q"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Composite c = readComposite(mpx);
        ASSERT_GT(c.x.size(), static_cast<size_t>(2.9 * c.rate));
        db[k] = bandAgainstBand(c, 39000.0, 50000.0, 26000.0, 37000.0, 50.0);
        composites[k] = c.x;
        static const char* const names[] = {"dsb_upper_vs_lower_db", "ssb_upper_vs_lower_db",
                                            "ssb_optimal_upper_vs_lower_db"};
        RecordProperty(names[k], std::to_string(db[k]));
    }
    // Both sidebands within a few dB of each other without it (the
    // multiplex's own low-pass tilts them a little); with it the upper
    // sideband falls by more than 10 dB against the lower one.
    EXPECT_LT(std::fabs(db[0]), 6.0);
    EXPECT_LT(db[1], db[0] - 10.0);
    // The type reaches the encoder: another multiplex, still with one
    // sideband more than 9 dB below the other (the multiplex's last
    // safety, which holds the peaks at full deviation, puts a little of
    // what it trims into both sidebands).
    EXPECT_NE(composites[2], composites[1]);
    EXPECT_GT(std::fabs(db[2] - db[0]), 9.0);
}

}  // namespace velorin

namespace velorin {

// The RDS data of the "RDS data" and EON pages beyond the basic ones: the
// slow-labelling codes (ECC, language, EWS), the programme item number,
// one other network (PI, PS, PTY) and the TP flag, and the RDS2 logo on
// the first RDS2 stream (66.5 kHz), as the receiver reads them back from
// the multiplex.
TEST(RdsProgram, SlowLabellingPinOtherNetworksAndLogoAreOnAir)
{
    using namespace driver_test;
    const std::string music = "rds-more-in.wav", out = "rds-more-out.wav", mpx = "rds-more-mpx.wav",
                      settings = "rds-more.vnx";
    writeLoopedMusic(music, 12.0);
    const std::string logo = rdstest::imageFile("rds-more-logo.png", 400);
    const std::string text =
        std::string(kRdsSettings) + "RDS2 encoder enabled=1\nRDS2 logo type=0\nRDS2 logo file=" + logo +
        "\n"
        "RDS TP=1\n"
        "Transmit ECC=1\nECC value=E0\nTransmit Language code=1\nLanguage code value=09\n"
        "Transmit EWS=1\nEWS value=5A\n"
        "Transmit PIN=1\nPIN day=15\nPIN hour=12\nPIN minute=30\n"
        "Enable EON=1\nNumber of active EON items=1\nEON Enable   0=1\nEON PI   0=C3A1\n"
        "EON PS   0=OTHER FM\nEON PTY   0=5\n";
    writeFile(settings, Bytes(text.begin(), text.end()));
    const RunResult run = velorin({music, out, "-s", settings, "--mpx", mpx, "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Composite c = readComposite(mpx);
    ASSERT_GT(c.x.size(), static_cast<size_t>(11.0 * c.rate));
    const size_t from = static_cast<size_t>(1.0 * c.rate);
    const double pilotPhase = fmtest::lockIn(c.x.data() + from, static_cast<int64_t>(4.0 * c.rate), 19000.0,
                                             c.rate, 1, static_cast<int64_t>(from))
                                  .phase;
    rdstest::Receiver r;
    int64_t groups = 0;
    for (double t = 0.0; t < 12.0; t += 6.0) {
        for (const rdstest::Group& g : groupsBetween(c, t, std::min(t + 6.2, 12.0), pilotPhase).groups)
            r.feed(g, groups++);
    }
    EXPECT_GT(groups, 100);
    EXPECT_EQ(r.pis, std::set<int>{0xC0DE});
    EXPECT_EQ(r.tp, 1);
    EXPECT_EQ(r.slowLabels[0], 0xE0) << "ECC";
    EXPECT_EQ(r.slowLabels[3], 0x09) << "language";
    EXPECT_EQ(r.slowLabels[7], 0x5A) << "EWS";
    EXPECT_EQ(r.pin, 15 * 2048 + 12 * 64 + 30);
    EXPECT_EQ(r.eonPs[0xC3A1], "OTHER FM");
    EXPECT_EQ(r.eonPty[0xC3A1], 5);

    // The logo: its size and CRC as announced, and every segment received
    // the file's bytes.
    const Bytes logoBytes = driver_test::readFile(logo);
    const std::vector<uint8_t> bytes(logoBytes.begin(), logoBytes.end());
    rdstest::FileTransferReceiver file;
    const size_t end = c.x.size() - 4096;
    for (const rdstest::Group& g :
         rdstest::decodeGroups(mpxtest::decodeRds(c.x, from, end - from, pilotPhase, 3.5, c.rate), true)
             .groups)
        file.feed(g);
    EXPECT_EQ(file.size, 400);
    ASSERT_TRUE(file.haveCrc);
    EXPECT_EQ(file.crc, rdstest::FileTransferReceiver::crc16(bytes));
    ASSERT_FALSE(file.segments.empty());
    for (const auto& [address, segment] : file.segments) {
        for (int k = 0; k < 5 && 5 * address + k < 400; ++k)
            EXPECT_EQ(segment[k], bytes[static_cast<size_t>(5 * address + k)]) << address;
    }
    std::remove(logo.c_str());
}

// The switches of the slow-labelling codes and of the programme item
// number take them off air with their values still set; the same file
// with the switches on puts them on. The count of active EON items holds
// back no item: an enabled item past it is on air at count 1 as at 2 (a
// used item raises the list's count to include it).
TEST(RdsProgram, SlowLabellingSwitchesDecideWhatGoesOnAirAndEonItemsPastTheCountStay)
{
    using namespace driver_test;
    const std::string music = "rds-switch-in.wav", out = "rds-switch-out.wav", mpx = "rds-switch-mpx.wav",
                      settings = "rds-switch.vnx";
    writeLoopedMusic(music, 8.0);
    constexpr int kPin = 15 * 2048 + 12 * 64 + 30;
    for (const int on : {0, 1}) {
        SCOPED_TRACE(on ? "switches on, EON count 2" : "switches off, EON count 1");
        const std::string v = std::to_string(on);
        // Without the clock time: its group goes out as the wall clock's
        // minute turns and would move the EON items' turns from run to run.
        std::string text = kRdsSettings;
        text.replace(text.find("RDS ClockTime Enabled=1"), 23, "RDS ClockTime Enabled=0");
        text += std::string("Transmit ECC=") + v + "\nECC value=E0\n" + "Transmit Language code=" + v +
                "\nLanguage code value=09\n" + "Transmit EWS=" + v + "\nEWS value=5A\n" +
                "Transmit PIN=" + v + "\nPIN day=15\nPIN hour=12\nPIN minute=30\n" +
                "Enable EON=1\nNumber of active EON items=" + std::to_string(1 + on) +
                "\nEON Enable   0=1\nEON PI   0=C3A1\nEON PS   0=OTHER FM\n"
                "EON Enable   1=1\nEON PI   1=C3B2\nEON PS   1=THIRD FM\n";
        writeFile(settings, Bytes(text.begin(), text.end()));
        const RunResult run = velorin({music, out, "-s", settings, "--mpx", mpx, "-q"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Composite c = readComposite(mpx);
        ASSERT_GT(c.x.size(), static_cast<size_t>(7.5 * c.rate));
        const size_t from = static_cast<size_t>(1.0 * c.rate);
        const double pilotPhase = fmtest::lockIn(c.x.data() + from, static_cast<int64_t>(4.0 * c.rate),
                                                 19000.0, c.rate, 1, static_cast<int64_t>(from))
                                      .phase;
        rdstest::Receiver r;
        int64_t groups = 0;
        for (const rdstest::Group& g : groupsBetween(c, 0.0, 8.0, pilotPhase).groups) r.feed(g, groups++);
        ASSERT_GT(groups, 60);
        EXPECT_EQ(r.pis, std::set<int>{0xC0DE});
        EXPECT_EQ(r.eonPs[0xC3A1], "OTHER FM");
        EXPECT_EQ(r.eonPs.count(0xC3B2), 1u) << "the second EON item";
        if (on) {
            EXPECT_EQ(r.slowLabels[0], 0xE0) << "ECC";
            EXPECT_EQ(r.slowLabels[3], 0x09) << "language";
            EXPECT_EQ(r.slowLabels[7], 0x5A) << "EWS";
            EXPECT_EQ(r.pin, kPin);
        } else {
            for (const int variant : {0, 3, 7}) EXPECT_EQ(r.slowLabels.count(variant), 0u) << variant;
            EXPECT_NE(r.pin, kPin);
        }
    }
}

// "RDS encoder quadrature mode" turns the RDS carrier 90 degrees from the
// pilot's third harmonic: the RDS power moves from the in-phase to the
// quadrature baseband of 57 kHz.
TEST(RdsProgram, QuadratureModeTurnsTheRdsCarrier)
{
    using namespace driver_test;
    const std::string music = "rds-quad-in.wav", out = "rds-quad-out.wav", mpx = "rds-quad-mpx.wav",
                      settings = "rds-quad.vnx";
    writeLoopedMusic(music, 3.0);
    double inPhaseShare[2] = {0.0, 0.0};
    for (const int on : {0, 1}) {
        SCOPED_TRACE(on);
        const std::string text = "[Common]\nExtra loudness - Enabled=1\n[FM Transmitter]\nEnabled=1\n"
                                 "Stereo encoder enabled=1\nRDS encoder enabled=1\nPre-emphasize=0\n"
                                 "RDS encoder quadrature mode=" +
                                 std::to_string(on) + "\n";
        writeFile(settings, Bytes(text.begin(), text.end()));
        const RunResult run = velorin({music, out, "-s", settings, "--mpx", mpx, "-q"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Composite c = readComposite(mpx);
        ASSERT_GT(c.x.size(), static_cast<size_t>(2.9 * c.rate));
        const size_t from = static_cast<size_t>(1.0 * c.rate), span = static_cast<size_t>(1.5 * c.rate);
        const double pilotPhase = fmtest::lockIn(c.x.data() + from, static_cast<int64_t>(span), 19000.0,
                                                 c.rate, 1, static_cast<int64_t>(from))
                                      .phase;
        const std::vector<double> h = mpxtest::lowPassTaps(3000.0, 255, c.rate);
        double power[2] = {0.0, 0.0};
        for (const bool quadrature : {false, true}) {
            for (double v : mpxtest::demodulate(c.x, from, span, pilotPhase, 3.0, quadrature, h, c.rate))
                power[quadrature ? 1 : 0] += v * v;
        }
        inPhaseShare[on] = power[0] / (power[0] + power[1]);
        RecordProperty(on ? "quadrature_in_phase_share" : "normal_in_phase_share",
                       std::to_string(inPhaseShare[on]));
    }
    EXPECT_GT(inPhaseShare[0], 0.9);
    EXPECT_LT(inPhaseShare[1], 0.1);
}

}  // namespace velorin

namespace velorin {

namespace {

// The valid groups that build/velorin puts on air for `settingsText` over
// `seconds` of music, decoded from its multiplex file.
std::vector<rdstest::Group> validGroupsOnAir(const std::string& stem, const std::string& settingsText,
                                             double seconds)
{
    using namespace driver_test;
    const std::string music = stem + "-in.wav", out = stem + "-out.wav", mpx = stem + "-mpx.wav",
                      settings = stem + ".vnx";
    writeLoopedMusic(music, seconds);
    writeFile(settings, Bytes(settingsText.begin(), settingsText.end()));
    const RunResult run = velorin({music, out, "-s", settings, "--mpx", mpx, "-q"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Composite c = readComposite(mpx);
    std::vector<rdstest::Group> groups;
    if (c.x.size() < static_cast<size_t>((seconds - 1.0) * c.rate)) {
        ADD_FAILURE() << "no multiplex of " << seconds << " s";
        return groups;
    }
    const size_t from = static_cast<size_t>(1.0 * c.rate);
    const double pilotPhase = fmtest::lockIn(c.x.data() + from, static_cast<int64_t>(2.0 * c.rate), 19000.0,
                                             c.rate, 1, static_cast<int64_t>(from))
                                  .phase;
    for (const rdstest::Group& g : groupsBetween(c, 0.0, seconds, pilotPhase).groups)
        if (g.valid) groups.push_back(g);
    return groups;
}

// The distinct (block 3 high byte, low byte) pairs of the valid 0A groups
// on air for `settingsText`.
std::set<std::pair<int, int>> afPairsOnAir(const std::string& stem, const std::string& settingsText,
                                           double seconds)
{
    std::set<std::pair<int, int>> pairs;
    for (const rdstest::Group& g : validGroupsOnAir(stem, settingsText, seconds))
        if (g.code() == 0) pairs.insert({g.blocks[2] >> 8, g.blocks[2] & 0xFF});
    return pairs;
}

}  // namespace

// The alternative frequencies of method B reach the air: with "B" (the
// settings' "B multiple") the transmitter's own list goes out, 224 + 7
// entries with its tuning frequency 98.3 MHz, then one pair per flagged
// frequency, in ascending order for the same programme (95.0 below it,
// 101.2 above it) and descending for the regional 103.5; a multiple list
// (89.1 with 90.0) follows it. The same flags under method A leave the
// plain list alone.
TEST(RdsProgram, AlternativeFrequencyListsOfBothMethodsAreOnAir)
{
    const std::string base = "[Common]\nExtra loudness - Enabled=1\n[FM Transmitter]\nEnabled=1\n"
                             "Stereo encoder enabled=1\nRDS encoder enabled=1\nPre-emphasize=0\n"
                             "RDS PI=C0DE\n"
                             "RDS AF method B tuning frequency=98.3\n"
                             "AF same 95.0=1\nAF same 101.2=1\nAF local 103.5=1\n"
                             "RDS AF B Multiple 1 Main=89.1\nRDS AF B Multiple 1 Same=90.0\n";
    // RDS codes: (f - 87.5 MHz) / 100 kHz.
    constexpr int kAf891 = 16, kAf900 = 25, kAf950 = 75, kAf983 = 108, kAf1012 = 137, kAf1035 = 160;
    const std::set<std::pair<int, int>> methodB = afPairsOnAir("rds-af-b", base + "AF method=B multiple\n",
                                                               8.0);
    EXPECT_EQ(methodB, (std::set<std::pair<int, int>>{{224 + 7, kAf983},
                                                      {kAf950, kAf983},
                                                      {kAf983, kAf1012},
                                                      {kAf1035, kAf983},
                                                      {224 + 3, kAf891},
                                                      {kAf891, kAf900}}));

    const std::set<std::pair<int, int>> methodA = afPairsOnAir(
        "rds-af-a",
        base + "AF method=A\nRDS Alternative frequency 1=98.3\nRDS Alternative frequency 2=101.2\n", 8.0);
    EXPECT_EQ(methodA, (std::set<std::pair<int, int>>{{224 + 2, kAf983}, {kAf1012, 205}}));
}

}  // namespace velorin

namespace velorin {

// The PSN of an EON item names the entry that carries its network on air:
// two items on their own entries ("OFF") both go out; put on one PSN they
// share its entry, and the item written last (the second) is the network
// left on air.
TEST(RdsProgram, EonItemsOnOnePsnShareOneNetworkOnAir)
{
    constexpr double kSeconds = 10.0;
    const std::string base = "[Common]\nExtra loudness - Enabled=1\n[FM Transmitter]\nEnabled=1\n"
                             "Stereo encoder enabled=1\nRDS encoder enabled=1\nPre-emphasize=0\nRDS PI=C0DE\n"
                             "Enable EON=1\nNumber of active EON items=2\n"
                             "EON Enable   0=1\nEON PI   0=C3A1\nEON PS   0=OTHER FM\n"
                             "EON Enable   1=1\nEON PI   1=C3A2\nEON PS   1=THIRD FM\n";
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        const std::string text = base + (shared ? "PSN   0=5\nPSN   1=5\n" : "");
        rdstest::Receiver r;
        int64_t groups = 0;
        for (const rdstest::Group& g : validGroupsOnAir("rds-psn", text, kSeconds)) r.feed(g, groups++);
        EXPECT_GT(groups, 50);
        std::set<uint16_t> networks;
        for (const auto& [pi, ps] : r.eonPs) networks.insert(pi);
        if (shared) {
            EXPECT_EQ(networks, std::set<uint16_t>{0xC3A2});
            EXPECT_EQ(r.eonPs[0xC3A2], "THIRD FM");
        } else {
            EXPECT_EQ(networks, (std::set<uint16_t>{0xC3A1, 0xC3A2}));
            EXPECT_EQ(r.eonPs[0xC3A1], "OTHER FM");
            EXPECT_EQ(r.eonPs[0xC3A2], "THIRD FM");
        }
    }
}

// "Filter EON PSN" sends only the entries an enabled EON item points to:
// a switched-off item that still holds a network (PI and PS) goes out with
// the filter off and is held back with it on, while the enabled item's
// network stays on air either way.
TEST(RdsProgram, EonPsnFilterHoldsBackEntriesNoEnabledItemPointsTo)
{
    constexpr double kSeconds = 10.0;
    const std::string base = "[Common]\nExtra loudness - Enabled=1\n[FM Transmitter]\nEnabled=1\n"
                             "Stereo encoder enabled=1\nRDS encoder enabled=1\nPre-emphasize=0\nRDS PI=C0DE\n"
                             "RDS PS text=VELORIN\nRDS ClockTime Enabled=0\n"
                             "Enable EON=1\nNumber of active EON items=2\n"
                             "EON Enable   0=1\nEON PI   0=C3A1\nEON PS   0=OTHER FM\n"
                             "EON Enable   1=0\nEON PI   1=C3A2\nEON PS   1=IDLE FM\n";
    for (const bool filter : {false, true}) {
        SCOPED_TRACE(filter);
        const std::string text = base + "Filter EON PSN=" + (filter ? "1" : "0") + "\n";
        rdstest::Receiver r;
        int64_t groups = 0;
        for (const rdstest::Group& g : validGroupsOnAir("rds-psn-filter", text, kSeconds))
            r.feed(g, groups++);
        EXPECT_GT(groups, 50);
        std::set<uint16_t> networks;
        for (const auto& [pi, ps] : r.eonPs) networks.insert(pi);
        EXPECT_EQ(r.eonPs[0xC3A1], "OTHER FM");
        if (filter) {
            EXPECT_EQ(networks, std::set<uint16_t>{0xC3A1});
        } else {
            EXPECT_EQ(networks, (std::set<uint16_t>{0xC3A1, 0xC3A2}));
            EXPECT_EQ(r.eonPs[0xC3A2], "IDLE FM ");
        }
    }
}

}  // namespace velorin
