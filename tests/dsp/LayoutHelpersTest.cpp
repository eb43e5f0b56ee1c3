#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "DspTestSupport.h"
#include "dsp/LayoutHelpers.h"

namespace velorin {

namespace {

constexpr float kSentinel = -777.0f;

// One past the last float that is no longer the sentinel.
size_t writtenFloats(AlignedFloats& b)
{
    size_t last = 0;
    for (size_t i = 0; i < b.size(); ++i)
        if (b[i] != kSentinel) last = i + 1;
    return last;
}

struct ChannelCase {
    int32_t pairs;
    int32_t plainPairs;
    int32_t vectorPairs;
};

void PrintTo(const ChannelCase& c, std::ostream* os)
{
    *os << c.pairs << " pairs";
}

class ChannelVariants : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelVariants, DeinterleaveSplitsWholePairsOrGroupsOfFour)
{
    const ChannelCase c = GetParam();
    AlignedFloats source(64);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<float>(i + 1);
    for (bool vector : {false, true}) {
        AlignedFloats first(32), second(32);
        first.fill(kSentinel);
        second.fill(kSentinel);
        if (vector)
            deinterleaveChannelsVector(first.get(), second.get(), source.get(), c.pairs);
        else
            deinterleaveChannelsPlain(first.get(), second.get(), source.get(), c.pairs);
        const int32_t expected = vector ? c.vectorPairs : c.plainPairs;
        EXPECT_EQ(writtenFloats(first), static_cast<size_t>(expected)) << "vector " << vector;
        EXPECT_EQ(writtenFloats(second), static_cast<size_t>(expected)) << "vector " << vector;
        for (int32_t i = 0; i < expected; ++i) {
            EXPECT_EQ(first[i], source[2 * i]);
            EXPECT_EQ(second[i], source[2 * i + 1]);
        }
    }
}

TEST_P(ChannelVariants, InterleaveJoinsWholePairsOrGroupsOfFour)
{
    const ChannelCase c = GetParam();
    AlignedFloats first(32), second(32);
    for (size_t i = 0; i < 32; ++i) {
        first[i] = static_cast<float>(i + 1);
        second[i] = -static_cast<float>(i + 1);
    }
    for (bool vector : {false, true}) {
        AlignedFloats destination(64);
        destination.fill(kSentinel);
        if (vector)
            interleaveChannelsVector(first.get(), second.get(), destination.get(), c.pairs);
        else
            interleaveChannelsPlain(first.get(), second.get(), destination.get(), c.pairs);
        const int32_t expected = vector ? c.vectorPairs : c.plainPairs;
        EXPECT_EQ(writtenFloats(destination), static_cast<size_t>(2 * expected)) << "vector " << vector;
        for (int32_t i = 0; i < expected; ++i) {
            EXPECT_EQ(destination[2 * i], first[i]);
            EXPECT_EQ(destination[2 * i + 1], second[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, ChannelVariants,
                         ::testing::Values(ChannelCase{3, 3, 0}, ChannelCase{6, 6, 4}, ChannelCase{8, 8, 8},
                                           ChannelCase{0, 0, 0}, ChannelCase{17, 17, 16},
                                           ChannelCase{12, 12, 12}, ChannelCase{31, 31, 28}),
                         [](const auto& info) { return "pairs" + std::to_string(info.param.pairs); });

TEST(LayoutHelpers, InterleaveSpectraVectorWritesOneBinMore)
{
    AlignedFloats first(16), second(16);
    for (int i = 0; i < 16; ++i) {
        first[i] = static_cast<float>(100 + i);
        second[i] = static_cast<float>(200 + i);
    }
    for (bool vector : {false, true}) {
        AlignedFloats destination(40);
        destination.fill(kSentinel);
        if (vector)
            interleaveSpectraVector(first.get(), second.get(), destination.get(), 8);
        else
            interleaveSpectraPlain(first.get(), second.get(), destination.get(), 8);
        const int bins = vector ? 6 : 5;
        EXPECT_EQ(writtenFloats(destination), static_cast<size_t>(4 * bins)) << "vector " << vector;
        for (int k = 0; k < bins; ++k) {
            EXPECT_EQ(destination[4 * k], first[2 * k]);
            EXPECT_EQ(destination[4 * k + 1], first[2 * k + 1]);
            EXPECT_EQ(destination[4 * k + 2], second[2 * k]);
            EXPECT_EQ(destination[4 * k + 3], second[2 * k + 1]);
        }
    }
}

TEST(LayoutHelpers, DeinterleaveSpectraVectorWritesOneBinMore)
{
    AlignedFloats source(32);
    for (int i = 0; i < 32; ++i) source[i] = static_cast<float>(i + 1);
    for (bool vector : {false, true}) {
        AlignedFloats first(20), second(20);
        first.fill(kSentinel);
        second.fill(kSentinel);
        if (vector)
            deinterleaveSpectraVector(first.get(), second.get(), source.get(), 8);
        else
            deinterleaveSpectraPlain(first.get(), second.get(), source.get(), 8);
        const int bins = vector ? 6 : 5;
        EXPECT_EQ(writtenFloats(first), static_cast<size_t>(2 * bins));
        EXPECT_EQ(writtenFloats(second), static_cast<size_t>(2 * bins));
        for (int k = 0; k < bins; ++k) {
            EXPECT_EQ(first[2 * k], source[4 * k]);
            EXPECT_EQ(first[2 * k + 1], source[4 * k + 1]);
            EXPECT_EQ(second[2 * k], source[4 * k + 2]);
            EXPECT_EQ(second[2 * k + 1], source[4 * k + 3]);
        }
    }
}

TEST(LayoutHelpers, SpectraRoundTripAgreesBetweenVariants)
{
    const int n = 4096;
    AlignedFloats first(n + 8), second(n + 8);
    fillNoise(first.get(), n + 2, 1000.0f, 1);
    fillNoise(second.get(), n + 2, 1000.0f, 2);
    AlignedFloats plain(2 * n + 8), vector(2 * n + 8);
    interleaveSpectraPlain(first.get(), second.get(), plain.get(), n);
    interleaveSpectraVector(first.get(), second.get(), vector.get(), n);
    for (int i = 0; i < 2 * n + 4; ++i) ASSERT_EQ(plain[i], vector[i]) << i;
    AlignedFloats backA(n + 8), backB(n + 8);
    deinterleaveSpectraVector(backA.get(), backB.get(), vector.get(), n);
    for (int i = 0; i < n + 2; ++i) {
        ASSERT_EQ(backA[i], first[i]);
        ASSERT_EQ(backB[i], second[i]);
    }
}

TEST(LayoutHelpers, CopyComplexValues)
{
    AlignedFloats source(40);
    for (int i = 0; i < 40; ++i) source[i] = static_cast<float>(i + 1);
    for (bool vector : {false, true}) {
        for (int32_t count : {-1, 0, 5}) {
            AlignedFloats destination(40);
            destination.fill(kSentinel);
            if (vector)
                copyComplexValuesVector(count, source.get(), destination.get());
            else
                copyComplexValuesPlain(count, source.get(), destination.get());
            const int floats = count > 0 ? 4 * count : 0;
            EXPECT_EQ(writtenFloats(destination), static_cast<size_t>(floats));
            for (int i = 0; i < floats; ++i) EXPECT_EQ(destination[i], source[i]);
        }
    }
}

TEST(LayoutHelpers, CopyComplexValuesZeroEndClearsTheNextBin)
{
    AlignedFloats source(40);
    for (int i = 0; i < 40; ++i) source[i] = static_cast<float>(i + 1);
    for (bool vector : {false, true}) {
        for (int32_t count : {0, 3}) {
            AlignedFloats destination(40);
            destination.fill(kSentinel);
            if (vector)
                copyComplexValuesZeroEndVector(count, destination.get(), source.get());
            else
                copyComplexValuesZeroEndPlain(count, destination.get(), source.get());
            EXPECT_EQ(writtenFloats(destination), static_cast<size_t>(4 * count + 4));
            for (int i = 0; i < 4 * count; ++i) EXPECT_EQ(destination[i], source[i]);
            for (int i = 4 * count; i < 4 * count + 4; ++i) EXPECT_EQ(destination[i], 0.0f);
        }
    }
}

struct TailCase {
    int32_t n, m;
    bool vector;
    int32_t firstCleared, lastCleared;  // lastCleared < firstCleared: nothing
};

void PrintTo(const TailCase& c, std::ostream* os)
{
    *os << "n " << c.n << " m " << c.m << (c.vector ? " vector" : " plain");
}

class ClearTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(ClearTail, ClearsExactlyTheStatedFloats)
{
    const TailCase c = GetParam();
    AlignedFloats buffer(static_cast<size_t>(c.n) * (c.m + 1) + 64);
    buffer.fill(kSentinel);
    if (c.vector)
        clearTailVector(c.n, c.m, buffer.get());
    else
        clearTailPlain(c.n, c.m, buffer.get());
    for (size_t i = 0; i < buffer.size(); ++i) {
        const bool cleared = static_cast<int32_t>(i) >= c.firstCleared &&
                             static_cast<int32_t>(i) <= c.lastCleared;
        ASSERT_EQ(buffer[i], cleared ? 0.0f : kSentinel) << "float " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearTail,
                         ::testing::Values(TailCase{4096, 4, false, 4098, 16385},
                                           TailCase{4096, 4, true, 4098, 16391},
                                           TailCase{4096, 1, false, 1, 0}, TailCase{8, 2, false, 10, 17},
                                           TailCase{8, 2, true, 10, 23}),
                         [](const auto& info) {
                             const TailCase& c = info.param;
                             return "n" + std::to_string(c.n) + "m" + std::to_string(c.m) +
                                    (c.vector ? "Vector" : "Plain");
                         });

TEST(LayoutHelpers, DispatchFollowsTheSseSwitch)
{
    AlignedFloats source(16);
    for (int i = 0; i < 16; ++i) source[i] = static_cast<float>(i + 1);
    const bool saved = useSse;
    for (bool sse : {false, true}) {
        useSse = sse;
        AlignedFloats first(8), second(8);
        first.fill(kSentinel);
        second.fill(kSentinel);
        deinterleaveChannels(first.get(), second.get(), source.get(), 3);
        EXPECT_EQ(writtenFloats(first), sse ? 0u : 3u);
        AlignedFloats tail(64);
        tail.fill(kSentinel);
        clearTail(8, 2, tail.get());
        EXPECT_EQ(writtenFloats(tail), sse ? 24u : 18u);
    }
    useSse = saved;
}

TEST(LayoutHelpers, EdgeFades)
{
    const int len = 16;
    AlignedFloats source(len), window(len);
    for (int i = 0; i < len; ++i) {
        source[i] = static_cast<float>(i + 1);
        window[i] = 0.5f + 0.01f * static_cast<float>(i);
    }
    struct Case {
        int32_t fadeLen;
        bool fadeIn, fadeOut;
    };
    for (const Case c :
         {Case{0, true, true}, Case{4, false, false}, Case{40, false, false}, Case{4, true, false},
          Case{4, false, true}, Case{4, true, true}, Case{3, true, true}}) {
        AlignedFloats destination(len + 8), second(len + 8);
        destination.fill(kSentinel);
        second.fill(kSentinel);
        copyWithEdgeFades(destination.get(), source.get(), len, c.fadeLen, c.fadeIn, c.fadeOut, window.get());
        copyWithEdgeFadesSourceFirst(source.get(), second.get(), len, c.fadeLen, c.fadeIn, c.fadeOut,
                                     window.get());
        EXPECT_EQ(writtenFloats(destination), static_cast<size_t>(len));
        for (int i = 0; i < len; ++i) {
            const bool faded = (c.fadeIn && i < c.fadeLen) || (c.fadeOut && i >= len - c.fadeLen);
            EXPECT_EQ(destination[i], faded ? source[i] * window[i] : source[i])
                << "fadeLen " << c.fadeLen << " sample " << i;
            EXPECT_EQ(second[i], destination[i]);
        }
    }

    AlignedFloats longSource(1024), longWindow(1024), a(1024), b(1024);
    fillNoise(longSource.get(), 1024, 100.0f, 3);
    fillNoise(longWindow.get(), 1024, 1.0f, 4);
    copyWithEdgeFades1024(a.get(), longSource.get(), 64, true, true, longWindow.get());
    copyWithEdgeFades(b.get(), longSource.get(), 1024, 64, true, true, longWindow.get());
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(a[i], b[i]);
}

// Both fade forms against their rule value by value, over lengths and
// edges that leave every kind of remainder (sixteen, four and single
// values) in each range, edges that overlap and edges past the frame.
TEST(LayoutHelpers, EdgeFadesFollowTheRuleAtEveryLength)
{
    AlignedFloats source(1100), window(1100), copied(1100), added(1100), before(1100);
    fillNoise(source.get(), 1100, 100.0f, 8);
    fillNoise(window.get(), 1100, 1.0f, 9);
    fillNoise(before.get(), 1100, 50.0f, 10);
    for (int32_t len : {1, 5, 37, 256, 1024, 1043}) {
        for (int32_t fadeLen : {-3, 0, 1, 7, 21, 128, 600, 2000}) {
            for (int flags = 0; flags < 4; ++flags) {
                const bool fadeIn = (flags & 1) != 0;
                const bool fadeOut = (flags & 2) != 0;
                copied.fill(kSentinel);
                for (int32_t i = 0; i < 1100; ++i) added[i] = before[i];
                copyWithEdgeFades(copied.get(), source.get(), len, fadeLen, fadeIn, fadeOut, window.get());
                overlapAddWithEdgeFades(source.get(), added.get(), len, fadeLen, fadeIn, fadeOut,
                                        window.get());
                const int32_t edge = std::clamp(fadeLen, 0, len);
                for (int32_t i = 0; i < 1100; ++i) {
                    float copy = kSentinel;
                    float add = before[i];
                    if (i < len) {
                        const float windowed = source[i] * window[i];
                        const float start = fadeIn ? windowed : source[i];
                        const float end = fadeOut ? windowed : source[i];
                        copy = i >= len - edge ? end : (i < edge ? start : source[i]);
                        // The overlap-add leaves the falling edge to the rising one where they meet.
                        add = i >= std::max(len - edge, edge)
                                  ? end
                                  : (i < edge ? (fadeIn ? before[i] + windowed : source[i]) : source[i]);
                    }
                    ASSERT_EQ(copied[i], copy) << len << " " << fadeLen << " " << flags << " copy " << i;
                    ASSERT_EQ(added[i], add) << len << " " << fadeLen << " " << flags << " add " << i;
                }
            }
        }
    }
}

TEST(LayoutHelpers, FrameWindowsWithFlagsOffCopy)
{
    AlignedFloats source(256), window(256), destination(256), overlap(256);
    fillNoise(source.get(), 256, 100.0f, 5);
    fillNoise(window.get(), 256, 1.0f, 6);
    overlap.fill(55.0f);
    windowBlock256(destination.get(), source.get(), false, false, window.get());
    overlapAddBlock256(source.get(), overlap.get(), false, false, window.get());
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(destination[i], source[i]);
        EXPECT_EQ(overlap[i], source[i]);
    }
}

// Frames of 256 samples advancing by 128, windowed in and out with a sine
// window (w[i]^2 + w[i + 128]^2 = 1) and the edge flags off at the block's
// ends, rebuild the block.
TEST(LayoutHelpers, FramesWithSineWindowRebuildTheBlock)
{
    const int frames = 7;
    const int len = 128 * (frames + 1);
    AlignedFloats input(len), output(len), window(256), frame(256);
    fillNoise(input.get(), len, 1000.0f, 7);
    for (int i = 0; i < 256; ++i) window[i] = static_cast<float>(sin(M_PI * (i + 0.5) / 256.0));
    for (int f = 0; f < frames; ++f) {
        const bool first = f == 0, last = f == frames - 1;
        windowBlock256(frame.get(), input.get() + 128 * f, !first, !last, window.get());
        overlapAddBlock256(frame.get(), output.get() + 128 * f, !first, !last, window.get());
    }
    for (int i = 0; i < len; ++i) ASSERT_NEAR(output[i], input[i], 1e-3) << i;
}

}  // namespace

// Where the rising edge adds a windowed NaN to a NaN already there, the sum
// is the product's NaN (quieted, its sign kept), as the four-value form
// gives it: the eight-value form must not take the destination's. NaN of
// both signs and payloads in both arrays, every position of a step.
TEST(LayoutHelpers, OverlapAddKeepsTheProductsNaN)
{
    constexpr int32_t kLen = 256;
    auto nanBits = [](uint32_t sign, uint32_t payload) {
        const uint32_t bits = sign | 0x7f800000u | payload;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    auto bitsOf = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    AlignedFloats source(kLen), window(kLen), destination(kLen);
    fillNoise(window.get(), kLen, 1.0f, 12);
    for (int32_t i = 0; i < kLen; ++i) {
        window[i] = 0.25f + std::fabs(window[i]);
        source[i] = nanBits(i % 2 ? 0x80000000u : 0u, 0x1234u + static_cast<uint32_t>(i));
        destination[i] = nanBits(i % 3 ? 0u : 0x80000000u, 0x400000u + 0x55u + static_cast<uint32_t>(i));
    }
    overlapAddWithEdgeFades(source.get(), destination.get(), kLen, kLen / 2, true, false, window.get());
    for (int32_t i = 0; i < kLen / 2; ++i)
        ASSERT_EQ(bitsOf(destination[i]), bitsOf(source[i]) | 0x400000u) << "sample " << i;
}

}  // namespace velorin
