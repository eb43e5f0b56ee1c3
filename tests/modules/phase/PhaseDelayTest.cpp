// The block FIR convolver (both methods, both sizes) against a direct
// double-precision convolution through the real block framing, its rebuild
// and dry-countdown rules, and the phase delay's design.
#include <gtest/gtest.h>

#include <memory>

#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/phase/BlockFirConvolver.h"
#include "modules/phase/ConvolverState.h"
#include "modules/phase/PhaseDelay.h"

namespace velorin {

template <>
struct ModuleStateAccess<PhaseDelay> {
    static auto& core(PhaseDelay& m) { return m.core; }
};
using PhaseDelayState = ModuleStateAccess<PhaseDelay>;

namespace {

// One convolver call on one channel of the lane's block geometry.
template <class Convolver>
void filterWith(Convolver& core, TestLane& lane, float* block, uint8_t* toggle, float designValue, bool slow)
{
    core.setDesign(designValue, slow);
    core.process(blockOf(block, 1, lane.layout, &lane.work, toggle));
}

// y[i] for i in [from, to) of the direct convolution of the whole signal
// (0 elsewhere); taps[j] weights the sample n - 1 - j back (newest last).
std::vector<double> directConvolution(const std::vector<float>& x, const std::vector<float>& taps,
                                      size_t from, size_t to)
{
    const size_t n = taps.size();
    std::vector<double> y(x.size(), 0.0);
    for (size_t i = from; i < to; ++i) {
        double s = 0.0;
        for (size_t j = 0; j < n; ++j) {
            const size_t back = n - 1 - j;
            if (i >= back) s += static_cast<double>(taps[j]) * x[i - back];
        }
        y[i] = s;
    }
    return y;
}

// Largest |a - b| over [from, to) relative to the largest |b| there.
double relativeError(const std::vector<float>& a, const std::vector<double>& b, size_t from, size_t to)
{
    double err = 0.0, peak = 0.0;
    for (size_t i = from; i < to; ++i) {
        err = std::max(err, std::fabs(a[i] - b[i]));
        peak = std::max(peak, std::fabs(b[i]));
    }
    return err / peak;
}

template <class Core>
AlignedPtr<Core> coreWith(const std::vector<float>& taps)
{
    AlignedPtr<Core> core = makeAligned<Core>();
    core->prepare(chainBlockSpec());
    float* storage = core->tapStorage();
    for (size_t j = 0; j < taps.size(); ++j) storage[j] = taps[j];
    core->setTapCounts(0, static_cast<int32_t>(taps.size()));
    return core;
}

struct ReferenceCase {
    const char* name;
    int32_t length;
    int32_t overlap;
    int32_t taps;
    bool slow;
    bool large;  // the reverb's sizes
    int32_t samples;
};

}  // namespace

// Both methods, in the normal and the full-overlap framing, for both sizes,
// equal the direct convolution of the whole signal once the dry blocks after
// the first rebuild have passed; the slow method across its ring's wrap.
TEST(BlockFirConvolver, EqualsDirectConvolutionThroughTheFraming)
{
    const ReferenceCase cases[] = {
        {"fft normal", 4096, 1024, 700, false, false, 60000},
        {"fft full overlap", 4096, 3072, 2500, false, false, 40000},
        {"fft short blocks", 512, 128, 12288, false, false, 40000},
        {"slow normal", 1024, 256, 300, true, false, 30000},
        {"fft reverb size", 4096, 3072, 30000, false, true, 60000},
        {"slow reverb ring wrap", 4096, 1024, 64, true, true, 70000},
    };
    for (const ReferenceCase& c : cases) {
        TestLane lane(c.length, c.overlap);
        std::vector<float> taps = noise(c.taps, 1.0, 11);
        for (int32_t j = 0; j < c.taps; ++j)
            taps[j] *= static_cast<float>(std::exp(-4.0 * (c.taps - 1 - j) / c.taps));
        const std::vector<float> x = noise(c.samples, 8000.0, 5);
        uint8_t toggle = 0;
        std::vector<std::vector<float>> out;
        size_t settled = 0;
        auto run = [&](auto& core) {
            out = lane.run({x}, [&](float* block) { filterWith(*core, lane, block, &toggle, 0.0f, c.slow); });
            // Blocks that passed dry after the rebuild, and the filter's
            // response to the first block, whose head has no block before it.
            const bool dry = !c.slow && c.length - c.overlap > 3 * c.length / 8;
            settled = static_cast<size_t>(dry ? ConvolverState::size(*core) : 0) +
                      static_cast<size_t>(c.taps + 2 * c.length);
        };
        if (c.large) {
            auto core = coreWith<StereoReverbCore>(taps);
            run(core);
            if (c.slow) {
                EXPECT_GE(c.samples, StereoReverbCore::kMaxTaps) << "the ring must wrap";
            }
        } else {
            auto core = coreWith<PhaseDelayCore>(taps);
            run(core);
        }
        const size_t to = static_cast<size_t>(c.samples - c.length);
        ASSERT_LT(settled + 1000, to) << c.name;
        const auto expected = directConvolution(x, taps, settled, to);
        EXPECT_LT(relativeError(out[0], expected, settled, to), 1e-4) << c.name << " from " << settled;
    }
}

// A convolver's arrays start on zeroed pages that its construction leaves
// alone; a used convolver after reset() (and a rebuild) filters a signal to
// the same bits as a new one.
TEST(BlockFirConvolver, ResetFiltersLikeANewConvolver)
{
    TestLane lane(4096, 1024);
    std::vector<float> taps = noise(3000, 1.0, 31);
    const std::vector<float> first = noise(30000, 8000.0, 32);
    const std::vector<float> x = noise(30000, 8000.0, 33);
    uint8_t toggle = 0;
    const auto filter = [&](AlignedPtr<PhaseDelayCore>& core, const std::vector<float>& signal) {
        return lane.run({signal},
                        [&](float* block) { filterWith(*core, lane, block, &toggle, 0.0f, false); })[0];
    };
    AlignedPtr<PhaseDelayCore> fresh = coreWith<PhaseDelayCore>(taps);
    EXPECT_EQ(ConvolverState::dryCountdown(*fresh), 0);
    EXPECT_EQ(fresh->filterLength(), 3000);
    const std::vector<float> expected = filter(fresh, x);

    AlignedPtr<PhaseDelayCore> used = coreWith<PhaseDelayCore>(taps);
    filter(used, first);
    used->reset();
    used->setTapCounts(0, 3000);
    toggle = 0;
    const std::vector<float> again = filter(used, x);
    ASSERT_EQ(again.size(), expected.size());
    for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(again[i], expected[i]) << i;
}

// The first call rebuilds without the changed flag; a rebuild with C = N =
// 4,096 and S = 16,384 passes four blocks dry; the full-overlap framing with
// C <= 3N/8 passes none; n = 0 gives silence; one channel leaves channel 1.
TEST(BlockFirConvolver, RebuildDryBlocksSilenceAndOneChannel)
{
    {
        TestLane lane(4096, 0);
        auto core = makeAligned<PhaseDelayCore>();
        core->prepare(chainBlockSpec());
        float* taps = ConvolverState::taps(*core);
        for (int32_t j = 0; j < 5000; ++j) taps[j] = j == 4999 ? 0.5f : 0.0f;
        ConvolverState::leadingTaps(*core) = 0;
        ConvolverState::trailingTaps(*core) = 5000;
        std::vector<float> block(2 * kTestStride);
        uint8_t toggle = 0;
        int32_t dry = 0;
        for (int32_t b = 0; b < 6; ++b) {
            const std::vector<float> x = noise(4096, 1000.0, 20 + b);
            std::copy(x.begin(), x.end(), block.begin());
            filterWith(*core, lane, block.data(), &toggle, 0.0f, false);
            if (std::equal(x.begin(), x.end(), block.begin())) ++dry;
        }
        EXPECT_EQ(ConvolverState::rebuildCount(*core), 1);
        EXPECT_EQ(ConvolverState::size(*core), 16384);
        EXPECT_EQ(dry, 4);
    }
    {
        TestLane lane(4096, 3072);
        auto core = makeAligned<PhaseDelayCore>();
        core->prepare(chainBlockSpec());
        ConvolverState::leadingTaps(*core) = 0;
        ConvolverState::trailingTaps(*core) = 0;
        std::vector<float> block(2 * kTestStride, 0.0f);
        const std::vector<float> x = noise(4096, 1000.0, 3);
        std::copy(x.begin(), x.end(), block.begin());
        for (int32_t i = 0; i < 4096; ++i) block[kTestStride + i] = 123.0f;
        uint8_t toggle = 0;
        filterWith(*core, lane, block.data(), &toggle, 0.0f, false);
        EXPECT_EQ(ConvolverState::dryCountdown(*core), 0);
        EXPECT_EQ(ConvolverState::rebuildCount(*core), 1);
        EXPECT_EQ(maxAbs(std::vector<float>(block.begin(), block.begin() + 4096), 0, 4096), 0.0);
        for (int32_t i = 0; i < 4096; ++i) ASSERT_EQ(block[kTestStride + i], 123.0f);
        // A new design value forces a rebuild; the same one does not.
        filterWith(*core, lane, block.data(), &toggle, 0.0f, false);
        filterWith(*core, lane, block.data(), &toggle, 0.5f, false);
        EXPECT_EQ(ConvolverState::rebuildCount(*core), 2);
    }
}

TEST(PhaseDelay, FlatCurveIsASixteenSampleDelay)
{
    auto settings = std::make_unique<PhaseDelaySettings>();
    settings->curve.setDefaults();
    TestLane lane(4096, 1024);
    auto module = makeAligned<PhaseDelay>(settings.get());
    EXPECT_FALSE(module->ready());
    ASSERT_TRUE(module->prepare(chainBlockSpec()));
    ASSERT_TRUE(module->ready());
    EXPECT_EQ(module->latency(), 0);
    const std::vector<float> x = noise(50000, 8000.0, 9);
    uint8_t toggle = 0;
    const auto out = lane.run(
        {x, x}, [&](float* block) { module->process(blockOf(block, 2, lane.layout, &lane.work, &toggle)); });
    EXPECT_EQ(module->lastDesign().spread, 16);
    EXPECT_EQ(module->lastDesign().lookahead, 16);
    EXPECT_EQ(module->lastDesign().fadeOut, 8);
    EXPECT_EQ(PhaseDelayState::core(*module)->filterLength(), 32);
    EXPECT_EQ(module->latency(), 16);
    for (int32_t c = 0; c < 2; ++c)
        for (size_t i = 20000; i < 45000; ++i) ASSERT_NEAR(out[c][i], x[i - 16], 0.5) << i;

    // Lookahead 0: no look-ahead and no fade-out; only the slope: F moves, L stays.
    settings->lookahead = 0.0f;
    std::vector<float> block(2 * kTestStride, 0.0f);
    module->process(blockOf(block.data(), 2, lane.layout, &lane.work, &toggle));
    EXPECT_EQ(module->latency(), 0);
    EXPECT_EQ(module->lastDesign().fadeOut, 0);
    settings->lookahead = 1.0f;
    settings->lookaheadSlope = 1.0f;
    module->process(blockOf(block.data(), 2, lane.layout, &lane.work, &toggle));
    EXPECT_EQ(module->latency(), 16);
    EXPECT_EQ(module->lastDesign().fadeOut, 16);
    // Not finite: the defaults.
    settings->lookahead = std::numeric_limits<float>::quiet_NaN();
    settings->lookaheadSlope = std::numeric_limits<float>::infinity();
    module->process(blockOf(block.data(), 2, lane.layout, &lane.work, &toggle));
    EXPECT_EQ(module->lastDesign().lookahead, 16);
    EXPECT_EQ(module->lastDesign().fadeOut, 8);
}

// Long delays: the window end past the design buffer is cut without a fade,
// spans above 12,288 taps are cut, and the result stays finite.
TEST(PhaseDelay, LongCurvesAreCut)
{
    struct Case {
        float ms;
        int32_t bins;  // bins 0 .. bins - 1 at ms, the rest at 0
        float lookahead;
        int32_t end;
        int32_t taps;
    };
    // -200 ms: A = 8192 + 200 x 55.125 = 19,217 lies past the buffer.
    // 300 ms with Lookahead 2: the window starts at 1 and spans 16,382.
    const Case cases[] = {{-200.0f, PhaseDelay::kCurveBins, 1.0f, 16383, 16383 - 6109},
                          {300.0f, 100, 2.0f, 16383, 12288}};
    for (const Case& c : cases) {
        auto settings = std::make_unique<PhaseDelaySettings>();
        settings->curve.setDefaults();
        TestLane lane(4096, 1024);
        auto module = makeAligned<PhaseDelay>(settings.get());
        ASSERT_TRUE(module->prepare(chainBlockSpec()));
        std::vector<float> curve(PhaseDelay::kCurveBins, 0.0f);
        std::fill(curve.begin(), curve.begin() + c.bins, c.ms);
        module->attachWorkMemory(lane.work);
        module->designFromCurve(curve.data(), 44100.0f, c.lookahead, 0.5f);
        EXPECT_EQ(module->lastDesign().end, c.end) << c.ms;
        EXPECT_EQ(PhaseDelayState::core(*module)->filterLength(), c.taps) << c.ms;
        const std::vector<float> x = noise(4096, 8000.0, 2);
        std::vector<float> block(2 * kTestStride, 0.0f);
        std::copy(x.begin(), x.end(), block.begin());
        uint8_t toggle = 0;
        filterWith(*PhaseDelayState::core(*module), lane, block.data(), &toggle, c.lookahead, false);
        for (int32_t i = 0; i < 4096; ++i) ASSERT_TRUE(std::isfinite(block[i]));
    }
}

}  // namespace velorin
