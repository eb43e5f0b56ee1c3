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

}  // namespace
}  // namespace velorin
