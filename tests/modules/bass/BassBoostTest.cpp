// The bass boost on music and tones through the lanes' framing.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/bass/BassBoost.h"
#include "modules/bass/BassSine.h"
#include "platform/VectorForms.h"
#include "support/MusicData.h"

namespace velorin {

template <>
struct ModuleStateAccess<BassBoost> {
    static auto& bassIn(BassBoost& m) { return m.bassIn; }
    static auto& bassOut(BassBoost& m) { return m.bassOut; }
    static auto& bassInHold(BassBoost& m) { return m.bassInHold; }
    static auto& bassOutHold(BassBoost& m) { return m.bassOutHold; }
};
using BassBoostState = ModuleStateAccess<BassBoost>;

namespace {

constexpr int32_t kStride = 4224;

std::vector<std::vector<float>> musicChannels(size_t frames)
{
    const auto music = musicFrames();
    frames = std::min(frames, music.size() / 2);
    std::vector<std::vector<float>> in(2, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i) {
        in[0][i] = music[2 * i];
        in[1][i] = music[2 * i + 1];
    }
    return in;
}

struct Boost {
    BassBoostSettings settings;
    AlignedPtr<BassBoost> module;
    uint8_t blockFlag = 0;

    std::vector<std::vector<float>> run(TestLane& lane, const std::vector<std::vector<float>>& in)
    {
        module = makeAligned<BassBoost>(&settings);
        module->prepare(chainBlockSpec());
        std::vector<float> pairs(2 * kStride);
        const int32_t n = lane.length();
        return lane.run(in, [&](float* b) {
            for (int32_t i = 0; i < n; ++i) {
                pairs[2 * i] = b[i];
                pairs[2 * i + 1] = b[kStride + i];
            }
            module->setBlockFlag(blockFlag);
            {
                BlockContext c = blockOf(pairs.data(), 2, lane.layout, &lane.work);
                c.interleaved = true;
                module->process(c);
            }
            for (int32_t i = 0; i < n; ++i) {
                b[i] = pairs[2 * i];
                b[kStride + i] = pairs[2 * i + 1];
            }
        });
    }
};

// Largest difference where the framing covers every sample with whole
// blocks (the first and last block are left out).
double maxDifference(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b,
                     size_t edge)
{
    double d = 0.0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = edge; i + edge < a[c].size(); ++i)
            d = std::max(d, std::fabs(static_cast<double>(a[c][i]) - b[c][i]));
    return d;
}

}  // namespace

// No strength (or no quick-setting scale) returns the input, with the out
// meters equal to the in meters, at long and short (extended) blocks.
TEST(BassBoost, NoStrengthReturnsTheInput)
{
    const auto in = musicChannels(32768);
    struct Case {
        int32_t length;
        float amount, scale;
    };
    for (const Case c : {Case{4096, 0.0f, 1.0f}, Case{4096, 1.0f, 0.0f}, Case{512, 0.0f, 1.0f}}) {
        TestLane lane(c.length, c.length / 2);
        Boost b;
        b.settings.amount = c.amount;
        b.settings.strengthScale = c.scale;
        const auto out = b.run(lane, in);
        EXPECT_LT(maxDifference(out, in, c.length), 0.05) << c.length;
        EXPECT_GT(BassBoostState::bassIn(*b.module)[0], 0.0f);
        EXPECT_FLOAT_EQ(BassBoostState::bassOut(*b.module)[0], BassBoostState::bassIn(*b.module)[0]);
        EXPECT_FLOAT_EQ(BassBoostState::bassOutHold(*b.module)[1], BassBoostState::bassInHold(*b.module)[1]);
    }
}

// Drive 0 is drive 0.01; a strength near 1 subtracts the clean bass with
// factor 1, so only the added part scales with it; difference with the
// block flag gives that added part alone.
TEST(BassBoost, DriveFloorUnityStrengthAndDifference)
{
    TestLane lane(4096, 2048);
    const auto in = musicChannels(32768);
    Boost zero, floor;
    zero.settings.drive = 0.0f;
    floor.settings.drive = 0.01f;
    EXPECT_EQ(zero.run(lane, in), floor.run(lane, in));

    Boost one, near, added;
    near.settings.amount = 1.005f;
    added.settings.legacyDifference = 1;
    added.blockFlag = 1;
    const auto y1 = one.run(lane, in);
    const auto y2 = near.run(lane, in);
    const auto d = added.run(lane, in);
    double worst = 0.0, scale = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < in[c].size(); ++i) {
            worst = std::max(worst, std::fabs((y2[c][i] - y1[c][i]) - 0.005 * d[c][i]));
            scale = std::max(scale, std::fabs(static_cast<double>(d[c][i])));
        }
    EXPECT_GT(scale, 100.0);
    EXPECT_LT(worst, 1e-3 * scale);

    Boost flagless;
    flagless.settings.legacyDifference = 1;
    EXPECT_EQ(flagless.run(lane, in), y1);
}

// A loud 60 Hz tone is saturated: harmonics appear at 180 Hz, the band
// above the harmonics band is left as it was, and silence gives nothing.
TEST(BassBoost, SaturatesTheBassOnly)
{
    TestLane lane(4096, 2048);
    const int32_t total = 1 << 15;
    auto low = sine(total, 60.0, 30000.0);
    const auto high = sine(total, 2000.0, 3000.0);
    for (int32_t i = 0; i < total; ++i) low[i] += high[i];
    Boost b;
    b.settings.drive = 2.0f;
    const auto out = b.run(lane, {low, low});
    EXPECT_GT(windowedAmplitude(out[0], 8192, 16384, 180.0), 30.0);
    EXPECT_NEAR(windowedAmplitude(out[0], 8192, 16384, 2000.0), 3000.0, 3.0);

    Boost quiet;
    const std::vector<float> silence(total, 0.0f);
    for (const auto& ch : quiet.run(lane, {silence, silence}))
        for (float v : ch) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(BassBoostState::bassOutHold(*quiet.module)[0], 0.0f);
}

namespace {

// The four-lane sine of the floats from..to (magnitudes as bits, both
// signs, `step` apart, groups padded with the last) against the library's
// sinf bit for bit; returns the mismatches. A group the four-lane form
// leaves to the library must hold a value outside the range or one whose
// rounding it can't settle, which `libraryGroups` counts.
int64_t sineMismatches(uint32_t from, uint32_t to, uint32_t step, int64_t& libraryGroups)
{
    int64_t mismatches = 0;
    for (const uint32_t sign : {0u, 0x80000000u}) {
        for (uint64_t a = from; a <= to; a += 4ull * step) {
            alignas(16) float in[4], out[4];
            for (uint32_t l = 0; l < 4; ++l)
                in[l] = std::bit_cast<float>(static_cast<uint32_t>(std::min<uint64_t>(a + l * step, to)) |
                                             sign);
            bool toLibrary = false;
            _mm_store_ps(out, bassSineFour(_mm_load_ps(in), toLibrary));
            if (toLibrary) {
                ++libraryGroups;
                continue;
            }
            for (int32_t l = 0; l < 4; ++l)
                mismatches += std::bit_cast<uint32_t>(out[l]) != std::bit_cast<uint32_t>(std::sin(in[l]));
        }
    }
    return mismatches;
}

constexpr uint32_t kHalfPiBits = 0x3fc90fdbu;  // 1.5707964f, the clamp of the sine's arguments

}  // namespace

// The four-lane sine against the library: every float next to the branch
// points (2^-12, 0.75, pi/4, the clamp), zeros and subnormals, and one
// float in 1,009 over the range; NaN and values beyond the clamp go to the
// library. The whole range (2,140,267,416 floats) is the disabled test
// below (about 30 processor seconds).
TEST(BassBoost, FourLaneSineIsTheLibrarysSine)
{
    if (!wideRegistersAvailable()) GTEST_SKIP() << "no 256-bit registers";
    int64_t libraryGroups = 0;
    for (const uint32_t edge : {0u, 0x39800000u, 0x3f400000u, 0x3f490fdbu, kHalfPiBits - 4096u}) {
        const uint32_t from = edge < 4096u ? 0u : edge - 4096u;
        EXPECT_EQ(sineMismatches(from, std::min(edge + 4096u, kHalfPiBits), 1, libraryGroups), 0) << edge;
    }
    EXPECT_EQ(sineMismatches(0, kHalfPiBits, 1009, libraryGroups), 0);
    EXPECT_LT(libraryGroups, 64);
    for (const float outside :
         {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
          std::bit_cast<float>(kHalfPiBits + 1), std::numeric_limits<float>::infinity()}) {
        bool toLibrary = false;
        bassSineFour(_mm_setr_ps(0.5f, outside, 0.25f, 1.0f), toLibrary);
        EXPECT_TRUE(toLibrary) << outside;
    }
}

TEST(BassBoost, DISABLED_FourLaneSineIsTheLibrarysSineOverTheWholeRange)
{
    if (!wideRegistersAvailable()) GTEST_SKIP() << "no 256-bit registers";
    int64_t libraryGroups = 0;
    EXPECT_EQ(sineMismatches(0, kHalfPiBits, 1, libraryGroups), 0);
    EXPECT_LT(libraryGroups, 4096);
}

}  // namespace velorin
