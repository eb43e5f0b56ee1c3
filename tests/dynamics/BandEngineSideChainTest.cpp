// The stand-alone engine's side-chain filter keeps its curve's bin weights
// from block to block: after every kind of change to what the curve is made
// from (band settings, a stored curve, the lower limit, the rate, the
// transform size) an engine that filtered blocks before gives the bits of
// an engine that filters its first block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/FftSpecs.h"
#include "dsp/FftWorkMemory.h"
#include "dynamics/BandEngine.h"

namespace velorin {
namespace {

constexpr int32_t kRow = BandEngine::kRow;

struct SideChainRig {
    AgcEngineSubSettings sub;
    CompressorTypeSettings settings;
    AlignedPtr<BandEngine> engine;
    std::vector<float> filtered = std::vector<float>(2 * kRow, 0.0f);
    std::vector<float> curve = std::vector<float>(kRow, -1.0f);

    SideChainRig()
    {
        settings.engine = &sub;
        engine = makeBandEngine(&settings);
    }
    // The filtered block of the engine (false: not filtered).
    bool filter(BandEngine& e, AgcEngineSubSettings& s, const std::vector<float>& block, int32_t order,
                float rate, const FftWorkMemory& work)
    {
        BandEngine::SideChainWork w;
        w.filtered = filtered.data();
        w.curve = curve.data();
        w.fftWork = work.fftBuffer;
        w.fftOrder = order;
        return e.filterSideChain(block.data(), 2, 1 << order, rate, s, w);
    }
};

TEST(BandEngineSideChain, KeptWeightsFollowEveryChangeOfTheCurve)
{
    initFftSpecs();
    FftWorkMemory work;
    ASSERT_TRUE(work.allocate(false));
    SideChainRig kept;
    ParametricEq& eq = kept.sub.sidechainEq;
    eq.bandSettings()->enabled = 1;
    eq.bandSettings()->gain[0] = 9.0f;
    eq.bandSettings()->frequency[0] = 1000.0f;
    eq.bandSettings()->q[0] = 2.0f;
    ParametricEq other;
    other.bandSettings()->enabled = 1;
    other.bandSettings()->gain[3] = -12.0f;
    other.bandSettings()->frequency[3] = 300.0f;
    float scratch[kRow];
    other.computeCurve(4096, scratch, 0, true, 48000.0f);

    std::vector<float> block(2 * kRow);
    for (int32_t i = 0; i < 2 * kRow; ++i)
        block[i] = 3000.0f * std::sin(0.07f * static_cast<float>(i)) +
                   800.0f * std::sin(0.9f * static_cast<float>(i));

    int32_t order = 12;
    float rate = 48000.0f;
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"first block", [] {}},
        {"nothing changed", [] {}},
        {"band gain", [&] { eq.bandSettings()->gain[0] = -6.0f; }},
        {"nothing changed again", [] {}},
        {"rate", [&] { rate = 44100.0f; }},
        {"transform size", [&] { order = 11; }},
        {"bands off, a stored curve",
         [&] {
             eq.bandSettings()->enabled = 0;
             eq.storeCurveFrom(other);
         }},
        {"the stored curve kept", [] {}},
        {"another stored curve, bands still off",
         [&] {
             other.bandSettings()->gain[3] = 7.0f;
             other.computeCurve(4096, scratch, 0, true, 48000.0f);
             eq.storeCurveFrom(other);
         }},
        {"lower limit", [&] { eq.setLowerLimitDb(-4.0f); }},
        {"bands on again", [&] { eq.bandSettings()->enabled = 1; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ASSERT_TRUE(kept.filter(*kept.engine, kept.sub, block, order, rate, work));
        // A new engine on a copy of the record: it has no weights yet.
        SideChainRig fresh;
        fresh.sub.sidechainEq = eq;
        ASSERT_TRUE(fresh.filter(*fresh.engine, fresh.sub, block, order, rate, work));
        const size_t n = static_cast<size_t>(1) << order;
        for (int32_t c = 0; c < 2; ++c)
            ASSERT_EQ(std::memcmp(kept.filtered.data() + c * kRow, fresh.filtered.data() + c * kRow,
                                  sizeof(float) * n),
                      0)
                << c;
    }
    // The filter did shape the block.
    EXPECT_NE(std::memcmp(kept.filtered.data(), block.data(), sizeof(float) * 2048), 0);
    work.release();
}

// The side-chain curve is resampled into the engine and the lent curve
// buffer, never into the settings record: after a first block has
// published the equaliser's curve, blocks at other transform sizes leave
// the record's bytes as they were, and each size's curve has the bits of
// an independent equaliser's curve with the same bands at that size.
TEST(BandEngineSideChain, CurveIsKeptByTheEngineNotTheRecord)
{
    initFftSpecs();
    FftWorkMemory work;
    ASSERT_TRUE(work.allocate(false));
    SideChainRig rig;
    PeqBandSettings& bands = *rig.sub.sidechainEq.bandSettings();
    bands.enabled = 1;
    bands.gain[0] = 6.0f;
    bands.frequency[0] = 1000.0f;
    ParametricEq reference;
    *reference.bandSettings() = bands;
    std::vector<float> block(2 * kRow);
    for (int32_t i = 0; i < 2 * kRow; ++i) block[i] = 1000.0f * std::sin(0.13f * static_cast<float>(i));

    ASSERT_TRUE(rig.filter(*rig.engine, rig.sub, block, 12, 48000.0f, work));
    std::vector<unsigned char> record(sizeof rig.sub);
    std::memcpy(record.data(), &rig.sub, sizeof rig.sub);
    for (const int32_t order : {11, 12, 10, 12}) {
        SCOPED_TRACE(order);
        const int32_t n = 1 << order;
        std::fill(rig.curve.begin(), rig.curve.end(), -1.0f);
        ASSERT_TRUE(rig.filter(*rig.engine, rig.sub, block, order, 48000.0f, work));
        std::vector<float> expected(n / 2 + 1);
        ASSERT_TRUE(reference.computeCurve(n, expected.data(), 0, true, 48000.0f));
        EXPECT_EQ(0, std::memcmp(rig.curve.data(), expected.data(), sizeof(float) * expected.size()));
        EXPECT_GT(rig.curve[n * 1000 / 48000], 5.0f) << "about 1 kHz";
        EXPECT_EQ(0, std::memcmp(record.data(), &rig.sub, sizeof rig.sub))
            << "the engine wrote into its settings record";
    }
    work.release();
}

}  // namespace
}  // namespace velorin
