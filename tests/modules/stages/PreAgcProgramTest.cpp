// "Pre-AGC Enabled" through the program: with the current AGC the voice
// tracker changes the sound (finite, the same on one lane and on four); with
// the AGC off the switch changes nothing. On a float excerpt of music, so
// that a non-finite sample would show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr size_t kFrames = 44100;

// The program's output with the AGC switch, the pre-AGC switch and a lane count.
Bytes runWith(int agcOn, int preAgcOn, int lanes)
{
    const std::string name = "pre-agc-" + std::to_string(agcOn) + std::to_string(preAgcOn) +
                             std::to_string(lanes);
    const std::string text = "[Pre Compressor]\nAGC Type=AGC 2\nEnabled=" + std::to_string(agcOn) +
                             "\nPre-AGC Enabled=" + std::to_string(preAgcOn) +
                             "\n[Velorin Configuration]\nCPU threads=" + std::to_string(lanes) + "\n";
    writeFile(name + ".vnx", Bytes(text.begin(), text.end()));
    const RunResult r = velorin({"-q", "-s", name + ".vnx", "pre-agc-in.wav", name + ".wav"});
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    return readFile(name + ".wav");
}

}  // namespace

TEST(PreAgcProgram, TheVoiceTrackerRunsWithTheCurrentAgcOnly)
{
    writeFloatMusicExcerpt("pre-agc-in.wav", kFrames);

    const Bytes agcOnly = runWith(1, 0, 1);
    const Bytes tracked = runWith(1, 1, 1);
    ASSERT_GT(tracked.size(), 4 * kFrames);
    EXPECT_EQ(tracked.size(), agcOnly.size());
    EXPECT_NE(tracked, agcOnly);
    EXPECT_TRUE(allSamplesFinite(tracked));
    // The engine keeps its blocks in order across lanes.
    EXPECT_EQ(runWith(1, 1, 4), tracked);

    // With the AGC off the pre-AGC switch changes nothing.
    EXPECT_EQ(runWith(0, 1, 1), runWith(0, 0, 1));
}

}  // namespace velorin
