// The current AGC's sudden jump protection, startup level and matrix values
// through the program on music: per family a base file (the AGC on with the
// conditions the keys act under), each key at another value changes the
// output bytes, and the keys written at their factory values give the
// bytes of the file without them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr size_t kFrames = 5 * 44100;

struct Family {
    const char* name;
    std::string base;                // the [Pre Compressor] lines the keys act under
    std::vector<std::string> moved;  // one key line each, at another value
    std::string factory;             // the family's keys at their factory values
};

Bytes runWith(const std::string& name, const std::string& lines)
{
    const std::string text = "[Pre Compressor]\nEnabled=1\nAGC Type=AGC 2\nDrive=8\n" + lines;
    writeFile(name + ".vnx", Bytes(text.begin(), text.end()));
    const RunResult r = velorin({"-q", "-s", name + ".vnx", "agc-keys-in.wav", name + ".wav"});
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    return readFile(name + ".wav");
}

}  // namespace

TEST(AgcEngineKeysProgram, EachKeyMovesTheOutputAndItsFactoryValueLeavesItAlone)
{
    writeFloatMusicExcerpt("agc-keys-in.wav", kFrames);
    const Family families[] = {
        {"sudden jump protection",
         "",
         {"Sudden Jump Protection=0\n", "Sudden Jump Protection Minimum detection threshold=6\n",
          "Sudden Jump Protection Full detection threshold=12\n",
          "Sudden Jump Protection Use Level Boost=6\n"},
         "Sudden Jump Protection=1\nSudden Jump Protection Minimum detection threshold=10\n"
         "Sudden Jump Protection Full detection threshold=16\nSudden Jump Protection Use Level Boost=1\n"},
        {"startup level", "", {"Startup level=4\n"}, "Startup level=1\n"},
        {"matrix mode",
         "Matrix mode 2=1\nNumber of AGC2 bands=4\n",
         {"Matrix mode 2 L+R to L-R channel mix=0.5\n", "Main band matrix L-R relative threshold=1.5\n"},
         "Matrix mode 2 L+R to L-R channel mix=0.125\nMain band matrix L-R relative threshold=1\n"},
    };
    int n = 0;
    for (const Family& f : families) {
        const std::string tag = "agc-keys-" + std::to_string(n++);
        const Bytes base = runWith(tag + "-base", f.base);
        ASSERT_GT(base.size(), 8 * kFrames) << f.name;
        EXPECT_TRUE(allSamplesFinite(base)) << f.name;
        EXPECT_TRUE(runWith(tag + "-factory", f.base + f.factory) == base) << f.name;
        int k = 0;
        for (const std::string& line : f.moved) {
            const Bytes moved = runWith(tag + "-" + std::to_string(k++), f.base + line);
            EXPECT_EQ(moved.size(), base.size()) << f.name << ": " << line;
            EXPECT_TRUE(moved != base) << f.name << ": " << line;
        }
    }
}

}  // namespace velorin
