// True Bass, the stereo reverb and the highs exciter through the whole
// processor: True Bass recreates a missing 50 Hz fundamental and adds next
// to nothing below a pure 150 Hz tone, the reverb leaves a mono programme
// alone, and the exciter puts highs back above 8 kHz into music low-passed
// at 6 kHz.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "modules/ModuleTestSupport.h"
#include "support/MusicData.h"
#include "tests/app/FramedProcessor.h"

namespace velorin {

namespace {

using RigSetup = std::function<void(FramedProcessor&)>;
using Planar = std::vector<std::vector<float>>;

Planar runThrough(const Planar& in, const RigSetup& setup)
{
    FramedProcessor rig(1);
    EXPECT_TRUE(rig.framework && rig.chain);
    if (!rig.framework || !rig.chain) return in;
    setup(rig);
    return rig.run(in, 44100.0f);
}

Planar tones(int32_t n, const std::vector<double>& hz, double amplitude)
{
    Planar x(2, std::vector<float>(n, 0.0f));
    for (int32_t i = 0; i < n; ++i) {
        double v = 0.0;
        for (double f : hz) v += amplitude * std::sin(2.0 * std::numbers::pi * f * i / 44100.0);
        x[0][i] = x[1][i] = static_cast<float>(v);
    }
    return x;
}

// The largest windowed amplitude over [lo, hi] Hz in 1 Hz steps.
double largestBetween(const std::vector<float>& x, size_t from, size_t n, double lo, double hi)
{
    double m = 0.0;
    for (double hz = lo; hz <= hi; hz += 1.0) m = std::max(m, windowedAmplitude(x, from, n, hz));
    return m;
}

}  // namespace

TEST(BassRoomEndToEnd, TrueBassRecreatesAMissingFundamentalOnly)
{
    const int32_t n = 4 * 44100;
    const size_t from = 2 * 44100, span = 32768;
    const RigSetup trueBass = [](FramedProcessor& r) {
        r.settings->trueBass.enabled = 1;
        r.settings->trueBass.speechReduction = 0.0f;
        r.settings->trueBass.bands[0].on = 1;
        r.settings->trueBass.bands[1].on = 0;
    };
    // Harmonics of 50 Hz without their fundamental, each at -20 dBFS.
    const auto out = runThrough(tones(n, {150.0, 250.0, 350.0, 450.0}, 3277.0), trueBass);
    const double fundamental = windowedAmplitude(out[0], from, span, 50.0);
    EXPECT_GT(20.0 * std::log10(fundamental / 32768.0), -60.0);
    // A pure 150 Hz tone: the overlap-add of the compressed frames leaves
    // only hop-rate sidebands, far below the tone.
    const auto pure = runThrough(tones(n, {150.0}, 3277.0), trueBass);
    const double tone = windowedAmplitude(pure[0], from, span, 150.0);
    const double below = largestBetween(pure[0], from, span, 20.0, 140.0);
    EXPECT_LT(20.0 * std::log10(below / tone), -70.0);
    RecordProperty("fundamental_dbfs", std::to_string(20.0 * std::log10(fundamental / 32768.0)));
    RecordProperty("below_tone_db", std::to_string(20.0 * std::log10(below / tone)));
}

TEST(BassRoomEndToEnd, StereoReverbLeavesAMonoProgrammeAlone)
{
    const auto music = musicFrames();
    const int32_t n = 3 * 44100;
    Planar in(2, std::vector<float>(n));
    for (int32_t i = 0; i < n; ++i) in[0][i] = in[1][i] = 0.5f * (music[2 * i] + music[2 * i + 1]);
    const RigSetup on = [](FramedProcessor& r) { r.settings->stereoReverb.enabled = 1; };
    const auto plain = runThrough(in, [](FramedProcessor&) {});
    const auto reverb = runThrough(in, on);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(reverb[c][i], plain[c][i], 0.05f) << c << " " << i;
    // The same music in stereo does get the reverb's side signal.
    for (int32_t i = 0; i < n; ++i) {
        in[0][i] = music[2 * i];
        in[1][i] = music[2 * i + 1];
    }
    const auto dry = runThrough(in, [](FramedProcessor&) {});
    const auto wet = runThrough(in, on);
    double change = 0.0;
    for (int32_t i = 0; i < n; ++i)
        change = std::max(change, std::fabs(static_cast<double>(wet[0][i]) - dry[0][i]));
    EXPECT_GT(change, 100.0);
}

TEST(BassRoomEndToEnd, HighsExciterRestoresHighsAboveEightKilohertz)
{
    const auto music = musicFrames();
    const int32_t n = 1 << 16;
    Planar in(2, std::vector<float>(n));
    initFftSpecs();
    FftWorkMemory work;
    work.allocate(true);
    for (int32_t c = 0; c < 2; ++c) {
        std::vector<float> x(n);
        for (int32_t i = 0; i < n; ++i) x[i] = music[2 * (i + 44100) + c];
        in[c] = brickwallBand(x, work, 16, 0.0, 6000.0);
    }
    const auto plain = runThrough(in, [](FramedProcessor&) {});
    const auto excited = runThrough(in, [](FramedProcessor& r) {
        r.settings->highsCrossover.enabled = 1;
        r.settings->hear.highsExciterSelector = 0;  // before the multibands, as the walkers copy it
    });
    for (int32_t c = 0; c < 2; ++c) {
        const auto before = brickwallBand(plain[c], work, 16, 8000.0, 22050.0);
        const auto after = brickwallBand(excited[c], work, 16, 8000.0, 22050.0);
        const size_t from = 8192, to = n - 8192;
        const double added = db(rms(after, from, to) / rms(before, from, to));
        EXPECT_GT(added, 10.0) << c;
        RecordProperty(c == 0 ? "added_db_left" : "added_db_right", std::to_string(added));
    }
    work.release();
}

}  // namespace velorin
