// GPS time: the sentence checks, the reader's parser and continuity check,
// the stamper locking onto a simulated receiver (40 s of blocks, no real
// waiting), the reader's thread on a pseudo-terminal and a silent FIFO, and
// its stop while it waits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec/CorvexContext.h"
#include "codec/GpsTime.h"
#include "tests/codec/CodecTestSupport.h"

namespace velorin {

namespace {

using codec_test::RecordingSink;

// A sentence with its checksum.
std::string sentence(const std::string& inner)
{
    unsigned sum = 0;
    for (char c : inner) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + inner + tail;
}

std::string rmc(const char* time, const char* status = "A")
{
    return sentence(std::string("GPRMC,") + time + "," + status +
                    ",4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
}

std::string gga(const char* time, int quality)
{
    return sentence(std::string("GPGGA,") + time + ",4807.038,N,01131.000,E," + std::to_string(quality) +
                    ",08,0.9,545.4,M,46.9,M,,");
}

struct GpsRig {
    GpsRig()
    {
        context->logger.addSink(sink);
        context->logger.running = true;
    }
    ~GpsRig() { context->logger.stop(); }
    std::unique_ptr<CorvexContext> context = std::make_unique<CorvexContext>();
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

int64_t simulatedNow = 0;
int64_t simulatedClock()
{
    return simulatedNow;
}

}  // namespace

TEST(GpsTime, SentenceChecks)
{
    struct Case {
        std::string text;
        int type;
        int32_t second;
    };
    const auto body = [](const std::string& s) {
        return s.substr(6, s.size() - 8);
    };  // behind "$GPRMC", no CR LF
    const std::string goodRmc = rmc("123519.00");
    std::string badSum = goodRmc;
    badSum[badSum.size() - 3] = badSum[badSum.size() - 3] == '0' ? '1' : '0';
    const Case cases[] = {
        {goodRmc, 4, 45319},
        {rmc("000000.00"), 4, 0},
        {rmc("235959"), 4, 86399},
        {badSum, 4, -1},
        {rmc("123519.00", "V"), 4, -1},
        {rmc("126019.00"), 4, -1},
        {gga("123519.00", 1), 3, 45319},
        {gga("123519.00", 0), 3, -1},
        {"$GPRMC,123519.00,A,4807.038,N\r\n", 4, -1},  // no checksum
    };
    for (const Case& c : cases)
        EXPECT_EQ(nmeaSentenceSecond(c.type, body(c.text).c_str()), c.second) << c.text;
    unsigned speed;
    EXPECT_TRUE(gpsLineSpeed(115200, speed));
    EXPECT_FALSE(gpsLineSpeed(12345, speed));
}

TEST(GpsTime, ParserTakesTheFirstTypeOfABurstAndWarnsOnAJump)
{
    GpsRig rig;
    GpsNmeaTimeReader reader(*rig.context);
    reader.setClock(simulatedClock);
    int64_t t = 1000000000000;
    const auto burst = [&](const std::string& text) {
        simulatedNow = t;
        reader.feed(text.data(), text.size(), t);
        t += 1000000000;
    };
    burst(gga("115957.00", 1) + rmc("115957.00"));
    EXPECT_EQ(reader.view().latestSecond, 43197u);
    burst(rmc("115958.00") + gga("115958.00", 1));
    EXPECT_EQ(reader.view().latestSecond, 43198u);
    EXPECT_FALSE(reader.view().discontinuity);
    burst(rmc("120000.00"));
    EXPECT_EQ(reader.view().latestSecond, 43200u);
    EXPECT_TRUE(reader.view().discontinuity);
    // A sentence the receiver marks as without fix is not used.
    burst(rmc("120001.00", "V"));
    EXPECT_EQ(reader.view().latestSecond, 43200u);
    EXPECT_EQ(reader.unusedSentences(), 1u);
    rig.context->logger.stop();
    EXPECT_TRUE(rig.sink->said("Unexpected GPS timestamp received, previous 43198, new 43200"));
}

// A receiver whose bursts come 100 ms after each second: the stamper
// follows (state 2), nearly locks (4), locks (1) and stamps the stream
// from the 33rd matched stamp on.
TEST(GpsTime, StamperLocksOntoASimulatedReceiver)
{
    GpsRig rig;
    GpsNmeaTimeReader reader(*rig.context);
    reader.setClock(simulatedClock);
    GpsStamper stamper(*rig.context, reader);
    stamper.setClock(simulatedClock);
    const double rate = 192000;
    const uint32_t frames = 2040;
    const int64_t start = 5000000000000;
    int64_t nextBurst = start + 100000000;
    uint32_t second = 36000;
    std::vector<int> states;
    int firstStampMatched = -1;
    uint32_t lastCode = 0;
    bool codesStep = true;
    for (int64_t block = 0; block < static_cast<int64_t>(45 * rate / frames); ++block) {
        simulatedNow = start + static_cast<int64_t>(block * frames / rate * 1e9);
        while (nextBurst <= simulatedNow) {
            char time[16];
            std::snprintf(time, sizeof time, "%02u%02u%02u.00", second / 3600, second / 60 % 60, second % 60);
            const std::string text = rmc(time);
            reader.feed(text.data(), text.size(), nextBurst);
            ++second;
            nextBurst += 1000000000;
        }
        float offset = -1;
        uint32_t code = 0;
        const bool stamped = stamper.process(frames, offset, code, rate);
        if (states.empty() || states.back() != stamper.status().state)
            states.push_back(stamper.status().state);
        if (stamped) {
            if (firstStampMatched < 0)
                firstStampMatched = stamper.matched();
            else
                codesStep = codesStep && code == lastCode + 1;
            lastCode = code;
            EXPECT_GE(offset, 0.0f);
            EXPECT_LT(offset, static_cast<float>(frames));
        }
    }
    const std::vector<int> expected = {0, 2, 4, 1};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(firstStampMatched, 33);
    EXPECT_TRUE(codesStep);
    EXPECT_TRUE(stamper.status().inSync);
}

TEST(GpsTime, ReaderOnAPseudoTerminalAndASilentFifo)
{
    GpsRig rig;
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    rig.context->config.gpsDeviceSelection = -1;
    std::snprintf(rig.context->config.gpsDeviceName, sizeof rig.context->config.gpsDeviceName, "%s", name);
    {
        GpsNmeaTimeReader reader(*rig.context);
        reader.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const char* time : {"123518.00", "123519.00"}) {
            const std::string text = rmc(time);
            ASSERT_EQ(write(master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        EXPECT_EQ(reader.view().latestSecond, 45319u);
        reader.stop();
    }
    close(master);
    close(slave);

    // A FIFO nobody writes to: the reader keeps trying and still stops at once.
    const std::string fifo = std::string(getenv("HOME")) + "/gps-fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::snprintf(rig.context->config.gpsDeviceName, sizeof rig.context->config.gpsDeviceName, "%s",
                  fifo.c_str());
    GpsNmeaTimeReader silent(*rig.context);
    silent.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto before = std::chrono::steady_clock::now();
    silent.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    rig.context->logger.stop();
    EXPECT_TRUE(rig.sink->said("Successfully opened NMEA device " + std::string(name)));
}

// A stop ends the reader's waits at once: the pause between attempts to open
// a line that is not there, and the wait on a line that stays silent. The
// stop comes 20 ms into one of the reader's 100 ms steps, so a stop that
// only looked at the flag between steps would take some 80 ms.
TEST(GpsTime, ReaderStopsAtOnceWhileItWaits)
{
    GpsRig rig;
    const std::string fifo = std::string(getenv("HOME")) + "/gps-stop-fifo";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    rig.context->config.gpsDeviceSelection = -1;
    for (const std::string& device : {std::string(), std::string("/nonexistent/gps"), fifo}) {
        SCOPED_TRACE("device \"" + device + "\"");
        std::snprintf(rig.context->config.gpsDeviceName, sizeof rig.context->config.gpsDeviceName, "%s",
                      device.c_str());
        GpsNmeaTimeReader reader(*rig.context);
        reader.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(320));
        const auto before = std::chrono::steady_clock::now();
        reader.stop();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(40));
    }
    unlink(fifo.c_str());
}

}  // namespace velorin
