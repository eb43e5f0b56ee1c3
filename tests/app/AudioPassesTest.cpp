#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "app/AudioPasses.h"
#include "app/PassThroughProcessor.h"
#include "app/StopSignals.h"
#include "dsp/LoudnessMeter.h"

#include <csignal>
#include <dirent.h>
#include <sys/stat.h>

namespace velorin {

using namespace driver_test;

namespace {

// Hands every sample back `frames` frames later (interleaved latency
// 2 x frames), as a processor with that delay would; counts its calls.
class DelayProcessor : public PassThroughProcessor {
public:
    explicit DelayProcessor(int32_t frames) : ring_(static_cast<size_t>(2 * frames), 0.0f) {}
    float processSampleForcing(float sample, bool force, int32_t channel, float) override
    {
        ++calls;
        if (force) {
            ++forced;
            forcedAt.push_back(calls - 1);
        }
        if (channel != static_cast<int32_t>(calls - 1) % 2) ++channelErrors;
        if (ring_.empty()) return sample;
        const float out = ring_[position_];
        ring_[position_] = sample;
        position_ = (position_ + 1) % ring_.size();
        return out;
    }
    int32_t totalLatency() const override { return static_cast<int32_t>(ring_.size()); }

    int64_t calls = 0;
    int64_t forced = 0;
    std::vector<int64_t> forcedAt;  // call numbers from 0
    int64_t channelErrors = 0;

private:
    std::vector<float> ring_;
    size_t position_ = 0;
};

// Halves every sample (so processed audio differs from a copy) and raises
// a signal at its call number `at` (0: never).
class SignallingProcessor : public PassThroughProcessor {
public:
    SignallingProcessor(int64_t at, int signal) : at_(at), signal_(signal) {}
    float processSampleForcing(float sample, bool, int32_t, float) override
    {
        if (++calls == at_) raise(signal_);
        return sample * 0.5f;
    }
    int64_t calls = 0;

private:
    int64_t at_;
    int signal_;
};

// The stop handlers for the life of the object; the default ones after.
struct StopHandlers {
    StopHandlers() { installStopSignalHandlers(); }
    ~StopHandlers()
    {
        clearStopSignal();
        for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
    }
};

uint32_t le32At(const Bytes& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

int filesIn(const std::string& folder)
{
    int count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (struct dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

ConsoleOptions optionsFor(const char* in, const char* out)
{
    ConsoleOptions o;
    o.inputName = in;
    o.outputName = out;
    o.fileCount = 2;
    o.quiet = true;
    return o;
}

}  // namespace

// Whatever the delay and the length, the output lines up with the input and
// has as many samples; the WAV head and the chunks after the audio are
// copied unchanged.
TEST(AudioPasses, OutputLinesUpWithInput)
{
    const int32_t delays[] = {0, 100, 2500};
    const size_t lengths[] = {0, 1, 99, 100, 2501, 40000};
    for (int32_t delay : delays) {
        for (size_t frames : lengths) {
            for (bool wave : {false, true}) {
                const std::vector<double> signal = testSignal(frames);
                const Bytes audio = encodeSamples(signal, 32, true);
                const WaveParts w = makeWave(audio, 32, true, true);
                writeFile("in.bin", wave ? w.whole() : audio);
                ConsoleOptions o = optionsFor("in.bin", "out.bin");
                o.format = {32, true};
                o.formatForced = !wave;
                DelayProcessor processor(delay);
                testing::internal::CaptureStderr();
                const int code = AudioPasses(processor, o).run();
                testing::internal::GetCapturedStderr();
                ASSERT_EQ(code, 0);
                EXPECT_EQ(readFile("out.bin"), wave ? w.whole() : audio)
                    << delay << " " << frames << " " << wave;
                EXPECT_EQ(processor.channelErrors, 0);
                // Delay measurement plus every frame, plus the tail and
                // catch-up frames.
                EXPECT_EQ(processor.calls,
                          2 * (kDelayMeasureFrames + static_cast<int64_t>(std::max<size_t>(frames, delay)) +
                               std::min<int64_t>(delay, static_cast<int64_t>(frames))));
            }
        }
    }
}

TEST(AudioPasses, OddSampleCountAndForcedUpdates)
{
    // 3,001 16-bit samples: the last, a frame cut short, is dropped (and
    // said once); the output keeps the 1,500 whole frames.
    std::vector<double> signal = testSignal(1501);
    signal.pop_back();
    const Bytes audio = encodeSamples(signal, 16, false);
    writeFile("odd.raw", audio);
    ConsoleOptions o = optionsFor("odd.raw", "odd.out");
    DelayProcessor processor(10);
    testing::internal::CaptureStderr();
    ASSERT_EQ(AudioPasses(processor, o).run(), 0);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(messages,
              "Warning: The input's audio ends inside a stereo frame; the 2 byte(s) of that frame are "
              "dropped.\n");
    const Bytes out = readFile("odd.out");
    ASSERT_EQ(out.size(), audio.size() - 2);
    // Within one step of dither.
    const std::vector<double> in = decodeSamples(audio, 0, signal.size() - 1, 16, false);
    const std::vector<double> back = decodeSamples(out, 0, signal.size() - 1, 16, false);
    for (size_t i = 0; i + 1 < signal.size(); ++i) ASSERT_NEAR(back[i], in[i], 1.0 / 32768.0) << i;
    EXPECT_EQ(processor.calls % 2, 0);
    // One forced call in the delay measurement, then every 2,048 bytes of
    // input (1,024 samples of 16 bits).
    EXPECT_EQ(processor.forced, 1 + (static_cast<int64_t>(out.size()) + 2047) / 2048);
}

// In every sample format the update is forced at exactly the samples that
// start at a multiple of 2,048 input bytes (the driver's blocks end before
// them), and at no other sample; an odd last sample included.
TEST(AudioPasses, ForcedUpdatesFallOnEvery2048BytesInEveryFormat)
{
    const SampleFormat formats[] = {{16, false}, {24, false}, {32, false}, {32, true}};
    for (const SampleFormat format : formats) {
        SCOPED_TRACE(testing::Message() << format.bits << (format.isFloat ? "f" : ""));
        std::vector<double> signal = testSignal(5000);
        signal.pop_back();
        writeFile("forced.raw", encodeSamples(signal, format.bits, format.isFloat));
        ConsoleOptions o = optionsFor("forced.raw", "forced.out");
        o.format = format;
        o.formatForced = true;
        DelayProcessor processor(7);
        ASSERT_EQ(AudioPasses(processor, o).run(), 0);
        const int64_t bytes = format.bytesPerSample();
        std::vector<int64_t> expected = {0};  // the delay measurement's first call
        for (int64_t i = 0; i < static_cast<int64_t>(signal.size()); ++i) {
            if (i * bytes % 2048 == 0) expected.push_back(2 * kDelayMeasureFrames + i);
        }
        EXPECT_EQ(processor.forcedAt, expected);
        EXPECT_EQ(processor.channelErrors, 0);
    }
}

TEST(AudioPasses, FilesThatCannotBeOpenedOrWritten)
{
    writeFile("in.raw", encodeSamples(testSignal(50000), 16, false));
    PassThroughProcessor processor;

    ConsoleOptions missing = optionsFor("no-such.raw", "out.raw");
    testing::internal::CaptureStderr();
    EXPECT_EQ(AudioPasses(processor, missing).run(), kExitUsage);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error reading file no-such.raw\n"
              "Error: no-such.raw cannot be opened for reading: No such file or directory.\n");
    EXPECT_FALSE(fileExists("out.raw"));

    ConsoleOptions noFolder = optionsFor("in.raw", "no-folder/out.raw");
    testing::internal::CaptureStderr();
    EXPECT_EQ(AudioPasses(processor, noFolder).run(), kExitOutput);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error writing file no-folder/out.raw\n"
              "Error: no-folder/out.raw cannot be opened for writing: No such file or directory.\n");

    // A full device: the first window that cannot be written ends the pass.
    ConsoleOptions full = optionsFor("in.raw", "/dev/full");
    testing::internal::CaptureStderr();
    AudioPasses passes(processor, full);
    EXPECT_EQ(passes.run(), kExitOutput);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(contains(text, "Unable to write to output, c=")) << text;
    EXPECT_TRUE(passes.reachedEnd());

    // The input named again as the output is refused before it is emptied.
    const Bytes before = readFile("in.raw");
    ConsoleOptions same = optionsFor("in.raw", "./in.raw");
    testing::internal::CaptureStderr();
    EXPECT_EQ(AudioPasses(processor, same).run(), kExitOutput);
    EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(), "is both the input and the output file"));
    EXPECT_EQ(readFile("in.raw"), before);
}

TEST(AudioPasses, ShortFileIsReported)
{
    // The data chunk promises more than the file holds.
    const Bytes audio = encodeSamples(testSignal(1000), 16, false);
    WaveParts w = makeWave(audio, 16, false, false);
    Bytes cut = w.whole();
    cut.resize(cut.size() - 400);
    writeFile("cut.wav", cut);
    ConsoleOptions o = optionsFor("cut.wav", "cut.out");
    PassThroughProcessor processor;
    testing::internal::CaptureStderr();
    EXPECT_EQ(AudioPasses(processor, o).run(), 0);
    EXPECT_TRUE(
        contains(testing::internal::GetCapturedStderr(), "Unexpected end of file encountered, c=3600\n"));
    EXPECT_EQ(readFile("cut.out").size(), cut.size());
}

// R128 mode: the output reaches the target level within the precision,
// the temporary file is gone afterwards. Pass 1 reads the source at 128
// times its level: too loud, its gain is reported against that level. Where
// that gain keeps every peak below the true-peak ceiling the final pass
// follows at once; a click that the gain would lift above the ceiling needs
// a processing pass over the temporary file (too loud again, and the pass
// after a pass over the temporary file is the final one).
TEST(AudioPasses, R128ReachesTarget)
{
    struct Case {
        const char* name;
        bool click;
        int32_t passes;
    };
    for (const Case& c : {Case{"noise", false, 2}, Case{"noise and a click", true, 3}}) {
        SCOPED_TRACE(c.name);
        // Four seconds of noise, far too quiet for the target.
        std::vector<double> signal = testSignal(4 * 44100, 0.02, 11);
        if (c.click) signal[signal.size() / 2] = 0.9;
        const WaveParts w = makeWave(encodeSamples(signal, 32, true), 32, true, true);
        writeFile("quiet.wav", w.whole());
        ConsoleOptions o = optionsFor("quiet.wav", "loud.wav");
        o.r128 = true;
        o.r128Target = -20.0f;
        o.quiet = false;  // the level search's lines tell the passes apart
        PassThroughProcessor processor;
        testing::internal::CaptureStderr();
        AudioPasses passes(processor, o);
        EXPECT_EQ(passes.run(), 0);
        const std::string text = testing::internal::GetCapturedStderr();
        const size_t first = text.find("R128 output is too loud, needs to be changed to ");
        const size_t second = text.find("R128 output is too loud, needs to be reduced to ");
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_EQ(second != std::string::npos, c.click) << text;
        if (c.click) {
            EXPECT_LT(first, second) << text;
        }
        EXPECT_EQ(contains(text, "R128 peaks stay below the true-peak ceiling"), !c.click) << text;
        EXPECT_FALSE(contains(text, "target level reached")) << text;
        EXPECT_EQ(passes.passCount(), c.passes);
        EXPECT_EQ(processor.runMode, 3);

        const Bytes out = readFile("loud.wav");
        ASSERT_EQ(out.size(), w.whole().size());
        EXPECT_TRUE(
            std::equal(w.trailer.begin(), w.trailer.end(), out.end() - static_cast<long>(w.trailer.size())));
        const std::vector<double> result = decodeSamples(out, w.head.size(), signal.size(), 32, true);
        LoudnessMeter* meter = LoudnessMeter::createAnalyser();
        double peak = 0.0;
        for (size_t i = 0; i < result.size(); ++i) {
            meter->addSample(44100, static_cast<int32_t>(i % 2), static_cast<float>(result[i] * 32768.0));
            peak = std::max(peak, std::fabs(result[i]));
        }
        EXPECT_NEAR(meter->integratedLoudness(), -20.0f, 0.15f);
        LoudnessMeter::destroy(meter);
        // Without a clipping pass nothing reaches the ceiling (-2 dBFS for
        // the default true peak of -1 dB).
        if (!c.click) {
            EXPECT_LE(peak, std::pow(10.0, -2.0 / 20.0));
        }
    }
}

}  // namespace velorin

namespace velorin {

using namespace driver_test;

// Inputs that cannot be processed end the run with 1: a folder, a WAV that
// is not two-channel PCM or float (an existing output keeps its bytes), a
// header that is cut short or announces more than the input holds.
TEST(AudioPasses, UnusableInputsEndWithOne)
{
    PassThroughProcessor processor;
    ASSERT_EQ(mkdir("folder.wav", 0755), 0);
    ConsoleOptions folder = optionsFor("folder.wav", "folder-out.wav");
    testing::internal::CaptureStderr();
    EXPECT_EQ(AudioPasses(processor, folder).run(), kExitUsage);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error reading file folder.wav\n"
              "Error: folder.wav cannot be opened for reading: Is a directory.\n");
    EXPECT_FALSE(fileExists("folder-out.wav"));

    Bytes mono = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    Bytes body = formatBody(16, false);
    body[2] = 1;
    putChunk(mono, "fmt ", body);
    putChunk(mono, "data", encodeSamples(testSignal(100), 16, false));
    writeFile("mono.wav", mono);
    writeFile("kept.wav", Bytes{7, 7, 7});
    ConsoleOptions refused = optionsFor("mono.wav", "kept.wav");
    testing::internal::CaptureStderr();
    AudioPasses refusedPasses(processor, refused);
    EXPECT_EQ(refusedPasses.run(), kExitUsage);
    EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(), "1-channel audio"));
    EXPECT_EQ(readFile("kept.wav"), (Bytes{7, 7, 7}));
    EXPECT_FALSE(refusedPasses.reachedEnd());

    const WaveParts w = makeWave(encodeSamples(testSignal(100), 16, false), 16, false, false);
    struct Cut {
        size_t size;
        const char* message;
    } cuts[] = {
        {w.head.size(), "audio data was following, but was truncated afterwards. Error."},
        {w.head.size() - 3, "Input file appears to be truncated. Error."},
        {30, "some data was following, but was truncated afterwards. Error."},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.size);
        writeFile("cut.wav", Bytes(w.head.begin(), w.head.begin() + static_cast<long>(c.size)));
        ConsoleOptions o = optionsFor("cut.wav", "cut-out.wav");
        testing::internal::CaptureStderr();
        EXPECT_EQ(AudioPasses(processor, o).run(), kExitUsage);
        EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(), c.message));
        EXPECT_FALSE(fileExists("cut-out.wav"));
    }
}

// A last frame cut short is dropped (raw input); a byte after the last
// chunk of a RIFF file without a data chunk stays, the RIFF size counting
// it; a header cut inside a chunk header writes nothing.
TEST(AudioPasses, PartialLastFramesAreDropped)
{
    const WaveParts w = makeWave({}, 16, false, false);
    const Bytes formatOnly(w.head.begin(), w.head.end() - 8);  // RIFF, WAVE, fmt chunk: 36 bytes
    Bytes noData = formatOnly;
    noData.push_back(0x5a);
    Bytes noDataOut = noData;
    noDataOut[4] = 29;  // the RIFF size of what the output holds
    noDataOut[5] = noDataOut[6] = noDataOut[7] = 0;
    Bytes cutHeader = formatOnly;
    cutHeader.insert(cutHeader.end(), {'d', 'a', 't', 'a', 0x10});
    Bytes raw(37);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i);
    struct Case {
        const char* name;
        Bytes input;
        int code;
        Bytes output;  // empty: no output file
    } cases[] = {
        {"raw", raw, kExitSuccess, Bytes(raw.begin(), raw.begin() + 36)},
        {"noDataChunk", noData, kExitSuccess, noDataOut},
        {"cutChunkHeader", cutHeader, kExitUsage, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("odd.out");
        writeFile("odd.in", c.input);
        ConsoleOptions o = optionsFor("odd.in", "odd.out");
        PassThroughProcessor processor;
        testing::internal::CaptureStderr();
        EXPECT_EQ(AudioPasses(processor, o).run(), c.code);
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(contains(messages, "Unexpected end of file")) << messages;
        if (c.output.empty()) {
            EXPECT_FALSE(fileExists("odd.out"));
            continue;
        }
        EXPECT_EQ(contains(messages, "the 1 byte(s) of that frame are dropped"), c.input == raw) << messages;
        const Bytes out = readFile("odd.out");
        if (c.input == raw) {
            EXPECT_EQ(out.size(), c.output.size());  // dithered samples
        } else {
            EXPECT_EQ(out, c.output);
        }
    }
}

// A stop signal ends the pass after the current write; a WAV output is
// patched to the length written and stays a valid file.
TEST(AudioPasses, StopSignalLeavesAValidWave)
{
    StopHandlers handlers;
    const Bytes audio = encodeSamples(testSignal(200000), 16, false);
    const WaveParts w = makeWave(audio, 16, false, true);
    writeFile("long.wav", w.whole());
    ConsoleOptions o = optionsFor("long.wav", "stopped.wav");
    o.ioWindowSize = 4096;
    SignallingProcessor processor(2 * kDelayMeasureFrames + 100001, SIGINT);
    testing::internal::CaptureStderr();
    EXPECT_EQ(AudioPasses(processor, o).run(), 128 + SIGINT);
    const std::string messages = testing::internal::GetCapturedStderr();
    const Bytes out = readFile("stopped.wav");
    EXPECT_TRUE(contains(messages, "Interrupted by signal 2; the output ends after " +
                                       std::to_string(out.size()) + " bytes."))
        << messages;
    ASSERT_GT(out.size(), w.head.size());
    EXPECT_LT(out.size(), w.whole().size() / 2);
    EXPECT_TRUE(std::equal(w.head.begin() + 8, w.head.end() - 4, out.begin() + 8));
    EXPECT_EQ(le32At(out, 4), out.size() - 8);
    EXPECT_EQ(le32At(out, w.head.size() - 4), out.size() - w.head.size());
    EXPECT_EQ((out.size() - w.head.size()) % 4, 0u);  // whole frames
}

// An R128 run stopped in its analysis pass leaves no temporary file (which
// is made in TMPDIR) and no output.
TEST(AudioPasses, StoppedR128RunRemovesItsTemporaryFile)
{
    StopHandlers handlers;
    ASSERT_EQ(mkdir("tmp-r128", 0700), 0);
    const std::string tmp = std::string(getenv("HOME")) + "/tmp-r128";
    setenv("TMPDIR", tmp.c_str(), 1);
    writeFile("r.raw", encodeSamples(testSignal(100000), 16, false));
    ConsoleOptions o = optionsFor("r.raw", "r-out.raw");
    o.r128 = true;
    SignallingProcessor processor(2 * kDelayMeasureFrames + 5000, SIGTERM);
    testing::internal::CaptureStderr();
    {
        AudioPasses passes(processor, o);
        EXPECT_EQ(passes.run(), 128 + SIGTERM);
        EXPECT_EQ(filesIn(tmp), 1);  // made in TMPDIR, there until the run is taken down
    }
    const std::string messages = testing::internal::GetCapturedStderr();
    unsetenv("TMPDIR");
    EXPECT_TRUE(contains(messages, "Interrupted by signal 15.")) << messages;
    EXPECT_EQ(filesIn(tmp), 0);
    EXPECT_FALSE(fileExists("r-out.raw"));
}

}  // namespace velorin
