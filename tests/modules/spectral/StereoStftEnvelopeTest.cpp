// The short-time stage's bin envelope, taken four bins at a time for the
// narrow limit, gives the same bits as the bin-by-bin chain it replaces:
// measures spread over twelve decades, silent bins, and a measure that is
// not finite (which takes the chain itself).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/spectral/StereoStft.h"
#include "modules/spectral/StereoStftState.h"

namespace velorin {

using StftState = ModuleStateAccess<StereoStft>;

namespace {

// The chain: each bin at least `a` times its neighbour's envelope, upward
// then downward, from the stage's own measures.
void chainEnvelope(const float* measure, int32_t h, float a, float spread, std::vector<float>& forward,
                   std::vector<float>& envelope)
{
    forward.assign(h, 0.0f);
    envelope.assign(h, 0.0f);
    forward[0] = measure[0];
    for (int32_t i = 1; i < h; ++i)
        forward[i] = std::max(std::max(measure[i], spread * measure[i - 1]), a * forward[i - 1]);
    envelope[h - 1] = forward[h - 1];
    for (int32_t i = h - 2; i >= 0; --i)
        envelope[i] = std::max(std::max(forward[i], spread * forward[i + 1]), a * envelope[i + 1]);
    envelope[0] *= 100.0f;
    envelope[1] *= 8.0f;
    envelope[2] *= 2.0f;
}

uint32_t bitsOf(float x)
{
    uint32_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

}  // namespace

TEST(StereoStftEnvelope, FourBinsAtATimeMatchTheChainBitForBit)
{
    std::unique_ptr<StereoStft> stft(new StereoStft());
    const int32_t h = stft->halfSize();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> decade(-6.0f, 6.0f);
    std::uniform_real_distribution<float> phase(0.0f, 6.2831853f);
    struct Case {
        const char* name;
        bool wide;
        int32_t silentEvery;  // every n-th reference bin silent; 0: none
        bool nanBin;
    };
    const Case cases[] = {
        {"narrow", false, 0, false},
        {"narrow, silent bins", false, 3, false},
        {"narrow, one bin NaN", false, 0, true},
        {"wide", true, 0, false},
    };
    for (const Case& c : cases) {
        for (int32_t trial = 0; trial < 20; ++trial) {
            std::vector<float> ref(2 * StereoStft::kStride, 0.0f), proc(2 * StereoStft::kStride, 0.0f);
            for (int32_t ch = 0; ch < 2; ++ch) {
                for (int32_t k = 0; k < h; ++k) {
                    const bool silent = c.silentEvery > 0 && k % c.silentEvery == 0;
                    const float r = silent ? 0.0f : std::pow(10.0f, decade(rng));
                    const float p = phase(rng);
                    ref[ch * StereoStft::kStride + 2 * k] = r * std::cos(p);
                    ref[ch * StereoStft::kStride + 2 * k + 1] = r * std::sin(p);
                    proc[ch * StereoStft::kStride + 2 * k] = std::pow(10.0f, decade(rng));
                }
            }
            if (c.nanBin) ref[2 * (trial % h)] = std::numeric_limits<float>::quiet_NaN();
            stft->setWideLimit(c.wide);
            stft->limitBinMagnitudes(ref.data(), ref.data() + StereoStft::kStride, proc.data(),
                                     proc.data() + StereoStft::kStride, trial % 2 == 1);
            std::vector<float> forward, envelope;
            chainEnvelope(StftState::measure(*stft), h, c.wide ? 0.75f : 0.5f, c.wide ? 1.0f : 0.0f, forward,
                          envelope);
            for (int32_t k = 0; k < h; ++k) {
                ASSERT_EQ(bitsOf(StftState::forwardEnvelope(*stft)[k]), bitsOf(forward[k]))
                    << c.name << " bin " << k;
                ASSERT_EQ(bitsOf(StftState::envelope(*stft)[k]), bitsOf(envelope[k]))
                    << c.name << " bin " << k;
            }
        }
    }
}

// create builds on zeroed storage without clearing, the constructor clears
// storage of any contents: both start silent and limit a block alike.
TEST(StereoStft, CreatedAndConstructedStagesStartAlike)
{
    const auto dirtyHeap = [] {
        for (int round = 0; round < 3; ++round) {
            void* dirty = allocAligned64(static_cast<int32_t>(sizeof(StereoStft)));
            ASSERT_NE(dirty, nullptr);
            std::memset(dirty, 0x5A, sizeof(StereoStft));
            freeAligned(dirty);
        }
    };
    dirtyHeap();
    AlignedPtr<StereoStft> created = StereoStft::create();
    dirtyHeap();
    std::unique_ptr<StereoStft> constructed(new StereoStft());
    ASSERT_NE(created, nullptr);
    const auto silent = [](const float* a, size_t n) {
        return std::all_of(a, a + n, [](float v) { return v == 0.0f; });
    };
    for (const StereoStft* stft :
         {static_cast<const StereoStft*>(created.get()), static_cast<const StereoStft*>(constructed.get())}) {
        EXPECT_TRUE(
            silent(&StftState::windows(*stft)[0][0], StereoStft::kWindowTables * StereoStft::kWindowLength));
        EXPECT_TRUE(silent(StftState::envelope(*stft), StereoStft::kWindowLength));
        EXPECT_TRUE(silent(StftState::forwardEnvelope(*stft), StereoStft::kWindowLength));
        EXPECT_TRUE(silent(StftState::measure(*stft), StereoStft::kWindowLength));
        EXPECT_EQ(stft->limitEnabled(), true);
        EXPECT_EQ(StftState::windowsPending(*stft), 1);
        EXPECT_EQ(stft->fftOrder(), StereoStft::kOrder);
    }
    TestLane lane(2048, 1024);
    std::vector<float> ref(2 * kTestStride, 0.0f);
    for (int ch = 0; ch < 2; ++ch) {
        const std::vector<float> t = sine(2048, ch ? 900.0 : 1700.0, 8000.0);
        std::copy(t.begin(), t.end(), ref.begin() + ch * kTestStride);
    }
    std::vector<float> a(ref.size()), b(ref.size());
    for (size_t i = 0; i < a.size(); ++i) a[i] = b[i] = 3.0f * ref[i] + static_cast<float>(i % 7);
    const std::vector<float> unprocessed = a;
    BlockInfo info = lane.layout;
    info.fftOrder = 11;
    info.overlap = 512;
    info.tailOverlap = 512;
    const auto limit = [&](StereoStft& stft, float* block) {
        BlockContext c = blockOf(block, 2, info, &lane.work);
        c.pool = lane.pool;
        c.reference = ref.data();
        stft.setMaxMode(false);
        stft.process(c);
    };
    limit(*created, a.data());
    limit(*constructed, b.data());
    EXPECT_NE(a, unprocessed);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::memcmp(StftState::windows(*created), StftState::windows(*constructed),
                          sizeof StftState::windows(*created)),
              0);
}

}  // namespace velorin
