// The fixture of the composite clipper's unit tests: a clipper at order 10
// and 48 kHz with a real lane encoder (pilot, subcarrier and RDS), two
// channel rows and a flat envelope, with tone makers (one definition for
// the test files that share it).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "clipping/CompositeClipper.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "fm/FmTestSupport.h"
#include "tests/clipping/CompositeState.h"

namespace velorin {
namespace compositetest {

using namespace fmtest;

constexpr float kFs = 48000.0f;
constexpr int32_t kOrder = 10;
constexpr int32_t kN = 1 << kOrder;

// The SSE switch set for a scope and put back afterwards.
class SseSwitch {
public:
    explicit SseSwitch(bool on) : saved(useSse.load()) { useSse.store(on); }
    ~SseSwitch() { useSse.store(saved); }

private:
    bool saved;
};

class Composite : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFftSpecs();
        memory.allocate(false);
        clipper = CompositeClipper::create(&settings);
        ASSERT_TRUE(clipper);
        clipper->setOrder(kOrder);
        clipper->setSampleRate(kFs);
        clipper->attachWorkMemory(memory);
        CompositeState::secondFftBuffer(*clipper) = memory.fftBuffer;
        frame = std::make_unique<CompositeFrame>(kOrder + 2, 4.0f * kFs);
        encoders.generator->setRate(4.0f * kFs);
        encoders.generator->setBitSource(&bits);
        CarrierSettings s = carriersOn(false);
        // Twice: the first block's carriers start half-way (its overlap has
        // no predecessor).
        encoders.synthesize(s, *frame);
        encoders.synthesize(s, *frame);
        if (!(encoders.lane->sampleRate() > 0.0f)) encoders.lane->setSampleRate(4.0f * kFs);
        CompositeState::encoder(*clipper) = encoders.lane.get();
        for (int c = 0; c < 2; ++c) channel[c].assign(4 * kN + 64, 0.0f);
        envelope.assign(kN + 64, 1.0f);
    }
    void TearDown() override
    {
        clipper.reset();
        memory.release();
    }
    float* const* pair()
    {
        pointers[0] = channel[0].data();
        pointers[1] = channel[1].data();
        return pointers;
    }
    // Tones periodic in the block: bin k of an N-point transform at fs.
    void tones(const std::vector<std::pair<int, float>>& left,
               const std::vector<std::pair<int, float>>& right)
    {
        for (int32_t i = 0; i < kN; ++i) {
            float l = 0.0f;
            float r = 0.0f;
            for (const auto& [k, a] : left) l += a * static_cast<float>(std::sin(kTwoPi * k * i / kN));
            for (const auto& [k, a] : right) r += a * static_cast<float>(std::sin(kTwoPi * k * i / kN + 0.3));
            channel[0][i] = l;
            channel[1][i] = r;
        }
    }
    // Loud and wide-band: fourteen tones a channel, bins 9 to 330 (the right
    // channel 5 bins above), the block clips well above full deviation.
    void loudWideBandTones()
    {
        std::vector<std::pair<int, float>> left;
        std::vector<std::pair<int, float>> right;
        for (int k = 9; k < 330; k += 23) {
            left.push_back({k, 4200.0f});
            right.push_back({k + 5, 3600.0f});
        }
        tones(left, right);
    }
    // The peak of the composite that the encoder builds from the channels,
    // at the RF rate, in per cent of full deviation (4,096).
    double compositePeakPercent()
    {
        std::vector<float> a(CompositeClipper::kEncoderFloats), b(CompositeClipper::kEncoderFloats);
        clipper->upsampleStereo4x(MaskPart::WholeBlock, channel[0].data(), channel[1].data(), a.data(),
                                  b.data());
        CompositeState::encoder(*clipper)->encode(FramePart::WholeBlock, a.data(), b.data(), kN, 0);
        std::vector<float> rf(CompositeClipper::kMpxFloats);
        clipper->upsampleComposite4x(MaskPart::WholeBlock, a.data(), rf.data());
        double peak = 0.0;
        for (int32_t i = 0; i < 16 * kN; ++i) peak = std::max(peak, std::fabs(static_cast<double>(rf[i])));
        return 100.0 * peak / 4096.0;
    }

    ClipperSettings settings;
    FftWorkMemory memory;
    AlignedPtr<CompositeClipper> clipper;
    EncoderPair encoders;
    PrbsSource bits;
    std::unique_ptr<CompositeFrame> frame;
    std::vector<float> channel[2];
    std::vector<float> envelope;
    float* pointers[2] = {nullptr, nullptr};
};

}  // namespace compositetest
}  // namespace velorin
