// The fast attack members' two gain computers in one loop give the bits of
// the fast computer's loop followed by the main computer's loop: every
// built fast attack member, alone and beside a second band, over blocks of
// music that carry their state, with odd lengths and commit points at both
// ends, and levels that hold NaN, infinities, zeros of both signs,
// subnormals and values past the float range's top, and a fast gain ratio
// of infinity and of -0.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "BandEngineKernelRig.h"
#include "BandEngineState.h"
#include "dynamics/BandEngine.h"
#include "dynamics/kernels/BandEngineKernelTable.h"
#include "support/TestSupport.h"

namespace velorin {
namespace {

using namespace bandkerneltest;

const std::vector<float>& music()
{
    static const std::vector<float> samples = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    return samples;
}

// Block geometry: length and overlap (commit = length - overlap).
struct Geometry {
    int32_t length;
    int32_t overlap;
};

constexpr Geometry kBlocks[] = {{4224, 1000}, {4217, 0}, {13, 13},    {4099, 2048},
                                {5, 2},       {1, 0},    {4096, 4096}};

// The level rows of band r in block k: a rectified, smoothed music channel
// (scaled per band), with the awkward values written over a stretch in the
// fourth block.
void fillBlock(BandEngine& e, std::vector<float>& band, int32_t r, int32_t k, int64_t& at)
{
    const std::vector<float>& x = music();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {nan, inf, -inf, 0.0f, -0.0f, 1e-40f, -1e-40f, 3.4e38f, -5.0f, 1.0f, nan, 1e30f};
    const Geometry g = kBlocks[k];
    float level = 0.0f;
    for (int32_t i = 0; i < kRow; ++i) {
        const size_t s = static_cast<size_t>((at + i) % static_cast<int64_t>(x.size() / 2)) * 2 + (r & 1);
        const float v = x[s] * (r == 0 ? 1.0f : 0.7f);
        level = std::max(std::fabs(v), level * 0.999f);
        e.detectorRow(0)[i] = level;
        e.heldRow(0)[i] = 0.8f * level;
        band[i] = v;
    }
    if (k == 3) {
        for (int32_t i = 0; i < 240; ++i) {
            const int32_t p = 1500 + 7 * i + r;
            e.detectorRow(0)[p] = odd[i % 12];
            if (i % 3 == 0) e.heldRow(0)[p] = odd[(i / 3) % 12];
        }
    }
    e.setBlock(g.length, g.overlap, 48000.0f);
    at += g.length - g.overlap;
}

// Everything a run leaves: the band rows, the gain rows, the states and
// meters, the histograms.
void collect(BandEngine& e, const std::vector<float>& band, std::vector<uint32_t>& out)
{
    auto bits = [&out](const float* p, int32_t n) {
        for (int32_t i = 0; i < n; ++i) out.push_back(std::bit_cast<uint32_t>(p[i]));
    };
    bits(band.data(), kRow);
    bits(e.finalGainRow(0), kRow);
    bits(BandEngineState::rawGain(e), kRow);
    const auto& st = BandEngineState::channels(e)[0];
    const float values[] = {st.gain,
                            st.fastGain,
                            st.fastGainAtEntry,
                            st.releaseRamp,
                            st.releaseIntegral,
                            st.fastReleaseRamp,
                            st.fastReleaseIntegral,
                            st.limiterGain,
                            st.burstHold,
                            st.gainMeter.load(),
                            st.appliedGainMeter.load(),
                            st.limiterMeter.load()};
    bits(values, static_cast<int32_t>(std::size(values)));
    for (const uint64_t h : st.gainHistogram) out.push_back(static_cast<uint32_t>(h));
    out.push_back(static_cast<uint32_t>(st.gainHistogramTotal));
}

// Trials of a deferred member: 0 look-ahead, 1 kept gain, 2 slew smoothing.
std::vector<uint32_t> runMember(const BandKernelRow& row, int32_t trial, bool pair, bool fused)
{
    const bool before = bandkernel::fuseComputerLoops(fused);
    Rig rigs[2];
    const float feedback[] = {0.0f, 1.0f, 0.5f};
    const float release[] = {0.0f, 1.0f, 0.4f};
    for (int32_t r = 0; r < 2; ++r) {
        Rig& rig = rigs[r];
        rig.sub.threshold = r == 0 ? 1000.0f : 1600.0f;
        rig.sub.feedback = feedback[static_cast<int32_t>(row.feedback)];
        rig.settings.continuousRelease = release[static_cast<int32_t>(row.release)];
        rig.settings.fastAttackOn = 1;
        rig.settings.releaseTargetBlend = row.releaseBlend ? 0.3f : 0.0f;
        rig.settings.releaseCurveWeight = row.releaseBlend ? 0.7f : 1.0f;
        rig.sub.limitBeforeCompress = row.limitBeforeCompress;
        rig.settings.lookaheadMs = row.deferGain && trial == 0 ? 1.0f : 0.0f;
        rig.settings.slewSmoothing = row.deferGain && trial == 2;
    }
    std::vector<uint32_t> out;
    int64_t at[2] = {0, 20000};
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(kBlocks)); ++k) {
        for (int32_t r = 0; r < 2; ++r) {
            fillBlock(rigs[r].e(), rigs[r].band, r, k, at[r]);
            rigs[r].e().refresh(row.deferGain && trial == 1 ? 1 : 0);
            // A fast gain ratio the settings never give, so that the blend
            // of the two gains meets infinity and NaN (0 x inf) too.
            if (k == 1)
                BandEngineState::values(rigs[r].e()).fastAttackRatio = std::numeric_limits<float>::infinity();
            if (k == 4) BandEngineState::values(rigs[r].e()).fastAttackRatio = -0.0f;
        }
        EXPECT_EQ(BandEngineState::member(rigs[0].e()), bandKernelMember(row)) << "k" << row.label;
        if (pair)
            rigs[0].e().runKernelWith(rigs[1].e(), 0);
        else
            rigs[0].e().runKernel(0);
        for (int32_t r = 0; r < (pair ? 2 : 1); ++r) collect(rigs[r].e(), rigs[r].band, out);
    }
    bandkernel::fuseComputerLoops(before);
    return out;
}

TEST(BandEngineComputerLoops, OneLoopGivesTheTwoLoopsBits)
{
    ASSERT_FALSE(music().empty());
    int32_t members = 0;
    for (const BandKernelRow& row : kBandKernelTable) {
        if (!row.built || !row.fastAttack) continue;
        ++members;
        for (int32_t trial = 0; trial < (row.deferGain ? 3 : 1); ++trial) {
            for (const bool pair : {false, true}) {
                const std::vector<uint32_t> a = runMember(row, trial, pair, true);
                const std::vector<uint32_t> b = runMember(row, trial, pair, false);
                ASSERT_EQ(a.size(), b.size());
                for (size_t i = 0; i < a.size(); ++i)
                    ASSERT_EQ(a[i], b[i])
                        << "k" << row.label << " trial " << trial << " pair " << pair << " at " << i;
            }
        }
    }
    EXPECT_GT(members, 30);
}

}  // namespace
}  // namespace velorin
