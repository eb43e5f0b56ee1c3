// The AGC, its pre-AGC, its side chain and the compressor after it, through
// the program on 5 s of music: a table of runs, each with its settings and
// input level, a reference run and the direction and size of the change it
// must make (integrated loudness by libebur128, sample peak, or the level of
// the sample difference to the reference). Then the AGC holding a programme
// level over a 20 dB input range, and the verbose summary naming the AGC that
// runs.
#include <gtest/gtest.h>

#include <ebur128.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "app/DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr size_t kFrames = 5 * 44100;
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// The AGC switched on with a type, a band count of the current AGC, a drive
// (a level factor: 4 is +12 dB) and further keys of its section.
std::string agc(const char* type, int bands, double drive, const std::string& more = "")
{
    return std::string("[Pre Compressor]\nEnabled=1\nAGC Type=") + type +
           "\nNumber of AGC2 bands=" + std::to_string(bands) + "\nDrive=" + std::to_string(drive) + "\n" +
           more;
}

// The side chain's drawn curve raised by 9 dB (its top) from 40 to 400 Hz,
// at the points the curve keys name.
std::string bassSideChain()
{
    static const int kPoints[] = {
        40,  42,  43,  44,  46,  47,  49,  50,  52,  53,  55,  57,  58,  60,  62,  64,  66,  68,  70,
        72,  74,  77,  79,  81,  84,  87,  89,  92,  95,  98,  101, 104, 107, 110, 114, 117, 121, 125,
        129, 133, 137, 141, 145, 150, 154, 159, 164, 169, 174, 180, 185, 191, 197, 203, 209, 216, 222,
        229, 236, 243, 251, 259, 267, 275, 283, 292, 301, 310, 320, 330, 340, 351, 361, 373, 384, 396};
    std::string keys = "Peq On=1\n";
    for (int f : kPoints) keys += "PEQ " + std::to_string(f) + " Hz=9\n";
    return keys;
}

const std::string kPostAgc = "[Post Agc Compressor]\nEnabled=1\n";

// Sudden drop protection on in every band of the current AGC (its factory
// thresholds: the speed-up starts 6 dB and is full 18 dB below the level).
const std::string kDropProtection = [] {
    std::string keys;
    for (int b = 1; b <= 4; ++b) keys += "Sudden Drop Protection - band " + std::to_string(b) + "=1\n";
    return keys;
}();

struct Run {
    std::string settings;
    double inputDb = 0.0;  // level of the music excerpt
};

// A range of a change in dB; unbounded ends by default.
struct Range {
    double low = -kUnbounded;
    double high = kUnbounded;
};

struct Row {
    const char* what;
    Run run;
    Run reference;
    Range loudness;    // LUFS of the run minus LUFS of the reference
    Range peak;        // sample peak of the run over that of the reference
    Range difference;  // RMS of (run - reference) over the RMS of the reference
};

struct Output {
    std::vector<float> samples;  // interleaved stereo, full scale 1
    double loudness = 0.0;       // LUFS
    double peakDb = 0.0;
};

double integratedLoudness(const std::vector<float>& x)
{
    ebur128_state* st = ebur128_init(2, 44100, EBUR128_MODE_I);
    ebur128_add_frames_float(st, x.data(), x.size() / 2);
    double l = 0.0;
    ebur128_loudness_global(st, &l);
    ebur128_destroy(&st);
    return l;
}

// The first 5 s of music-a.wav at a level, as a 32-bit float WAV.
void writeInput(const std::string& path, double db)
{
    const Bytes wav = readFile(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    size_t at = 12;
    while (at + 8 <= wav.size() && std::memcmp(&wav[at], "data", 4) != 0) {
        const uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                              static_cast<uint32_t>(wav[at + 7]) << 24;
        at += 8 + size + (size & 1);
    }
    ASSERT_LE(at + 8 + 4 * kFrames, wav.size());
    std::vector<double> music = decodeSamples(wav, at + 8, 2 * kFrames, 16, false);
    const double k = std::pow(10.0, db / 20.0);
    for (double& v : music) v *= k;
    writeFile(path, makeWave(encodeSamples(music, 32, true), 32, true, false).whole());
}

// Every run once per test program: the reference runs repeat across rows.
const Output& outputOf(const Run& run)
{
    static std::map<std::pair<std::string, double>, Output> done;
    const auto key = std::make_pair(run.settings, run.inputDb);
    if (auto it = done.find(key); it != done.end()) return it->second;
    const std::string name = "agc-table-" + std::to_string(done.size());
    const std::string input = "agc-table-in" + std::to_string(static_cast<int>(run.inputDb)) + ".wav";
    if (!fileExists(input)) writeInput(input, run.inputDb);
    writeFile(name + ".vnx", Bytes(run.settings.begin(), run.settings.end()));
    const RunResult r = velorin({"-q", "-s", name + ".vnx", input, name + ".wav"});
    EXPECT_EQ(r.exitCode, 0) << run.settings << r.err;
    const Bytes wav = readFile(name + ".wav");
    const size_t head = makeWave({}, 32, true, false).head.size();
    Output o;
    if (wav.size() >= head + 8 * kFrames) {
        const std::vector<double> x = decodeSamples(wav, head, 2 * kFrames, 32, true);
        o.samples.assign(x.begin(), x.end());
    }
    EXPECT_EQ(o.samples.size(), 2 * kFrames) << run.settings;
    double peak = 0.0;
    for (float v : o.samples) peak = std::max(peak, static_cast<double>(std::fabs(v)));
    o.peakDb = 20.0 * std::log10(peak + 1e-30);
    o.loudness = integratedLoudness(o.samples);
    return done.emplace(key, std::move(o)).first->second;
}

double differenceDb(const Output& a, const Output& b)
{
    double d = 0.0;
    double e = 0.0;
    for (size_t i = 0; i < std::min(a.samples.size(), b.samples.size()); ++i) {
        const double x = static_cast<double>(a.samples[i]) - b.samples[i];
        d += x * x;
        e += static_cast<double>(b.samples[i]) * b.samples[i];
    }
    return 10.0 * std::log10(d / (e + 1e-30) + 1e-30);
}

void expectIn(const char* measure, double value, const Range& r, const char* what)
{
    EXPECT_GE(value, r.low) << what << ": " << measure;
    EXPECT_LE(value, r.high) << what << ": " << measure;
}

}  // namespace

TEST(AgcProgramTable, EachControlChangesTheProgrammeAsItsCaptionSays)
{
    const std::string agc1 = agc("AGC 1", 1, 4);
    const Row rows[] = {
        // The split of the current AGC gives every band its share of the
        // spectrum, and the drive lifts all of them.
        {"2 bands: Drive 4 lifts a 15 dB quieter copy",
         {agc("AGC 2", 2, 4), -15},
         {agc("AGC 2", 2, 1), -15},
         {8.0, 13.0},
         {},
         {}},
        {"4 bands: Drive 4 lifts a 15 dB quieter copy",
         {agc("AGC 2", 4, 4), -15},
         {agc("AGC 2", 4, 1), -15},
         {8.0, 13.0},
         {},
         {}},
        // Every band aims at the AGC's target times its relative threshold.
        {"4 bands: Target level 6 dB lower",
         {agc("AGC 2", 4, 31.6, "Maximum volume - Band 1=10672\n"), -10},
         {agc("AGC 2", 4, 31.6), -10},
         {-8.0, -4.0},
         {},
         {}},
        {"4 bands: bass band's relative threshold 6 dB lower",
         {agc("AGC 2", 4, 31.6, "Relative threshold - Band 0=0.5\n"), -10},
         {agc("AGC 2", 4, 31.6), -10},
         {-6.0, -0.5},
         {},
         {}},
        // The adaptive type runs its own gain loop, at every band count.
        {"Adaptive differs from AGC 2 at 1 band",
         {agc("Adaptive", 1, 4), -10},
         {agc("AGC 2", 1, 4), -10},
         {-3.0, 3.0},
         {},
         {-50.0, -10.0}},
        {"Adaptive differs from AGC 2 at 4 bands",
         {agc("Adaptive", 4, 4), -10},
         {agc("AGC 2", 4, 4), -10},
         {-3.0, 3.0},
         {},
         {-50.0, -10.0}},
        // The adaptive loop's release speeds up after a sudden drop, by its
        // band's "Adaptive - Sudden drop speedup" at "Maximum speedup
        // below", while the band's sudden drop protection is on: the gain
        // comes back sooner after each quiet passage. Without the protection
        // the speed-up moves nothing.
        // One band runs on the main band's records: band 2's row.
        {"Adaptive: sudden drop speedup x8 with the protection on",
         {agc("Adaptive", 1, 31.6, kDropProtection + "Adaptive - Sudden drop speedup band 2=8\n"), -20},
         {agc("Adaptive", 1, 31.6, kDropProtection), -20},
         {0.05, 3.0},
         {},
         {-45.0, -15.0}},
        {"Adaptive: sudden drop speedup x8 without the protection",
         {agc("Adaptive", 1, 31.6, "Adaptive - Sudden drop speedup band 2=8\n"), -20},
         {agc("Adaptive", 1, 31.6), -20},
         {},
         {},
         {-kUnbounded, -200.0}},
        // The pre-AGC's relative threshold (factory +29.5 dB) lies above the
        // AGC's: switched on it does not sink the programme.
        {"Pre-AGC on keeps the programme level",
         {agc("AGC 2", 1, 4, "Pre-AGC Enabled=1\n"), 0},
         {agc("AGC 2", 1, 4), 0},
         {-2.0, 2.0},
         {},
         {}},
        // The compressor after the legacy AGC works relative to the AGC's
        // target: at its factory values it trims peaks, not the programme.
        {"Post AGC (Old) trims the AGC's peaks",
         {agc1 + kPostAgc, 0},
         {agc1, 0},
         {-3.0, 3.0},
         {-6.0, -0.1},
         {}},
        // A side chain that hears more bass turns the programme down.
        {"AGC 2 side chain curve",
         {agc("AGC 2", 1, 4, bassSideChain()), 0},
         {agc("AGC 2", 1, 4), 0},
         {-12.0, -3.0},
         {},
         {}},
        {"AGC 1 side chain curve",
         {agc("AGC 1", 1, 4, bassSideChain()), 0},
         {agc1, 0},
         {-12.0, -3.0},
         {},
         {}},
        {"Post AGC (New) side chain curve",
         {agc1 + kPostAgc + "Compressor Type=New\n" + bassSideChain(), 0},
         {agc1 + kPostAgc + "Compressor Type=New\n", 0},
         {-3.0, -0.2},
         {-6.0, -0.2},
         {}},
        {"Post AGC (Old) side chain curve",
         {agc1 + kPostAgc + "Compressor Type=Old\n" + bassSideChain(), 0},
         {agc1 + kPostAgc + "Compressor Type=Old\n", 0},
         {-3.0, -0.2},
         {},
         {}},
        // Its side chain switched on with a flat curve hears what it heard.
        {"Post AGC (Old) flat side chain",
         {agc1 + kPostAgc + "Compressor Type=Old\nPeq On=1\n", 0},
         {agc1 + kPostAgc + "Compressor Type=Old\n", 0},
         {-0.05, 0.05},
         {},
         {-kUnbounded, -60.0}},
        // The current AGC's wideband release gate.
        {"AGC 2 Gate level",
         {agc("AGC 2", 1, 31.6, "Gate level=16384\n"), -20},
         {agc("AGC 2", 1, 31.6), -20},
         {-3.0, 0.0},
         {},
         {-40.0, -10.0}},
        {"AGC 2 Release Gate Stop",
         {agc("AGC 2", 1, 31.6, "Release Gate Stop=2048\n"), -20},
         {agc("AGC 2", 1, 31.6), -20},
         {-3.0, 0.0},
         {},
         {-40.0, -10.0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Output& out = outputOf(row.run);
        const Output& ref = outputOf(row.reference);
        expectIn("loudness", out.loudness - ref.loudness, row.loudness, row.what);
        expectIn("peak", out.peakDb - ref.peakDb, row.peak, row.what);
        expectIn("difference", differenceDb(out, ref), row.difference, row.what);
    }
}

// Settings a user would choose for an AGC that rides the level: one band, the
// factory target (-12 dB RMS) and a drive of +30 dB (31.6), the AGC's whole
// gain range; each type. Over inputs from 0 to -20 dB the output loudness
// stays within 2 LU.
TEST(AgcProgramTable, TheAgcHoldsAProgrammeLevel)
{
    for (const std::string& settings :
         {agc("AGC 2", 1, 31.6), agc("Adaptive", 1, 31.6), agc("AGC 1", 1, 31.6)}) {
        SCOPED_TRACE(settings);
        double low = kUnbounded;
        double high = -kUnbounded;
        for (double in : {0.0, -10.0, -20.0}) {
            const double l = outputOf({settings, in}).loudness;
            low = std::min(low, l);
            high = std::max(high, l);
        }
        EXPECT_LE(high - low, 2.0);
        EXPECT_GT(low, -16.0);  // near the target, not left where the input was
    }
}

// The verbose summary names the AGC that runs: its type and band count, the
// pre-AGC of the multiband types, and the compressor after the AGC, which
// runs behind the legacy type only.
TEST(AgcProgramTable, TheSummaryNamesTheAgcThatRuns)
{
    writeInput("agc-summary-in.wav", -10);
    struct Case {
        std::string settings;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {agc("AGC 2", 2, 1), {"                 type: AGC 2, 2 bands, pre-AGC OFF\n"}},
        {agc("Adaptive", 4, 1, "Pre-AGC Enabled=1\n") + kPostAgc,
         {"                 type: Adaptive, 4 bands, pre-AGC ON\n",
          "                 post AGC compressor: OFF (runs with AGC 1 only)\n"}},
        {agc("AGC 1", 1, 1, "Number of AGC bands=3\n") + kPostAgc,
         {"                 type: AGC 1, 3 bands\n", "                 post AGC compressor: ON  Old\n"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "agc-summary-" + std::to_string(n++);
        writeFile(name + ".vnx", Bytes(c.settings.begin(), c.settings.end()));
        const RunResult r = velorin({"-v", "-s", name + ".vnx", "agc-summary-in.wav", name + ".wav"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The lines follow the AGC's own line, in this order.
        std::string expected = "AGC:            ON  target: 21344 (-12.17 dB RMS)\n";
        for (const std::string& line : c.lines) expected += line;
        EXPECT_NE((r.out + r.err).find(expected), std::string::npos) << c.settings << "\n" << r.out;
    }
}

}  // namespace velorin
