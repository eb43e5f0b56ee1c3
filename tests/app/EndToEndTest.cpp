// The program run as a process on real and synthetic files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <ebur128.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "DriverTestSupport.h"
#include "dsp/LoudnessMeter.h"

namespace velorin {

using namespace driver_test;

namespace {

const std::string kMusic = std::string(VELORIN_TEST_DATA) + "/music-a.wav";

// Offset of the audio of a canonical WAV file (RIFF head, then chunks up to
// "data"); its size in *size.
size_t audioOffset(const Bytes& wav, size_t* size)
{
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        const uint32_t chunk = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                               static_cast<uint32_t>(wav[at + 7]) << 24;
        if (std::memcmp(&wav[at], "data", 4) == 0) {
            *size = chunk;
            return at + 8;
        }
        at += 8 + chunk + (chunk & 1);
    }
    *size = 0;
    return 0;
}

// Every sample of b within `steps` output steps of a.
void expectClose(const std::vector<double>& a, const std::vector<double>& b, double step)
{
    ASSERT_EQ(a.size(), b.size());
    size_t worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::fabs(a[i] - b[i]) > std::fabs(a[worst] - b[worst])) worst = i;
    }
    if (!a.empty()) {
        EXPECT_LE(std::fabs(a[worst] - b[worst]), step * 1.000001) << "sample " << worst;
    }
}

double loudnessOf(const std::vector<double>& samples)
{
    LoudnessMeter* meter = LoudnessMeter::createAnalyser();
    for (size_t i = 0; i < samples.size(); ++i)
        meter->addSample(44100, static_cast<int32_t>(i % 2), static_cast<float>(samples[i] * 32768.0));
    const double lufs = meter->integratedLoudness();
    LoudnessMeter::destroy(meter);
    return lufs;
}

}  // namespace

// A WAV file gives a WAV file of the same length: the header, the chunk
// before the audio and every byte after the audio are copied unchanged, the
// audio passes within one step of dither.
TEST(EndToEnd, MusicWaveFile)
{
    const RunResult r = velorin({kMusic, "music-out.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(contains(r.err, "Converting " + kMusic + " to music-out.wav"));
    EXPECT_TRUE(contains(r.err, "Encountered RIFF/WAVE header \"LIST\", copying"));
    EXPECT_TRUE(contains(r.err, "DELAY: "));
    EXPECT_TRUE(contains(r.err, "Done.\n"));

    const Bytes in = readFile(kMusic);
    const Bytes out = readFile("music-out.wav");
    ASSERT_EQ(out.size(), in.size());
    size_t size = 0;
    const size_t at = audioOffset(in, &size);
    ASSERT_GT(at, 0u);
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + static_cast<long>(at), out.begin()));
    EXPECT_TRUE(std::equal(in.begin() + static_cast<long>(at + size), in.end(),
                           out.begin() + static_cast<long>(at + size)));
    expectClose(decodeSamples(in, at, size / 2, 16, false), decodeSamples(out, at, size / 2, 16, false),
                1.0 / 32768.0);
}

// Every sample format, in a WAV file (the header chooses the format) and as
// raw PCM (-b chooses it); chunks after the audio survive.
TEST(EndToEnd, SampleFormatsRoundTrip)
{
    struct Format {
        int bits;
        bool isFloat;
        const char* option;
    };
    const Format formats[] = {{16, false, "16"}, {24, false, "24"}, {32, false, "32i"}, {32, true, "32f"}};
    const std::vector<double> signal = testSignal(20000, 0.7);
    for (const Format& f : formats) {
        const Bytes audio = encodeSamples(signal, f.bits, f.isFloat);
        const std::vector<double> input = decodeSamples(audio, 0, signal.size(), f.bits, f.isFloat);
        // One step of dither; 32-bit integers pass the internal float scale,
        // whose resolution near full scale is 2^-24. The chain's float
        // arithmetic (block transforms at the +-32768 scale) adds rounding
        // noise below -120 dB of full scale.
        const double chainNoise = 1e-6;
        const double step = (f.isFloat      ? 0.0
                             : f.bits == 32 ? std::ldexp(1.0, -23)
                                            : std::ldexp(1.0, 1 - f.bits)) +
                            (f.bits > 16 ? chainNoise : 0.0);

        if (!(f.bits == 32 && !f.isFloat)) {  // a WAV header of 32 bits means floats
            const WaveParts w = makeWave(audio, f.bits, f.isFloat, true);
            writeFile("f.wav", w.whole());
            const RunResult r = velorin({"-q", "f.wav", "f-out.wav"});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const Bytes out = readFile("f-out.wav");
            ASSERT_EQ(out.size(), w.whole().size()) << f.option;
            EXPECT_TRUE(std::equal(w.head.begin(), w.head.end(), out.begin())) << f.option;
            EXPECT_TRUE(std::equal(w.trailer.begin(), w.trailer.end(),
                                   out.end() - static_cast<long>(w.trailer.size())))
                << f.option;
            expectClose(input, decodeSamples(out, w.head.size(), signal.size(), f.bits, f.isFloat), step);
            EXPECT_EQ(contains(r.err, "assuming floats"), f.isFloat);
        }

        writeFile("f.raw", audio);
        const RunResult r = velorin({"f.raw", "f-out.raw", "-b", f.option});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(contains(r.err, "No RIFF/WAVE header found, assuming raw PCM data.\n"));
        const Bytes out = readFile("f-out.raw");
        ASSERT_EQ(out.size(), audio.size()) << f.option;
        expectClose(input, decodeSamples(out, 0, signal.size(), f.bits, f.isFloat), step);
    }
}

TEST(EndToEnd, StandardInputAndOutputInAPipe)
{
    const std::vector<double> signal = testSignal(30000);
    const WaveParts w = makeWave(encodeSamples(signal, 16, false), 16, false, true);
    writeFile("p.wav", w.whole());
    const std::string binary = VELORIN_BINARY;

    // WAV through a pipe: the data chunk size ends the audio, the chunks
    // after it are copied.
    RunResult r = shell("cat p.wav | " + binary + " - - -l 512 | cat > p-out.wav");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "Converting <stdin> to <stdout>"));
    Bytes out = readFile("p-out.wav");
    ASSERT_EQ(out.size(), w.whole().size());
    EXPECT_TRUE(std::equal(w.head.begin(), w.head.end(), out.begin()));
    EXPECT_TRUE(
        std::equal(w.trailer.begin(), w.trailer.end(), out.end() - static_cast<long>(w.trailer.size())));
    expectClose(decodeSamples(w.audio, 0, signal.size(), 16, false),
                decodeSamples(out, w.head.size(), signal.size(), 16, false), 1.0 / 32768.0);

    // Raw PCM through a pipe is read until the input ends; its first bytes
    // are audio.
    writeFile("p.raw", w.audio);
    r = shell("cat p.raw | " + binary + " -q - p-out.raw");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    out = readFile("p-out.raw");
    ASSERT_EQ(out.size(), w.audio.size());
    expectClose(decodeSamples(w.audio, 0, signal.size(), 16, false),
                decodeSamples(out, 0, signal.size(), 16, false), 1.0 / 32768.0);

    // A streamed WAV carries 0xFFFFFFFF or 0 as its data size: all of it
    // is audio and goes through the processor (whose dither moves about
    // half of the samples), none is copied past it.
    for (uint32_t size : {0xFFFFFFFFu, 0u}) {
        SCOPED_TRACE(size);
        Bytes streamed = w.head;
        for (int i = 0; i < 4; ++i) streamed[w.head.size() - 4 + i] = static_cast<uint8_t>(size >> (8 * i));
        streamed.insert(streamed.end(), w.audio.begin(), w.audio.end());
        writeFile("s.wav", streamed);
        r = shell("cat s.wav | " + binary + " - - | cat > s-out.wav");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(contains(r.err, "Data size of a stream: processing until the end of the input."))
            << r.err;
        out = readFile("s-out.wav");
        ASSERT_EQ(out.size(), streamed.size());
        const std::vector<double> in = decodeSamples(w.audio, 0, signal.size(), 16, false);
        const std::vector<double> back = decodeSamples(out, w.head.size(), signal.size(), 16, false);
        expectClose(in, back, 1.0 / 32768.0);
        size_t moved = 0;
        for (size_t i = 0; i < in.size(); ++i) moved += in[i] != back[i];
        EXPECT_GT(moved, in.size() / 5);
    }

    // File to standard output.
    r = velorin({"-q", "p.raw", "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.size(), w.audio.size());
}

// A file is processed as fast as it can be, with the processing threads at
// normal priority; standard input may be a live stream and keeps the
// real-time priorities, unless the R128 passes run over it.
TEST(EndToEnd, FileRunsAtNormalPriorityAStreamKeepsRealTime)
{
    const WaveParts w = makeWave(encodeSamples(testSignal(30000), 16, false), 16, false, true);
    writeFile("n.wav", w.whole());
    const std::string binary = VELORIN_BINARY;
    const std::string normal = "File processing: the processing threads run at normal priority.";
    struct Case {
        std::string command;
        bool normalPriority;
    };
    for (const Case& c : {Case{binary + " -v n.wav n-out.wav", true},
                          Case{"cat n.wav | " + binary + " -v - n-out.wav", false},
                          Case{"cat n.wav | " + binary + " -v -1 - n-out.wav", true}}) {
        SCOPED_TRACE(c.command);
        const RunResult r = shell(c.command);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(contains(r.err, normal), c.normalPriority) << r.err;
    }
}

TEST(EndToEnd, QuietPrintsNothingButErrors)
{
    writeFile("q.raw", encodeSamples(testSignal(5000), 16, false));
    const RunResult r = velorin({"q.raw", "q-out.raw", "-q", "-s", "missing.vnx"});
    EXPECT_EQ(r.exitCode, 1);  // the run goes on with the defaults, and fails
    for (const char* text : {"Converting", "Determining", "DELAY", "Done.", "No RIFF", "no preset"})
        EXPECT_FALSE(contains(r.err, text)) << text;
    // The settings error is still shown, and processing goes on.
    EXPECT_TRUE(
        contains(r.err, "Error: Settings file missing.vnx not loaded, falling back to default preset.\n"));
    EXPECT_EQ(readFile("q-out.raw").size(), 20000u);
    // Wherever -q stands, the start-up prints nothing either: a clean run
    // leaves standard error empty, the R128 passes' level search too.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"q.raw", "q-out.raw", "-q"},
                                                 {"q.raw", "q-out.raw", "--silent"},
                                                 {"-q", "q.raw", "q-out.raw", "-1"}}) {
        const RunResult clean = velorin(args);
        EXPECT_EQ(clean.exitCode, 0);
        EXPECT_EQ(clean.err, "") << args.back();
    }
}

TEST(EndToEnd, ExitCodesAndNothingLeftBehind)
{
    writeFile("e.raw", encodeSamples(testSignal(5000), 16, false));

    RunResult r = velorin({"absent.raw", "e-out.raw"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "Error reading file absent.raw\n"));
    EXPECT_TRUE(contains(r.err, "absent.raw cannot be opened for reading: No such file or directory."))
        << r.err;
    EXPECT_FALSE(contains(r.err, "Done."));
    EXPECT_FALSE(fileExists("e-out.raw"));

    r = velorin({"e.raw", "no-folder/e-out.raw"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.err, "Error writing file no-folder/e-out.raw\n"));
    EXPECT_TRUE(
        contains(r.err, "no-folder/e-out.raw cannot be opened for writing: No such file or directory."))
        << r.err;

    // A write failure during the pass is a failure of the run.
    r = velorin({"e.raw", "/dev/full"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.err, "Unable to write to output, c="));

    // A usage error touches no output: an existing file keeps its bytes.
    writeFile("keep.raw", Bytes{1, 2, 3});
    r = velorin({"e.raw", "keep.raw", "-b", "20"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(readFile("keep.raw"), (Bytes{1, 2, 3}));
    r = velorin({"e.raw", "fresh.raw", "--no-such-option"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(fileExists("fresh.raw"));

    // The input named as the output is refused and kept.
    const Bytes before = readFile("e.raw");
    r = velorin({"e.raw", "e.raw"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(readFile("e.raw"), before);

    // An empty raw file gives an empty output.
    writeFile("empty.raw", Bytes{});
    r = velorin({"empty.raw", "empty-out.raw"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fileExists("empty-out.raw"));
    EXPECT_TRUE(readFile("empty-out.raw").empty());
}

// What the program prints an error about ends it with a non-zero code: a
// refused option value before anything is written, a folder as the input,
// a WAV it cannot process (an existing output is left alone).
TEST(EndToEnd, ErrorsAboutTheInputEndWithOne)
{
    const WaveParts w = makeWave(encodeSamples(testSignal(5000), 16, false), 16, false, false);
    writeFile("in.wav", w.whole());
    for (const char* value : {"nan", "1e30"}) {
        const RunResult r = velorin({"-q", "-1", "--r128-true-peak", value, "in.wav", "nan-out.wav"});
        EXPECT_EQ(r.exitCode, 1) << value;
        EXPECT_TRUE(contains(r.err, std::string("Error: --r128-true-peak: Invalid R128 True Peak value (")))
            << r.err;
        EXPECT_FALSE(fileExists("nan-out.wav"));
    }

    ASSERT_EQ(mkdir("a-folder", 0755), 0);
    RunResult r = velorin({"-q", "a-folder", "folder-out.wav"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "Error reading file a-folder\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "a-folder cannot be opened for reading: Is a directory.")) << r.err;
    EXPECT_FALSE(fileExists("folder-out.wav"));

    Bytes six = w.whole();
    six[22] = 6;  // channel count of the format chunk
    writeFile("six.wav", six);
    writeFile("six-out.wav", Bytes{1, 2});
    r = velorin({"-q", "six.wav", "six-out.wav"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "6-channel audio")) << r.err;
    EXPECT_EQ(readFile("six-out.wav"), (Bytes{1, 2}));

    Bytes cut = w.head;
    cut.resize(cut.size() - 2);
    writeFile("cut.wav", cut);
    r = velorin({"-q", "cut.wav", "cut-out.wav"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "Input file appears to be truncated. Error.")) << r.err;
}

// A WAV whose samples the reader cannot read, whose rate is 0, or whose own
// format -b contradicts is refused: exit 1 and no output. A -b that agrees
// with the file, and -r beside a rate of 0, run.
TEST(EndToEnd, WaveFormatsTheReaderCannotReadAreRefused)
{
    const std::vector<double> signal = testSignal(5000);
    auto wave = [&](int bits, bool isFloat, int rate) {
        WaveParts w = makeWave(encodeSamples(signal, 24, false), bits, isFloat, false);
        Bytes fmt = formatBody(bits, isFloat, rate);
        std::copy(fmt.begin(), fmt.end(), w.head.begin() + 20);  // the format chunk's body
        return w.whole();
    };
    struct Case {
        const char* name;
        Bytes wav;
        std::vector<std::string> options;
        const char* refusal;  // a part of the message, or null when the run goes on
    } cases[] = {
        {"-b 32f on 24-bit PCM",
         wave(24, false, 44100),
         {"-b", "32f"},
         "Error: The input holds 24-bit PCM audio, which -b 32f contradicts; leave out -b to process the "
         "input in "
         "its own format.\n"},
        {"64-bit float",
         wave(64, true, 44100),
         {},
         "Error: The input holds 64-bit float audio; only 16, 24 and "
         "32-bit PCM and 32-bit float audio can be processed.\n"},
        {"12-bit PCM", wave(12, false, 44100), {}, "Error: The input holds 12-bit PCM audio;"},
        {"0-bit PCM", wave(0, false, 44100), {}, "Error: The input holds 0-bit PCM audio;"},
        {"rate 0",
         wave(24, false, 0),
         {},
         "Error: The input's format chunk gives a sample rate of 0 Hz; give the rate with -r.\n"},
        {"-b 24 on 24-bit PCM", wave(24, false, 44100), {"-b", "24"}, nullptr},
        {"rate 0 with -r", wave(24, false, 0), {"-r", "44100"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("format-in.wav", c.wav);
        std::remove("format-out.wav");
        std::vector<std::string> args = {"-q", "format-in.wav", "format-out.wav"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = velorin(args);
        if (c.refusal) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(contains(r.err, c.refusal)) << r.err;
            EXPECT_FALSE(fileExists("format-out.wav"));
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(readFile("format-out.wav").size(), c.wav.size());
        }
    }
}

// SIGINT while a file is processed: the program finishes its write, patches
// the WAV sizes to what it wrote and exits with 130.
TEST(EndToEnd, InterruptedRunLeavesAValidWave)
{
    const WaveParts w = makeWave(encodeSamples(testSignal(44100 * 120, 0.3), 16, false), 16, false, false);
    writeFile("long.wav", w.whole());
    std::vector<std::string> args{VELORIN_BINARY, "-q", "long.wav", "long-out.wav"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // Once audio is being written.
    for (int i = 0; i < 3000; ++i) {
        struct stat st;
        if (stat("long-out.wav", &st) == 0 && st.st_size > 1000000) break;
        usleep(5000);
    }
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const Bytes out = readFile("long-out.wav");
    ASSERT_GT(out.size(), w.head.size());
    ASSERT_LT(out.size(), w.whole().size());
    auto le32 = [&out](size_t at) {
        return out[at] | out[at + 1] << 8 | out[at + 2] << 16 | static_cast<uint32_t>(out[at + 3]) << 24;
    };
    EXPECT_EQ(le32(4), out.size() - 8);
    EXPECT_EQ(le32(w.head.size() - 4), out.size() - w.head.size());
    EXPECT_EQ((out.size() - w.head.size()) % 4, 0u);  // whole frames
}

// What the program prints once it has read its options: its standard error
// without the start-up line, the notices printed while it is built and the
// line's erasure, which come before the options are looked at.
std::string afterStartUp(const std::string& err)
{
    const std::string erase = std::string(30, '\b') + std::string(31, ' ') + std::string(31, '\b');
    const size_t at = err.find(erase);
    return at == std::string::npos ? err : err.substr(at + erase.size());
}

// Export runs: the settings are saved, with nothing registered too, and no
// audio is touched; -q prints nothing.
TEST(EndToEnd, ExportOnlyRuns)
{
    for (const char* option : {"-x", "--export", "-X", "--EXPORT"}) {
        unlink("export.vnx");
        const RunResult r = velorin({option, "export.vnx"});
        const bool withConfiguration = option[1] == 'X' || std::string(option) == "--EXPORT";
        EXPECT_TRUE(contains(r.err, "Skipping processing;\n")) << r.err;
        EXPECT_TRUE(contains(r.err, std::string("Saving current settings") +
                                        (withConfiguration ? "+configuration" : "") + " to export.vnx\n"))
            << r.err;
        EXPECT_FALSE(contains(r.err, "DELAY"));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(fileExists("export.vnx")) << option;
    }
    unlink("quiet.vnx");
    const RunResult quiet = velorin({"-x", "quiet.vnx", "-q"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_TRUE(fileExists("quiet.vnx"));
    EXPECT_EQ(afterStartUp(quiet.err), "");
    EXPECT_TRUE(quiet.out.empty());

    // An export that cannot be written is a failure, before any audio.
    writeFile("x.raw", encodeSamples(testSignal(100), 16, false));
    const RunResult r = velorin({"-x", "no-folder/e.vnx", "x.raw", "x-out.raw"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(fileExists("x-out.raw"));
}

// -1 brings a file to the R128 target within the precision. With the
// default settings the processed music has no peak that the gain would lift
// above the true-peak ceiling, so one processing pass and the final pass
// make the output.
TEST(EndToEnd, R128Normalisation)
{
    // The first four seconds of the music file.
    const Bytes music = readFile(kMusic);
    size_t size = 0;
    const size_t at = audioOffset(music, &size);
    ASSERT_GT(at, 0u);
    const size_t frames = 4 * 44100;
    const WaveParts w = makeWave(
        Bytes(music.begin() + static_cast<long>(at), music.begin() + static_cast<long>(at + frames * 4)), 16,
        false, true);
    writeFile("r.wav", w.whole());
    const RunResult r = velorin({"r.wav", "r-out.wav", "-1", "--r128-target", "26"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "R128: Using temporary file /tmp/_vn_"));
    EXPECT_TRUE(contains(r.err, "R128 pass 1\n"));
    EXPECT_FALSE(contains(r.err, "R128 pass 2\n")) << r.err;
    EXPECT_TRUE(
        contains(r.err, "R128 peaks stay below the true-peak ceiling at that gain, writing output...\n"));
    EXPECT_TRUE(contains(r.err, "R128 final pass: Writing output to r-out.wav\n"));
    EXPECT_TRUE(contains(r.err, "; level reduced to 79.4% for TruePeak\n"));
    const Bytes out = readFile("r-out.wav");
    ASSERT_EQ(out.size(), w.whole().size());
    EXPECT_TRUE(std::equal(w.head.begin(), w.head.end(), out.begin()));
    EXPECT_TRUE(
        std::equal(w.trailer.begin(), w.trailer.end(), out.end() - static_cast<long>(w.trailer.size())));
    const std::vector<double> result = decodeSamples(out, w.head.size(), frames * 2, 16, false);
    EXPECT_NEAR(loudnessOf(result), -26.0, 0.12);
    // libebur128: on target within 0.1 LU, the true peak below -1 dBTP.
    ebur128_state* st = ebur128_init(2, 44100, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ASSERT_NE(st, nullptr);
    ebur128_add_frames_double(st, result.data(), frames);
    double lufs = 0.0;
    double peak[2] = {0.0, 0.0};
    ebur128_loudness_global(st, &lufs);
    ebur128_true_peak(st, 0, &peak[0]);
    ebur128_true_peak(st, 1, &peak[1]);
    ebur128_destroy(&st);
    EXPECT_NEAR(lufs, -26.0, 0.1);
    EXPECT_LT(20.0 * std::log10(std::max(peak[0], peak[1])), -1.0);
    // The temporary file is gone.
    const size_t name = r.err.find("/tmp/_vn_");
    EXPECT_FALSE(fileExists(r.err.substr(name, 15)));
}

// Inputs shorter than the processing delay keep their length: the tail
// brings out every sample.
TEST(EndToEnd, ShortInputsKeepTheirLength)
{
    for (size_t frames : {size_t(1), size_t(333), size_t(5000)}) {
        const std::vector<double> signal = testSignal(frames);
        const WaveParts w = makeWave(encodeSamples(signal, 16, false), 16, false, true);
        writeFile("s.wav", w.whole());
        const RunResult r = velorin({"-q", "s.wav", "s-out.wav"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Bytes out = readFile("s-out.wav");
        ASSERT_EQ(out.size(), w.whole().size()) << frames;
        EXPECT_TRUE(std::equal(w.head.begin(), w.head.end(), out.begin()));
        expectClose(decodeSamples(w.audio, 0, signal.size(), 16, false),
                    decodeSamples(out, w.head.size(), signal.size(), 16, false), 1.0 / 32768.0);
    }
}

// The settings summary goes to standard error only, framed with -V.
TEST(EndToEnd, VerboseSummaryBesideTheAudio)
{
    const Bytes audio = encodeSamples(testSignal(3000), 16, false);
    writeFile("v.raw", audio);
    RunResult r = velorin({"-v", "v.raw", "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.size(), audio.size());
    EXPECT_TRUE(contains(r.err, "DEHUMMER:       OFF\n"));
    EXPECT_TRUE(contains(r.err, "BASS EFFECTS:   \n"));
    EXPECT_TRUE(contains(r.err, "POST AMP:       x1.00\n"));
    EXPECT_FALSE(contains(r.err, "VERBOSE INFO:"));

    r = velorin({"-V", "v.raw", "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.size(), audio.size());
    const std::string rule(76, '=');
    EXPECT_TRUE(contains(r.err, "VERBOSE INFO:\n" + rule + "\n"));
    EXPECT_TRUE(contains(r.err, rule + "\n\n----"));
}

// A reader that goes away is a write failure of the run, not a silent end.
TEST(EndToEnd, ClosedPipeIsAWriteFailure)
{
    writeFile("c.raw", encodeSamples(testSignal(60000), 16, false));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);  // nobody reads
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "c.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string binary = VELORIN_BINARY;
    std::string quiet = "-q", in = "c.raw", out = "-";
    char* argv[] = {binary.data(), quiet.data(), in.data(), out.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
    close(fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_TRUE(contains(readText("c.err"), "Unable to write to output, c="));
}

}  // namespace velorin
