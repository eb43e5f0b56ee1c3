// The Post AGC compressor's release gate speeds reach its engine: through the
// program on five seconds of music, each moves the output once the
// compressor's level crosses the gate's range, and at its default leaves it.
#include "tests/dynamics/MultibandKeyTable.h"

namespace velorin {

using namespace multiband_key_table;

namespace {

// The legacy AGC with the Analog compressor after it (a file without the
// type loads the Digital one, which has no gate speed), its threshold
// lowered and its release gate from -24 to -12 dB.
std::string postAgcWithGate(const char* threshold)
{
    return std::string("[Pre Compressor]\nEnabled=1\nAGC Type=AGC 1\n[Post Agc Compressor]\nEnabled=1\n"
                       "Compressor Type=New\nRelative threshold level=") +
           threshold + "\nRelease Gate Stop=2048\nGate level=8192\n";
}

}  // namespace

TEST(PostAgcGateKeysProgram, GateSpeedSmoothsTheGateDetector)
{
    expectEachKeyMoves(postAgcWithGate("0.5"), {{"Release Gate Speed", "18.1", "4", "", true}});
}

// The speed follows the RMS size only with an RMS detection over a window:
// there "follow RMS" off hands the detector the fixed gate speed. (A file
// without the switch loads it at another value than the export's 1, so
// both values are written.)
TEST(PostAgcGateKeysProgram, FollowRmsOffUsesTheFixedSpeedWithAnRmsWindow)
{
    const std::string base = postAgcWithGate("0.2") + "Detection type=RMS (real RMS)\nRMS size (ms)=20\n";
    const Bytes& follows = outputOf(base + "Release Gate Speed follow RMS=1\n");
    const Bytes& fixed = outputOf(base + "Release Gate Speed follow RMS=0\n");
    ASSERT_GT(follows.size(), 44u + 8u * 44100u);
    EXPECT_TRUE(follows != fixed) << "follow RMS 1 -> 0 changes no output sample";
    // Following the RMS, the fixed speed is not read; with it off, it is.
    EXPECT_TRUE(outputOf(base + "Release Gate Speed follow RMS=1\nRelease Gate Speed=18.1\n") == follows);
    expectEachKeyMoves(base + "Release Gate Speed follow RMS=0\n",
                       {{"Release Gate Speed", "18.1", "4", "", true}});
}

}  // namespace velorin
