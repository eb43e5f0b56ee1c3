// Same input, same settings, same bytes: a table of settings files, one
// family of stages switched on at a time, plus the chain with every module
// and FM with RDS at 192 kHz, each run through the program several times
// with the file lane count (seven lanes, whatever the machine) and once
// with two lanes ("CPU threads=2"). The runs of one case must give the same
// bytes; so must the two-lane run, except where the lane clipper's drive
// memory is per lane and the output follows the lane count. A case may add
// a command-line option (the R128 passes: their measurement must not
// follow a generator that other threads or the clock move). The FM cases with the output emphasis on also
// write the multiplex
// (--mpx): it holds the multiplex of the output file's frames, exactly the
// input's length at the composite rate, the same samples in every run, and
// none may pass twice full deviation (a block that went through the shared
// emphasis filters out of turn reads hundreds of times full scale).
//
// The table's runs go side by side in processes of their own. The longer
// form (scripts/determinism.sh) sets VELORIN_DETERMINISM_RUNS and
// VELORIN_DETERMINISM_SECONDS; VELORIN_DETERMINISM_CASES picks cases by name
// (a comma-separated list); VELORIN_DETERMINISM_PROGRAM runs another build
// of the program (the ThreadSanitizer mode of scripts/tsan.sh).
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DriverTestSupport.h"

extern char** environ;

namespace velorin {

namespace {

using namespace driver_test;

struct Case {
    const char* name;
    const char* settings;          // the settings file, without a lane count
    int rate;                      // the input's rate: music at 44.1 kHz, re-labelled
    bool twoLanesSame;             // the two-lane run gives the seven lanes' bytes too
    bool multiplex = false;        // the runs also write the FM multiplex (--mpx)
    const char* option = nullptr;  // a command-line option of every run
    const char* presets = nullptr;  // presets loaded before the file, "|" between them
};

constexpr const char* kFm = "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\n";

const Case kCases[] = {
    {"repair",
     "[Declipper]\nEnabled=1\n[Dequantizer]\nEnabled=1\n[Delossifier]\nEnabled=1\n[PNR]\nEnabled=1\n"
     "[FM Hiss]\nEnabled=1\n[Noise Gate]\nEnabled=1\n",
     44100, true},
    {"agc",
     "[Pre Compressor]\nEnabled=1\nPeq On=1\nPre-AGC Enabled=1\nRelease hold enabled=1\n"
     "[Pre Compressor Bass]\nEnabled=1\n",
     44100, true},
    {"multiband",
     "[Multiband Compressor]\nEnabled=1\nEqualizer enabled=1\nPostprocessing enabled=1\n"
     "[Multiband Compressor 3]\nEnabled=1\n[Multiband Compressor 5]\nEnabled=1\n"
     "[Natural Dynamics 2]\nEnabled=1\n[Spectrum Correction]\nEnabled=1\n"
     "[Spectrum Bass Correction]\nEnabled=1\n",
     44100, true},
    {"compressors",
     "[Singleband Compressor]\nEnabled=1\n[Singleband Compressor 2]\nEnabled=1\nPeq On=1\n"
     "[Post Agc Compressor]\nEnabled=1\nFast Attack enabled=1\nPeq On=1\n",
     44100, true},
    // Its engines take the chain's start-up flag, which flips at about
    // 4.75 s of the stream while blocks are in flight.
    {"low-level-boost", "[Low Level Boost]\nEnabled=1\nPeq On=1\n", 44100, true},
    {"bass",
     "[Bass Boost]\nEnabled=1\n[Bass Clipper]\nEnabled=1\n[True Bass]\nEnabled=1\nSub Bass Boost Enabled=1\n"
     "[Bass Exciter]\nBass Exciter On=1\n[Basspeltozer]\nEnabled=1\n",
     44100, true},
    {"stereo",
     "[Stereo]\nStereo Boost Enabled=1\nStereo Image Enabled=1\nStereo L-R effects enabled=1\n"
     "[Stereo Delay]\nEnabled=1\n[Stereo L-R Reverb]\nEnabled=1\nStereo Reverb Enabled=1\n"
     "[Phase Rotator]\nEnabled=1\n[Phase Equalizer]\nEnabled=1\n",
     44100, true},
    {"highs",
     "[Highs Exciter]\nHighs Exciter On=1\n[Brightness]\nBrilliance On=1\n[Zivodiva Ridid]\nHighs On=1\n"
     "[Equalizer]\nEnabled=1\n",
     44100, true},
    // The lane clipper with its bass protection at a rate the chain
    // decimates: the clip history is shared across lanes.
    {"clipping-96k",
     "[Common]\nExtra loudness - Enabled=1\nHard limit output=1\n[Final Limiter]\nEnabled=1\n", 96000, false},
    {"fm-bs412", "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\n[BS412]\nEnabled=1\n", 44100, true},
    {"fm-rds-192k",
     "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\nRDS encoder enabled=1\n"
     "RDS signal volume=4\nPre-emphasize=1\n",
     192000, true, true},
    // At 44.1 kHz the multiplex needs the oversampled chain; the lane
    // clipper's drive memory makes the output follow the lane count.
    {"fm-preemphasis",
     "[Common]\nExtra loudness - Enabled=1\n[FM Transmitter]\nEnabled=1\n"
     "Stereo encoder enabled=1\nPre-emphasize=1\n",
     44100, false, true},
    // The composite route of the lane clipper: it updates the lanes'
    // shared clip history after the stages, before the next lane may.
    {"composite-route",
     "[Common]\nExtra loudness - Enabled=1\nExtra loudness - Zezararoze enabled=1\n"
     "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\n[BS412]\nUse composite clipping=1\n",
     44100, false},
    {"r128", "[Pre Compressor]\nEnabled=1\n[Final Limiter]\nEnabled=1\n", 44100, true, false, "-1"},
    {"every-module", nullptr, 192000, false},
    // The whole chain and its multiplex at the rate of the music: the
    // multiplex is the lanes' chain-wide output, so a lane's block run out
    // of turn shows in it first (the programme output can stay the same).
    {"every-module-mpx", nullptr, 44100, false, true},
    // The broadcasting preset's RDS (PS, RadioText, their rotation and
    // scrolling) behind a processing preset: the group schedule follows the
    // bit clock, so the text threads' timing never shows. Its PS screens of
    // the time of day follow the wall clock (as the clock-time groups) and
    // are left out. The processing preset's lane clipper makes the output
    // follow the lane count.
    {"fm-rds-preset-192k",
     "[FM Transmitter]\nRDS ClockTime Enabled=0\n"
     "RDS PS text=2s:VELORIN/<1=1.5s,2..-2=2t,-1=1.5s:WWW.VELORIN.EXAMPLE\n",
     192000, false, true, nullptr, "Processing/FM Pop 50us|Broadcasting/FM Stereo 50us RDS BS412"},
};

int envNumber(const char* name, int fallback)
{
    const char* v = getenv(name);
    const int n = v ? atoi(v) : 0;
    return n > 0 ? n : fallback;
}

bool chosen(const Case& c)
{
    const char* name = c.name;
    const char* list = getenv("VELORIN_DETERMINISM_CASES");
    if (!list || !*list) return true;
    std::stringstream s(list);
    std::string item;
    while (std::getline(s, item, ','))
        if (item == name) return true;
    return false;
}

// The chain with every module: every Enabled/On switch of the speed
// figures' file (bass protection stays off), except the RDS clock time: its
// groups carry the wall clock's minute and go out when it turns, so the
// bytes follow the time of day the run started at.
std::string everyModuleSettings()
{
    const Bytes b = readFile(std::string(VELORIN_TEST_DATA) + "/every-module.vnx");
    std::string s(b.begin(), b.end());
    const std::string clockTime = "RDS ClockTime Enabled=1";
    const size_t at = s.find(clockTime);
    if (at != std::string::npos) s.replace(at, clockTime.size(), "RDS ClockTime Enabled=0");
    return s;
}

// `seconds` of music (music-a then music-b, looped) as a 16-bit WAV that
// says `rate`.
void writeMusic(const std::string& path, int rate, int seconds)
{
    std::vector<int16_t> music;
    for (const char* name : {"music-a.wav", "music-b.wav"}) {
        const Bytes wav = readFile(std::string(VELORIN_TEST_DATA) + "/" + name);
        size_t at = 12;
        while (at + 8 <= wav.size() && std::memcmp(&wav[at], "data", 4) != 0) {
            const uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                                  static_cast<uint32_t>(wav[at + 7]) << 24;
            at += 8 + size + (size & 1);
        }
        for (size_t i = at + 8; i + 1 < wav.size(); i += 2)
            music.push_back(static_cast<int16_t>(wav[i] | wav[i + 1] << 8));
    }
    ASSERT_FALSE(music.empty());
    const size_t samples = 2 * static_cast<size_t>(rate) * static_cast<size_t>(seconds);
    Bytes audio;
    audio.reserve(2 * samples);
    for (size_t i = 0; i < samples; ++i) put16(audio, static_cast<uint16_t>(music[i % music.size()]));
    Bytes f = formatBody(16, false, rate);
    Bytes whole = {'R', 'I', 'F', 'F'};
    put32(whole, static_cast<uint32_t>(4 + 8 + f.size() + 8 + audio.size()));
    whole.insert(whole.end(), {'W', 'A', 'V', 'E'});
    putChunk(whole, "fmt ", f);
    putChunk(whole, "data", audio);
    writeFile(path, whole);
}

struct ProgramRun {
    std::string caseName;
    std::string settingsPath;
    std::string inputPath;
    std::string outputPath;
    std::string multiplexPath;  // empty: no --mpx
    const char* option = nullptr;
    const char* presets = nullptr;
    bool twoLaneRun = false;
    int exitCode = -1;
    std::string err;
};

void runOne(ProgramRun& run)
{
    const char* program = getenv("VELORIN_DETERMINISM_PROGRAM");
    const std::string binary = program && *program ? program : VELORIN_BINARY;
    const std::string errPath = run.outputPath + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args{binary, "-q", run.inputPath, run.outputPath};
    if (run.presets != nullptr) {
        std::stringstream list(run.presets);
        for (std::string preset; std::getline(list, preset, '|');) args.insert(args.end(), {"-p", preset});
    }
    args.insert(args.end(), {"-s", run.settingsPath});
    if (!run.multiplexPath.empty()) args.insert(args.end(), {"--mpx", run.multiplexPath});
    if (run.option) args.emplace_back(run.option);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.err = readText(errPath);
    unlink(errPath.c_str());
}

// The samples of an --mpx file (a mono 32-bit float WAV) and its rate.
struct Multiplex {
    std::vector<float> x;
    uint32_t rate = 0;
};

Multiplex readMultiplex(const std::string& path)
{
    const Bytes b = readFile(path);
    Multiplex m;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const uint32_t size = b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 |
                              static_cast<uint32_t>(b[at + 7]) << 24;
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && at + 16 <= b.size())
            m.rate = b[at + 12] | b[at + 13] << 8 | b[at + 14] << 16 |
                     static_cast<uint32_t>(b[at + 15]) << 24;
        if (std::memcmp(&b[at], "data", 4) == 0) {
            const size_t n = std::min<size_t>(size, b.size() - at - 8) / 4;
            m.x.resize(n);
            std::memcpy(m.x.data(), &b[at + 8], 4 * n);
            break;
        }
        at += 8 + size + (size & 1);
    }
    return m;
}

}  // namespace

TEST(DeterminismProgram, EveryRunOfACaseGivesTheSameBytes)
{
    const int runs = envNumber("VELORIN_DETERMINISM_RUNS", 3);
    const int seconds = envNumber("VELORIN_DETERMINISM_SECONDS", 5);
    const std::string prefix = "determinism-";

    std::map<int, std::string> inputs;
    std::vector<ProgramRun> all;
    for (const Case& c : kCases) {
        if (!chosen(c)) continue;
        std::string& input = inputs[c.rate];
        if (input.empty()) {
            input = prefix + std::to_string(c.rate) + ".wav";
            writeMusic(input, c.rate, seconds);
        }
        const std::string settings = c.settings ? c.settings : everyModuleSettings();
        ASSERT_FALSE(settings.empty()) << c.name;
        const std::string own = prefix + c.name + ".vnx";
        const std::string twoLanes = prefix + c.name + "-two-lanes.vnx";
        const std::string twoLanesText = settings + "\n[Velorin Configuration]\nCPU threads=2\n";
        writeFile(own, Bytes(settings.begin(), settings.end()));
        writeFile(twoLanes, Bytes(twoLanesText.begin(), twoLanesText.end()));
        for (int k = 0; k <= runs; ++k) {
            ProgramRun r;
            r.caseName = c.name;
            r.twoLaneRun = k == runs;
            r.option = c.option;
            r.presets = c.presets;
            r.settingsPath = r.twoLaneRun ? twoLanes : own;
            r.inputPath = input;
            r.outputPath = prefix + c.name + "-" +
                           (r.twoLaneRun ? std::string("two-lanes") : std::to_string(k)) + ".wav";
            if (c.multiplex) r.multiplexPath = r.outputPath + ".mpx.wav";
            all.push_back(r);
        }
    }
    if (all.empty()) GTEST_SKIP() << "no case of the table chosen";

    // Side by side, a few processes at a time.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const int parallel = static_cast<int>(std::clamp(processors / 3, 1u, 6u));
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < parallel; ++w) {
        workers.emplace_back([&] {
            for (size_t i = next++; i < all.size(); i = next++) runOne(all[i]);
        });
    }
    for (std::thread& t : workers) t.join();

    for (const Case& c : kCases) {
        if (!chosen(c)) continue;
        SCOPED_TRACE(c.name);
        Bytes first;
        std::vector<std::string> differing;
        for (const ProgramRun& r : all) {
            if (r.caseName != c.name) continue;
            ASSERT_EQ(r.exitCode, 0) << r.outputPath << ": " << r.err;
            const Bytes out = readFile(r.outputPath);
            if (first.empty()) {
                first = out;
                ASSERT_GT(first.size(), 44u);
                continue;
            }
            if ((!r.twoLaneRun || c.twoLanesSame) && out != first) differing.push_back(r.outputPath);
        }
        EXPECT_TRUE(differing.empty()) << differing.size() << " outputs differ from the first, e.g. "
                                       << (differing.empty() ? "" : differing.front());

        // The multiplex of the input's length.
        std::vector<float> reference;
        for (const ProgramRun& r : all) {
            if (r.caseName != c.name || r.multiplexPath.empty()) continue;
            const Multiplex m = readMultiplex(r.multiplexPath);
            ASSERT_GT(m.rate, 100000u) << r.multiplexPath;
            const size_t span = static_cast<size_t>(seconds) * m.rate;
            ASSERT_EQ(m.x.size(), span) << r.multiplexPath;
            float peak = 0.0f;
            size_t at = 0;
            for (size_t i = 0; i < span; ++i) {
                if (!(std::fabs(m.x[i]) <= peak)) {
                    peak = std::fabs(m.x[i]);
                    at = i;
                }
            }
            EXPECT_LE(peak, 2.0f) << r.multiplexPath << " at " << static_cast<double>(at) / m.rate << " s";
            const std::vector<float> samples(m.x.begin(), m.x.begin() + static_cast<std::ptrdiff_t>(span));
            if (reference.empty()) {
                reference = samples;
            } else if (!r.twoLaneRun || c.twoLanesSame) {
                EXPECT_TRUE(samples == reference) << r.multiplexPath << " differs from the first multiplex";
            }
        }
        for (const ProgramRun& r : all) {
            if (r.caseName != c.name) continue;
            unlink(r.outputPath.c_str());
            if (!r.multiplexPath.empty()) unlink(r.multiplexPath.c_str());
        }
    }
}

// The RDS PS text may show the time of day ("\T" fields): the multiplex then
// follows the wall clock, as with the clock-time groups, but the programme
// output must not. The runs start more than a second apart, so each one's
// PS shows other seconds. The BS.412 level history meters the multiplex
// built without pilot and RDS: had it metered the whole multiplex (less the
// carriers' mean power), the RDS bits would move the power limit's gain by
// a unit or so, and the advanced clipper after it makes that grow. At
// 192 kHz the multiplex is built without the codec: there two fixed PS
// texts give the same programme output too.
TEST(DeterminismProgram, RdsClockTextLeavesTheProgrammeOutputAlone)
{
    const std::string prefix = "determinism-rds-clock-";
    const std::string input = prefix + "in.wav";
    writeMusic(input, 44100, 5);
    // The codec on (its destinations empty: nothing is sent) gives the
    // oversampled chain and so the multiplex at 44.1 kHz.
    const std::string settings =
        "[Common]\nExtra loudness - Enabled=1\n[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\n"
        "RDS encoder enabled=1\nRDS PS text=1s:\\T2h\\:\\T02m\\:\\T02s\n[Quandor Corvex]\n"
        "Quandor Corvex Enabled=1\n";
    const std::string settingsPath = prefix + "settings.vnx";
    writeFile(settingsPath, Bytes(settings.begin(), settings.end()));
    Bytes first;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        ProgramRun r;
        r.settingsPath = settingsPath;
        r.inputPath = input;
        r.outputPath = prefix + std::to_string(k) + ".wav";
        runOne(r);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Bytes out = readFile(r.outputPath);
        unlink(r.outputPath.c_str());
        ASSERT_GT(out.size(), 44u);
        if (k == 0)
            first = out;
        else
            EXPECT_TRUE(out == first) << "run " << k << " differs from the first";
    }

    writeMusic(input, 192000, 3);
    Bytes texts[2];
    for (int k = 0; k < 2; ++k) {
        const std::string fixed = std::string("[Common]\nExtra loudness - Enabled=1\n") + kFm +
                                  "RDS encoder enabled=1\nRDS PS text=" + (k == 0 ? "VELORIN1" : "ZQXJ9876") +
                                  "\n";
        writeFile(settingsPath, Bytes(fixed.begin(), fixed.end()));
        ProgramRun r;
        r.settingsPath = settingsPath;
        r.inputPath = input;
        r.outputPath = prefix + "text" + std::to_string(k) + ".wav";
        runOne(r);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        texts[k] = readFile(r.outputPath);
        unlink(r.outputPath.c_str());
    }
    ASSERT_GT(texts[0].size(), 44u);
    EXPECT_TRUE(texts[0] == texts[1]) << "the PS text moved the 192 kHz programme output";
    unlink(input.c_str());
    unlink(settingsPath.c_str());
}

}  // namespace velorin

namespace velorin {

namespace {

// Runs the program on one processor (taskset) or on every usable one.
std::string runPinned(const std::string& settings, const std::string& input, const std::string& output,
                      bool pinned)
{
    std::vector<std::string> args;
    if (pinned) args = {"taskset", "-c", "0"};
    args.insert(args.end(), {VELORIN_BINARY, "-q", input, output, "-s", settings});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::string()
                                                         : "exit status " + std::to_string(status);
}

}  // namespace

// The lane clipper keeps its drive memory per lane, so the output follows
// the lane count; file processing must therefore not take its lane count
// from the machine: the same file on one processor or on all of them gives
// the same bytes. On one processor the seven lanes also run their channel
// 1 shares themselves instead of handing them to their workers (on a
// machine with more processors than lanes, the run on all of them hands
// them over): the every-module chain has every module that splits its
// work by channel.
TEST(DeterminismProgram, FileOutputDoesNotFollowTheProcessorCount)
{
    const std::string input = "determinism-processors.wav";
    writeMusic(input, 44100, 3);
    const std::string settings = "determinism-processors.vnx";
    for (const std::string& text :
         {std::string("[Common]\nExtra loudness - Enabled=1\n"), everyModuleSettings()}) {
        SCOPED_TRACE(text.substr(0, 40));
        writeFile(settings, Bytes(text.begin(), text.end()));
        ASSERT_EQ(runPinned(settings, input, "determinism-one.wav", true), "");
        ASSERT_EQ(runPinned(settings, input, "determinism-all.wav", false), "");
        const Bytes one = readFile("determinism-one.wav");
        ASSERT_GT(one.size(), 44u);
        EXPECT_TRUE(one == readFile("determinism-all.wav"));
    }
    for (const char* f : {"determinism-processors.wav", "determinism-processors.vnx", "determinism-one.wav",
                          "determinism-all.wav"})
        unlink(f);
}

// The hole filler's lanes share its detection's running values through the
// chain's spectrum ring, in block order: after the dequantizer its
// mp3 detection moves within seconds, and two, three or seven lanes give
// the same bytes (a lane that kept the knee's running jitter and mean of
// its own blocks only gave each lane count its own output).
TEST(DeterminismProgram, HoleFillerDetectionDoesNotFollowTheLaneCount)
{
    const std::string input = "determinism-hole-filler.wav";
    writeMusic(input, 44100, 10);
    const std::string base = "[Dequantizer]\nEnabled=1\n[Delossifier]\nEnabled=1\n";
    Bytes first;
    for (const char* lanes : {"7", "2", "3"}) {
        SCOPED_TRACE(lanes);
        const std::string text = base + "[Velorin Configuration]\nCPU threads=" + lanes + "\n";
        const std::string settings = std::string("determinism-hole-filler-") + lanes + ".vnx";
        const std::string output = std::string("determinism-hole-filler-") + lanes + ".wav";
        writeFile(settings, Bytes(text.begin(), text.end()));
        const RunResult run = velorin({"-q", input, output, "-s", settings});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Bytes out = readFile(output);
        ASSERT_GT(out.size(), 44u);
        if (first.empty())
            first = out;
        else
            EXPECT_TRUE(out == first) << lanes << " lanes";
        unlink(settings.c_str());
        unlink(output.c_str());
    }
    unlink(input.c_str());
}

}  // namespace velorin
