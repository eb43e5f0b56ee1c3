#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "app/AudioPasses.h"
#include "app/PassThroughProcessor.h"
#include "dsp/LoudnessMeter.h"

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
        if (force)
            ++forced;
        if (channel != static_cast<int32_t>(calls - 1) % 2)
            ++channelErrors;
        if (ring_.empty())
            return sample;
        const float out = ring_[position_];
        ring_[position_] = sample;
        position_ = (position_ + 1) % ring_.size();
        return out;
    }
    int32_t totalLatency() const override { return static_cast<int32_t>(ring_.size()); }

    int64_t calls = 0;
    int64_t forced = 0;
    int64_t channelErrors = 0;

private:
    std::vector<float> ring_;
    size_t position_ = 0;
};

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
                EXPECT_EQ(readFile("out.bin"), wave ? w.whole() : audio) << delay << " " << frames << " " << wave;
                EXPECT_EQ(processor.channelErrors, 0);
                // Delay measurement plus every frame, plus the tail and
                // catch-up frames.
                EXPECT_EQ(processor.calls, 2 * (kDelayMeasureFrames + static_cast<int64_t>(std::max<size_t>(frames, delay))
                                                + std::min<int64_t>(delay, static_cast<int64_t>(frames))));
            }
        }
    }
}

TEST(AudioPasses, OddSampleCountAndForcedUpdates)
{
    // 3,001 16-bit samples: the last frame is completed for the processor,
    // the output keeps 3,001 samples.
    std::vector<double> signal = testSignal(1501);
    signal.pop_back();
    const Bytes audio = encodeSamples(signal, 16, false);
    writeFile("odd.raw", audio);
    ConsoleOptions o = optionsFor("odd.raw", "odd.out");
    DelayProcessor processor(10);
    ASSERT_EQ(AudioPasses(processor, o).run(), 0);
    const Bytes out = readFile("odd.out");
    ASSERT_EQ(out.size(), audio.size());
    // Within one step of dither.
    const std::vector<double> in = decodeSamples(audio, 0, signal.size(), 16, false);
    const std::vector<double> back = decodeSamples(out, 0, signal.size(), 16, false);
    for (size_t i = 0; i < signal.size(); ++i)
        ASSERT_NEAR(back[i], in[i], 1.0 / 32768.0) << i;
    EXPECT_EQ(processor.calls % 2, 0);
    // One forced call in the delay measurement, then every 2,048 bytes of
    // input (1,024 samples of 16 bits).
    EXPECT_EQ(processor.forced, 1 + (static_cast<int64_t>(audio.size()) + 2047) / 2048);
}

TEST(AudioPasses, FilesThatCannotBeOpenedOrWritten)
{
    writeFile("in.raw", encodeSamples(testSignal(50000), 16, false));
    PassThroughProcessor processor;

    ConsoleOptions missing = optionsFor("no-such.raw", "out.raw");
    testing::internal::CaptureStderr();
    EXPECT_EQ(AudioPasses(processor, missing).run(), kExitUsage);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error reading file no-such.raw\n");
    EXPECT_FALSE(fileExists("out.raw"));

    ConsoleOptions noFolder = optionsFor("in.raw", "no-folder/out.raw");
    testing::internal::CaptureStderr();
    EXPECT_EQ(AudioPasses(processor, noFolder).run(), kExitOutput);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error writing file no-folder/out.raw\n");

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
    EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(), "Unexpected end of file encountered, c=3600\n"));
    EXPECT_EQ(readFile("cut.out").size(), cut.size());
}

// R128 mode: the output reaches the target level within the precision,
// the temporary file is gone afterwards.
TEST(AudioPasses, R128ReachesTarget)
{
    // Four seconds of noise, far too quiet for the target.
    const std::vector<double> signal = testSignal(4 * 44100, 0.02, 11);
    const WaveParts w = makeWave(encodeSamples(signal, 32, true), 32, true, true);
    writeFile("quiet.wav", w.whole());
    ConsoleOptions o = optionsFor("quiet.wav", "loud.wav");
    o.r128 = true;
    o.r128Target = -20.0f;
    PassThroughProcessor processor;
    testing::internal::CaptureStderr();
    AudioPasses passes(processor, o);
    EXPECT_EQ(passes.run(), 0);
    const std::string text = testing::internal::GetCapturedStderr();
    // Pass 1 reads the source at 128 times its level: too loud, its gain
    // is reported against that level. Pass 2 reads the temporary file: too
    // loud again, and the pass after a pass over the temporary file is the
    // final one.
    const size_t first = text.find("R128 output is too loud, needs to be changed to ");
    const size_t second = text.find("R128 output is too loud, needs to be reduced to ");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second) << text;
    EXPECT_FALSE(contains(text, "target level reached")) << text;
    EXPECT_EQ(passes.passCount(), 3);
    EXPECT_EQ(processor.runMode, 3);

    const Bytes out = readFile("loud.wav");
    ASSERT_EQ(out.size(), w.whole().size());
    EXPECT_TRUE(std::equal(w.trailer.begin(), w.trailer.end(), out.end() - static_cast<long>(w.trailer.size())));
    const std::vector<double> result = decodeSamples(out, w.head.size(), signal.size(), 32, true);
    LoudnessMeter* meter = LoudnessMeter::createAnalyser();
    for (size_t i = 0; i < result.size(); ++i)
        meter->addSample(44100, static_cast<int32_t>(i % 2), static_cast<float>(result[i] * 32768.0));
    EXPECT_NEAR(meter->integratedLoudness(), -20.0f, 0.15f);
    LoudnessMeter::destroy(meter);
}

}  // namespace velorin
