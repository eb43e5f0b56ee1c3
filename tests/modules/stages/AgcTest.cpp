// The AGC's main entry (bands, chaining of its limiters, meters, knee,
// matrix options, order changes, scratch failures) and its separate bass
// and high stage (the high lift against a naive-DFT reference of its
// weighting, the rise rate, flat curves, runaway gains).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

#include "core/AlignedAlloc.h"
#include "core/ScratchPool.h"
#include "dynamics/AgcEngineSettings.h"
#include "modules/LaneTestSupport.h"
#include "modules/stages/Agc.h"

namespace velorin {

template <>
struct ModuleStateAccess<Agc> {
    template <class A>
    static auto& limiter(A& m)
    {
        return m.limiter;
    }
    template <class A>
    static auto& crossover(A& m)
    {
        return m.crossover;
    }
    template <class A>
    static auto& sideChainFilter(A& m)
    {
        return m.sideChainFilter;
    }
    template <class A>
    static auto& liftGain(A& m)
    {
        return m.liftGain;
    }
    template <class A>
    static auto& fullHighCurve(A& m)
    {
        return m.fullHighCurve;
    }
    template <class A>
    static auto& halfHighCurve(A& m)
    {
        return m.halfHighCurve;
    }
};
using AgcState = ModuleStateAccess<Agc>;

namespace {

using moduletest::Framing;
using moduletest::Lane;

// The AGC's context: the pairs of `in` into `out`, the spectrum room as the
// scratch rows.
BlockContext agcBlock(Lane& lane, float* in, float* out, float* spectrum)
{
    return withScratch(interleavedOf(blockOf(in, 2, lane.spec, &lane.work, nullptr, out)), spectrum);
}

// The separate bass and high stage on one block, the levelling selected
// again after it (as the chain's step does).
void liftSeparateBands(Agc& agc, const BlockContext& context)
{
    agc.selectEntry(Agc::Entry::SeparateBands);
    agc.process(context);
    agc.selectEntry(Agc::Entry::Level);
}

struct AgcRig {
    AgcRig()
    {
        emphasis.reset();
        engine.threshold = 8192.0f;
        settings.emphasis = &emphasis;
        settings.engine = &engine;
        agc = makeAligned<Agc>(&settings);
        agc->prepare(chainBlockSpec());
        spectrum.assign(2 * 8200 + 64, 0.0f);
    }

    // Blocks [first, last) of the framing through the main entry.
    std::vector<float> run(Lane& lane, const std::vector<float>& signal, int32_t blocks)
    {
        Framing framing(lane.spec, signal);
        std::vector<float> in(2 * moduletest::kStride);
        std::vector<float> out(in.size());
        for (int32_t b = 0; b < blocks; ++b) {
            framing.pairs(b, in.data());
            agc->process(agcBlock(lane, in.data(), out.data(), spectrum.data()));
        }
        return out;
    }

    EmphasisSettings emphasis;
    AgcEngineSubSettings engine;
    AgcSettings settings;
    AlignedPtr<Agc> agc;
    std::vector<float> spectrum;
};

// A programme with bass, mids and highs.
std::vector<float> programme(int64_t frames, float scale)
{
    std::vector<float> s(2 * static_cast<size_t>(frames));
    const std::vector<float> noise = moduletest::stereoNoise(frames, 1.0f, 11);
    for (int64_t t = 0; t < frames; ++t) {
        const double ph = 2.0 * M_PI * static_cast<double>(t) / 44100.0;
        for (int c = 0; c < 2; ++c)
            s[2 * t + c] = scale * static_cast<float>(0.5 * std::sin(80.0 * ph + c) +
                                                      0.3 * std::sin(1000.0 * ph) + 0.2 * noise[2 * t + c]);
    }
    return s;
}

}  // namespace

TEST(Agc, BandsMetersAndChainedLimiters)
{
    Lane lane;
    lane.geometry(4096, 2048);
    const std::vector<float> signal = programme(4096 + 2048 * 6, 3000.0f);
    struct Case {
        int32_t bands;
        float ratioBoost;
    };
    for (const Case& c : {Case{1, 0.5f}, Case{2, 0.5f}, Case{3, 0.5f}, Case{2, 0.0f}, Case{3, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << c.bands << " bands, ratio boost " << c.ratioBoost);
        AgcRig rig;
        rig.settings.bandCount = c.bands;
        rig.settings.ratioBoost = c.ratioBoost;
        const std::vector<float> out = rig.run(lane, signal, 6);
        ASSERT_TRUE(lane.poolFree());
        const Agc& agc = *rig.agc;
        const int32_t frames[4] = {AgcState::limiter(agc)[0]->readouts().frameCounter,
                                   AgcState::limiter(agc)[1]->readouts().frameCounter,
                                   AgcState::limiter(agc)[2]->readouts().frameCounter,
                                   AgcState::limiter(agc)[3]->readouts().frameCounter};
        EXPECT_EQ(frames[0], 12);
        EXPECT_EQ(frames[1], c.bands > 1 && c.ratioBoost > 0.0f ? 12 : 0);  // full-band analysis
        EXPECT_EQ(frames[2], c.bands > 1 ? 12 : 0);
        EXPECT_EQ(frames[3], c.bands > 2 ? 12 : 0);
        // The analysing limiter writes no applied gain; the meter is the
        // largest of the limiters that did.
        EXPECT_EQ(AgcState::limiter(agc)[1]->readouts().peakAppliedGain[0], 0.0f);
        for (int ch = 0; ch < 2; ++ch) {
            float want = AgcState::limiter(agc)[0]->readouts().peakAppliedGain[ch];
            if (c.bands > 1) want = std::max(want, AgcState::limiter(agc)[2]->readouts().peakAppliedGain[ch]);
            if (c.bands > 2) want = std::max(want, AgcState::limiter(agc)[3]->readouts().peakAppliedGain[ch]);
            EXPECT_EQ(agc.gainMeters()[ch], want);
            EXPECT_GT(agc.gainMeters()[ch], 1.0f);  // a quiet programme is raised
        }
        // The limiters run in percent scale on the shared options.
        EXPECT_EQ(AgcState::limiter(agc)[0]->options().scaledMode, 1);
        EXPECT_EQ(AgcState::limiter(agc)[0]->options().slowRelease, 1);
        EXPECT_EQ(AgcState::limiter(agc)[0]->options().levelNormaliser, 512.0f);
        EXPECT_EQ(AgcState::limiter(agc)[0]->options().ratioEnable,
                  c.bands > 1 && c.ratioBoost > 0.0f ? 1 : 0);
        if (c.bands > 1) {
            EXPECT_NEAR(AgcState::limiter(agc)[2]->options().ceiling[0], 1.2f * 8192.0f * 0.65f, 0.01f);
            EXPECT_EQ(AgcState::limiter(agc)[2]->options().importFloor, 1);
        }
        if (c.bands > 2) {
            EXPECT_EQ(AgcState::limiter(agc)[3]->imports().rowLink[5],
                      &AgcState::limiter(agc)[2]->readouts().rowSegmentRatio[5]);
            EXPECT_EQ(AgcState::limiter(agc)[3]->options().linkEnable, 1);
        }
        const double gain = moduletest::rmsOf(out, 0, 4096) / 3000.0;
        EXPECT_GT(gain, 0.5) << "the output is the processed block";
        for (float v : out) ASSERT_TRUE(std::isfinite(v));
    }
}

// A ratio of 1 or less mixes all of unity gain in: the block passes. The
// default ratio (1000) runs the hard kernel.
TEST(Agc, RatioSetsTheKnee)
{
    Lane lane;
    lane.geometry(4096, 2048);
    const std::vector<float> signal = programme(4096 + 2048 * 3, 20000.0f);
    std::vector<float> in(2 * moduletest::kStride);
    Framing(lane.spec, signal).pairs(3, in.data());
    for (float ratio : {0.5f, 1.0f, 1000.0f}) {
        SCOPED_TRACE(ratio);
        AgcRig rig;
        rig.settings.bandCount = 1;
        rig.engine.ratio = ratio;
        rig.agc->setStartupGain(0.01f);
        std::vector<float> out(in.size());
        rig.agc->process(agcBlock(lane, in.data(), out.data(), rig.spectrum.data()));
        int differing = 0;
        for (int i = 0; i < 2 * 4096; ++i) differing += out[i] != in[i];
        if (ratio <= 1.0f)
            EXPECT_EQ(differing, 0);
        else
            EXPECT_GT(differing, 4096);  // a loud programme is turned down
    }
}

TEST(Agc, MatrixLinksTheChannelsItsOwnWay)
{
    Lane lane;
    lane.geometry(2048, 1024);
    AgcRig rig;
    rig.settings.bandCount = 3;
    rig.settings.channelLink = 0.3f;
    rig.settings.stereoLink = 1;
    rig.settings.matrix = 1;
    rig.settings.channelMix = -2.0f;
    rig.run(lane, programme(2048 * 3, 2000.0f), 2);
    for (int i = 0; i < 4; ++i) {
        const StftLimiter& l = *AgcState::limiter(*rig.agc)[i];
        EXPECT_EQ(l.options().channelLink, 1.0f) << i;
        EXPECT_EQ(l.options().stereoLink, 0) << i;
        EXPECT_EQ(l.options().crossChannel, 1) << i;
        EXPECT_EQ(l.options().crossChannelAmount, 0.0f) << i;
    }
}

// A block order change reconfigures the crossovers and the side-chain
// filter before any filtering; every order gives a finite, raised block.
TEST(Agc, BlockOrderChangeReconfiguresTheFilters)
{
    Lane lane;
    AgcRig rig;
    rig.settings.bandCount = 3;
    rig.agc->setStartupGain(0.01f);
    for (int32_t length : {4096, 1024, 2048, 512}) {
        SCOPED_TRACE(length);
        lane.geometry(length, length / 2);
        const std::vector<float> out = rig.run(lane, programme(length * 4, 1000.0f), 3);
        for (const AlignedPtr<FftProcessor>& c : AgcState::crossover(*rig.agc))
            EXPECT_EQ(c->fftSize(), length);
        EXPECT_EQ(AgcState::sideChainFilter(*rig.agc)->fftSize(), length);
        for (int i = 0; i < 2 * length; ++i) ASSERT_TRUE(std::isfinite(out[i])) << i;
        EXPECT_GT(moduletest::rmsOf(out, length / 4, length * 3 / 4), 1000.0 * 0.3);
    }
}

// All or none: with one free scratch buffer one band runs, two bands (three
// buffers) pass the block and give back what they took.
TEST(Agc, ScratchShortagePassesTheBlock)
{
    Lane lane;
    lane.geometry(1024, 512);
    std::vector<float*> taken;
    for (int i = 0; i < max_ss - 1; ++i) taken.push_back(claim_ss(lane.pool));
    const std::vector<float> signal = programme(1024 * 2, 20000.0f);
    std::vector<float> in(2 * moduletest::kStride);
    Framing(lane.spec, signal).pairs(0, in.data());
    for (int32_t bands : {1, 2, 3}) {
        SCOPED_TRACE(bands);
        AgcRig rig;
        rig.settings.bandCount = bands;
        rig.agc->setStartupGain(0.001f);
        std::vector<float> out(in.size(), 0.0f);
        rig.agc->process(agcBlock(lane, in.data(), out.data(), rig.spectrum.data()));
        EXPECT_EQ(std::equal(out.begin(), out.begin() + 2048, in.begin()), bands > 1);
        EXPECT_EQ(rig.agc->gainMeters()[0],
                  bands > 1 ? 1.0f : AgcState::limiter(*rig.agc)[0]->readouts().peakAppliedGain[0]);
        EXPECT_FALSE(lane.pool->ss_inuse[max_ss - 1]) << "the free buffer is free again";
    }
    for (float* b : taken) release_ss(lane.pool, b);
}

TEST(Agc, StartupGainSetsEveryLimiter)
{
    AgcRig rig;
    AgcState::liftGain(*rig.agc)[3] = 2.0f;
    rig.agc->setStartupGain(0.0025f);
    for (const AlignedPtr<StftLimiter>& l : AgcState::limiter(*rig.agc)) {
        EXPECT_EQ(l->readouts().gainState[1], 0.0025f);
        EXPECT_EQ(l->readouts().slowGainState[0], 0.0025f);
    }
    EXPECT_EQ(AgcState::liftGain(*rig.agc)[3], 1.0f);
}

// ---- The separate bass and high stage ----

namespace {

// The high lift's source: the block with bins below m times the full high
// curve, by a naive DFT.
std::vector<double> highWeighted(const std::vector<float>& pairs, int32_t n, const float* curve, int32_t m)
{
    std::vector<double> out(2 * n);
    for (int c = 0; c < 2; ++c) {
        std::vector<std::complex<double>> bins(n / 2 + 1);
        for (int32_t k = 0; k <= n / 2; ++k) {
            std::complex<double> sum = 0;
            for (int32_t i = 0; i < n; ++i) {
                const double ph = -2.0 * M_PI * static_cast<double>((static_cast<int64_t>(k) * i) % n) / n;
                sum += static_cast<double>(pairs[2 * i + c]) *
                       std::complex<double>(std::cos(ph), std::sin(ph));
            }
            bins[k] = sum * (k < m ? static_cast<double>(curve[k]) : 1.0);
        }
        for (int32_t i = 0; i < n; ++i) {
            double v = bins[0].real() + bins[n / 2].real() * ((i % 2) ? -1.0 : 1.0);
            for (int32_t k = 1; k < n / 2; ++k) {
                const double ph = 2.0 * M_PI * static_cast<double>((static_cast<int64_t>(k) * i) % n) / n;
                v += 2.0 * (bins[k].real() * std::cos(ph) - bins[k].imag() * std::sin(ph));
            }
            out[2 * i + c] = v / n;
        }
    }
    return out;
}

}  // namespace

// With the high path alone and the lift held at its largest value, the
// output is the input plus (maximum - 1) x the high-weighted input; no bass
// limiter runs and the bass meters are 0.
TEST(AgcSeparateBands, HighPathLiftsByTheHighWeightedInput)
{
    Lane lane;
    lane.geometry(1024, 512);
    AgcRig rig;
    rig.settings.separateHigh = 1;
    rig.settings.highRise = 1e5f;  // the lift reaches its largest value at once
    rig.settings.highMaxGain = 2.0f;
    rig.settings.highOffset = 0.5f;
    // A bass-heavy programme: the high-weighted version needs far more gain.
    std::vector<float> signal(2 * 1024 * 6);
    const std::vector<float> noise = moduletest::stereoNoise(1024 * 6, 200.0f, 5);
    for (int t = 0; t < 1024 * 6; ++t)
        for (int c = 0; c < 2; ++c)
            signal[2 * t + c] = 8000.0f * std::sin(2.0 * M_PI * 60.0 * t / 44100.0 + c) + noise[2 * t + c];
    Framing framing(lane.spec, signal);
    std::vector<float> in(2 * moduletest::kStride);
    std::vector<float> out(in.size());
    for (int32_t b = 0; b < 8; ++b) {
        framing.pairs(b % 6, in.data());
        liftSeparateBands(*rig.agc, agcBlock(lane, in.data(), out.data(), rig.spectrum.data()));
    }
    ASSERT_TRUE(lane.poolFree());
    const Agc& agc = *rig.agc;
    EXPECT_EQ(AgcState::limiter(agc)[5]->readouts().frameCounter, 0);
    EXPECT_GT(AgcState::limiter(agc)[6]->readouts().frameCounter, 0);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(agc.liftMeters()[j], 0.0f);
    EXPECT_EQ(agc.liftMeters()[4], 2.0f);
    EXPECT_EQ(agc.liftMeters()[6], agc.liftMeters()[4]);

    const int32_t h = static_cast<int32_t>(1024.0f * 4000.0f / 44100.0f + 0.5f);
    const int32_t m = std::min(512, (h + 7) / 8 * 8);
    const std::vector<double> g = highWeighted(in, 1024, AgcState::fullHighCurve(agc), m);
    for (int32_t i = 64; i < 1024; i += 7) {
        for (int c = 0; c < 2; ++c) {
            const double want = in[2 * i + c] + g[2 * i + c];
            ASSERT_NEAR(out[2 * i + c], want, 0.02 + 1e-4 * std::fabs(want)) << i;
        }
    }
}

// The lifts rise by at most 1 + rise x 44100 / rate x release rate a sample
// (1 + 2.0959999e-5 with the defaults at 44.1 kHz); a runaway lift restarts
// at 1.0; the state kept is the one where the next block starts.
TEST(AgcSeparateBands, LiftRiseRateAndRunawayGains)
{
    Lane lane;
    lane.geometry(4096, 2048, 44100.0f, false);  // unwindowed blocks
    // Bass only and never near zero: the high-weighted version needs more
    // gain at every sample.
    std::vector<float> signal(2 * 4096 * 2);
    for (int t = 0; t < 4096 * 2; ++t)
        for (int c = 0; c < 2; ++c)
            signal[2 * t + c] = 6000.0f + 3000.0f * std::sin(2.0 * M_PI * 60.0 * t / 44100.0 + c);
    std::vector<float> in(2 * moduletest::kStride);
    std::vector<float> out(in.size());
    Framing(lane.spec, signal).pairs(1, in.data());
    const float q = 1.0f + 2.0959999e-5f;
    for (float start : {1.0f, std::numeric_limits<float>::quiet_NaN(), 5e27f}) {
        SCOPED_TRACE(start);
        AgcRig rig;
        rig.settings.separateHigh = 1;
        rig.settings.highOffset = 0.0f;
        for (int b = 0; b < 4; ++b)
            liftSeparateBands(*rig.agc, agcBlock(lane, in.data(), out.data(), rig.spectrum.data()));
        AgcState::liftGain(*rig.agc)[2] = start;
        liftSeparateBands(*rig.agc, agcBlock(lane, in.data(), out.data(), rig.spectrum.data()));
        EXPECT_NEAR(AgcState::liftGain(*rig.agc)[2], std::pow(q, 2048.0f), 1e-5f);
        EXPECT_EQ(AgcState::liftGain(*rig.agc)[0], 1.0f);  // the bass path is off
    }
}

TEST(AgcSeparateBands, FlatCurvesAndNoPath)
{
    Lane lane;
    lane.geometry(1024, 512);
    AgcRig rig;
    rig.settings.separateHigh = 1;
    rig.settings.highFrequency = 0.0f;  // corner bin 0: flat curves
    const std::vector<float> signal = programme(1024 * 3, 3000.0f);
    std::vector<float> in(2 * moduletest::kStride);
    std::vector<float> out(in.size());
    Framing(lane.spec, signal).pairs(1, in.data());
    liftSeparateBands(*rig.agc, agcBlock(lane, in.data(), out.data(), rig.spectrum.data()));
    for (int k = 0; k < Agc::kCurveBins; ++k) {
        ASSERT_EQ(AgcState::fullHighCurve(*rig.agc)[k], 1.0f) << k;
        ASSERT_EQ(AgcState::halfHighCurve(*rig.agc)[k], 1.0f) << k;
    }
    rig.settings.separateHigh = 0;
    liftSeparateBands(*rig.agc, agcBlock(lane, in.data(), out.data(), rig.spectrum.data()));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2048, in.begin()));
    for (float m : rig.agc->liftMeters()) EXPECT_EQ(m, 0.0f);
}

}  // namespace velorin
