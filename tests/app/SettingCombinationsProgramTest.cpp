// Settings files whose combinations of stages once ended the program on a
// processing thread: each runs through the program on music and writes an
// output of the input's length whose every sample is finite.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

TEST(SettingCombinationsProgram, RunToTheEndWithFiniteOutput)
{
    const std::string in = "combinations-in.wav";
    writeFloatMusicExcerpt(in, 5 * 44100);
    const Bytes input = readFile(in);
    ASSERT_FALSE(input.empty());
    struct Case {
        const char* name;
        const char* settings;
    } cases[] = {
        // The bass exciter's crossovers work in the lane's block record.
        {"bass protection with extra loudness",
         "[Common]\nBass protection - Enabled=1\nExtra loudness - Enabled=1\n"},
        // Stereo only leaves the highs generator spectra of subnormal
        // power in the silence before the music; the bass clipper follows.
        {"bass clipper after the highs on stereo only",
         "[Bass Clipper]\nEnabled=1\n[Stereo]\nMono or stereo only=1\nStereo Image Enabled=1\n"
         "[Zivodiva Ridid]\nHighs On=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string vnx = "combinations.vnx";
        const std::string out = "combinations-out.wav";
        const std::string text = c.settings;
        writeFile(vnx, Bytes(text.begin(), text.end()));
        const RunResult r = velorin({"-q", "-s", vnx, in, out});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const Bytes written = readFile(out);
        EXPECT_EQ(written.size(), input.size());
        EXPECT_TRUE(allSamplesFinite(written));
        std::remove(vnx.c_str());
        std::remove(out.c_str());
    }
    std::remove(in.c_str());
}

}  // namespace velorin
