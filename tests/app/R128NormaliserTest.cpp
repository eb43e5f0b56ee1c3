#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/AudioFileReader.h"
#include "app/AudioFileWriter.h"
#include "app/R128Normaliser.h"
#include "dsp/LoudnessMeter.h"

namespace velorin {

namespace {

// Stereo noise at a K-weighted level near the given LUFS (white noise reads
// a little above its RMS level), at the internal scale.
std::vector<float> noise(float seconds, float rmsDbfs, int rate = 44100, unsigned seed = 5)
{
    std::mt19937 gen(seed);
    std::normal_distribution<float> n(0.0f, 32768.0f * std::pow(10.0f, rmsDbfs / 20.0f));
    std::vector<float> v(static_cast<size_t>(seconds * rate) * 2);
    for (float& x : v) x = n(gen);
    return v;
}

// The same with one click 40 dB above the noise's RMS: at the gain the
// search finds for these levels (at most 8) it stays above the true-peak
// ceiling, so a clipping pass is needed.
std::vector<float> clicked(float seconds, float rmsDbfs)
{
    std::vector<float> v = noise(seconds, rmsDbfs);
    if (!v.empty()) v[v.size() / 2] = 100.0f * 32768.0f * std::pow(10.0f, rmsDbfs / 20.0f);
    return v;
}

float measure(const std::vector<float>& v, float gain = 1.0f, int rate = 44100)
{
    LoudnessMeter* m = LoudnessMeter::createAnalyser();
    // As the normaliser measures: at the input's own rate up to 48 kHz.
    for (size_t i = 0; i < v.size(); ++i) {
        if (LoudnessMeter::servesAtRate(rate))
            m->addSampleAtRate(rate, static_cast<int32_t>(i % 2), v[i] * gain);
        else
            m->addSample(rate, static_cast<int32_t>(i % 2), v[i] * gain);
    }
    const float lufs = m->integratedLoudness();
    LoudnessMeter::destroy(m);
    return lufs;
}

// One analysis pass over values, as the driver feeds the analyser.
R128Outcome analysePass(R128Normaliser& r, const std::vector<float>& v, std::string* messages = nullptr)
{
    r.beginPass(true, "out");
    for (size_t i = 0; i < v.size(); ++i) r.measure(44100.0f, static_cast<int32_t>(i % 2), v[i]);
    testing::internal::CaptureStderr();
    const R128Outcome o = r.levelSearch();
    const std::string text = testing::internal::GetCapturedStderr();
    if (messages) *messages = text;
    return o;
}

}  // namespace

// The temporary file is made by mkstemp and used through that descriptor;
// finishing closes and deletes it.
TEST(R128Normaliser, TemporaryFileThroughItsDescriptor)
{
    std::string name;
    {
        R128Normaliser r({});
        testing::internal::CaptureStderr();
        ASSERT_TRUE(r.setUp(false));
        const std::string text = testing::internal::GetCapturedStderr();
        name = r.temporaryName();
        ASSERT_EQ(name.rfind("/tmp/_vn_", 0), 0u) << name;
        EXPECT_EQ(name.size(), std::strlen("/tmp/_vn_XXXXXX"));
        EXPECT_EQ(text, "R128: Using temporary file " + name + "\n\n");

        struct stat byName {
        }, byDescriptor{};
        ASSERT_EQ(stat(name.c_str(), &byName), 0);
        ASSERT_EQ(fstat(fileno(r.temporaryFile()), &byDescriptor), 0);
        EXPECT_EQ(byName.st_ino, byDescriptor.st_ino);
        EXPECT_EQ(byName.st_mode & 0777, 0600u);

        // Readable and writable through the one stream.
        AudioFileWriter w;
        w.start(r.temporaryFile());
        w.writeTemporarySample(1.25f);
        ASSERT_TRUE(w.finish());
        AudioFileReader rd;
        rd.start(r.temporaryFile());
        float x = 0;
        ASSERT_TRUE(rd.readTemporarySample(x));
        EXPECT_EQ(x, 1.25f);

        r.finish();
        EXPECT_EQ(r.temporaryFile(), nullptr);
        EXPECT_NE(access(name.c_str(), F_OK), 0);
    }
    EXPECT_NE(access(name.c_str(), F_OK), 0);
}

TEST(R128Normaliser, PassGainsAndRunModes)
{
    R128Normaliser r({-23.0f, -1.0f, 0.1f});
    EXPECT_NEAR(r.truePeakFactor(), 0.7943282f, 1e-6);
    EXPECT_EQ(r.passCounter(), 1);
    EXPECT_TRUE(r.readsSource());
    EXPECT_EQ(r.runMode(), 1);
    EXPECT_NEAR(r.outputGain(), 128.0f * 0.7943282f, 1e-4);

    // Huge WAV input: later passes take what pass 1 processed.
    AudioHeader wave;
    wave.isWave = true;
    wave.dataChunkSize = 1000;
    wave.bytesToProcess = 300000000;
    r.noteSourceHeader(wave);
    EXPECT_EQ(r.temporaryByteCount(123456, 2), 300000000);
    r.noteSourceHeader(AudioHeader{});
    EXPECT_EQ(r.temporaryByteCount(4000, 2), 2000);
    EXPECT_EQ(r.temporaryByteCount(4000, 3), 3000);
}

// The search brings the gated level to the target within the precision, and
// its verdict picks the next pass.
TEST(R128Normaliser, LevelSearchDecisions)
{
    const std::vector<float> quiet = clicked(6.0f, -34.0f);
    const float measured = measure(quiet);

    R128Normaliser r({-23.0f, -1.0f, 0.1f});
    ASSERT_TRUE(r.setUp(false));
    std::string text;
    EXPECT_EQ(analysePass(r, quiet, &text), R128Outcome::TooSoft);
    const float expected = std::pow(10.0f, (-23.0f - measured) / 20.0f);
    EXPECT_NEAR(r.gain(), expected, expected * 0.002);
    EXPECT_NEAR(measure(quiet, r.gain()), -23.0f, 0.02);
    char line[128];
    snprintf(line, sizeof line, "R128 output is too soft, needs to be increased to %.1fx %%.\n\n",
             r.gain() * 100.0 * 128.0);
    EXPECT_EQ(text, line);
    EXPECT_FALSE(r.finalPass());
    EXPECT_EQ(r.passCounter(), 2);
    EXPECT_EQ(r.runMode(), 2);
    EXPECT_NEAR(r.runModeGain(), r.gain() / r.truePeakFactor(), 1e-5);

    // Too loud after a pass over the temporary file: the next pass is final.
    const std::vector<float> loud = noise(6.0f, -15.0f);
    EXPECT_EQ(analysePass(r, loud, &text), R128Outcome::TooLoud);
    EXPECT_EQ(text.rfind("R128 output is too loud, needs to be reduced to ", 0), 0u) << text;
    EXPECT_TRUE(r.finalPass());
    EXPECT_NEAR(r.outputGain(), r.gain(), 1e-7);

    // Within the precision.
    R128Normaliser near({-23.0f, -1.0f, 0.5f});
    ASSERT_TRUE(near.setUp(false));
    const float g = std::pow(10.0f, (-23.1f - measured) / 20.0f);
    std::vector<float> atTarget = quiet;
    for (float& x : atTarget) x *= g;
    EXPECT_EQ(analysePass(near, atTarget, &text), R128Outcome::TargetReached);
    EXPECT_EQ(text, "R128 target level reached, writing output...\n\n");
    EXPECT_TRUE(near.finalPass());

    // Too loud in pass 1 (run mode 1): another processing pass follows.
    R128Normaliser first({-23.0f, -1.0f, 0.1f});
    ASSERT_TRUE(first.setUp(false));
    EXPECT_EQ(analysePass(first, clicked(6.0f, -15.0f), &text), R128Outcome::TooLoud);
    EXPECT_EQ(text.rfind("R128 output is too loud, needs to be changed to ", 0), 0u) << text;
    EXPECT_FALSE(first.finalPass());
}

// Silence, or audio shorter than the first 400 ms block, gives nothing to
// measure: the output is written at once, at the level the processor gave
// it (the final gain undoes the pass gain of the measured pass).
TEST(R128Normaliser, NothingToMeasureKeepsUnityGain)
{
    const std::vector<std::vector<float>> inputs = {
        std::vector<float>(44100 * 5 * 2, 0.0f),  // silence
        noise(0.35f, -10.0f),                     // loud, but shorter than one block
        noise(3.0f, -110.0f),                     // below the gate at any gain the search can reach
        {},
    };
    for (size_t k = 0; k < inputs.size(); ++k) {
        SCOPED_TRACE(k);
        R128Normaliser r({});
        ASSERT_TRUE(r.setUp(false));
        std::string text;
        EXPECT_EQ(analysePass(r, inputs[k], &text), R128Outcome::NothingMeasured);
        EXPECT_EQ(text.rfind("R128 nothing to measure", 0), 0u) << text;
        EXPECT_NE(text.find("keeping unity gain"), std::string::npos);
        EXPECT_FLOAT_EQ(r.gain(), 1.0f / (128.0f * r.truePeakFactor()));
        EXPECT_TRUE(r.finalPass());
        EXPECT_EQ(r.outputGain(), r.gain());
        EXPECT_FLOAT_EQ(128.0f * r.truePeakFactor() * r.outputGain(), 1.0f);
    }
    // After a pass over the temporary file only the true-peak factor is undone.
    R128Normaliser r({});
    ASSERT_TRUE(r.setUp(false));
    EXPECT_EQ(analysePass(r, clicked(2.0f, -50.0f)), R128Outcome::TooSoft);
    EXPECT_EQ(analysePass(r, {}), R128Outcome::NothingMeasured);
    EXPECT_FLOAT_EQ(r.gain(), 1.0f / r.truePeakFactor());
    EXPECT_TRUE(r.finalPass());
}

// A processing pass that the verdict asks for is left out when the found
// gain keeps the pass's peak at or below the true-peak ceiling; a peak above
// it keeps the pass.
TEST(R128Normaliser, PassLeftOutBelowTheCeiling)
{
    struct Case {
        const char* name;
        bool temporaryPassFirst;  // the pass runs over the temporary file
        std::vector<float> values;
        R128Outcome outcome;
        bool leftOut;
    };
    const std::vector<float> tooSoft = noise(4.0f, -40.0f);
    const Case cases[] = {
        {"pass 1, too loud", false, noise(4.0f, -15.0f), R128Outcome::TooLoud, true},
        {"pass 1, too loud, a click", false, clicked(4.0f, -15.0f), R128Outcome::TooLoud, false},
        {"temporary pass, too soft", true, tooSoft, R128Outcome::TooSoft, true},
        {"temporary pass, too soft, a click", true, clicked(4.0f, -40.0f), R128Outcome::TooSoft, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R128Normaliser r({-23.0f, -1.0f, 0.1f});
        ASSERT_TRUE(r.setUp(false));
        if (c.temporaryPassFirst) {
            ASSERT_EQ(analysePass(r, clicked(4.0f, -60.0f)), R128Outcome::TooSoft);
            ASSERT_FALSE(r.finalPass());
        }
        std::string text;
        EXPECT_EQ(analysePass(r, c.values, &text), c.outcome);
        float peak = 0.0f;
        for (float x : c.values) peak = std::max(peak, std::fabs(x));
        EXPECT_EQ(r.passPeak(), peak);
        EXPECT_EQ(r.passLeftOut(), c.leftOut);
        EXPECT_EQ(r.finalPass(), c.leftOut);
        EXPECT_EQ(
            text.find("R128 peaks stay below the true-peak ceiling at that gain, writing output...\n\n") !=
                std::string::npos,
            c.leftOut)
            << text;
        if (c.leftOut) {
            EXPECT_LE(peak * r.gain(), r.peakCeiling());
            EXPECT_NEAR(measure(c.values, r.outputGain()), -23.0f, 0.02);
        }
    }
}

TEST(R128Normaliser, PassLimit)
{
    R128Normaliser r({-23.0f, -1.0f, 0.1f});
    ASSERT_TRUE(r.setUp(false));
    const std::vector<float> soft = clicked(1.0f, -60.0f);
    std::string text;
    for (int pass = 1; pass <= 31; ++pass) {
        ASSERT_EQ(analysePass(r, soft, &text), R128Outcome::TooSoft);
        ASSERT_FALSE(r.finalPass()) << pass;
    }
    EXPECT_EQ(analysePass(r, soft, &text), R128Outcome::TooSoft);
    EXPECT_NE(text.find("More than 32 passes, aborting (writing current result to file).\n"),
              std::string::npos);
    EXPECT_TRUE(r.finalPass());
    EXPECT_EQ(r.passCounter(), 33);
}

// End to end: pass 1 writes the temporary file and measures what
// it writes, the search finds the gain, the final pass writes the temporary
// file times the gain; the result measures at the target.
TEST(R128Normaliser, AnalysisThenFinalPassReachesTarget)
{
    const std::vector<float> source = noise(5.0f, -40.0f, 44100, 9);
    R128Normaliser r({-23.0f, -1.0f, 0.1f});
    ASSERT_TRUE(r.setUp(false));
    r.beginPass(true, "out");
    AudioFileWriter tw;
    tw.start(r.temporaryFile());
    const float passGain = r.outputGain();
    for (size_t i = 0; i < source.size(); ++i) {
        const float v = source[i] * passGain;
        tw.writeTemporarySample(v);
        r.measure(44100.0f, static_cast<int32_t>(i % 2), v);
    }
    ASSERT_TRUE(tw.finish());
    testing::internal::CaptureStderr();
    const R128Outcome o = r.levelSearch();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(o, R128Outcome::TooLoud);  // the pass gain of 128 overshoots
    // Noise has no peak near the ceiling at the target: no clipping pass.
    EXPECT_TRUE(r.passLeftOut());
    EXPECT_TRUE(r.finalPass());
    EXPECT_NEAR(r.outputGain(), r.gain(), 1e-9);

    r.noteSourceHeader(AudioHeader{});
    const int64_t bytes = r.temporaryByteCount(AudioFileReader::inputSize(r.temporaryFile()), 4);
    AudioFileReader tr;
    tr.start(r.temporaryFile());
    std::vector<float> out;
    float x;
    for (int64_t p = 0; p < bytes && tr.readTemporarySample(x); p += 4) out.push_back(x * r.gain());
    ASSERT_EQ(out.size(), source.size());
    EXPECT_NEAR(measure(out), -23.0f, 0.02);
}

}  // namespace velorin
