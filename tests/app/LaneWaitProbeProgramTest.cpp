// The opt-in lane wait table: with VELORIN_WAIT_PROBE set the program writes
// at exit a row per lane and wait point (the multiband's block-order wait
// named by its stage, the whole blocks counted once each) and its output
// bytes are those of a run without it; unset, no table is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

const std::string kMusic = std::string(VELORIN_TEST_DATA) + "/music-a.wav";

const char* const kBroadcastSettings =
    "[Singleband Compressor]\nEnabled=1\n[Multiband Compressor 3]\nEnabled=1\n"
    "[Equalizer]\nEnabled=1\n[Final Limiter]\nEnabled=1\n";

struct ProbeRow {
    std::string stage;
    long long waits = 0;
};

// lane|point -> row
std::map<std::string, ProbeRow> readTable(const std::string& text)
{
    std::map<std::string, ProbeRow> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string lane, point, stage, waits;
        if (!std::getline(fields, lane, '|') || !std::getline(fields, point, '|') ||
            !std::getline(fields, stage, '|') || !std::getline(fields, waits, '|'))
            continue;
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(' '));
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        };
        if (trim(lane).empty() || !isdigit(static_cast<unsigned char>(trim(lane)[0]))) continue;
        rows[trim(lane) + "|" + trim(point)] = {trim(stage), std::atoll(trim(waits).c_str())};
    }
    return rows;
}

TEST(LaneWaitProbeProgram, TableNamesTheWaitsAndTheOutputStaysTheSame)
{
    writeFile("broadcast.vnx", Bytes(kBroadcastSettings, kBroadcastSettings + strlen(kBroadcastSettings)));
    const RunResult plain = velorin({"-q", kMusic, "plain.wav", "-s", "broadcast.vnx"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_FALSE(fileExists("table.txt"));

    setenv("VELORIN_WAIT_PROBE", "table.txt", 1);
    const RunResult probed = velorin({"-q", kMusic, "probed.wav", "-s", "broadcast.vnx"});
    unsetenv("VELORIN_WAIT_PROBE");
    ASSERT_EQ(probed.exitCode, 0) << probed.err;
    EXPECT_EQ(readFile("probed.wav"), readFile("plain.wav"));

    ASSERT_TRUE(fileExists("table.txt"));
    const std::map<std::string, ProbeRow> rows = readTable(readText("table.txt"));
    long long blocks = 0;
    int lanesWithMultibandWait = 0;
    for (int lane = 0; lane < 7; ++lane) {
        const std::string prefix = std::to_string(lane) + "|";
        auto block = rows.find(prefix + "block (whole)");
        if (block == rows.end()) continue;
        blocks += block->second.waits;
        auto wait = rows.find(prefix + "progress 0 > 21");
        if (wait != rows.end()) {
            EXPECT_EQ(wait->second.stage, "Chain_HQ PC HIYF0");
            EXPECT_EQ(wait->second.waits, block->second.waits);
            ++lanesWithMultibandWait;
        }
    }
    // 15 s at 44.1 kHz in hops of 2,048 frames, and the blocks that flush
    // the latency: every block is one row entry, whatever lane ran it.
    EXPECT_GE(blocks, 15 * 44100 / 2048);
    EXPECT_LE(blocks, 15 * 44100 / 2048 + 40);
    EXPECT_GE(lanesWithMultibandWait, 2);
}

}  // namespace

}  // namespace velorin
