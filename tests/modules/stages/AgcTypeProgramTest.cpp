// The AGC type of a settings file picks what runs behind the AGC switch:
// type 1 the AGC module, the current and the adaptive AGC the AGC's own
// multiband container. Through the program, on a float excerpt of music so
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

struct ProgramRun {
    Bytes output;
    std::string summary;
};

// The program with `settings` (none: factory settings), verbose.
ProgramRun runWith(const std::string& name, const std::string& settings)
{
    std::vector<std::string> args{"-V", "agc-type-in.wav", "agc-type-" + name + ".wav"};
    if (!settings.empty()) {
        const std::string file = "agc-type-" + name + ".vnx";
        writeFile(file, Bytes(settings.begin(), settings.end()));
        args.insert(args.end(), {"-s", file});
    }
    const RunResult r = velorin(args);
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    return {readFile(args[2]), r.out + r.err};
}

std::string agcFile(const char* type, int on, int lanes = 1)
{
    return std::string("[Pre Compressor]\nAGC Type=") + type + "\nEnabled=" + std::to_string(on) +
           "\n[Velorin Configuration]\nCPU threads=" + std::to_string(lanes) + "\n";
}

bool saysAgc(const std::string& summary, bool on)
{
    return summary.find(on ? "AGC:            ON  target:" : "AGC:            OFF") != std::string::npos;
}

}  // namespace

TEST(AgcTypeProgram, TheTypeChoosesTheAgcThatRuns)
{
    writeFloatMusicExcerpt("agc-type-in.wav", kFrames);
    const ProgramRun factory = runWith("factory", "");
    ASSERT_GT(factory.output.size(), 4 * kFrames);
    EXPECT_TRUE(saysAgc(factory.summary, false));

    // Switched off, no type changes a byte of the factory output.
    const ProgramRun off = runWith("off", agcFile("Adaptive", 0));
    EXPECT_EQ(off.output, factory.output);
    EXPECT_TRUE(saysAgc(off.summary, false));

    const ProgramRun legacy = runWith("legacy", agcFile("AGC 1", 1));
    EXPECT_NE(legacy.output, factory.output);
    EXPECT_TRUE(allSamplesFinite(legacy.output));
    EXPECT_TRUE(saysAgc(legacy.summary, true));

    struct Case {
        const char* type;
        const char* name;
    };
    for (const Case& c : {Case{"AGC 2", "current"}, Case{"Adaptive", "adaptive"}}) {
        SCOPED_TRACE(c.type);
        const ProgramRun one = runWith(c.name, agcFile(c.type, 1));
        EXPECT_TRUE(saysAgc(one.summary, true));
        EXPECT_TRUE(allSamplesFinite(one.output));
        EXPECT_EQ(one.output.size(), factory.output.size());
        EXPECT_NE(one.output, factory.output);
        EXPECT_NE(one.output, legacy.output);
        // The container keeps its blocks in order across lanes (one type
        // is enough: both run the same container).
        if (c.name == std::string("current")) {
            const ProgramRun four = runWith("current-4", agcFile(c.type, 1, 4));
            EXPECT_EQ(four.output, one.output);
        }
    }
}

// The pre-AGC's switch is kept in its engine's settings, so a file's value
// comes back in an export.
TEST(AgcTypeProgram, ThePreAgcSwitchIsKept)
{
    const std::string text = "[Pre Compressor]\nAGC Type=AGC 2\nEnabled=1\nPre-AGC Enabled=1\n";
    writeFile("pre-agc.vnx", Bytes(text.begin(), text.end()));
    const RunResult r = velorin({"-q", "-s", "pre-agc.vnx", "-x", "pre-agc-out.vnx"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(readText("pre-agc-out.vnx").find("\nPre-AGC Enabled=1\n"), std::string::npos);
}

}  // namespace velorin
