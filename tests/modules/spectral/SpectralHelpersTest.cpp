// The spectrum history ring, the magnitude frame writers and the merge sort:
// the index protocol, the frame layout, magnitudes against a naive DFT and
// the sort against a brute-force stable sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include "core/FftSpecs.h"
#include "dsp/DspTestSupport.h"
#include "modules/RepairTestSupport.h"
#include "modules/spectral/MagnitudeFrames.h"
#include "modules/spectral/MergeSort.h"
#include "modules/spectral/SpectrumHistoryRing.h"

namespace velorin {

namespace {

struct RingHolder {
    RingHolder() : memory(static_cast<SpectrumHistoryRing*>(allocAligned64(sizeof(SpectrumHistoryRing))))
    {
        ring = new (memory) SpectrumHistoryRing();
        ring->frames[0][5][3] = 9.0f;  // something to clear
        ring->magnitudePower = 1;
        ring->advance(3);
        ring->reset();
    }
    ~RingHolder() { freeAligned(memory); }
    SpectrumHistoryRing* memory;
    SpectrumHistoryRing* ring;
};

// A packed spectrum of n + 1 bins whose bin k has magnitude magnitudes[k].
std::vector<float> spectrumOf(const std::vector<float>& magnitudes)
{
    std::vector<float> s(2 * magnitudes.size());
    for (size_t k = 0; k < magnitudes.size(); ++k) {
        s[2 * k] = magnitudes[k] * 0.6f;
        s[2 * k + 1] = -magnitudes[k] * 0.8f;
    }
    return s;
}

}  // namespace

// Reset clears; the first push writes index 1 with previous 0; the 1,024th
// writes index 0 again with previous 1,023.
TEST(SpectrumHistoryRing, IndexWordAdvancesAndWraps)
{
    RingHolder h;
    SpectrumHistoryRing& r = *h.ring;
    EXPECT_EQ(r.newest(), 0);
    EXPECT_EQ(r.previous(), 0);
    EXPECT_EQ(r.frames[0][5][3], 0.0f);
    EXPECT_EQ(r.magnitudePower, 0);

    LaneFraming lane(8);
    std::vector<float> input(256, 0.0f), spectrum(258);
    r.pushFrame(lane.layout, spectrum.data(), lane.work[0].fftBuffer, input.data(), 64);
    EXPECT_EQ(r.newest(), 1);
    EXPECT_EQ(r.previous(), 0);
    for (int i = 1; i < 1024; ++i)
        r.pushFrame(lane.layout, spectrum.data(), lane.work[0].fftBuffer, input.data(), 64);
    EXPECT_EQ(r.newest(), 0);
    EXPECT_EQ(r.previous(), 1023);
    // All-zero input: zero values and a zero maximum.
    EXPECT_EQ(r.maxima[0][0], 0.0f);
    EXPECT_EQ(r.frames[0][0][10], 0.0f);
}

// Frames against a naive DFT: unwindowed when the blocks overlap by more
// than half, windowed by the synthesis window otherwise; lastBin 64 with the
// power switch stores m^1.5; lastBin -1 stores nothing but still advances.
TEST(SpectrumHistoryRing, PushedFramesAreTheBlockMagnitudes)
{
    RingHolder h;
    SpectrumHistoryRing& r = *h.ring;
    for (bool heavy : {false, true}) {
        LaneFraming lane(10, heavy ? 768 : 512);
        std::vector<float> input(1024), windowed(1024), spectrum(1026);
        fillNoise(input.data(), input.size(), 1000.0f, heavy ? 2 : 1);
        for (int i = 0; i < 1024; ++i)
            windowed[i] = heavy ? input[i] : input[i] * lane.tables->synthesisWindow[i];
        const auto reference = naiveDft(windowed.data(), 1024);
        r.frames[0][(r.newest() + 1) & 1023][100] = 77.0f;
        r.pushFrame(lane.layout, spectrum.data(), lane.work[0].fftBuffer, input.data(), 64);
        const float* frame = r.frames[0][r.newest()];
        float largest = 0.0f;
        for (int k = 0; k <= 64; ++k) {
            EXPECT_NEAR(frame[k], std::abs(reference[k]), 1e-3 * std::abs(reference[k]) + 0.05) << k;
            largest = std::max(largest, frame[k]);
        }
        EXPECT_EQ(frame[527], 64.0f);
        EXPECT_EQ(frame[100], 77.0f);  // beyond lastBin: untouched
        EXPECT_EQ(r.maxima[0][r.newest()], largest);
    }

    // Power 1.5 and no bins.
    LaneFraming lane(8, 64);
    std::vector<float> input(256, 0.0f), spectrum(258);
    input[0] = 4.0f;  // every bin has magnitude 4
    r.magnitudePower = 1;
    r.pushFrame(lane.layout, spectrum.data(), lane.work[0].fftBuffer, input.data(), 64);
    EXPECT_NEAR(r.frames[0][r.newest()][7],
                4.0f * 2.0f * lane.tables->synthesisWindow[0] * std::sqrt(lane.tables->synthesisWindow[0]),
                1e-5f);
    const int before = r.newest();
    r.pushFrame(lane.layout, spectrum.data(), lane.work[0].fftBuffer, input.data(), -1);
    EXPECT_EQ(r.newest(), (before + 1) & 1023);
    EXPECT_EQ(r.frames[0][r.newest()][527], -1.0f);
    EXPECT_EQ(r.maxima[0][r.newest()], 0.0f);
}

TEST(MagnitudeFrames, LayoutGroupingPowerAndSort)
{
    RingHolder h;
    SpectrumHistoryRing& r = *h.ring;
    std::vector<float> frame(528, 5.0f);

    // n = 0: one value, count 0.
    std::vector<float> one = spectrumOf({3.0f});
    EXPECT_NEAR(r.writeMagnitudeFrame(one.data(), frame.data(), 0, false, 2.0f), 6.0f, 1e-5f);
    EXPECT_NEAR(frame[0], 6.0f, 1e-5f);
    EXPECT_EQ(frame[527], 0.0f);

    // n = 512 with the power switch and scale 2: magnitude 2 becomes 8.
    std::vector<float> m512(513, 2.0f);
    std::vector<float> s512 = spectrumOf(m512);
    r.magnitudePower = 1;
    EXPECT_NEAR(r.writeMagnitudeFrame(s512.data(), frame.data(), 512, false, 2.0f), 8.0f, 1e-5f);
    EXPECT_NEAR(frame[511], 8.0f, 1e-5f);
    EXPECT_NEAR(frame[512], 8.0f, 1e-5f);
    EXPECT_EQ(frame[527], 512.0f);

    // n = 1,024: pairs summed, power ignored, element 512 is 0, bin 1,024
    // ignored, elements 513 .. 526 untouched.
    std::vector<float> m1024(1025);
    std::iota(m1024.begin(), m1024.end(), 0.0f);
    m1024[1024] = 1e6f;
    std::vector<float> s1024 = spectrumOf(m1024);
    std::fill(frame.begin(), frame.end(), 5.0f);
    const float largest = r.writeMagnitudeFrame(s1024.data(), frame.data(), 1024, false, 1.0f);
    EXPECT_NEAR(frame[0], 1.0f, 1e-4f);
    EXPECT_NEAR(frame[511], 1022.0f + 1023.0f, 1e-2f);
    EXPECT_EQ(frame[512], 0.0f);
    EXPECT_EQ(frame[520], 5.0f);
    EXPECT_EQ(frame[527], 512.0f);
    EXPECT_NEAR(largest, 2045.0f, 1e-2f);

    // n = 2,048 sorted: 512 sums of four, descending, then the 0.
    std::vector<float> m2048(2049);
    for (size_t k = 0; k < m2048.size(); ++k) m2048[k] = static_cast<float>((k * 37) % 101);
    std::vector<float> s2048 = spectrumOf(m2048);
    const float top = r.writeMagnitudeFrame(s2048.data(), frame.data(), 2048, true, 1.0f);
    EXPECT_TRUE(std::is_sorted(frame.begin(), frame.begin() + 513, std::greater<float>()));
    EXPECT_EQ(frame[512], 0.0f);
    EXPECT_EQ(top, frame[0]);

    // The bin-wise sum of a spectrum and its negation: all zero.
    std::vector<float> a = spectrumOf(std::vector<float>(129, 3.0f)), b(a.size());
    for (size_t i = 0; i < a.size(); ++i) b[i] = -a[i];
    EXPECT_EQ(writeSumMagnitudeFrame(a.data(), b.data(), frame.data(), 128, false, 1.0f), 0.0f);
    EXPECT_EQ(frame[128], 0.0f);
    EXPECT_EQ(frame[527], 128.0f);
}

// The 513-bin frame writers against the general ones (n = 512, unsorted),
// bit for bit, the largest value included: values over many decades,
// zeros, bins whose power is subnormal or overflows, NaN of either sign in
// one or both spectra, with and without the power switch, scales of either
// sign.
TEST(MagnitudeFrames, SegmentFramesMatchTheGeneralWriters)
{
    RingHolder h;
    SpectrumHistoryRing& r = *h.ring;
    struct Case {
        const char* name;
        std::function<float(int32_t, uint32_t)> value;  // index, random bits
    };
    auto unit = [](uint32_t x) { return static_cast<float>(x >> 8) / 16777216.0f - 0.5f; };
    const Case cases[] = {
        {"decades",
         [&](int32_t, uint32_t x) { return std::pow(10.0f, 10.0f * unit(x)) * (x & 1 ? 1.0f : -1.0f); }},
        {"zeros", [&](int32_t i, uint32_t x) { return i % 3 ? 0.0f : (i % 2 ? -0.0f : unit(x)); }},
        {"subnormal power", [&](int32_t, uint32_t x) { return 1e-21f * unit(x); }},
        {"overflow", [&](int32_t i, uint32_t x) { return i % 7 ? unit(x) : 3e19f; }},
        {"NaN",
         [&](int32_t i, uint32_t x) { return i % 5 ? unit(x) : (x & 2 ? std::nanf("") : -std::nanf("1")); }},
    };
    uint32_t seed = 91;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    constexpr int32_t kValues = 2 * 513;
    for (const Case& c : cases) {
        for (const float scale : {1.0f, 0.37f, -2.0f}) {
            for (uint8_t power = 0; power < 2; ++power) {
                std::vector<float> a(kValues + 8);
                std::vector<float> b(kValues + 8);
                for (int32_t i = 0; i < kValues; ++i) {
                    a[i] = c.value(i, next());
                    b[i] = c.value(i, next());
                }
                r.magnitudePower = power;
                std::vector<float> general(528, 5.0f);
                std::vector<float> segment(528, 5.0f);
                const float g = r.writeMagnitudeFrame(a.data(), general.data(), 512, false, scale);
                const float f = r.writeSegmentFrame(a.data(), segment.data(), scale);
                ASSERT_EQ(0, std::memcmp(general.data(), segment.data(), sizeof(float) * general.size()))
                    << c.name << ", scale " << scale << ", power " << int(power);
                ASSERT_EQ(std::bit_cast<uint32_t>(g), std::bit_cast<uint32_t>(f)) << c.name;
                std::fill(general.begin(), general.end(), 5.0f);
                std::fill(segment.begin(), segment.end(), 5.0f);
                const float gs = writeSumMagnitudeFrame(a.data(), b.data(), general.data(), 512, false,
                                                        scale);
                const float fs = writeSumSegmentFrame(a.data(), b.data(), segment.data(), scale);
                ASSERT_EQ(0, std::memcmp(general.data(), segment.data(), sizeof(float) * general.size()))
                    << c.name << " (sum), scale " << scale;
                ASSERT_EQ(std::bit_cast<uint32_t>(gs), std::bit_cast<uint32_t>(fs)) << c.name << " (sum)";
            }
        }
    }
}

// Against a brute-force stable sort of (value, index) pairs: sizes 0 .. 70
// and a large one, with many ties; small cases by hand.
TEST(MergeSort, SortsAscendingAndStable)
{
    std::vector<float> values = {3.0f, 1.0f}, scratch(2);
    merge_sort(values.data(), scratch.data(), 2);
    EXPECT_EQ(values, (std::vector<float>{1.0f, 3.0f}));
    std::vector<float> single = {7.0f}, untouched = {-1.0f};
    merge_sort(single.data(), untouched.data(), 1);
    merge_sort(single.data(), untouched.data(), 0);
    EXPECT_EQ(single[0], 7.0f);
    EXPECT_EQ(untouched[0], -1.0f);

    unsigned seed = 11;
    for (int n : {3, 4, 5, 17, 64, 70, 2047}) {
        // Keys with many ties; each value carries its index in its fraction,
        // so the stable order of the keys is the one ascending order.
        std::vector<float> x(n), s(n);
        std::vector<std::pair<int, int>> reference(n);
        for (int i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const int key = static_cast<int>((seed >> 16) % 13);
            x[i] = static_cast<float>(key) + static_cast<float>(i) / 4096.0f;
            reference[i] = {key, i};
        }
        std::stable_sort(reference.begin(), reference.end(),
                         [](auto a, auto b) { return a.first < b.first; });
        merge_sort(x.data(), s.data(), n);
        ASSERT_TRUE(std::is_sorted(x.begin(), x.end())) << n;
        std::vector<float> shadow(n);
        for (int i = 0; i < n; ++i)
            shadow[i] = static_cast<float>(reference[i].first) +
                        static_cast<float>(reference[i].second) / 4096.0f;
        EXPECT_EQ(x, shadow) << n;
    }

    // Equal values keep their order: +0 and -0 compare equal but keep their
    // sign bits.
    std::vector<float> zeros = {0.0f, -0.0f, 1.0f, -0.0f, 0.0f, -1.0f, -0.0f}, zeroScratch(7);
    merge_sort(zeros.data(), zeroScratch.data(), 7);
    const bool negative[] = {false, true, true, false, true};  // the zeros in their input order
    EXPECT_EQ(zeros[0], -1.0f);
    EXPECT_EQ(zeros[6], 1.0f);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(std::signbit(zeros[1 + i]), negative[i]) << i;

    // A range inside an array: nothing outside it moves.
    std::vector<float> part = {9.0f, 5.0f, 4.0f, 3.0f, 0.0f}, partScratch(5, -2.0f);
    merge_sort_range(part.data(), partScratch.data(), 1, 3);
    EXPECT_EQ(part, (std::vector<float>{9.0f, 3.0f, 4.0f, 5.0f, 0.0f}));
    EXPECT_EQ(partScratch[0], -2.0f);
    EXPECT_EQ(partScratch[4], -2.0f);

    // A NaN on the left goes after the value it is compared with.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> withNan = {nan, 1.0f}, nanScratch(2);
    merge_sort(withNan.data(), nanScratch.data(), 2);
    EXPECT_EQ(withNan[0], 1.0f);
    EXPECT_TRUE(std::isnan(withNan[1]));
}

// The descending sort of magnitudes gives bit for bit what the merge sort
// and a reversal give: ties, zeros, denormals, infinity, the sizes of a
// frame; and with negative values, -0 or a NaN among them.
TEST(MagnitudeFrames, DescendingSortMatchesTheMergeSort)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    unsigned seed = 7;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    struct Case {
        const char* name;
        int n;
        float special;  // put at a few places
    };
    for (const Case& c :
         {Case{"magnitudes", 513, 0.0f}, Case{"ties", 257, 1.0f}, Case{"denormal", 100, 1e-41f},
          Case{"infinity", 513, inf}, Case{"two", 2, 3.0f}, Case{"negative", 513, -2.0f},
          Case{"minus zero", 64, -0.0f}, Case{"NaN", 513, nan}}) {
        std::vector<float> x(static_cast<size_t>(c.n));
        for (float& v : x)
            v = (next() % 4 == 0) ? static_cast<float>(next() % 5) : static_cast<float>(next()) * 1e-3f;
        for (int k = 0; k < c.n; k += 37) x[static_cast<size_t>(k)] = c.special;
        std::vector<float> expected = x, scratch(x.size());
        merge_sort(expected.data(), scratch.data(), c.n);
        std::reverse(expected.begin(), expected.end());
        sortDescending(x.data(), c.n);
        for (int k = 0; k < c.n; ++k) {
            uint32_t a, b;
            std::memcpy(&a, &x[static_cast<size_t>(k)], 4);
            std::memcpy(&b, &expected[static_cast<size_t>(k)], 4);
            ASSERT_EQ(a, b) << c.name << " at " << k;
        }
    }
}

}  // namespace velorin
