// The FM calibration signals: the tone's frequency mapping and channel
// patterns, its continuation from frame to frame, the band-limited square's
// harmonic count, the sweep and the pulse limits.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FmTestSupport.h"
#include "dsp/SpectrumShaper.h"
#include "fm/FmTestSignals.h"

namespace velorin {

using namespace fmtest;

namespace {

struct ShaperRig {
    ShaperRig()
    {
        ensureFftSpecs();
        memory.allocate(false);
        shaper = std::make_unique<SpectrumShaper>(&settings, memory);
        shaper->prepare(chainBlockSpec());
    }
    ~ShaperRig()
    {
        shaper.reset();
        memory.release();
    }
    FmCalibrationSettings settings;
    FftWorkMemory memory;
    std::unique_ptr<SpectrumShaper> shaper;
};

// A frame of two channels over the given window, prefilled with `fill`.
struct Frame {
    Frame(const CompositeFrame& f, int32_t channelCount, float fill)
        : left(f.length(), fill)
        , right(f.length(), fill)
    {
        frame.channels[0] = left.data();
        frame.channels[1] = channelCount >= 2 ? right.data() : nullptr;
        frame.channelCount = channelCount;
        frame.length = f.length();
        frame.overlap = f.length() - f.hop();
        frame.window = f.window();
        frame.rate = f.spec.sampleRate;
    }
    std::vector<float> left, right;
    TestSignalFrame frame;
};

}  // namespace

TEST(FmTestSignals, ToneFrequencyByModeAndIndex)
{
    struct Case {
        int32_t mode;
        int32_t index;
        float hz;
    };
    const Case cases[] = {
        {3, 12, 15000.0f}, {1, 12, 23000.0f},  {2, 18, 15000.0f},  {3, 11, 19000.0f}, {3, 1, 20.0f},
        {1, 19, 57000.0f}, {3, 20, 192000.0f}, {3, -1, 192000.0f}, {4, 15, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calibrationToneHz(c.mode, c.index), c.hz) << c.mode << " " << c.index;
}

TEST(FmTestSignals, CalibrationToneChannelsByMode)
{
    ShaperRig rig;
    CompositeFrame f(12, 192000.0f);
    const float level = 0.25f * (1.0f - 0.135f);  // processing rate / frame rate x (1 - share)
    rig.shaper->testSignal().programmeShare = 0.135f;

    // Mode 3, index 12: 15 kHz, channel 1 inverted.
    rig.settings.calibrationMode = 3;
    rig.settings.calibrationSubmode = 12;
    Frame a(f, 2, 5.0f);
    writeCalibrationTone(*rig.shaper, a.frame, 48000.0f);
    std::vector<float> unweighted(f.length());
    for (int32_t i = 0; i < f.length(); ++i) unweighted[i] = a.left[i] / f.window()[i];
    const int32_t mid = f.length() / 4;
    const Tone t = lockIn(unweighted.data() + mid, 1536, 15000.0, 192000.0);
    EXPECT_NEAR(t.amplitude, 32767.0 * level, 32767.0 * level * 0.01);
    for (int32_t i = 0; i < f.length(); ++i) ASSERT_EQ(a.right[i], -a.left[i]) << i;
    // The tone attenuation scales the tone on top of the share.
    rig.shaper->testSignal().toneAttenuation = 0.5f;
    rig.shaper->testSignal().tonePhase = 0.0;
    Frame half(f, 2, 5.0f);
    writeCalibrationTone(*rig.shaper, half.frame, 48000.0f);
    for (int32_t i = 0; i < f.length(); i += 61) ASSERT_FLOAT_EQ(half.left[i], 0.5f * a.left[i]) << i;
    rig.shaper->testSignal().toneAttenuation = 0.0f;

    // Mode 1: both alike; mode 2: channel 1 silent; other modes: untouched.
    struct Pattern {
        int32_t mode;
        int sign;   // channel 1 = sign x channel 0
        bool kept;  // channel 1 keeps the programme
    };
    for (const Pattern& p : {Pattern{1, 1, false}, Pattern{2, 0, false}, Pattern{4, 0, false},
                             Pattern{5, 0, false}, Pattern{6, 0, true}}) {
        SCOPED_TRACE(p.mode);
        rig.settings.calibrationMode = p.mode;
        Frame b(f, 2, 5.0f);
        writeCalibrationTone(*rig.shaper, b.frame, 48000.0f);
        for (int32_t i = 0; i < f.length(); ++i)
            ASSERT_EQ(b.right[i], p.kept ? 5.0f : p.sign * b.left[i]) << i;
    }

    // Mode -1: channel 0 keeps the programme, channel 1 is silent.
    rig.settings.calibrationMode = -1;
    Frame c(f, 2, 5.0f);
    writeCalibrationTone(*rig.shaper, c.frame, 48000.0f);
    EXPECT_EQ(c.left[100], 5.0f);
    EXPECT_EQ(c.right[100], 0.0f);

    // Index 20: above half the rate, the constant 21,283.994 at phase 0.707.
    rig.settings.calibrationMode = 1;
    rig.settings.calibrationSubmode = 20;
    Frame d(f, 1, 0.0f);
    writeCalibrationTone(*rig.shaper, d.frame, 48000.0f);
    for (int32_t i = 0; i < f.length(); i += 97)
        ASSERT_FLOAT_EQ(d.left[i], f.window()[i] * level * 21283.994f) << i;
    EXPECT_DOUBLE_EQ(rig.shaper->testSignal().tonePhase, 0.7070000171661377);
}

TEST(FmTestSignals, ToneContinuesInTheNextFrameFromTheHop)
{
    ShaperRig rig;
    CompositeFrame f(12, 192000.0f);
    rig.settings.calibrationMode = 1;
    rig.settings.calibrationSubmode = 9;  // 5,120 Hz
    Frame a(f, 2, 0.0f);
    Frame b(f, 2, 0.0f);
    writeCalibrationTone(*rig.shaper, a.frame, 48000.0f);
    writeCalibrationTone(*rig.shaper, b.frame, 48000.0f);
    // Unweighted, frame b's start is frame a's second half.
    const float* w = f.window();
    const int32_t h = f.hop();
    for (int32_t i = 0; i < f.length() - h; ++i) {
        if (w[i] < 0.1f || w[h + i] < 0.1f) continue;
        ASSERT_NEAR(b.left[i] / w[i], a.left[h + i] / w[h + i], 0.05f) << i;
    }
}

TEST(FmTestSignals, SquareWaveHarmonicsAndShapes)
{
    // Kind 2 at 30 Hz and 152 kHz: 5,066 samples per period, H = 2,533.
    EXPECT_EQ(squareHalfPeriod(30.0f, 152000.0f), 2533);
    EXPECT_EQ(squareHalfPeriod(1.0f, 192000.0f), 5000);   // P from 10,002 on
    EXPECT_EQ(squareHalfPeriod(-5.0f, 192000.0f), 5000);  // F at least 0.01
    // Kind 1 at the same rate (u = 0.0002): the square with half-sine edges.
    EXPECT_EQ(squareWaveValue(1, 0.25f, 30.0f, 152000.0f), 32767.0f);
    EXPECT_EQ(squareWaveValue(1, 0.75f, 30.0f, 152000.0f), -32768.0f);
    EXPECT_NEAR(squareWaveValue(1, 0.0125f, 30.0f, 152000.0f), 32767.0f * std::sin(0.25f * 3.1415927f), 1.0f);
    // Kind 2: full scale away from the crossings, the band-limited sum near them.
    EXPECT_EQ(squareWaveValue(2, 0.25f, 30.0f, 152000.0f), 32767.0f);
    EXPECT_EQ(squareWaveValue(2, 0.75f, 30.0f, 152000.0f), -32767.0f);
    const float nearCrossing = squareWaveValue(2, 0.001f, 30.0f, 152000.0f);
    EXPECT_GT(nearCrossing, 0.0f);
    EXPECT_LE(nearCrossing, 32767.0f);
    // Very low frequencies: the plain square.
    EXPECT_EQ(squareWaveValue(2, 0.4f, 5.0f, 192000.0f), 32767.0f);
}

TEST(FmTestSignals, TestSignalKindsSweepAndPulseLimits)
{
    ShaperRig rig;
    CompositeFrame f(12, 192000.0f);
    rig.settings.testSignalOn = 1;

    // Kind 3: a 400 Hz sine at half amplitude in the 4x domain, every channel.
    rig.settings.testSignalKind = 3;
    Frame a(f, 2, 0.0f);
    writeTestSignal(*rig.shaper, a.frame, 30.0f);
    std::vector<float> unweighted(f.length());
    for (int32_t i = 0; i < f.length(); ++i) unweighted[i] = a.left[i] / f.window()[i];
    const Tone t = lockIn(unweighted.data() + f.length() / 4, 1920, 400.0, 192000.0);
    EXPECT_NEAR(t.amplitude, 0.5 * 32767.0, 0.5 * 32767.0 * 0.01);
    EXPECT_EQ(a.left, a.right);

    // One channel: only channel 0 written.
    Frame one(f, 1, 7.0f);
    writeTestSignal(*rig.shaper, one.frame, 30.0f);
    EXPECT_EQ(one.right[10], 7.0f);

    // Kind 11 from 400 Hz: the frequency rises by the factor 1 + delta/2
    // plus 256 delta Hz per sample; the state is kept at the hop.
    rig.shaper->reset();
    rig.settings.testSignalKind = 11;
    Frame s(f, 1, 0.0f);
    writeTestSignal(*rig.shaper, s.frame, 30.0f);
    const float delta = 1.0f / 192000.0f;
    float hz = 400.0f;
    float factor = 1.0f;
    for (int32_t i = 0; i < f.hop(); ++i) {
        hz = hz * factor + (factor - 1.0f) * 512.0f;
        if (hz < 30.0f || factor == 1.0f) factor = 1.0f + delta / 2.0f;
    }
    EXPECT_EQ(rig.shaper->testSignal().sweepFrequency, hz);
    EXPECT_GT(rig.shaper->testSignal().sweepFrequency, 400.0f);

    // Pulses stay within the two levels.
    for (int32_t kind : {9, 10}) {
        for (float a2 : {1.0f, 0.5f}) {
            for (int k = 0; k <= 1000; ++k) {
                const float x = pulseValue(kind, k / 1000.0f, a2, 1.0f);
                ASSERT_LE(x, 32767.0f * a2);
                ASSERT_GE(x, -32767.0f);
            }
        }
    }
}

}  // namespace velorin
