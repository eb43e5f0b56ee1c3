#include "clipping/ClipWideLoops.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "clipping/ClipKernels.h"
#include "clipping/ClipTestSupport.h"
#include "clipping/ClipperCore.h"
#include "core/CpuFeatures.h"
#include "dsp/BinLimiters.h"

namespace velorin {

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A spectrum over many scales with zero bins, one-sided bins, denormals,
// infinities and not-a-numbers; a ceiling row of (c, c) pairs with zeros,
// infinities and values around the bins' magnitudes.
void fill(std::mt19937& rng, std::vector<float>& x, std::vector<float>& ceiling)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> scale(-20, 20);
    std::uniform_int_distribution<int> kind(0, 19);
    for (size_t k = 0; 2 * k + 1 < x.size(); ++k) {
        float re = std::ldexp(unit(rng), scale(rng));
        float im = std::ldexp(unit(rng), scale(rng));
        switch (kind(rng)) {
        case 0: re = im = 0.0f; break;
        case 1: im = -0.0f; break;
        case 2: re = 1e-40f; break;
        case 3: re = kInf; break;
        case 4: im = kNan; break;
        default: break;
        }
        x[2 * k] = re;
        x[2 * k + 1] = im;
        float c = std::fabs(std::ldexp(unit(rng), scale(rng)));
        const int ck = kind(rng);
        if (ck == 0) c = 0.0f;
        if (ck == 1) c = kInf;
        ceiling[2 * k] = ceiling[2 * k + 1] = c;
    }
}

template <BinLimitRow Row, bool ScaleOut>
void expectSameAsFourBinForm(std::mt19937& rng, int32_t n, float factor)
{
    std::vector<float> x(n + 8);
    std::vector<float> ceiling(n + 8);
    fill(rng, x, ceiling);
    std::vector<float> expected = x;
    limitBins<Row, ScaleOut>(n, expected.data(), ceiling.data(), factor, 0.00390625f);
    if constexpr (ScaleOut)
        limitCeilingWideScaledOut(n, x.data(), ceiling.data(), factor, 0.00390625f, Row.scaled);
    else
        limitCeilingWide(n, x.data(), ceiling.data(), factor, Row.scaled);
    EXPECT_EQ(std::memcmp(x.data(), expected.data(), x.size() * sizeof(float)), 0)
        << "n " << n << " factor " << factor << " scaled " << Row.scaled << " scale out " << ScaleOut;
}

}  // namespace

// Every remainder of the eight-bin steps (n = 4 .. 64: 4 to 34 bins) and the
// frame sizes the clipper uses, for the four forms it calls.
TEST(ClipWideLoops, CeilingLimitsMatchTheFourBinForm)
{
    if (!useWideClipLoops(true)) GTEST_SKIP() << "no AVX";
    std::mt19937 rng(2718u);
    std::vector<int32_t> sizes;
    for (int32_t n = 0; n <= 64; n += 4) sizes.push_back(n);
    for (const int32_t n : {128, 256, 1024, 4096}) sizes.push_back(n);
    for (const int32_t n : sizes) {
        expectSameAsFourBinForm<binlimit::kCeilingUnscaledWide, false>(rng, n, 1.0f);
        expectSameAsFourBinForm<binlimit::kCeilingUnscaledWide, true>(rng, n, 1.0f);
        expectSameAsFourBinForm<binlimit::kCeilingScaledWide, false>(rng, n, 1.3f);
        expectSameAsFourBinForm<binlimit::kCeilingScaledWide, true>(rng, n, 0.75f);
    }
}

// A frame limit with the inverse's 1/n folded in gives what the limit and
// then the kit's scaled copy give (each value through Nyquist times the
// scale), for each form the limit dispatches to: exact, four bins, eight
// bins, with a factor of 1 and other factors.
TEST(ClipWideLoops, FrameLimitForScaledInverseIsTheLimitThenTheScaledCopy)
{
    const bool sseBefore = useSse.load();
    const bool wideBefore = wideClipLoopsRun();
    std::mt19937 rng(1618u);
    for (const bool sse : {false, true}) {
        for (const bool wide : {false, true}) {
            if (wide && !useWideClipLoops(true)) continue;
            useSse = sse;
            useWideClipLoops(wide);
            for (const int32_t n : {16, 28, 256, 4096}) {
                for (const float factor : {1.0f, 0.75f, 1.5f}) {
                    const float scale = 1.0f / static_cast<float>(n);
                    std::vector<float> x(n + 8);
                    std::vector<float> ceiling(n + 8);
                    fill(rng, x, ceiling);
                    std::vector<float> expected = x;
                    if (sse)
                        limitToCeilingScaledWide(n, expected.data(), ceiling.data(), factor);
                    else
                        limitToCeilingScaled(n, expected.data(), ceiling.data(), factor);
                    for (int32_t i = 0; i < n + 2; ++i) expected[i] *= scale;
                    limitFrameForScaledInverse(n, x.data(), ceiling.data(), factor, scale);
                    EXPECT_EQ(std::memcmp(x.data(), expected.data(), (n + 2) * sizeof(float)), 0)
                        << "sse " << sse << " wide " << wide << " n " << n << " factor " << factor;
                }
            }
        }
    }
    useSse = sseBefore;
    useWideClipLoops(wideBefore);
}

// The reference limit: the same spectra, each against another of them as
// the reference (zero, infinite and not-a-number reference bins among them).
TEST(ClipWideLoops, ReferenceLimitMatchesTheFourBinForm)
{
    if (!useWideClipLoops(true)) GTEST_SKIP() << "no AVX";
    std::mt19937 rng(3141u);
    std::vector<int32_t> sizes;
    for (int32_t n = 0; n <= 72; n += 2) sizes.push_back(n);
    for (const int32_t n : {128, 256, 1024, 4096}) sizes.push_back(n);
    for (const int32_t n : sizes) {
        for (const float factor : {1.0f, 0.8f}) {
            std::vector<float> x(n + 8);
            std::vector<float> reference(n + 8);
            std::vector<float> ceiling(n + 8);
            fill(rng, x, ceiling);
            fill(rng, reference, ceiling);
            std::vector<float> expected = x;
            limitBins<binlimit::kReferenceWide>(n, expected.data(), reference.data(), factor);
            limitToReferenceEight(n, x.data(), reference.data(), factor);
            EXPECT_EQ(std::memcmp(x.data(), expected.data(), x.size() * sizeof(float)), 0)
                << "n " << n << " factor " << factor;
        }
    }
}

}  // namespace velorin

namespace velorin {

// Each window's sum in ascending order from +0: powers over many scales
// (so another order of the terms rounds otherwise), zeros, an infinity and
// a not-a-number among them; window widths from one bin to wide.
TEST(ClipWideLoops, BandLevelsMatchTheOneWindowSum)
{
    if (!useWideClipLoops(true)) GTEST_SKIP() << "no AVX";
    std::mt19937 rng(1618u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> scale(-30, 30);
    for (const int32_t width : {1, 2, 7, 41}) {
        for (const int32_t count : {0, 31, 32, 33, 95, 513}) {
            std::vector<float> power(count + width);
            for (float& p : power) p = std::ldexp(unit(rng), scale(rng));
            if (count > 40) {
                power[3] = 0.0f;
                power[37] = std::numeric_limits<float>::infinity();
                power[count - 2] = std::numeric_limits<float>::quiet_NaN();
            }
            std::vector<float> level(count + 8, -1.0f);
            const int32_t done = bandLevelsWide(power.data(), count, width, level.data());
            EXPECT_EQ(done, count / 32 * 32);
            for (int32_t k = 0; k < count + 8; ++k) {
                if (k >= done) {
                    EXPECT_EQ(level[k], -1.0f) << "past the windows done: " << k;
                    continue;
                }
                float s = 0.0f;
                for (int32_t m = 0; m < width; ++m) s += power[k + m];
                const float expected = std::sqrt(s);
                EXPECT_EQ(std::memcmp(&level[k], &expected, sizeof expected), 0)
                    << "width " << width << " count " << count << " window " << k;
            }
        }
    }
}

}  // namespace velorin

namespace velorin {

// The clamps and the soft-clip step eight samples a step against their
// four-lane forms, bit for bit: samples over and under the envelope level,
// signed zeros, infinities and not-a-numbers in the signal, the envelope and
// the residuals (a residual of -1 divides by zero); ranges that start
// inside the block and leave every remainder of the groups of eight and of
// four (the clamps over the whole count run from 0).
TEST(ClipWideLoops, ClampsAndSoftClipStepMatchTheFourLaneForms)
{
    if (!useWideClipLoops(true)) GTEST_SKIP() << "no AVX";
    using Kernel = void (*)(float* p, const float* e, float* w, int32_t start, int32_t end, float s);
    struct Row {
        const char* name;
        Kernel kernel;
    };
    const Row rows[] = {
        {"softClipStepWide", [](float* p, const float* e, float* w, int32_t start, int32_t end,
                                float s) { softClipStepWide(p, e, start, end, w, 1.1f, 1.0f, 0.9f, s); }},
        {"clampWithResidualWide",
         [](float* p, const float* e, float* w, int32_t start, int32_t end, float) {
             clampWithResidualWide(p, e, start, end, w, 1.1f, 1.0f, 0.9f);
         }},
        {"clampToEnvelopeWide",
         [](float* p, const float* e, float*, int32_t start, int32_t end, float) {
             clampToEnvelopeWide(end - start, p + start, e + start, 1.1f, 1.0f, 0.9f);
         }},
        {"clampCopyToEnvelopeWide",
         [](float* p, const float* e, float* w, int32_t start, int32_t end, float) {
             clampCopyToEnvelopeWide(end - start, p + start, e + start, w + start, 1.1f, 0.7f, 1.3f);
         }},
    };
    std::mt19937 rng(4142u);
    std::uniform_real_distribution<float> signal(-3.0f, 3.0f);
    std::uniform_real_distribution<float> envelope(0.0f, 1.2f);
    std::uniform_real_distribution<float> residual(0.0f, 2.0f);
    std::uniform_int_distribution<int> kind(0, 24);
    const float specials[] = {0.0f, -0.0f, kInf, -kInf, kNan, 1e-40f, -1.0f};
    constexpr int32_t kSize = 96;
    for (const Row& row : rows) {
        for (const float s : {0.5f, 0.875f}) {
            for (int32_t start = 0; start < 4; ++start) {
                for (int32_t end = start; end <= kSize; end += end < start + 40 ? 1 : 17) {
                    std::vector<float> p(kSize);
                    std::vector<float> e(kSize);
                    std::vector<float> w(kSize);
                    for (int32_t i = 0; i < kSize; ++i) {
                        p[i] = signal(rng);
                        e[i] = envelope(rng);
                        w[i] = residual(rng);
                        const int k = kind(rng);
                        if (k < 7) p[i] = specials[k];
                        if (k == 7) e[i] = specials[kind(rng) % 6];
                        if (k == 8) w[i] = specials[kind(rng) % 7];
                    }
                    std::vector<float> fourP = p;
                    std::vector<float> fourW = w;
                    useWideClipLoops(false);
                    row.kernel(fourP.data(), e.data(), fourW.data(), start, end, s);
                    useWideClipLoops(true);
                    row.kernel(p.data(), e.data(), w.data(), start, end, s);
                    EXPECT_EQ(std::memcmp(p.data(), fourP.data(), sizeof(float) * kSize), 0)
                        << row.name << " start " << start << " end " << end << " s " << s;
                    EXPECT_EQ(std::memcmp(w.data(), fourW.data(), sizeof(float) * kSize), 0)
                        << row.name << " start " << start << " end " << end << " s " << s;
                }
            }
        }
    }
}

}  // namespace velorin

namespace velorin {

namespace {

// The highs' shortfall spread one sample at a time, with the operations of
// the four-lane loop in one lane; returns 1 | 2 as the high row and (with clamp) the sums kept every bit.
int32_t spreadRule(const HighBandSpread& r, int32_t n)
{
    bool highSame = true;
    bool sumSame = true;
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int32_t i = 0; i < n; ++i) {
        float x = r.shortfall[0];
        if (i >= 16) {
            const int32_t j = (i - 16) / 32;
            const int32_t k = (i - 16) % 32;
            x = r.fall[k] * r.shortfall[j] + r.rise[k] * r.shortfall[j + 1];
        }
        // One lane of the four-lane loop's registers (the operand order
        // decides which not-a-number a sum of two keeps).
        const __m128 before = _mm_set_ss(r.high[i]);
        const __m128 high = _mm_add_ps(
            before, _mm_mul_ps(_mm_mul_ps(_mm_set_ss(x), _mm_set_ss(r.band[i])), _mm_set_ss(r.gain)));
        highSame = highSame && same(_mm_cvtss_f32(high), r.high[i]);
        r.high[i] = _mm_cvtss_f32(high);
        const __m128 low = _mm_add_ps(_mm_set_ss(r.first[i]), _mm_set_ss(r.second[i]));
        __m128 sum = _mm_add_ps(_mm_add_ps(low, _mm_set_ss(r.third[i])), high);
        if (r.clamp) {
            const __m128 level = _mm_mul_ps(_mm_set_ss(r.envelope[i]), _mm_set_ss(r.envelopeScale));
            const __m128 top = _mm_mul_ps(level, _mm_set_ss(r.upper));
            const __m128 bottom = _mm_xor_ps(_mm_set_ss(-0.0f), _mm_mul_ps(level, _mm_set_ss(r.lower)));
            sum = _mm_min_ps(_mm_max_ps(sum, bottom), top);
            sumSame = sumSame && same(_mm_cvtss_f32(sum), r.sum[i]);
        }
        r.sum[i] = _mm_cvtss_f32(sum);
    }
    return (highSame ? 1 : 0) | (r.clamp && sumSame ? 2 : 0);
}

bool sameOrBothNan(const std::vector<float>& x, const std::vector<float>& y)
{
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::memcmp(&x[i], &y[i], sizeof(float)) != 0 && !(std::isnan(x[i]) && std::isnan(y[i])))
            return false;
    }
    return x.size() == y.size();
}

}  // namespace

// The spread eight samples a step against the plain rule, rows and flags:
// random rows with signed zeros, infinities and not-a-numbers; then a
// second pass with a zero band, whose high rows keep their bits (a NaN
// stays the same NaN) unless one holds -0 (which + 0 turns into +0), and
// whose clamped sums are the ones just stored.
TEST(ClipWideLoops, HighBandSpreadMatchesThePlainRule)
{
    if (!useWideClipLoops(true)) GTEST_SKIP() << "no AVX";
    std::mt19937 rng(2718u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> level(0.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 40);
    const float specials[] = {0.0f, -0.0f, kInf, -kInf, kNan, 1e-40f};
    std::vector<float> fall(32);
    std::vector<float> rise(32);
    for (int32_t k = 0; k < 32; ++k) {
        rise[k] = static_cast<float>(k) / 32.0f;
        fall[k] = 1.0f - rise[k];
    }
    for (const int32_t n : {32, 64, 512, 2048}) {
        for (const bool clamp : {false, true}) {
            for (const int32_t secondPass : {0, 1, 2}) {  // none; a zero band; a zero band over a -0
                const int32_t segments = n / 32 + 2;
                std::vector<float> shortfall(segments);
                for (float& s : shortfall) s = 4.0f * level(rng);
                shortfall[segments / 2] = kNan;
                auto row = [&](float scale) {
                    std::vector<float> v(n);
                    for (float& x : v) {
                        x = scale * unit(rng);
                        const int k = kind(rng);
                        if (k < 6) x = specials[k];
                    }
                    return v;
                };
                std::vector<float> band = row(0.3f);
                std::vector<float> first = row(0.5f);
                std::vector<float> second = row(0.5f);
                std::vector<float> third = row(0.5f);
                std::vector<float> envelope(n);
                for (float& e : envelope) e = level(rng) / 32768.0f;
                std::vector<float> high = row(0.5f);
                std::vector<float> sum = row(1.0f);
                std::vector<float> ruleHigh = high;
                std::vector<float> ruleSum = sum;
                HighBandSpread wide{shortfall.data(), fall.data(), rise.data(),  band.data(),
                                    1.4142135f,       high.data(), first.data(), second.data(),
                                    third.data(),     sum.data(),  clamp,        envelope.data(),
                                    32768.0f,         1.1f,        0.9f};
                HighBandSpread rule = wide;
                rule.high = ruleHigh.data();
                rule.sum = ruleSum.data();
                int32_t got = spreadIntoHighBandEight(wide, n);
                int32_t expected = spreadRule(rule, n);
                if (secondPass > 0) {
                    // A finite shortfall over a zero band adds +0 to every
                    // high value: only a -0 there changes (to +0).
                    std::fill(band.begin(), band.end(), 0.0f);
                    std::fill(shortfall.begin(), shortfall.end(), 0.5f);
                    for (float& h : high) {
                        if (h == 0.0f) h = 0.0f;
                    }
                    if (secondPass == 2) high[n - 3] = -0.0f;
                    ruleHigh = high;
                    ruleSum = sum;
                    got = spreadIntoHighBandEight(wide, n);
                    expected = spreadRule(rule, n);
                    EXPECT_EQ(got & 1, secondPass == 1 ? 1 : 0) << "n " << n << " clamp " << clamp;
                    if (clamp) {
                        EXPECT_EQ(got & 2, secondPass == 1 ? 2 : 0) << "n " << n;
                    }
                }
                EXPECT_EQ(got, expected) << "n " << n << " clamp " << clamp << " pass " << secondPass;
                // Every bit, but a not-a-number's sign: where two meet in a
                // sum, which one it keeps follows the operand order the
                // compiler picks for that (commutative) sum, in either form.
                EXPECT_TRUE(sameOrBothNan(high, ruleHigh) && sameOrBothNan(sum, ruleSum))
                    << "n " << n << " clamp " << clamp << " pass " << secondPass;
            }
        }
    }
}

}  // namespace velorin

namespace velorin {

// The band floors' eight-bin level counts against the one-bin rule
// (floor(v 32 / g + 0.5), 0 for a negative or not-a-number level, at most
// 32): values on and beside the half steps, negatives, signed zeros,
// infinities, not-a-numbers and denormals, ranges from every start to
// every end, with the odd floats of the pairs holding values that must not
// count.
TEST(ClipWideLoops, FloorLevelCountsMatchTheOneBinRule)
{
    if (!useWideClipLoops(true)) GTEST_SKIP() << "no AVX";
    std::mt19937 rng(1618u);
    std::uniform_real_distribution<float> unit(0.0f, 1.2f);
    std::uniform_int_distribution<int> kind(0, 15);
    constexpr int32_t kBins = 70;
    for (const float g : {1.0f, 7.5f, 1000.0f}) {
        std::vector<float> row(2 * kBins + 16);
        for (int32_t k = 0; k < kBins; ++k) {
            float v = g * unit(rng);
            switch (kind(rng)) {
            case 0: v = g * (static_cast<float>(k % 33) + 0.5f) / 32.0f; break;  // on a half step
            case 1: v = -v; break;
            case 2: v = (k & 1) ? -0.0f : 0.0f; break;
            case 3: v = (k & 1) ? kInf : -kInf; break;
            case 4: v = kNan; break;
            case 5: v = 1e-40f; break;
            case 6: v = g * 40.0f; break;
            default: break;
            }
            row[2 * k] = v;
            row[2 * k + 1] = 16.0f * g;  // level 32 if it were counted
        }
        // Level 1 exactly at its edge, just below it, and the edge of 32.
        for (const int32_t k : {1, 12, 30}) {
            row[2 * k] = g * 0.5f / 32.0f;
            row[2 * k + 2] = std::nextafter(g * 0.5f / 32.0f, 0.0f);
            row[2 * k + 4] = g * 31.5f / 32.0f;
        }
        for (int32_t lo = 0; lo < 9; ++lo) {
            for (int32_t hi = lo - 1; hi < kBins; ++hi) {
                uint16_t part[4][kFloorLevelRow] = {};
                const int32_t done = countFloorLevelsEight(part, row.data(), lo, hi, g);
                EXPECT_EQ(done, lo + (hi - lo + 1) / 8 * 8) << "lo " << lo << " hi " << hi;
                int32_t expected[kFloorLevelRow] = {};
                for (int32_t k = lo; k < done; ++k) {
                    const float level = std::floor(row[2 * k] * 32.0f / g + 0.5f);
                    ++expected[!(level > 0.0f) ? 0 : level < 32.0f ? static_cast<int32_t>(level) : 32];
                }
                for (int32_t level = 0; level < kFloorLevelRow; ++level) {
                    const int32_t got = part[0][level] + part[1][level] + part[2][level] + part[3][level];
                    ASSERT_EQ(got, expected[level])
                        << "g " << g << " lo " << lo << " hi " << hi << " level " << level;
                }
            }
        }
    }
}

TEST(ClipWideLoops, ClippedEnergiesMatchTheInOrderSums)
{
    if (!useWideClipLoops(true)) GTEST_SKIP() << "no AVX";
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 15);
    const int32_t n = 300;
    std::vector<float> x(n);
    std::vector<float> w(n);
    std::vector<float> y(n);
    for (int32_t i = 0; i < n; ++i) {
        x[i] = 30000.0f * unit(rng);
        w[i] = std::fabs(unit(rng));
        y[i] = 1000.0f * unit(rng);
        switch (kind(rng)) {
        case 0: x[i] = kNan; break;  // the product is kept
        case 1: w[i] = kNan; break;  // the product is not a number
        case 2: x[i] = -0.0f; break;
        case 3: x[i] = -kInf; break;
        case 4: w[i] = 0.0f; break;
        case 5: x[i] = 1e-40f; break;
        default: break;
        }
    }
    // Levels with equal neighbours, as the search's tree gives them.
    const float levels[8] = {0.75f, 0.875f, 0.625f, 0.9375f, 0.8125f, 0.6875f, 0.5625f, 0.75f};
    float scales[8];
    for (int32_t c = 0; c < 8; ++c) scales[c] = 32768.0f * levels[c];
    for (const int32_t count : {0, 1, 7, 8, 9, 299, 300}) {
        float expected[8];
        for (int32_t c = 0; c < 8; ++c) {
            float sum = 1.0f;
            for (int32_t i = 0; i < count; ++i) {
                const float magnitude = std::fabs(x[i]);
                const float bound = scales[c] * w[i];
                const float clipped = magnitude < bound ? magnitude : bound;
                sum += clipped * clipped;
            }
            expected[c] = sum;
        }
        float squaresExpected = 1.0f;
        for (int32_t i = 0; i < count; ++i) squaresExpected += y[i] * y[i];
        float sums[8];
        float squares = 0.0f;
        clippedEnergiesWide(x.data(), w.data(), count, scales, sums, y.data(), &squares);
        EXPECT_EQ(std::memcmp(sums, expected, sizeof(sums)), 0) << count;
        EXPECT_EQ(std::memcmp(&squares, &squaresExpected, sizeof(float)), 0) << count;
        float plainSums[8];
        clippedEnergiesWide(x.data(), w.data(), count, scales, plainSums, nullptr, nullptr);
        EXPECT_EQ(std::memcmp(plainSums, expected, sizeof(sums)), 0) << count;
    }
}

TEST(ClipWideLoops, MagnitudeBoundClampMatchesThePlainRule)
{
    if (!useWideClipLoops(true)) GTEST_SKIP() << "no AVX";
    std::mt19937 rng(22);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 11);
    const int32_t n = 300;
    // Without and with an infinite sample (then the bound is infinite, or
    // not a number where the envelope is 0).
    for (const bool infinite : {false, true}) {
        std::vector<float> x(n);
        std::vector<float> e(n);
        for (int32_t i = 0; i < n; ++i) {
            x[i] = 20000.0f * unit(rng);
            e[i] = 0.3f * std::fabs(unit(rng));
            switch (kind(rng)) {
            case 0: x[i] = kNan; break;
            case 1: x[i] = -0.0f; break;
            case 2: x[i] = 0.0f; break;
            case 3: e[i] = -e[i]; break;  // a negative bound: the upper one
            case 4: e[i] = kNan; break;
            case 5: e[i] = 0.0f; break;
            case 6: e[i] = -0.0f; break;
            case 7: x[i] = 1e-40f; break;
            default: break;
            }
        }
        if (infinite) x[n / 2] = -kInf;
        for (int32_t count = 0; count <= n; count += (count < 34 ? 1 : 133)) {
            SCOPED_TRACE(testing::Message() << "count " << count << (infinite ? " infinite" : ""));
            std::vector<float> expected(x.begin(), x.begin() + count);
            float largest = 1.0f;
            for (int32_t i = 0; i < count; ++i) largest = std::max(largest, std::fabs(expected[i]));
            const float m = 4.0f * largest;
            int32_t clamped = 0;
            for (int32_t i = 0; i < count; ++i) {
                const float limit = e[i] * m;
                const float v = std::clamp(expected[i], -limit, limit);
                clamped += std::memcmp(&v, &expected[i], sizeof(float)) != 0 ? 1 : 0;
                expected[i] = v;
            }
            std::vector<float> got(x.begin(), x.begin() + count);
            clampToMagnitudeBoundWide(got.data(), e.data(), count);
            // An empty row's data may be null, which memcmp must not see.
            EXPECT_EQ(count == 0 ? 0 : std::memcmp(got.data(), expected.data(), sizeof(float) * count), 0);
            if (count == n && !infinite) {
                EXPECT_GT(clamped, 50);
            }
        }
    }
}

// The segment energies of 4 and 8 whole segments against the plain sums
// (0.001, then each (w x)^2 of the segment's 64 samples in sample order)
// over values of many scales, so that another order of the additions
// shows; with signed zeros, denormals, infinities and not-a-numbers, from
// the first whole segment and from one further on.
TEST(ClipWideLoops, SegmentEnergiesAreTheInOrderSums)
{
    if (!useWideClipLoops(true)) GTEST_SKIP() << "no AVX";
    std::mt19937 rng(24);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> scale(-12, 12);
    std::uniform_int_distribution<int> kind(0, 99);
    const int32_t n = 1024;
    std::vector<float> w(n);
    std::vector<float> x(n);
    for (int32_t i = 0; i < n; ++i) {
        w[i] = std::fabs(unit(rng));
        x[i] = std::ldexp(unit(rng), scale(rng));
        switch (kind(rng)) {
        case 0: x[i] = -0.0f; break;
        case 1: x[i] = 1e-40f; break;
        case 2: w[i] = 1e-30f; break;
        default: break;
        }
    }
    x[700] = kInf;
    x[900] = kNan;
    x[610] = kNan;
    for (const int32_t count : {4, 8, 16}) {
        for (const int32_t first : {1, 11}) {
            std::vector<float> got(32, -1.0f);
            wholeSegmentEnergiesWide(w.data(), x.data(), first, count, got.data());
            for (int32_t s = 0; s < 32; ++s) {
                float expected = -1.0f;
                if (s >= first && s < first + count) {
                    expected = 0.001f;
                    for (int32_t i = 32 * s - 16; i < 32 * s + 48; ++i)
                        expected += (w[i] * x[i]) * (w[i] * x[i]);
                }
                EXPECT_EQ(std::memcmp(&got[s], &expected, sizeof(float)), 0)
                    << "count " << count << " first " << first << " segment " << s << ": " << got[s] << " "
                    << expected;
            }
        }
    }
}

// The sixteen- and eight-segment forms against the four-lane form they
// replaced, on programme material windowed as the stage windows it.
TEST(ClipWideLoops, SegmentEnergiesMatchTheFourLaneFormOnMusic)
{
    if (!useWideClipLoops(true)) GTEST_SKIP() << "no AVX";
    const cliptest::Stereo s = cliptest::music("music-a.wav", 6.0f, 48000);
    ASSERT_FALSE(s.channel[0].empty());
    const int32_t n = 4096;
    std::vector<float> w(n);
    for (int32_t i = 0; i < n; ++i) w[i] = std::sin(3.14159265f * (static_cast<float>(i) + 0.5f) / n);
    for (size_t start = 0; start + n <= s.size(); start += 5 * n / 2) {
        const float* x = s.channel[start % 2].data() + start;
        for (const int32_t count : {8, 16}) {
            std::vector<float> got(128, -1.0f);
            std::vector<float> expected(128, -1.0f);
            for (int32_t first = 1; first + count <= 127; first += count) {
                wholeSegmentEnergiesWide(w.data(), x, first, count, got.data());
                for (int32_t t = 0; t < count; t += 4)
                    segmentEnergiesFour<1>(w.data(), x, first + t, expected.data());
            }
            EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0)
                << "count " << count << " from sample " << start;
        }
    }
}

// The bass clamp's window levels against the one-window rule (the
// four-lane form's operations on one lane), bit for bit (but a
// not-a-number's sign where two meet in an operation): on programme
// material with its envelope, and on rows with zeros of either sign,
// denormals, infinities and not-a-numbers in the three rows; window counts
// of every remainder of eight, the last window reaching the rows' end.
TEST(ClipWideLoops, BassWindowLevelsMatchTheOneWindowRule)
{
    if (!useWideClipLoops(true)) GTEST_SKIP() << "no AVX";
    const cliptest::Stereo s = cliptest::music("music-b.wav", 0.0f, 8192);
    ASSERT_EQ(s.size(), 8192u);
    std::mt19937 rng(25);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 39);
    const float specials[] = {0.0f, -0.0f, kInf, -kInf, kNan, 1e-40f, -1e-41f};
    for (const bool awkward : {false, true}) {
        for (const int32_t windows : {0, 7, 8, 9, 15, 16, 23, 40, 162}) {
            const int32_t n = 25 * windows + 25;
            std::vector<float> e(n);
            std::vector<float> a(s.channel[0].begin(), s.channel[0].begin() + n);
            std::vector<float> b(s.channel[1].begin(), s.channel[1].begin() + n);
            for (int32_t i = 0; i < n; ++i)
                e[i] = 0.25f + std::fabs(std::sin(0.001f * static_cast<float>(i)));
            if (awkward) {
                for (std::vector<float>* row : {&e, &a, &b}) {
                    for (float& x : *row) {
                        const int k = kind(rng);
                        if (k < 7) x = specials[k];
                    }
                }
            }
            std::vector<float> u(windows + 8, 7.0f);
            std::vector<float> v(windows + 8, 7.0f);
            float loudest = awkward ? kNan : 0.0f;
            const int32_t done = bassWindowLevelsEight(e.data(), a.data(), b.data(), windows, u.data(),
                                                       v.data(), &loudest);
            EXPECT_EQ(done, windows - windows % 8);
            std::vector<float> expectedU(windows + 8, 7.0f);
            std::vector<float> expectedV(windows + 8, 7.0f);
            float expectedLoudest = awkward ? kNan : 0.0f;
            for (int32_t k = 0; k < done; ++k) {
                float su = 0.001f;
                float sv = 0.001f;
                float sp = 0.001f;
                for (int32_t i = 25 * k; i < 25 * k + 50; ++i) {
                    const float inverse = 1.0f / e[i];
                    const float as = a[i] * inverse;
                    const float bs = b[i] * inverse;
                    su += as * as;
                    sv += bs * bs;
                    sp += a[i] * a[i];
                }
                expectedU[k] = std::sqrt(su);
                expectedV[k] = std::sqrt(sv);
                expectedLoudest = std::max(expectedLoudest, std::sqrt(sp));
            }
            EXPECT_TRUE(sameOrBothNan(u, expectedU)) << windows << " windows, awkward " << awkward;
            EXPECT_TRUE(sameOrBothNan(v, expectedV)) << windows << " windows, awkward " << awkward;
            EXPECT_TRUE(sameOrBothNan({loudest}, {expectedLoudest}))
                << windows << " windows, awkward " << awkward << ": " << loudest << " " << expectedLoudest;
        }
    }
}

// The clip iterations' sub-block energies eight sub-blocks a register
// against the one-block sums, bit for bit (but a not-a-number's sign where
// two meet): programme material weighted by a window, and rows with
// signed zeros, denormals, infinities and not-a-numbers; sub-blocks of 8,
// 64 and 512 samples.
TEST(ClipWideLoops, SubBlockEnergiesAreTheInOrderSums)
{
    if (!useWideClipLoops(true)) GTEST_SKIP() << "no AVX";
    const cliptest::Stereo s = cliptest::music("music-a.wav", 6.0f, 4096);
    ASSERT_EQ(s.size(), 4096u);
    std::mt19937 rng(27);
    std::uniform_int_distribution<int> kind(0, 49);
    const float specials[] = {0.0f, -0.0f, 1e-40f, -1e-41f, kInf, -kInf, kNan};
    for (const bool awkward : {false, true}) {
        for (const int32_t m : {8, 64, 512}) {
            const int32_t n = 8 * m;
            std::vector<float> x(s.channel[1].begin(), s.channel[1].begin() + n);
            std::vector<float> g(n);
            for (int32_t i = 0; i < n; ++i)
                g[i] = std::sin(3.14159265f * (static_cast<float>(i) + 0.5f) / static_cast<float>(n));
            if (awkward) {
                for (std::vector<float>* row : {&x, &g}) {
                    for (float& v : *row) {
                        const int k = kind(rng);
                        if (k < 7) v = specials[k];
                    }
                }
            }
            std::vector<float> weighted(8, 7.0f);
            std::vector<float> plain(8, 7.0f);
            subBlockEnergiesEight(x.data(), g.data(), m, weighted.data(), plain.data());
            std::vector<float> expectedWeighted(8);
            std::vector<float> expectedPlain(8);
            for (int32_t b = 0; b < 8; ++b) {
                float w = 0.0f;
                float e = 0.0f;
                for (int32_t i = b * m; i < (b + 1) * m; ++i) {
                    const float xg = x[i] * g[i];
                    w += xg * xg;
                    e += x[i] * x[i];
                }
                expectedWeighted[b] = w;
                expectedPlain[b] = e;
            }
            EXPECT_TRUE(sameOrBothNan(weighted, expectedWeighted)) << m << " awkward " << awkward;
            EXPECT_TRUE(sameOrBothNan(plain, expectedPlain)) << m << " awkward " << awkward;
        }
    }
}

// The bass clamp's segment envelope eight samples a step against the
// sample-by-sample rule, bit for bit: programme material under an
// envelope, then rows with signed zeros, denormals, infinities and
// not-a-numbers in the signal, the envelope and the gains, and negative
// gains (a negative bound gives the upper one, as std::clamp's min of max).
TEST(ClipWideLoops, SegmentGainClampMatchesThePlainRule)
{
    if (!useWideClipLoops(true)) GTEST_SKIP() << "no AVX";
    const cliptest::Stereo s = cliptest::music("music-b.wav", 6.0f, 4096);
    ASSERT_EQ(s.size(), 4096u);
    std::mt19937 rng(28);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 39);
    const float specials[] = {0.0f, -0.0f, 1e-40f, kInf, -kInf, kNan};
    for (const bool awkward : {false, true}) {
        for (const int32_t n : {100, 1000, 4096}) {
            const int32_t segments = n / 25 - 3;
            std::vector<float> q(s.channel[0].begin(), s.channel[0].begin() + n);
            std::vector<float> e(n);
            for (int32_t i = 0; i < n; ++i) e[i] = 0.5f + 0.4f * std::sin(0.01f * static_cast<float>(i));
            std::vector<float> g(segments + 2);
            for (float& v : g) v = 128.0f * static_cast<float>(rng() % 200);
            if (awkward) {
                for (std::vector<float>* row : {&q, &e, &g}) {
                    for (float& v : *row) {
                        const int k = kind(rng);
                        if (k < 6) v = specials[k];
                        if (k == 6) v = -std::fabs(v);
                    }
                }
            }
            std::vector<float> expected = q;
            for (int32_t k = 1; k <= segments; ++k) {
                for (int32_t j = 0; j < 25; ++j) {
                    const int32_t i = 12 + 25 * k + j;
                    const float weight = 0.04f * static_cast<float>(j);
                    const float l = e[i] * ((1.0f - weight) * g[k] + weight * g[k + 1]);
                    expected[i] = std::clamp(expected[i], -l, l);
                }
            }
            clampToSegmentGainsEight(q.data(), e.data(), g.data(), segments);
            EXPECT_TRUE(sameOrBothNan(q, expected)) << n << " awkward " << awkward;
            if (!awkward) {
                EXPECT_EQ(std::memcmp(q.data(), expected.data(), n * sizeof(float)), 0) << n;
            }
        }
    }
}

// The clipper on loud programme material with the wide clip loops and
// without (the four-lane and one-by-one forms they stand in for): the same
// output bits at order 12, whose blocks run all the eight-wide forms. A
// fault planted in the segment or sub-block energies shows here; one in
// the bass clamp's window levels or segment clamp does not reach this
// signal's output, so their own tests above pin them.
TEST(ClipWideLoops, ClipperOutputTheSameWithoutTheWideLoops)
{
    if (!useWideClipLoops(true)) GTEST_SKIP() << "no AVX";
    const cliptest::Stereo x = cliptest::music("music-b.wav", 18.0f, 44100);
    ASSERT_FALSE(x.channel[0].empty());
    cliptest::Stereo y[2];
    for (const bool wide : {false, true}) {
        useWideClipLoops(wide);
        cliptest::ClipperRig rig;
        rig.settings.preLimiterOn = 1;
        y[wide ? 1 : 0] = rig.run(x, rig.call());
    }
    useWideClipLoops(true);
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(y[0].channel[c].size(), y[1].channel[c].size());
        EXPECT_EQ(std::memcmp(y[0].channel[c].data(), y[1].channel[c].data(), y[0].size() * sizeof(float)), 0)
            << "channel " << c;
    }
    EXPECT_GT(cliptest::levelsOf(y[1]).peak, 1000.0f);
}

// The mid-high stage's contribution rows against the plain rule, bit for
// bit (but a not-a-number's sign where two meet in a sum), over counts of
// every remainder of eight: sums that reach past the bound on either side,
// not-a-numbers in the bands and in the envelope (the clamps' operand order
// decides what they give), signed zeros, infinities and negative bounds.
TEST(ClipWideLoops, MidHighContributionsMatchThePlainRule)
{
    if (!useWideClipLoops(true)) GTEST_SKIP() << "no AVX";
    std::mt19937 rng(26);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 29);
    const float specials[] = {0.0f, -0.0f, kInf, -kInf, kNan, 1e-40f};
    const float scale = 32768.0f;
    for (const int32_t n : {0, 7, 8, 9, 31, 64, 77}) {
        auto row = [&](float size) {
            std::vector<float> v(n);
            for (float& x : v) {
                x = size * unit(rng);
                const int k = kind(rng);
                if (k < 6) x = specials[k];
            }
            return v;
        };
        const std::vector<float> w = row(20000.0f);
        const std::vector<float> b = row(20000.0f);
        const std::vector<float> m = row(20000.0f);
        const std::vector<float> h = row(20000.0f);
        std::vector<float> envelope = row(1.0f);
        for (float& e : envelope) e = std::fabs(e) == kInf ? e : 0.8f * e;
        std::vector<float> high(n, 7.0f);
        std::vector<float> upper(n, 7.0f);
        std::vector<float> mid(n, 7.0f);
        const MidHighContributions rows{w.data(), b.data(),    m.data(),     h.data(),  envelope.data(),
                                        scale,    high.data(), upper.data(), mid.data()};
        const int32_t done = midHighContributionsEight(rows, n);
        EXPECT_EQ(done, n - n % 8);
        std::vector<float> expectedHigh(n, 7.0f);
        std::vector<float> expectedUpper(n, 7.0f);
        std::vector<float> expectedMid(n, 7.0f);
        for (int32_t i = 0; i < done; ++i) {
            const float e = scale * envelope[i];
            auto clampAt = [&](float x) { return std::min(std::max(x, -e), e); };
            const float all = clampAt(w[i] + b[i] + m[i] + h[i]);
            expectedHigh[i] = all - clampAt(w[i] + b[i] + m[i]);
            expectedUpper[i] = clampAt(b[i] + m[i] + h[i]) - clampAt(b[i] + m[i]);
            expectedMid[i] = all - clampAt(w[i] + b[i] + h[i]);
        }
        EXPECT_TRUE(sameOrBothNan(high, expectedHigh)) << "n " << n;
        EXPECT_TRUE(sameOrBothNan(upper, expectedUpper)) << "n " << n;
        EXPECT_TRUE(sameOrBothNan(mid, expectedMid)) << "n " << n;
    }
}

}  // namespace velorin
