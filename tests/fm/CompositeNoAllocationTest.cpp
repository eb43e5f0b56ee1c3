// The composite clipper's block work allocates nothing: its clip pass with
// the RF mask (measurement, soft-clip table, loop) over the whole block and
// over each half, with the one-track and the four-lane loops, and the FM
// path's RF limiter, block after block, with a real lane encoder; the
// allocations of the calling thread are counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "clipping/CompositeClipper.h"
#include "core/CpuFeatures.h"
#include "fm/FmTestSupport.h"
#include "support/AllocationCounter.h"
#include "tests/clipping/CompositeState.h"

namespace velorin {

namespace {

constexpr int32_t kOrder = 12;
constexpr int32_t kN = 1 << kOrder;
constexpr float kFs = 48000.0f;
constexpr int32_t kStride = 4224;

}  // namespace

TEST(CompositeNoAllocation, ClipPassesAndTheFmPathAllocateNothing)
{
    using namespace fmtest;
    EncoderPair encoders;
    PrbsSource bits;
    CompositeFrame frame(kOrder + 2, 4.0f * kFs);
    encoders.generator->setRate(4.0f * kFs);
    encoders.generator->setBitSource(&bits);
    const CarrierSettings carriers = carriersOn(false);
    encoders.synthesize(carriers, frame);
    encoders.synthesize(carriers, frame);
    if (!(encoders.lane->sampleRate() > 0.0f)) encoders.lane->setSampleRate(4.0f * kFs);

    ClipperSettings settings;
    FftWorkMemory memory;
    FftWorkMemory second;
    ASSERT_TRUE(memory.allocate(false));
    ASSERT_TRUE(second.allocate(false));
    {
        AlignedPtr<CompositeClipper> clipper = CompositeClipper::create(&settings);
        ASSERT_TRUE(clipper);
        clipper->setOrder(kOrder);
        clipper->setSampleRate(kFs);
        clipper->attachWorkMemory(memory);
        CompositeState::secondFftBuffer(*clipper) = second.fftBuffer;
        CompositeState::encoder(*clipper) = encoders.lane.get();

        // Loud wide-band stereo (it clips and exceeds the mask).
        std::vector<float> channel[2];
        for (int c = 0; c < 2; ++c) {
            channel[c].assign(4 * kN + 64, 0.0f);
            for (int32_t i = 0; i < kN; ++i)
                for (int k = 9; k < 1300; k += 91)
                    channel[c][i] += 2500.0f *
                                     static_cast<float>(std::sin(2.0 * M_PI * (k + 5 * c) * i / kN));
        }
        const std::vector<float> loud[2] = {channel[0], channel[1]};
        float* pair[2] = {channel[0].data(), channel[1].data()};
        std::vector<float> envelope(kN + 64, 1.0f);
        CompositeState::maskFirstIteration(*clipper) = 0;
        CompositeState::analysisFraction(*clipper) = 0.9f;

        std::vector<float> block(2 * kStride, 0.0f);
        std::vector<float> window(kN), weight(kN, 1.0f);
        for (int32_t i = 0; i < kN; ++i)
            window[i] = static_cast<float>(std::pow(std::sin(M_PI * i / kN), 2.0));
        FmPathBlock b;
        b.count = kN;
        b.overlapCount = kN / 2;
        b.hop = kN / 2;
        b.order = kOrder;
        b.rate = kFs;
        b.window = window.data();
        b.weight = weight.data();

        auto blockWork = [&] {
            for (const MaskPart part : {MaskPart::WholeBlock, MaskPart::FirstHalf, MaskPart::SecondHalf}) {
                for (int32_t i = 0; i < 3; ++i) {
                    for (int c = 0; c < 2; ++c) channel[c] = loud[c];
                    clipper->clipPass(part, part == MaskPart::WholeBlock, pair, envelope.data(),
                                      i == 0 ? 1 : 2, 8192.0f, 0.0f, 1.0f, i, 3, 1, 0, 0);
                }
            }
            for (int32_t i = 0; i < kN; ++i) {
                block[i] = 2.0f * window[i] * loud[0][i];
                block[kStride + i] = 2.0f * window[i] * loud[1][i];
            }
            runFmPath(*clipper, b, memory, block.data(), encoders.lane.get());
            CompositeState::secondFftBuffer(*clipper) = second.fftBuffer;  // the FM path lets go of it
        };
        // The counter sees this thread's allocations.
        testsupport::resetCountedThreadAllocations();
        testsupport::countThisThread(true);
        auto probe = std::make_unique<std::vector<float>>(64);
        testsupport::countThisThread(false);
        ASSERT_GT(testsupport::countedThreadAllocations(), 0);
        probe.reset();
        for (const bool lanes : {false, true}) {
            SCOPED_TRACE(lanes ? "four-lane loops" : "one-track loops");
            const bool saved = useSse.load();
            useSse.store(lanes);
            blockWork();  // the first block of each form may build its tables
            testsupport::resetCountedThreadAllocations();
            testsupport::countThisThread(true);
            for (int k = 0; k < 3; ++k) blockWork();
            testsupport::countThisThread(false);
            useSse.store(saved);
            EXPECT_EQ(testsupport::countedThreadAllocations(), 0);
        }
        // The passes did work: the composite was clipped.
        EXPECT_FALSE(channel[0] == loud[0]);
    }
    memory.release();
    second.release();
}

}  // namespace velorin
