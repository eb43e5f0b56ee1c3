// The declipper's analysis steps on constructed frames: pass counts, the
// tilt search, the clip-level histograms, the labels, the veils and the
// reliable-sample mask.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "core/AlignedAlloc.h"
#include "dsp/DspTestSupport.h"
#include "modules/RepairTestSupport.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/RestorationKernelState.h"

namespace velorin {

namespace {

// One channel at order n with default parameters and unit weights.
struct ChannelRig {
    explicit ChannelRig(int order = 12) : lane(order)
    {
        channel = DeclipperChannel::create();
        channel->resetHistory(order);
        channel->attachWorkMemory(lane.work[0]);
        channel->setSampleRate(44100.0f);
        ones.assign(4224, 1.0f);
        DeclipperFrameParameters& p = ChannelState::parameters(*channel);
        p.weight = p.reciprocal = p.edgeFree = ones.data();
    }
    DeclipperSettings& settings() { return ChannelState::parameters(*channel).settings; }
    int n() const { return lane.length(); }

    LaneFraming lane;
    AlignedPtr<DeclipperChannel> channel;
    std::vector<float> ones;
};

}  // namespace

TEST(DeclipperIterations, CountsFromQualityStepAndDistortion)
{
    struct Case {
        float quality, stepReduction, distortion;
        int cpuLevel;
        int expected;
    };
    const Case cases[] = {
        {25.0f, 0.87f, 0.11f, 0, 36},  // defaults: q 26, e 0.72392
        {25.0f, 0.87f, 0.25f, 0, 41},  // q 24 + 2 x 3
        {1.0f, 0.87f, 0.11f, 0, 8},    // q 2: the floor
        {1.0f, 0.87f, 0.01f, 0, 8},    // q negative: the floor
        {25.0f, 0.0f, 0.11f, 0, 8},    // no step reduction
        {40.0f, 0.98f, 0.25f, 5, 15},  // level 5: q 20 + 6 (uncapped distortion), step 0.71
        {25.0f, 0.87f, 0.1f, 0, 33},   // exactly 0.1: q stays 24
    };
    for (const Case& c : cases) {
        DeclipperSettings s;
        s.quality = c.quality;
        s.stepReduction = c.stepReduction;
        s.maxDistortion = c.distortion;
        EXPECT_EQ(declipperIterationCount(s, c.cpuLevel), c.expected)
            << c.quality << " " << c.stepReduction << " " << c.distortion << " " << c.cpuLevel;
    }
}

// The ring length by frame length.
TEST(DeclipperAnalysis, HistoryRingLengthByFrameLength)
{
    ChannelRig rig(8);
    for (auto [order, slots] : {std::pair{8, 128}, {9, 128}, {10, 64}, {11, 32}, {12, 16}}) {
        rig.channel->resetHistory(order);
        EXPECT_EQ(ChannelState::ringLength(*rig.channel), slots) << order;
    }
}

// Range -0.25 .. 0.25: seven bisections, 17 probes, the first pair at the
// range ends and the last pair 1/256 either side of the best tilt so far.
// Tilt detection off: the frame turned by exactly the default tilt.
TEST(DeclipperAnalysis, TiltSearchProbes)
{
    ChannelRig rig;
    DeclipperChannel& ch = *rig.channel;
    std::vector<float> in(4224);
    for (int i = 0; i < rig.n(); ++i)
        in[i] = 20000.0f * std::sin(kTwoPi * 200.0 * i / 44100.0) +
                6000.0f * std::sin(kTwoPi * 630.0 * i / 44100.0);
    for (TiltProbe& p : ChannelState::probes(ch)) p.tilt = std::numeric_limits<float>::quiet_NaN();
    ch.analyseClipping(in.data(), 26000.0f);
    std::set<float> tilts;
    int used = 0;
    for (const TiltProbe& p : ChannelState::probes(ch)) {
        if (!std::isnan(p.tilt)) {
            ++used;
            tilts.insert(p.tilt);
        }
    }
    EXPECT_EQ(used, 17);
    EXPECT_TRUE(tilts.count(-0.25f) && tilts.count(0.25f));
    int nearPairs = 0;
    for (float t : tilts) nearPairs += tilts.count(t + 2.0f / 256.0f) ? 1 : 0;
    EXPECT_GE(nearPairs, 1);
    for (int k = 1; k < used; ++k)
        EXPECT_LE(ChannelState::probes(ch)[k - 1].tilt, ChannelState::probes(ch)[k].tilt);

    rig.settings().tiltDetection = 0;
    rig.settings().tiltDefault = 0.0f;
    ch.analyseClipping(in.data(), 26000.0f);
    for (int i = 0; i < rig.n(); ++i) ASSERT_NEAR(ChannelState::tilted(ch)[i], in[i], 0.02f) << i;
    EXPECT_EQ(ChannelState::tilt(ch), 0.0f);
}

// The peak range is the scan's from +0 over samples 32 .. n - 33, bit for
// bit: +0 (not -0) where no sample lies beyond 0, NaNs passed over, a
// sample outside the range ignored, frames shorter than 68 samples.
TEST(DeclipperAnalysis, PeakRangeIsTheScansFromPlusZero)
{
    auto bits = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    struct Case {
        const char* name;
        int n;
        float (*sample)(int i);
    };
    const Case cases[] = {
        {"noise", 4096,
         [](int i) { return static_cast<float>(std::sin(0.7 * i) * 3000.0 * std::cos(0.013 * i)); }},
        {"negative and -0", 512,
         [](int i) { return i % 5 == 0 ? -0.0f : -1.0f - static_cast<float>(i % 7); }},
        {"positive and -0", 256,
         [](int i) { return i % 3 == 0 ? -0.0f : 2.0f + static_cast<float>(i % 11); }},
        {"-0 only", 1024, [](int) { return -0.0f; }},
        {"NaNs after the peaks", 2048,
         [](int i) {
             if (i == 40) return 100.0f;
             if (i == 45) return -100.0f;
             return i % 7 == 3 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(i % 9) - 4.0f;
         }},
        {"peaks outside", 128, [](int i) { return i < 32 || i > 95 ? 1e6f * (i % 2 ? 1.0f : -1.0f) : 0.5f; }},
        {"odd tail", 70, [](int i) { return i == 37 ? 9.0f : static_cast<float>(i) - 50.0f; }},
        // Eight-lane steps, then a four-lane step and single samples; the
        // peaks in the eight-lane part's upper half and in the tail.
        {"eight-lane steps and tails", 64 + 8 * 9 + 4 + 3,
         [](int i) {
             return i == 32 + 8 * 5 + 6 ? 77.0f
                                        : (i == 32 + 8 * 9 + 5 ? -88.0f : static_cast<float>(i % 13) - 6.0f);
         }},
        {"too short", 64, [](int i) { return static_cast<float>(i) + 1.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> frame(c.n);
        for (int i = 0; i < c.n; ++i) frame[i] = c.sample(i);
        float largest = 0.0f, smallest = 0.0f;
        for (int j = 32; j <= c.n - 33; ++j) {
            largest = frame[j] > largest ? frame[j] : largest;
            smallest = frame[j] < smallest ? frame[j] : smallest;
        }
        const PeakRange r = measurePeakRange(c.n, frame.data());
        EXPECT_EQ(bits(r.maxValue), bits(largest)) << r.maxValue;
        EXPECT_EQ(bits(r.minValue), bits(smallest)) << r.minValue;
    }
}

// The probe turns every bin below Nyquist by the tilt: against a naive DFT
// at every frame length in use.
TEST(DeclipperAnalysis, ProbeTurnsTheSpectrum)
{
    for (int order = 8; order <= 12; ++order) {
        SCOPED_TRACE(order);
        ChannelRig rig(order);
        const int n = rig.n();
        std::vector<float> x(n + 2), out(n + 2), spectrum(n + 2);
        fillNoise(x.data(), n, 5000.0f, static_cast<unsigned>(order));
        auto bins = naiveDft(x.data(), n);
        const double t = 0.3;
        for (int k = 1; k < n / 2; ++k) bins[k] *= std::polar(1.0, -M_PI * t);
        const std::vector<double> expected = naiveInverse(bins, n);
        std::memcpy(spectrum.data(), x.data(), sizeof(float) * n);
        fkFftFwdRToCCS32(spectrum.data(), spectrum.data(), fftSpec(order), rig.lane.work[0].fftBuffer);
        const PeakRange r = rig.channel->probeTilt(spectrum.data(), out.data(), static_cast<float>(t));
        float largest = 0.0f, smallest = 0.0f;
        for (int i = 0; i < n; ++i) {
            ASSERT_NEAR(out[i], expected[i], 0.05) << i;
            if (i >= 32 && i <= n - 33) {
                largest = std::max(largest, out[i]);
                smallest = std::min(smallest, out[i]);
            }
        }
        EXPECT_EQ(r.maxValue, largest);
        EXPECT_EQ(r.minValue, smallest);
    }
}

// A best tilt at the end of the range is never valid: the tracked tilt does
// not take it over. At 256 samples without a detection the tilt stays (no
// drift away from the default).
TEST(DeclipperAnalysis, TiltAtTheRangeEndIsNotTakenAndShortFramesDoNotDrift)
{
    ChannelRig rig;
    DeclipperChannel& ch = *rig.channel;
    rig.settings().tiltMinimum = 0.0f;
    rig.settings().tiltMaximum = 0.25f;
    rig.settings().notClippedBelow = 0.0f;
    std::vector<float> in(4224);
    for (int i = 0; i < rig.n(); ++i)  // a square wave clipped flat at tilt 0
        in[i] = std::sin(kTwoPi * 100.0 * i / 44100.0) > 0.0 ? 10000.0f : -10000.0f;
    ch.analyseClipping(in.data(), 10000.0f);
    EXPECT_EQ(ChannelState::tiltFirst(ch), 1);
    EXPECT_EQ(ChannelState::tilt(ch), 0.0f);

    ChannelRig small(8);
    small.settings().tiltDefault = 0.1f;
    ChannelState::tilt(*small.channel) = 0.05f;
    std::vector<float> quiet(4224, 0.0f);
    for (int frame = 0; frame < 50; ++frame) small.channel->analyseClipping(quiet.data(), 0.0f);
    EXPECT_EQ(ChannelState::tilt(*small.channel), 0.05f);
}

// Ring bins of 64 around bin 640, the ends included; silence puts every
// threshold at DcNotBel - 1 and the spike analysis at the top.
TEST(DeclipperAnalysis, HistogramBinsAndSilence)
{
    ChannelRig rig(8);
    DeclipperChannel& ch = *rig.channel;
    std::memset(ChannelState::tilted(ch), 0, sizeof ChannelState::tilted(ch));
    ChannelState::tilted(ch)[40] = -41023.0f;
    ChannelState::tilted(ch)[41] = -41024.0f;
    ChannelState::tilted(ch)[42] = 40959.0f;
    ChannelState::tilted(ch)[43] = 63.0f;
    ChannelState::tilted(ch)[44] = -63.0f;
    ch.estimateClipLevels(16);
    EXPECT_EQ(ChannelState::ringSum(ch)[0], 2);
    EXPECT_EQ(ChannelState::ringSum(ch)[1279], 1);
    EXPECT_EQ(ChannelState::ringSum(ch)[640], 192 - 3);

    std::memset(ChannelState::tilted(ch), 0, sizeof ChannelState::tilted(ch));
    ChannelRig quiet(8);
    quiet.settings().raiseLikely = 0;
    std::memset(ChannelState::tilted(*quiet.channel), 0, sizeof ChannelState::tilted(*quiet.channel));
    const ClipLevels v = quiet.channel->estimateClipLevels(16);
    EXPECT_EQ(v.peakPlus, -2.0f);
    EXPECT_EQ(v.definitePlus, 1019.0f);
    EXPECT_EQ(v.likelyMinus, 1019.0f);
    EXPECT_EQ(v.maybeMinus, 1019.0f);
    const SpikeLevels spike = quiet.channel->findClipLevel(ChannelState::histPlus(*quiet.channel), 16);
    EXPECT_EQ(spike.coarse, 639 * 16);
    EXPECT_EQ(spike.refined, 639 * 16);
}

// A frame clipped hard at +-20,000: the spike is found at the clip level,
// refined at or above coarse.
TEST(DeclipperAnalysis, SpikeAtTheClipLevel)
{
    ChannelRig rig;
    DeclipperChannel& ch = *rig.channel;
    for (int i = 0; i < rig.n(); ++i)
        ChannelState::tilted(ch)[i] = std::clamp(
            30000.0f * static_cast<float>(std::sin(kTwoPi * 90.0 * i / 44100.0)), -20000.0f, 20000.0f);
    std::memset(ChannelState::histPlus(ch), 0, sizeof ChannelState::histPlus(ch));
    ch.estimateClipLevels(64);
    EXPECT_GT(ChannelState::histPlus(ch)[312], 100);
    const SpikeLevels s = ch.findClipLevel(ChannelState::histPlus(ch), 64);
    EXPECT_GT(s.coarse, 18000);
    EXPECT_LE(s.coarse, 20000);
    EXPECT_GE(s.refined, s.coarse);
}

TEST(DeclipperAnalysis, ClipLevelByDeclipIfType)
{
    struct Case {
        int type;
        int expected;
    };
    for (const Case& c :
         {Case{1, 10000}, Case{2, 12000}, Case{3, 10000}, Case{4, 10800}, Case{0, 0}, Case{5, 0}})
        EXPECT_EQ(selectClipLevel(c.type, 0.9f, 10000, 12000), c.expected) << c.type;
}

namespace {

// Labels of a frame with given levels; the veil veto off.
struct LabelRig : ChannelRig {
    LabelRig() : ChannelRig(8)
    {
        std::memset(ChannelState::tilted(*channel), 0, sizeof ChannelState::tilted(*channel));
        settings().veilMargin = 0.0f;
        settings().shortTermMarginOn = 0;
        levels.clipPlus = levels.clipMinus = 10000;
        levels.maybePlus = levels.maybeMinus = levels.maybeRaisedPlus = levels.maybeRaisedMinus = 5000.0f;
        levels.likelyPlus = levels.likelyMinus = 8000.0f;
        levels.definitePlus = levels.definiteMinus = 30000.0f;
    }
    float* y() { return ChannelState::tilted(*channel); }
    int label(int i) const { return ChannelState::labels(*channel)[i]; }
    void run() { channel->labelClippedSamples(levels, true); }
    ClipLevels levels;
};

}  // namespace

TEST(DeclipperLabels, RunsAndGaps)
{
    // A flat run of 20 samples at exactly the clip level with no straight
    // line margin: all labelled.
    {
        LabelRig r;
        r.settings().straightLineMargin = 0.0f;
        for (int i = 100; i < 120; ++i) r.y()[i] = 10000.0f;
        r.run();
        for (int i = 100; i < 120; ++i) EXPECT_EQ(r.label(i), 1) << i;
        EXPECT_EQ(r.label(99), 0);
    }
    // A run whose middle sags 10 % below its end peaks loses the sag.
    {
        LabelRig r;
        r.settings().straightLineMargin = 0.05f;
        r.levels.clipPlus = 8500;
        for (int i = 100; i < 120; ++i) r.y()[i] = (i < 103 || i >= 117) ? 10000.0f : 9000.0f;
        r.levels.likelyPlus = 9500.0f;
        r.run();
        EXPECT_EQ(r.label(100), 1);
        EXPECT_EQ(r.label(110), 0);
        EXPECT_EQ(r.label(119), 1);
    }
    // Two positive labels with one sample in the dead band between: the gap
    // stays unlabelled. A positive run followed by a negative one: two runs.
    {
        LabelRig r;
        r.y()[50] = 12000.0f;
        r.y()[51] = 0.0f;
        r.y()[52] = 12000.0f;
        r.y()[60] = 12000.0f;
        r.y()[61] = 12000.0f;
        r.y()[62] = -12000.0f;
        r.y()[63] = -12000.0f;
        r.run();
        EXPECT_EQ(r.label(51), 0);
        EXPECT_EQ(r.label(50), 1);
        EXPECT_EQ(r.label(61), 1);
        EXPECT_EQ(r.label(62), 2);
    }
    // A gap whose samples stay beyond the maybe threshold is filled (and
    // kept by the run check while it is beyond the likely threshold).
    {
        LabelRig r;
        r.levels.likelyPlus = 5500.0f;
        r.y()[70] = 12000.0f;
        r.y()[71] = 6000.0f;
        r.y()[72] = 12000.0f;
        r.run();
        EXPECT_EQ(r.label(71), 1);
    }
}

TEST(DeclipperLabels, ShortTermMarginAndVeil)
{
    // A labelled sample with larger samples 5 before and 5 after loses its
    // label.
    LabelRig r;
    r.settings().shortTermMarginOn = 1;
    r.settings().shortTermMargin = 0.27f;
    r.y()[95] = 20000.0f;
    r.y()[100] = 11000.0f;
    r.y()[101] = 11000.0f;
    r.y()[106] = 20000.0f;
    r.run();
    EXPECT_EQ(r.label(100), 0);
    EXPECT_EQ(r.label(95), 1);

    // Veil margin 1: only the envelope's own peaks keep their labels; 0:
    // the veto removes nothing.
    for (float margin : {1.0f, 0.0f}) {
        LabelRig v;
        v.settings().veilMargin = margin;
        for (int i = 0; i < 256; ++i) v.y()[i] = 12000.0f * static_cast<float>(std::sin(kTwoPi * i / 64.0));
        v.levels.clipPlus = v.levels.clipMinus = 11000;
        v.run();
        int kept = 0, peaks = 0;
        for (int i = 1; i < 255; ++i) {
            kept += v.label(i) != 0 ? 1 : 0;
            peaks += (v.y()[i] >= 11000.0f || v.y()[i] <= -11000.0f) ? 1 : 0;
        }
        if (margin == 0.0f)
            EXPECT_EQ(kept, peaks);
        else
            EXPECT_LT(kept, peaks / 2);
    }
}

TEST(DeclipperMask, FromLabelsAndLossyNeighbours)
{
    ChannelRig rig(8);
    DeclipperChannel& ch = *rig.channel;
    std::vector<float> in(256, 0.0f);
    std::memset(ChannelState::labels(ch), 0, sizeof ChannelState::labels(ch));
    for (int i = 100; i <= 102; ++i) {
        ChannelState::labels(ch)[i] = 1;
        in[i] = 20000.0f;
    }
    in[99] = 12000.0f;
    in[98] = -1.0f;
    in[97] = 9000.0f;
    in[103] = 15000.0f;
    in[104] = 5000.0f;
    in[105] = 11000.0f;
    ChannelState::labels(ch)[0] = ChannelState::labels(ch)[255] = 2;

    // Lossy input off: the inverse of the labels, both ends 1.
    rig.settings().lossyInput = 0;
    ChannelState::parameters(ch).lossyMargin = 1.0f;
    ChannelState::parameters(ch).lossySmearing = 0;
    ch.markReliableSamples(in.data());
    for (int i = 1; i < 255; ++i)
        ASSERT_EQ(ChannelState::mask(ch)[i], ChannelState::labels(ch)[i] == 0 ? 1 : 0) << i;
    EXPECT_EQ(ChannelState::mask(ch)[0], 1);
    EXPECT_EQ(ChannelState::mask(ch)[255], 1);

    // Margin 0.5 over three samples: 99 and 103, 105 join the run; 97, 98
    // and 104 stay.
    rig.settings().lossyInput = 1;
    ChannelState::parameters(ch).lossyMargin = 0.5f;
    ChannelState::parameters(ch).lossySmearing = 3;
    ch.markReliableSamples(in.data());
    const int expected[][2] = {{96, 1},  {97, 1},  {98, 1},  {99, 0},  {100, 0},
                               {102, 0}, {103, 0}, {104, 1}, {105, 1}, {106, 1}};
    // in[105] = 11,000 is beyond 0.5 x in[102] = 10,000: cleared too.
    for (auto [i, m] : expected) EXPECT_EQ(ChannelState::mask(ch)[i], i == 105 ? 0 : m) << i;

    // A clipped sample of value 0 on the negative side: neighbours at or
    // below 0 are cleared.
    std::memset(ChannelState::labels(ch), 0, sizeof ChannelState::labels(ch));
    std::vector<float> flat(256, 1.0f);
    ChannelState::labels(ch)[50] = 2;
    flat[50] = 0.0f;
    flat[49] = -3.0f;
    ch.markReliableSamples(flat.data());
    EXPECT_EQ(ChannelState::mask(ch)[49], 0);
    EXPECT_EQ(ChannelState::mask(ch)[48], 1);
}

}  // namespace velorin
