// The stereo boost core, the short-time stage and the reverb protection
// that combines them.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

#include "dsp/DspTestSupport.h"
#include "modules/ModuleTestSupport.h"
#include "modules/fftdynamics/StereoBoostCore.h"
#include "modules/spectral/StereoStft.h"
#include "modules/stereo/ReverbProtection.h"

namespace velorin {

template <>
struct ModuleStateAccess<StereoBoostCore> {
    static const BandShape* shapes(StereoBoostCore& m) { return m.shapes; }
};

template <>
struct ModuleStateAccess<ReverbProtection> {
    static auto& core(ReverbProtection& m) { return m.core; }
    static auto& stft(ReverbProtection& m) { return m.stft; }
    static auto& params(ReverbProtection& m) { return m.params; }
};
using ReverbProtectionState = ModuleStateAccess<ReverbProtection>;

namespace {

// One short-time stage call: the block limited to the reference's envelope
// at the given order with the given head and tail fades.
void limitToReference(StereoStft& stft, TestLane& lane, float* block, const float* reference, int32_t order,
                      int32_t fadeIn, int32_t fadeOut, bool maxMode)
{
    BlockInfo info = lane.layout;
    info.fftOrder = order;
    info.overlap = fadeIn;
    info.tailOverlap = fadeOut;
    BlockContext c = blockOf(block, 2, info, &lane.work);
    c.pool = lane.pool;
    c.reference = reference;
    stft.setMaxMode(maxMode);
    stft.process(c);
}

// Stereo programme: tones in the five bands, the right channel a quieter,
// shifted copy plus a little of its own.
std::vector<std::vector<float>> widePair(int32_t total)
{
    std::vector<float> l(total, 0.0f), r(total, 0.0f);
    for (double hz : {50.0, 150.0, 600.0, 2000.0, 7000.0}) {
        const std::vector<float> a = sine(total, hz, 5000.0);
        const std::vector<float> b = sine(total, hz, 4500.0, 44100.0, 0.2);
        for (int32_t i = 0; i < total; ++i) {
            l[i] += a[i];
            r[i] += b[i];
        }
    }
    return {l, r};
}

double sideRms(const std::vector<std::vector<float>>& x, size_t from, size_t to)
{
    std::vector<float> s(x[0].size());
    for (size_t i = 0; i < s.size(); ++i) s[i] = x[0][i] - x[1][i];
    return rms(s, from, to);
}

struct CoreRig {
    CoreRig() : lane(4096, 2048) { core = StereoBoostCore::create(&params); }
    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& in)
    {
        return lane.run(in, [&](float* block) { core->process(blockOf(block, 2, lane.layout, &lane.work)); });
    }
    TestLane lane;
    StereoBoostParams params;
    AlignedPtr<StereoBoostCore> core;
};

}  // namespace

TEST(StereoBoostCore, BandEdgesAt2048)
{
    TestLane lane(2048, 1024);
    StereoBoostParams params;
    AlignedPtr<StereoBoostCore> core = StereoBoostCore::create(&params);
    std::vector<float> block(2 * kTestStride, 0.0f);
    core->process(blockOf(block.data(), 2, lane.layout, &lane.work));
    const int32_t expected[] = {3, 10, 12, 40, 48, 160, 192, 640};
    const BandShape* s = ModuleStateAccess<StereoBoostCore>::shapes(*core);
    const int32_t got[] = {s[1].edges.fallStart, s[1].edges.fallEnd,   s[2].edges.fallStart,
                           s[2].edges.fallEnd,   s[3].edges.fallStart, s[3].edges.fallEnd,
                           s[4].edges.fallStart, s[4].edges.fallEnd};
    for (int j = 0; j < 8; ++j) EXPECT_EQ(got[j], expected[j]) << j;
    EXPECT_EQ(s[5].edges.riseEnd, 640);
    EXPECT_EQ(s[5].edges.fallStart, 1025);
}

// A mono input has no side to boost: it comes back as it went in.
TEST(StereoBoostCore, MonoPasses)
{
    CoreRig rig;
    for (int k = 1; k <= 5; ++k) rig.params.bandLimit[k] = 6000.0f;
    const int32_t total = 50000;
    const std::vector<float> x = widePair(total)[0];
    const auto out = rig.run({x, x});
    double worst = 0.0;
    for (int32_t i = 8192; i < total - 8192; ++i) {
        ASSERT_EQ(out[0][i], out[1][i]);
        worst = std::max(worst, std::fabs(static_cast<double>(out[0][i]) - x[i]));
    }
    EXPECT_LT(worst, 0.05);
}

// The side ratio stays at or below the maximum increase; a negative maximum
// leaves it free.
TEST(StereoBoostCore, MaximumIncreaseCapsTheSide)
{
    const int32_t total = 60000;
    const auto in = widePair(total);
    const double before = sideRms(in, 20000, total - 8192);
    double after[2] = {};
    for (int k = 0; k < 2; ++k) {
        CoreRig rig;
        for (int b = 1; b <= 5; ++b) {
            rig.params.bandLimit[b] = 1000.0f;
            rig.params.recoverySpeed[b] = 5e-5f;
            rig.params.reductionSpeed[b] = 4e-4f;
        }
        rig.params.stereoMaxIncrease = k == 0 ? 3.0f : -1.0f;
        after[k] = sideRms(rig.run(in), 20000, total - 8192);
    }
    EXPECT_GT(after[0], 1.5 * before);
    EXPECT_LE(after[0], 3.0 * before * 1.01);
    EXPECT_GT(after[1], 3.5 * before);
}

TEST(StereoStft, EqualBlocksPassAndLouderBinsComeDown)
{
    TestLane lane(2048, 1024);
    std::unique_ptr<StereoStft> stft(new StereoStft());
    std::vector<float> ref(2 * kTestStride, 0.0f);
    for (int ch = 0; ch < 2; ++ch) {
        const std::vector<float> t = sine(2048, ch ? 700.0 : 1300.0, 8000.0);
        std::copy(t.begin(), t.end(), ref.begin() + ch * kTestStride);
    }
    std::vector<float> block = ref;
    limitToReference(*stft, lane, block.data(), ref.data(), 11, 1024, 1024, false);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            ASSERT_NEAR(block[ch * kTestStride + i], ref[ch * kTestStride + i], 25.0)
                << i;  // the Nyquist bins of the frames

    // Twice the reference comes down to it; the wide envelope (1.2 times,
    // spread to the neighbouring bins) lets more through.
    double level[2] = {};
    for (int wide = 0; wide < 2; ++wide) {
        std::vector<float> loud = ref;
        for (float& v : loud) v *= 2.0f;
        stft->setWideLimit(wide != 0);
        limitToReference(*stft, lane, loud.data(), ref.data(), 11, 0, 0, false);
        if (!wide) {
            for (int i = 300; i < 1700; ++i) ASSERT_NEAR(loud[i], ref[i], 0.02 * 8000.0) << i;
        }
        const std::vector<float> a(loud.begin() + 300, loud.begin() + 1700),
            b(ref.begin() + 300, ref.begin() + 1700);
        level[wide] = rms(a, 0, a.size()) / rms(b, 0, b.size());
        // The edge samples are the unlimited block.
        EXPECT_EQ(loud[0], 2.0f * ref[0]);
    }
    EXPECT_NEAR(level[0], 1.0, 0.02);
    EXPECT_GT(level[1], 1.19);
    EXPECT_LT(level[1], 2.0);
    stft->setWideLimit(false);
}

// An outer order below the stage's, or a pool without three free buffers,
// leaves the block as it is.
TEST(StereoStft, PassesWhatItCannotFrame)
{
    TestLane lane(2048, 1024);
    std::unique_ptr<StereoStft> stft(new StereoStft());
    std::vector<float> ref(2 * kTestStride, 1.0f), block(2 * kTestStride, 5.0f);
    const std::vector<float> copy = block;
    limitToReference(*stft, lane, block.data(), ref.data(), 7, 0, 0, false);
    EXPECT_EQ(block, copy);
    std::vector<float*> taken;
    for (int i = 0; i < max_ss - 2; ++i) taken.push_back(claim_ss(lane.pool));
    limitToReference(*stft, lane, block.data(), ref.data(), 11, 0, 0, false);
    EXPECT_EQ(block, copy);
    for (float* t : taken) release_ss(lane.pool, t);
    int freeBuffers = 0;
    for (int i = 0; i < max_ss; ++i) freeBuffers += !lane.pool->ss_inuse[i];
    EXPECT_EQ(freeBuffers, max_ss);  // the two it had taken went back
}

// The protection on a core that returns its input returns the input; with
// the switch on and no free scratch buffer the block passes.
TEST(ReverbProtection, IdentityCoreUnderProtection)
{
    TestLane lane(4096, 2048);
    ReverbProtectionSettings settings;
    settings.enabled = 1;
    std::unique_ptr<ReverbProtection> rp(new ReverbProtection(&settings));
    rp->prepare(chainBlockSpec());
    ASSERT_TRUE(ReverbProtectionState::core(*rp) && ReverbProtectionState::stft(*rp));
    ReverbProtectionState::params(*rp).bandProcessing = 0;
    const int32_t total = 40000;
    const auto in = widePair(total);
    const auto out = lane.run(in,
                              [&](float* block) { rp->process(blockOf(block, 2, lane.layout, &lane.work)); });
    for (int ch = 0; ch < 2; ++ch) {
        double worst = 0.0;
        for (int32_t i = 8192; i < total - 8192; ++i)
            worst = std::max(worst, std::fabs(static_cast<double>(out[ch][i]) - in[ch][i]));
        EXPECT_LT(worst, 5.0) << ch;
    }

    std::vector<float*> taken;
    while (float* t = claim_ss(lane.pool)) taken.push_back(t);
    ReverbProtectionState::params(*rp).bandProcessing = 1;
    std::vector<float> block(2 * kTestStride, 100.0f), copy = block;
    rp->process(blockOf(block.data(), 2, lane.layout, &lane.work));
    EXPECT_EQ(block, copy);
    for (float* t : taken) release_ss(lane.pool, t);
}

// The record follows the old multiband block: limits of band pairs summed,
// speeds averaged, the Stereo Boost controls copied.
TEST(ReverbProtection, RecordFromTheOldMultibandBlock)
{
    ReverbProtectionSettings settings;
    std::unique_ptr<ReverbProtection> rp(new ReverbProtection(&settings));
    EXPECT_EQ(ReverbProtectionState::params(*rp).bandLimit[1], 8192.0f);
    EXPECT_FLOAT_EQ(ReverbProtectionState::params(*rp).reductionSpeed[3], 0.03f);
    OldMultibandSettings mb;
    mb.stereoMaxIncrease = 2.0f;
    mb.decaySpeed[5] = 0.0002f;
    rp->refreshFrom(mb);
    const float limits[] = {13560, 14410, 13900, 8980, 3390};
    for (int k = 1; k <= 5; ++k)
        EXPECT_FLOAT_EQ(ReverbProtectionState::params(*rp).bandLimit[k], limits[k - 1]);
    EXPECT_FLOAT_EQ(ReverbProtectionState::params(*rp).recoverySpeed[2], 5e-5f);
    EXPECT_FLOAT_EQ(ReverbProtectionState::params(*rp).reductionSpeed[3], 0.0003f);
    EXPECT_EQ(ReverbProtectionState::params(*rp).stereoMaxIncrease, 2.0f);
}

// The gain loop with the mid and side trackers in one 256-bit register
// against the 128-bit form, bit for bit: the output and the meter sums of
// two cores over the same music-a blocks, with gains that move (low limits,
// quick speeds), with the increase capped or not and the side kept or not
// kept at least the original, and with NaN, infinities, -0, subnormals and
// huge samples in the programme.
TEST(StereoBoostCore, WideGainLoopIsTheFourLaneLoop)
{
    if (!useWideBoostLoop(true)) GTEST_SKIP() << "no 256-bit registers";
    std::vector<std::vector<float>> music = loopedPlanarMusic(1.0f, 40000);
    struct Setting {
        float limit, maxIncrease;
        uint8_t notBelow;
        bool awkward;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Setting& s : {Setting{6000.0f, 3.0f, 1, false}, Setting{300.0f, -1.0f, 0, false},
                             Setting{300.0f, 2.0f, 1, true}, Setting{1000.0f, -1.0f, 1, true}}) {
        std::vector<std::vector<float>> in = music;
        if (s.awkward) {
            const float values[] = {nan, -nan, INFINITY, -INFINITY, -0.0f, 1.0e-41f, -1.0e-40f, 3.0e38f};
            for (int32_t j = 0; j < 8; ++j) {
                in[j % 2][9000 + 2311 * j] = values[j];
                in[(j + 1) % 2][9100 + 2311 * j] = values[7 - j];
            }
        }
        std::vector<std::vector<float>> out[2];
        float meters[2][3];
        int32_t counts[2];
        for (int32_t wide = 0; wide < 2; ++wide) {
            useWideBoostLoop(wide != 0);
            CoreRig rig;
            for (int32_t b = 1; b <= 5; ++b) {
                rig.params.bandLimit[b] = s.limit;
                rig.params.recoverySpeed[b] = 5e-5f * static_cast<float>(b);
                rig.params.reductionSpeed[b] = 4e-4f * static_cast<float>(b);
            }
            rig.params.stereoMaxIncrease = s.maxIncrease;
            rig.params.stereoNotBelowOriginal = s.notBelow;
            rig.params.stereoMultiply = 1.5f;
            out[wide] = rig.run(in);
            StereoMeterSums& m = rig.core->stereoMeterSums();
            meters[wide][0] = m.level.load();
            meters[wide][1] = m.side.load();
            meters[wide][2] = m.boosted.load();
            counts[wide] = m.count.load();
        }
        useWideBoostLoop(true);
        for (int32_t ch = 0; ch < 2; ++ch)
            ASSERT_EQ(0, std::memcmp(out[0][ch].data(), out[1][ch].data(), sizeof(float) * out[0][ch].size()))
                << "limit " << s.limit << " channel " << ch << (s.awkward ? " awkward" : "");
        ASSERT_EQ(0, std::memcmp(meters[0], meters[1], sizeof meters[0])) << "limit " << s.limit;
        ASSERT_EQ(counts[0], counts[1]);
    }
}

}  // namespace velorin
