// The codec's log through the program: build/velorin at 192 kHz with the
// FM output and the codec on, its one destination a loopback port nobody
// listens on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/DriverTestSupport.h"

namespace velorin {
namespace {

using namespace driver_test;

// 10 s of two-channel 16-bit music (music-a.wav's samples, repeated) in a
// file that says 192 kHz.
std::string writeMusicAt192k(const std::string& path)
{
    const Bytes wav = readFile(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    size_t at = 12;
    uint32_t size = 0;
    while (at + 8 <= wav.size()) {
        size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | static_cast<uint32_t>(wav[at + 7]) << 24;
        if (wav[at] == 'd' && wav[at + 1] == 'a' && wav[at + 2] == 't' && wav[at + 3] == 'a') break;
        at += 8 + size + (size & 1);
    }
    const Bytes music(wav.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      wav.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(at + 8 + size, wav.size())));
    Bytes audio;
    const size_t wanted = 10 * 192000 * 4;
    while (audio.size() < wanted) audio.insert(audio.end(), music.begin(), music.end());
    audio.resize(wanted);
    Bytes whole = makeWave(audio, 16, false, false).whole();
    const uint32_t rate = 192000, byteRate = rate * 4;
    for (int k = 0; k < 4; ++k) {
        whole[24 + k] = static_cast<uint8_t>(rate >> (8 * k));
        whole[28 + k] = static_cast<uint8_t>(byteRate >> (8 * k));
    }
    writeFile(path, whole);
    return path;
}

std::string writeCodecSettings(const std::string& path)
{
    const std::string text =
        "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\n[Quandor Corvex]\n"
        "Quandor Corvex Enabled=1\nQuandor Corvex Enabled 0=1\nQuandor Corvex IP 0=127.0.0.1\n"
        "Quandor Corvex Port 0=9\n";
    writeFile(path, Bytes(text.begin(), text.end()));
    return path;
}

TEST(CodecLogProgram, QuietRunWritesNothingToStandardError)
{
    const std::string in = writeMusicAt192k("codec-log-in.wav");
    const std::string settings = writeCodecSettings("codec-log.vnx");
    const RunResult quiet = velorin({"-q", "-s", settings, in, "codec-log-out.wav"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
    // The codec was on: without -q the same run logs its destination.
    const RunResult loud = velorin({"-s", settings, in, "codec-log-out.wav"});
    EXPECT_EQ(loud.exitCode, 0);
    EXPECT_TRUE(contains(loud.err, "info: Adding 127.0.0.1:9 to destinations list")) << loud.err;
}

}  // namespace
}  // namespace velorin
