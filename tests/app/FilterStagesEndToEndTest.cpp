// The input high-pass, the FFT equaliser, the noise gate, the old multiband
// and the stereo boost through the whole processor: framework, lanes and
// chain, fed sample by sample, on one lane; with all of them on, 0, 1 and 4
// lanes must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "modules/restoration/BandpassDesign.h"
#include "support/HighPassCascade.h"
#include "tests/app/FramedProcessor.h"

namespace velorin {

namespace {

using Signal = std::vector<std::vector<float>>;
using Configure = std::function<void(FramedProcessor&)>;

constexpr double kFullScale = 32768.0;

// Seconds of music-a.wav from its start, at the internal scale.
Signal music(double seconds)
{
    Signal s(2);
    FILE* f = std::fopen((std::string(VELORIN_TEST_DATA) + "/music-a.wav").c_str(), "rb");
    if (!f) return s;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(f);
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | bytes[at + 7] << 24;
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            const size_t frames = std::min<size_t>(static_cast<size_t>(seconds * 44100.0), size / 4);
            for (size_t i = 0; i < frames; ++i)
                for (int c = 0; c < 2; ++c)
                    s[c].push_back(static_cast<int16_t>(bytes[at + 8 + 4 * i + 2 * c] |
                                                        bytes[at + 9 + 4 * i + 2 * c] << 8));
            break;
        }
        at += 8 + size + (size & 1);
    }
    return s;
}

Signal sines(const std::vector<double>& hz, double amplitude, double seconds, double rate)
{
    const size_t n = static_cast<size_t>(seconds * rate);
    Signal s(2, std::vector<float>(n, 0.0f));
    for (size_t i = 0; i < n; ++i) {
        double v = 0.0;
        for (double f : hz)
            v += amplitude * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / rate);
        s[0][i] = s[1][i] = static_cast<float>(v);
    }
    return s;
}

Signal whiteNoise(double rmsLevel, double seconds, unsigned seed)
{
    const size_t n = static_cast<size_t>(seconds * 44100.0);
    Signal s(2, std::vector<float>(n));
    unsigned v = seed;
    for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 2; ++c) {
            v = v * 1664525u + 1013904223u;
            s[c][i] = static_cast<float>(rmsLevel * std::sqrt(3.0) *
                                         (static_cast<double>(v >> 8) / 8388608.0 - 1.0));
        }
    }
    return s;
}

// Amplitude of the hz component of x over one second from `from` (whole
// periods of every tone of the tests).
double amplitudeAt(const std::vector<float>& x, double hz, size_t from, double rate)
{
    const size_t n = static_cast<size_t>(rate);
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        re += x[from + i] * std::cos(phase);
        im += x[from + i] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(n);
}

double rmsOf(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

double dbOf(double ratio)
{
    return 20.0 * std::log10(ratio);
}

Signal runWith(int32_t lanes, const Configure& configure, const Signal& in, float rate)
{
    FramedProcessor rig(lanes);
    EXPECT_TRUE(rig.framework && rig.chain);
    if (!rig.framework || !rig.chain) return in;
    configure(rig);
    return rig.run(in, rate);
}

// The output with 1 lane; with 0 and 4 lanes it must be the same. The
// lanes' threads add noise floors of their own (below 1e-9), which the
// gates' decisions may carry up to a few float steps of the programme:
// 0.01 is 130 dB below full scale.
Signal runOnLanes(const Configure& configure, const Signal& in, float rate = 44100.0f)
{
    const Signal one = runWith(1, configure, in, rate);
    for (int32_t lanes : {0, 4}) {
        const Signal other = runWith(lanes, configure, in, rate);
        double worst = 0.0;
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < one[c].size(); ++i)
                worst = std::max(worst, std::fabs(static_cast<double>(one[c][i]) - other[c][i]));
        EXPECT_LT(worst, 0.01) << lanes << " lanes";
    }
    return one;
}

// The non-phase-linear high-pass: the bandpass on, the phase-linear
// high-pass never.
Configure highPass(int32_t order, float hz)
{
    return [=](FramedProcessor& rig) {
        rig.p->sw.bandpassOn = 1;
        rig.p->sw.blockOrderOverride = 2;
        rig.settings->bandpass.order = order;
        rig.settings->bandpass.filter[0].highPassHz = hz;
    };
}

}  // namespace

TEST(FilterStagesEndToEnd, HighPassResponse)
{
    const Signal in = sines({10.0, 20.0, 50.0, 1000.0}, 5000.0, 2.6, 44100.0);
    const Signal out = runWith(1, highPass(6, 30.0f), in, 44100.0f);
    auto gain = [&](double hz) { return dbOf(amplitudeAt(out[0], hz, 66150, 44100.0) / 5000.0); };
    EXPECT_NEAR(gain(20.0), -30.6, 0.5);
    EXPECT_LT(gain(10.0), -65.0);
    EXPECT_NEAR(gain(50.0), 0.06, 0.05);
    EXPECT_NEAR(gain(1000.0), 0.0, 0.05);

    const Signal at48 = runWith(1, highPass(6, 30.0f), sines({20.0}, 5000.0, 2.6, 48000.0), 48000.0f);
    EXPECT_NEAR(dbOf(amplitudeAt(at48[0], 20.0, 72000, 48000.0) / 5000.0), -36.2, 0.5);

    const Signal eighth = runWith(1, highPass(8, 100.0f), sines({50.0}, 5000.0, 2.6, 44100.0), 44100.0f);
    EXPECT_LT(dbOf(amplitudeAt(eighth[0], 50.0, 66150, 44100.0) / 5000.0), -70.0);

    // A cut-off above the design grid is its top point.
    const Signal noise = whiteNoise(3000.0, 1.0, 7);
    EXPECT_EQ(runWith(1, highPass(6, 620.0f), noise, 44100.0f),
              runWith(1, highPass(6, 600.0f), noise, 44100.0f));
}

// Through the real frame path the high-pass is one double-precision
// cascade over the whole signal (the frame path starts from silence, the
// cascade too), with light framing (blocks of 4,096, overlap 2,048) and
// heavy framing (blocks of 2,048, overlap 1,280).
TEST(FilterStagesEndToEnd, HighPassIsOneCascadeThroughTheFramePath)
{
    struct Framing {
        int32_t blockOrder;
        float overlapFactor;
    };
    for (const Framing framing : {Framing{12, 1.0f}, Framing{11, 1.25f}}) {
        SCOPED_TRACE(framing.blockOrder);
        // Tones well below the bandpass stage's low-pass (20 kHz), which
        // the same stage runs on the block.
        const Signal in = sines({45.0, 70.0, 180.0, 700.0, 3100.0, 9000.0}, 2500.0, 1.5, 44100.0);
        const Signal out = runWith(
            1,
            [&](FramedProcessor& rig) {
                highPass(8, 100.0f)(rig);
                rig.p->sw.blockOrder = framing.blockOrder;
                rig.p->overlapFactor = framing.overlapFactor;
            },
            in, 44100.0f);
        const BandpassCoefficients& k = *bandpassSet(8, bandpassGridPoint(100.0f));
        const std::vector<double> ref = highPassCascade(k, in[0]);
        // From the second block on (the frame path's first block is its own
        // start-up).
        double peak = 0.0, worst = 0.0;
        for (size_t i = 4096; i + 8192 < ref.size(); ++i) {
            peak = std::max(peak, std::fabs(ref[i]));
            worst = std::max(worst, std::fabs(out[0][i] - ref[i]));
        }
        EXPECT_LT(worst / peak, 1e-4);
    }
}

TEST(FilterStagesEndToEnd, Equaliser)
{
    const Signal in = music(2.5);
    ASSERT_GT(in[0].size(), 100000u);  // the music is there
    const Signal plain = runWith(
        1, [](FramedProcessor&) {}, in, 44100.0f);
    const Signal flat = runWith(
        1, [](FramedProcessor& rig) { rig.settings->mainEqualizer.enabled = 1; }, in, 44100.0f);
    for (int c = 0; c < 2; ++c) {
        std::vector<float> d(in[c].size());
        for (size_t i = 0; i < d.size(); ++i) d[i] = flat[c][i] - plain[c][i];
        EXPECT_LT(dbOf(rmsOf(d, 8192, d.size() - 8192) / rmsOf(plain[c], 8192, d.size() - 8192)), -90.0);
    }

    const Signal tone = sines({1000.0}, 5000.0, 2.2, 44100.0);
    const Signal boosted = runWith(
        1,
        [](FramedProcessor& rig) {
            EqualizerSettings& eq = rig.settings->mainEqualizer;
            eq.enabled = 1;
            eq.eq.bandSettings()->enabled = 1;
            eq.eq.bandSettings()->gain[0] = 6.0206f;
            eq.eq.bandSettings()->frequency[0] = 1000.0f;
        },
        tone, 44100.0f);
    EXPECT_NEAR(dbOf(amplitudeAt(boosted[0], 1000.0, 44100, 44100.0) / 5000.0), 6.02, 0.1);
}

// The gate with its defaults: -80 dBFS noise down by 20 dB or more, a -6
// dBFS sine within 0.5 dB, its difference output 30 dB or more below it
// (levels as AES17 reads them: RMS relative to a full-scale sine's).
TEST(FilterStagesEndToEnd, NoiseGate)
{
    const auto gate = [](bool difference) {
        return [difference](FramedProcessor& rig) {
            rig.settings->noiseGate[0].enabled = 1;
            rig.settings->noiseGate[0].difference = difference ? 1 : 0;
        };
    };
    const Signal hiss = whiteNoise(kFullScale / std::sqrt(2.0) * 1e-4, 2.2, 9);
    const Signal quiet = runWith(1, gate(false), hiss, 44100.0f);
    const size_t end = hiss[0].size() - 8192;
    EXPECT_LT(dbOf(rmsOf(quiet[0], 44100, end) / rmsOf(hiss[0], 44100, end)), -20.0);

    const Signal tone = sines({997.0}, kFullScale / 2.0, 2.2, 44100.0);
    const Signal kept = runWith(1, gate(false), tone, 44100.0f);
    EXPECT_LT(std::fabs(dbOf(rmsOf(kept[0], 44100, end) / rmsOf(tone[0], 44100, end))), 0.5);
    const Signal removed = runWith(1, gate(true), tone, 44100.0f);
    EXPECT_LT(dbOf(rmsOf(removed[0], 44100, end) / rmsOf(tone[0], 44100, end)), -30.0);
}

// Without flat response, clipping, clean-up and steepness protection the old
// multiband keeps -40 dBFS noise within 0.1 dB.
TEST(FilterStagesEndToEnd, OldMultibandKeepsQuietNoise)
{
    const Signal hiss = whiteNoise(kFullScale / std::sqrt(2.0) * 0.01, 1.5, 11);
    const Signal out = runWith(
        1,
        [](FramedProcessor& rig) {
            OldMultibandSettings& mb = rig.settings->oldMultiband;
            mb.enabled = 1;
            mb.flatResponse = 0;
            mb.clippingEnabled = 0;
            mb.postFilter = 0;
            mb.steepnessProtection = 0;
        },
        hiss, 44100.0f);
    const size_t end = hiss[0].size() - 8192;
    for (int c = 0; c < 2; ++c) {
        EXPECT_LT(std::fabs(dbOf(rmsOf(out[c], 8192, end) / rmsOf(hiss[c], 8192, end))), 0.1) << c;
    }
}

// The Stereo Boost on music: a mono mix stays mono, the side of the stereo
// original rises by at most the maximum increase (3, 9.54 dB).
TEST(FilterStagesEndToEnd, StereoBoost)
{
    const auto boost = [](FramedProcessor& rig) { rig.settings->stereo[1].boostEnabled = 1; };
    const Signal in = music(2.5);
    const size_t end = in[0].size() - 8192;
    Signal mono = in;
    for (size_t i = 0; i < mono[0].size(); ++i) mono[0][i] = mono[1][i] = 0.5f * (in[0][i] + in[1][i]);
    const Signal monoOut = runWith(1, boost, mono, 44100.0f);
    std::vector<float> difference(mono[0].size());
    for (size_t i = 0; i < difference.size(); ++i) difference[i] = monoOut[0][i] - monoOut[1][i];
    EXPECT_LT(dbOf(rmsOf(difference, 8192, end) / rmsOf(mono[0], 8192, end)), -100.0);

    const Signal out = runWith(1, boost, in, 44100.0f);
    std::vector<float> sideIn(in[0].size()), sideOut(in[0].size());
    for (size_t i = 0; i < sideIn.size(); ++i) {
        sideIn[i] = in[0][i] - in[1][i];
        sideOut[i] = out[0][i] - out[1][i];
    }
    const double rise = dbOf(rmsOf(sideOut, 44100, end) / rmsOf(sideIn, 44100, end));
    EXPECT_GT(rise, 0.5);
    EXPECT_LE(rise, 9.6);
}

// Every stage of these at once on music: the lanes keep the blocks of the
// shared modules in order, so 0, 1 and 4 lanes give the same output.
TEST(FilterStagesEndToEnd, AllStagesAgreeOnZeroOneAndFourLanes)
{
    const Signal in = music(2.0);
    const Configure all = [](FramedProcessor& rig) {
        highPass(6, 40.0f)(rig);
        ProcessorSettings& s = *rig.settings;
        s.mainEqualizer.enabled = 1;
        s.mainEqualizer.eq.bandSettings()->enabled = 1;
        s.mainEqualizer.eq.bandSettings()->gain[0] = 4.0f;
        s.mainEqualizer.eq.bandSettings()->frequency[0] = 3000.0f;
        s.noiseGate[0].enabled = 1;
        s.oldMultiband.enabled = 1;
        s.stereo[1].boostEnabled = 1;
        s.stereo[1].enabled = 1;
        s.stereo[0].phaseLimitEnabled = 1;
        s.reverbProtection.enabled = 1;
    };
    const Signal out = runOnLanes(all, in);
    EXPECT_GT(rmsOf(out[0], 8192, out[0].size() - 8192), 100.0);
}

// The input high-pass carries its filter state from block to block in one
// object all lanes share: lanes running side by side must take it in block
// order, or their blocks mix each other's state (seen as whole-sample
// differences between lane counts when the machine is busy).
TEST(FilterStagesEndToEnd, InputHighPassKeepsBlockOrderOnFourLanes)
{
    const Signal in = music(2.0);
    for (int round = 0; round < 4; ++round) runOnLanes(highPass(6, 40.0f), in);
}

}  // namespace velorin
