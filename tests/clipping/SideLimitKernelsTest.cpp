// The stereo side limiter's four-lane loops against the plain float rule,
// sample by sample and bit for bit: a lane that rounds one operation in
// another order, or takes a branch's other value, shows as a changed bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "clipping/SideLimitKernels.h"

namespace velorin {

namespace {

// The plain rule, one oversampled sample at a time.
// "limited" counts the samples that take the side limit.
void sideRule(float* a, float* b, int32_t count, const float* normal, const float* ceiling, float level,
              int32_t& limited)
{
    for (int32_t i = 0; i < 4 * count; ++i) {
        const float norm = (normal ? normal[i / 4] : 1.0f) * 0.00012207031f;
        const float cap = (ceiling ? ceiling[i / 4] : 1.0f) * 8192.0f;
        const float l = a[i];
        const float r = b[i];
        const float p = std::min(std::fabs(l + r) * norm, 2.0f) * level;
        const float qv = p * 0.990099f;
        const float g = qv < 0.3535f ? 0.70710677f * qv + 0.34412062f : std::sqrt(qv);
        const float allowed = (2.0f - 1.277f * g) * 0.85f;
        const float d = std::fabs((l - r) * 0.98039216f * level * norm);
        float lo = l;
        float ro = r;
        if (allowed < d) {
            ++limited;
            const float t = (allowed / d) * (l - r);
            lo = (l + r + t) * 0.5f;
            ro = (l + r - t) * 0.5f;
        }
        a[i] = std::clamp(lo, -cap, cap);
        b[i] = std::clamp(ro, -cap, cap);
    }
}

float ratioRule(const float* x, const float* envelope, int32_t count, float largest)
{
    for (int32_t i = 0; i < count; ++i) {
        const float limit = std::max(32768.0f * envelope[i], 1e-9f);
        largest = std::max(largest, std::fabs(x[i]) / limit);
    }
    return largest;
}

bool sameBits(const std::vector<float>& x, const std::vector<float>& y)
{
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
}

uint32_t bitsOf(float v)
{
    uint32_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Channel values over many scales, with pairs that make the rule's cases:
// equal channels (no side), opposite ones (no sum), signed zeros, values
// past the cap, infinities (a sum that is not a number beside an infinite
// side) and not-a-numbers.
void fillChannels(std::mt19937& rng, std::vector<float>& a, std::vector<float>& b)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> scale(-4, 17);
    std::uniform_int_distribution<int> kind(0, 15);
    for (size_t i = 0; i < a.size(); ++i) {
        const float l = std::ldexp(unit(rng), scale(rng));
        const float r = std::ldexp(unit(rng), scale(rng));
        switch (kind(rng)) {
        case 0: a[i] = l, b[i] = l; break;
        case 1: a[i] = l, b[i] = -l; break;
        case 2: a[i] = -0.0f, b[i] = 0.0f; break;
        case 3: a[i] = 3.0e5f * unit(rng), b[i] = r; break;
        case 4: a[i] = kInf, b[i] = r; break;
        case 5: a[i] = l, b[i] = kNan; break;
        case 6: a[i] = kInf, b[i] = -kInf; break;
        default: a[i] = l, b[i] = r; break;
        }
    }
}

}  // namespace

TEST(SideLimitKernels, LimitSidePairMatchesThePlainRuleBitForBit)
{
    constexpr int32_t kCount = 4096;
    std::mt19937 rng(12345u);
    std::uniform_real_distribution<float> positive(0.0f, 4.0f);
    std::vector<float> normal(kCount);
    std::vector<float> ceiling(kCount);
    for (int32_t j = 0; j < kCount; ++j) {
        normal[j] = positive(rng);
        ceiling[j] = j % 97 == 0 ? 0.0f : positive(rng) / 4.0f;
    }
    normal[7] = 0.0f;
    normal[8] = kInf;
    ceiling[9] = kNan;
    struct Case {
        float level;
        bool normal;
        bool ceiling;
        int32_t count;  // base samples: the wide form takes four, then two; the rest is the four-lane form's
    };
    // Levels from no limiting to an allowance below 0; with and without
    // each table.
    const Case cases[] = {{1.0f, false, false, kCount},    {1.0f, true, true, kCount - 1},
                          {0.6f, true, false, kCount},     {2.5f, false, true, kCount - 1},
                          {4.0f, true, true, kCount},      {0.0f, true, true, 1},
                          {0.6f, true, false, kCount - 2}, {1.0f, false, false, kCount - 3},
                          {2.5f, true, true, 6},           {1.0f, false, true, 3}};
    // The four-lane form, then the wide one where the processor has it.
    for (const bool wide : {false, true}) {
        const bool wideRuns = useWideSideLimit(wide);
        for (const Case& c : cases) {
            std::vector<float> a(4 * kCount);
            std::vector<float> b(4 * kCount);
            fillChannels(rng, a, b);
            std::vector<float> ra = a;
            std::vector<float> rb = b;
            const float* n = c.normal ? normal.data() : nullptr;
            const float* e = c.ceiling ? ceiling.data() : nullptr;
            int32_t limited = 0;
            sideRule(ra.data(), rb.data(), c.count, n, e, c.level, limited);
            limitSidePair(a.data(), b.data(), c.count, n, e, c.level);
            EXPECT_TRUE(sameBits(a, ra)) << "level " << c.level << " tables " << c.normal << c.ceiling
                                         << " count " << c.count << " wide " << wideRuns;
            EXPECT_TRUE(sameBits(b, rb)) << "level " << c.level << " tables " << c.normal << c.ceiling
                                         << " count " << c.count << " wide " << wideRuns;
            // Both ways of the rule's branch are taken.
            if (c.level > 0.0f) {
                EXPECT_GT(limited, c.count / 8) << "level " << c.level;
                EXPECT_LT(limited, 4 * c.count - c.count / 8) << "level " << c.level;
            }
        }
    }
    useWideSideLimit(true);
}

TEST(SideLimitKernels, QuietGroupsWithOneLoudValueMatchThePlainRule)
{
    // Quiet channels (every value below the knee, none limited) with one
    // value at each place of a group of eight made loud: a wide side (limited
    // below the knee) or a wide sum (above the knee, not limited). A form
    // that passes a group over when only some of its lanes need the square
    // root or the limit changes that value.
    constexpr int32_t kCount = 24;  // four-sample steps, two-sample steps and the four-lane rest
    struct Loud {
        float l;
        float r;
    };
    const Loud louds[] = {{14000.0f, -14000.0f}, {5000.0f, 5000.0f}, {-3000.0f, 9000.0f}};
    for (const bool wide : {false, true}) {
        useWideSideLimit(wide);
        for (const Loud& loud : louds) {
            for (int32_t at = 0; at < 4 * kCount; ++at) {
                std::vector<float> a(4 * kCount);
                std::vector<float> b(4 * kCount);
                for (int32_t i = 0; i < 4 * kCount; ++i) {
                    a[i] = 100.0f + static_cast<float>(i);
                    b[i] = 60.0f - static_cast<float>(i);
                }
                a[at] = loud.l;
                b[at] = loud.r;
                std::vector<float> ra = a;
                std::vector<float> rb = b;
                int32_t limited = 0;
                sideRule(ra.data(), rb.data(), kCount, nullptr, nullptr, 1.0f, limited);
                limitSidePair(a.data(), b.data(), kCount, nullptr, nullptr, 1.0f);
                EXPECT_TRUE(sameBits(a, ra) && sameBits(b, rb))
                    << "loud " << loud.l << ", " << loud.r << " at " << at << " wide " << wide;
                EXPECT_EQ(limited, loud.l == loud.r ? 0 : 1) << "loud " << loud.l << " at " << at;
            }
        }
    }
    useWideSideLimit(true);
}

TEST(SideLimitKernels, LimitSidePairTouchesOnlyItsRows)
{
    // A side of 14,000 (1.68 after the norm) against an allowance near 1.33: the five base samples'
    // values change, the floats after them do not; no base sample, nothing.
    std::vector<float> a(4 * 5 + 3, 7000.0f);
    std::vector<float> b(4 * 5 + 3, -7000.0f);
    limitSidePair(a.data(), b.data(), 0, nullptr, nullptr, 1.0f);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i], 7000.0f);
        EXPECT_EQ(b[i], -7000.0f);
    }
    limitSidePair(a.data(), b.data(), 5, nullptr, nullptr, 1.0f);
    for (size_t i = 0; i < a.size(); ++i) {
        if (i < 20) {
            EXPECT_NE(a[i], 7000.0f) << i;
            EXPECT_NE(b[i], -7000.0f) << i;
        } else {
            EXPECT_EQ(a[i], 7000.0f) << i;
            EXPECT_EQ(b[i], -7000.0f) << i;
        }
    }
}

TEST(SideLimitKernels, LargestEnvelopeRatioMatchesThePlainRule)
{
    std::mt19937 rng(777u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> envelopeValue(0.0f, 1.5f);
    // Every remainder of the groups of four and of eight, and a block;
    // envelopes at 0 (the 1e-9 floor), not a number and infinity; samples
    // not a number. The four-lane form, then the wide one.
    for (const bool wide : {false, true}) {
        useWideSideLimit(wide);
        for (const int32_t count : {0, 1, 2, 3, 4, 5, 6, 7, 9, 12, 15, 16, 17, 4096}) {
            for (const float start : {0.0f, 0.5f, 1.0e6f}) {
                std::vector<float> x(count);
                std::vector<float> envelope(count);
                for (int32_t i = 0; i < count; ++i) {
                    x[i] = 40000.0f * unit(rng);
                    envelope[i] = envelopeValue(rng);
                    if (i % 11 == 3) envelope[i] = 0.0f;
                    if (i % 13 == 5) envelope[i] = kNan;
                    if (i % 17 == 6) x[i] = kNan;
                    if (i % 19 == 8) envelope[i] = kInf;
                }
                const float expected = ratioRule(x.data(), envelope.data(), count, start);
                const float got = largestEnvelopeRatio(x.data(), envelope.data(), count, start);
                EXPECT_EQ(bitsOf(got), bitsOf(expected)) << "count " << count << " start " << start;
            }
        }
        // The largest ratio may sit in any lane or in the remainder.
        for (int32_t at = 0; at < 19; ++at) {
            std::vector<float> x(19, 1.0f);
            std::vector<float> envelope(19, 1.0f);
            x[at] = 30000.0f;
            EXPECT_EQ(largestEnvelopeRatio(x.data(), envelope.data(), 19, 0.0f), 30000.0f / 32768.0f) << at;
        }
    }
    useWideSideLimit(true);
}

}  // namespace velorin
