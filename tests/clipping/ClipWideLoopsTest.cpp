#include "clipping/ClipWideLoops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "clipping/ClipKernels.h"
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
