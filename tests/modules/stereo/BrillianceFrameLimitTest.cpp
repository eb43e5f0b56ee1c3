// The brilliance module's frame limit against a reference, written to a row
// of its own: the bits of the limit in place, the signal left as it was,
// and, at block orders the limit does not run at, the signal itself in the
// row (whatever the row held before).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "clipping/AdvancedClipper.h"
#include "clipping/ClipperSettings.h"
#include "core/AlignedAlloc.h"
#include "dsp/FftWorkMemory.h"
#include "tests/support/TestSupport.h"

namespace velorin {

namespace {

std::vector<float> randomRow(float scale, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-scale, scale);
    std::vector<float> x(AdvancedClipper::kStride + 8);
    for (float& v : x) v = u(rng);
    return x;
}

struct FrameLimiter {
    FrameLimiter()
    {
        settings.setDefaults();
        ensureFftSpecs();
        clipper = makePrepared<AdvancedClipper>(BlockSpec{}, &settings, -1, false, true, nullptr, -1);
        work.allocate(false);
    }
    ~FrameLimiter() { work.release(); }
    FrameLimiter(const FrameLimiter&) = delete;
    FrameLimiter& operator=(const FrameLimiter&) = delete;

    ClipperSettings settings;
    AlignedPtr<AdvancedClipper> clipper;
    FftWorkMemory work;
    std::vector<float> frame = std::vector<float>(2 * 4096 + 8);
};

}  // namespace

TEST(BrillianceFrameLimit, OwnOutputRowGivesTheInPlaceBits)
{
    struct Case {
        int32_t order;
        bool octave;
        bool limits;  // the order is one the limit runs at
    };
    const Case cases[] = {{12, true, true},  {12, false, true}, {11, true, true},
                          {10, false, true}, {9, false, false}, {7, true, false}};
    const std::vector<float> reference = randomRow(1000.0f, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        const size_t bytes = sizeof(float) * (size_t{1} << c.order);
        const std::vector<float> signal = randomRow(6000.0f, 40u + static_cast<unsigned>(c.order));
        FrameLimiter inPlace, separate;
        ASSERT_TRUE(inPlace.clipper && separate.clipper);
        std::vector<float> want = signal;
        inPlace.clipper->limitFramesToReference(inPlace.work, c.order, inPlace.frame.data(), want.data(),
                                                reference.data(), c.octave);
        std::vector<float> source = signal;
        std::vector<float> limited(signal.size(), -7.0f);
        separate.clipper->limitFramesToReference(separate.work, c.order, separate.frame.data(), source.data(),
                                                 limited.data(), reference.data(), c.octave);
        EXPECT_EQ(std::memcmp(limited.data(), want.data(), bytes), 0);
        EXPECT_EQ(std::memcmp(source.data(), signal.data(), sizeof(float) * signal.size()), 0);
        EXPECT_EQ(std::memcmp(want.data(), signal.data(), bytes) != 0, c.limits);
    }
}

}  // namespace velorin
