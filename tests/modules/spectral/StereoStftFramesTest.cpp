// The short-time stage's frames, paired or with single transforms, with
// their eight-value loops (where the processor keeps 256-bit registers)
// against the four-value loops, bit for bit: music at every block order,
// fade, measure and envelope, and blocks of values that are not finite,
// signed zeros and subnormals.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "modules/ModuleTestSupport.h"
#include "modules/spectral/StereoStft.h"
#include "modules/spectral/StereoStftState.h"
#include "support/TestSupport.h"

namespace velorin {

namespace {

struct FormsBack {
    ~FormsBack() { useWideStftFrames(true); }
};

struct Setting {
    int32_t order;
    int32_t fadeIn;
    int32_t fadeOut;
    bool maxMode;
    bool wide;
    bool firstOnly;
};

// One stage call (paired transforms or single ones) on copies of the block
// and its reference; returns the output (both channels, stride 4,224).
std::vector<float> limited(const Setting& s, bool paired, const std::vector<float>& block,
                           const std::vector<float>& reference)
{
    TestLane lane(4096, 2048);
    AlignedPtr<StereoStft> stft = StereoStft::create();
    std::vector<float> x = block;
    std::vector<float> out(block.size(), -7.0f);
    BlockInfo info = lane.layout;
    info.fftOrder = s.order;
    info.overlap = s.fadeIn;
    info.tailOverlap = s.fadeOut;
    BlockContext c = blockOf(x.data(), 2, info, &lane.work);
    c.pool = lane.pool;
    c.reference = reference.data();
    stft->setPairedTransforms(paired);
    stft->setMaxMode(s.maxMode);
    stft->setWideLimit(s.wide);
    stft->setFirstChannelOnly(s.firstOnly);
    EXPECT_TRUE(ModuleStateAccess<StereoStft>::processInto(*stft, c, out.data()));
    return out;
}

// Both forms of one call; true where the outputs are the same bits.
// Which of two NaN operands an addition or a product returns is the
// operand order the compiler picked for the four-value loop. The shipped
// build's order is the one the wide loops keep; the sanitizer build (-O1)
// may pick the other, so there two NaNs count as equal.
bool sameNaNUnderSanitizers([[maybe_unused]] float a, [[maybe_unused]] float b)
{
#if defined(__SANITIZE_ADDRESS__)
    return std::isnan(a) && std::isnan(b);
#else
    return false;
#endif
}

::testing::AssertionResult formsAgree(const Setting& s, const std::vector<float>& block,
                                      const std::vector<float>& reference)
{
    for (const bool paired : {true, false}) {
        useWideStftFrames(false);
        const std::vector<float> four = limited(s, paired, block, reference);
        useWideStftFrames(true);
        const std::vector<float> eight = limited(s, paired, block, reference);
        for (size_t i = 0; i < four.size(); ++i) {
            if (std::memcmp(&four[i], &eight[i], sizeof(float)) != 0 &&
                !sameNaNUnderSanitizers(four[i], eight[i]))
                return ::testing::AssertionFailure() << (paired ? "paired" : "single") << ", value " << i
                                                     << ": " << four[i] << " against " << eight[i];
        }
    }
    return ::testing::AssertionSuccess();
}

const Setting kSettings[] = {
    {12, 0, 0, false, false, false},   {12, 2048, 2048, true, false, false},
    {12, 300, 17, false, true, false}, {11, 1000, 0, true, true, false},
    {10, 9, 5000, false, false, true}, {8, 0, 0, false, false, false},
    {8, 100, 100, true, false, false}, {9, 40, 0, false, true, true},
};

}  // namespace

TEST(StereoStftFrames, EightValueLoopsGiveTheFourValueBitsOnMusic)
{
    FormsBack back;
    if (!useWideStftFrames(true)) GTEST_SKIP() << "no 256-bit registers";
    for (const char* name : {"music-a.wav", "music-b.wav"}) {
        const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/" + name);
        ASSERT_GT(music.size(), 2u * 12 * 4096) << name;
        for (int b = 0; b < 6; ++b) {
            // The reference is a block of the music; the processed block is
            // louder with a later block of the music mixed in, so the
            // limit acts on many bins.
            std::vector<float> reference(2 * kTestStride, 0.0f), block(2 * kTestStride, 0.0f);
            for (int32_t ch = 0; ch < 2; ++ch) {
                for (int32_t i = 0; i < 4096; ++i) {
                    const float r = music[2 * (b * 8192 + i) + ch];
                    const float later = music[2 * (b * 8192 + 4096 + i) + ch];
                    reference[ch * kTestStride + i] = r;
                    block[ch * kTestStride + i] = 1.7f * r + 0.6f * later;
                }
            }
            for (const Setting& s : kSettings) {
                SCOPED_TRACE(testing::Message() << name << " block " << b << " order " << s.order << " fades "
                                                << s.fadeIn << "/" << s.fadeOut << " max " << s.maxMode
                                                << " wide " << s.wide << " first only " << s.firstOnly);
                EXPECT_TRUE(formsAgree(s, block, reference));
            }
        }
    }
}

// NaNs of several payloads, infinities, signed zeros and subnormals in the
// block, the reference or both, alone and scattered over quiet noise.
TEST(StereoStftFrames, EightValueLoopsGiveTheFourValueBitsOnAwkwardValues)
{
    FormsBack back;
    if (!useWideStftFrames(true)) GTEST_SKIP() << "no 256-bit registers";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float payloadNan = std::bit_cast<float>(0x7FC01234u);
    const float negativeNan = std::bit_cast<float>(0xFFC00777u);
    struct Case {
        const char* name;
        float value;
        int32_t every;  // 0: every sample of the block
        bool inBlock, inReference;
    };
    const Case cases[] = {
        {"NaN in the block", nan, 997, true, false},
        {"NaNs of two payloads", payloadNan, 613, true, true},
        {"a negative NaN in the reference", negativeNan, 1500, false, true},
        {"+inf in both", inf, 2000, true, true},
        {"-inf in the block", -inf, 331, true, false},
        {"-0 everywhere", -0.0f, 0, true, true},
        {"+0 block, -0 reference", -0.0f, 0, false, true},
        {"subnormals everywhere", tiny, 0, true, true},
        {"subnormals scattered", -3.0f * tiny, 7, true, false},
    };
    const std::vector<float> quietL = noise(4096, 1e-3, 71);
    const std::vector<float> quietR = noise(4096, 2e-3, 72);
    for (const Case& c : cases) {
        std::vector<float> reference(2 * kTestStride, 0.0f), block(2 * kTestStride, 0.0f);
        for (int32_t ch = 0; ch < 2; ++ch) {
            for (int32_t i = 0; i < 4096; ++i) {
                const float q = ch ? quietR[i] : quietL[i];
                const bool hit = c.every == 0 || (i + 5 * ch) % c.every == 0;
                const float fill = c.every == 0 ? 0.0f : q;
                reference[ch * kTestStride + i] = c.inReference && hit ? c.value : fill;
                block[ch * kTestStride + i] = c.inBlock && hit
                                                  ? (c.value == payloadNan ? negativeNan : c.value)
                                                  : 1.5f * fill;
            }
        }
        for (const Setting& s : kSettings) {
            SCOPED_TRACE(testing::Message() << c.name << ", order " << s.order << " max " << s.maxMode
                                            << " wide " << s.wide << " first only " << s.firstOnly);
            EXPECT_TRUE(formsAgree(s, block, reference));
        }
    }
}

}  // namespace velorin
