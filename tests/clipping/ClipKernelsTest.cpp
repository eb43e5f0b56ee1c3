// The leaf clip kernels and the per-bin limiters
// against naive loops written from their rules, plain and SSE2 forms, for
// counts 0 to 9 and 4096. The SSE2 forms take the processor's estimates
// (about 12 bits), so they are compared within 2^-12 of the values' scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "clipping/ClipKernels.h"
#include "clipping/ClipWideLoops.h"
#include "clipping/ClipperCore.h"
#include "core/CpuFeatures.h"
#include "dsp/BinLimiters.h"
#include "dsp/LimitToReference.h"
#include "dsp/SseMath.h"
#include "support/TestSupport.h"

namespace velorin {

namespace {

constexpr double kEstimate = 1.0 / 4096.0;
const int32_t kCounts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4096};

// ---- The rules of ClipKernels.h, in double precision ----

double clampRule(double p, double e, double x, double pos, double neg)
{
    return std::min(std::max(p, -neg * x * e), pos * x * e);
}

// The SSE2 form divides by the reciprocal estimate.
double divide(double a, double b, bool estimates)
{
    return estimates ? a * approxRcp(static_cast<float>(b)) : a / b;
}

void softRule(double& p, double& w, double e, double x, double pos, double neg, double s, bool estimates)
{
    const double y = clampRule(p, e, x, pos, neg);
    const double d = p - y;
    const double a = std::min(divide(std::fabs(d), w + 1.0, estimates), s);
    double z = d * (divide(1.0, 1.0 - a, estimates) - 1.0);
    z = std::min(std::max(z, -std::fabs(y)), std::fabs(y));
    p = y - z;
    w = std::fabs(d + z);
}

double foldRule(double p, double e, double x, double c)
{
    const double a = 2.0 * x * e;
    const double b = c * e;
    const double t = std::min(std::max(a - p, b), p);
    return std::max(-std::max(a + t, b), t);
}

struct Data {
    std::vector<float> p;
    std::vector<float> w;
    std::vector<float> e;
};

// Signals around the envelope level (half of them over it), residuals and
// an envelope for `count` base samples at `rate` samples each.
Data dataFor(int32_t count, int32_t rate, unsigned seed)
{
    Data d;
    const size_t n = static_cast<size_t>(count) * static_cast<size_t>(rate);
    d.p = randomValues(n + 8, -3.0f, 3.0f, seed);
    d.w = randomValues(n + 8, 0.0f, 2.0f, seed + 1);
    d.e = randomValues(static_cast<size_t>(count) + 8, 0.2f, 1.0f, seed + 2);
    return d;
}

void expectClose(const std::vector<float>& got, const std::vector<double>& want, size_t n, double tolerance,
                 const std::string& what)
{
    for (size_t i = 0; i < n; ++i)
        ASSERT_NEAR(got[i], want[i], tolerance * std::max(1.0, std::fabs(want[i])))
            << what << " sample " << i;
}

}  // namespace

TEST(ClipKernels, ClampsEqualTheirRule)
{
    using Kernel = void (*)(int32_t, float*, const float*, float, float, float);
    struct Row {
        const char* name;
        Kernel kernel;
        int32_t rate;
    };
    const Row rows[] = {
        {"clampToEnvelope", clampToEnvelope, 1},     {"clampToEnvelopeWide", clampToEnvelopeWide, 1},
        {"clampToEnvelope2x", clampToEnvelope2x, 2}, {"clampToEnvelope2xWide", clampToEnvelope2xWide, 2},
        {"clampToEnvelope4x", clampToEnvelope4x, 4}, {"clampToEnvelope4xWide", clampToEnvelope4xWide, 4}};
    for (const Row& row : rows) {
        for (const int32_t count : kCounts) {
            Data d = dataFor(count, row.rate, 10 + count);
            const size_t n = static_cast<size_t>(count) * static_cast<size_t>(row.rate);
            std::vector<double> want(d.p.begin(), d.p.end());
            for (size_t i = 0; i < n; ++i) want[i] = clampRule(d.p[i], d.e[i / row.rate], 1.5, 1.1, 0.9);
            row.kernel(count, d.p.data(), d.e.data(), 1.5f, 1.1f, 0.9f);
            expectClose(d.p, want, n + 8, 1e-6, std::string(row.name) + " count " + std::to_string(count));
        }
    }
    // The copying form.
    for (const bool wide : {false, true}) {
        for (const int32_t count : kCounts) {
            Data d = dataFor(count, 1, 30 + count);
            std::vector<float> out(static_cast<size_t>(count) + 8, 7.0f);
            std::vector<double> want(out.begin(), out.end());
            for (int32_t i = 0; i < count; ++i) want[i] = clampRule(d.p[i], d.e[i], 2.0, 1.0, 1.0);
            (wide ? clampCopyToEnvelopeWide : clampCopyToEnvelope)(count, d.p.data(), d.e.data(), out.data(),
                                                                   2.0f, 1.0f, 1.0f);
            expectClose(out, want, out.size(), 1e-6, std::string("clampCopy wide ") + std::to_string(wide));
        }
    }
}

// The copying clamp by the processor switch (the pre-limiter's full band,
// written from the block) against a copy clamped in place, all bits: the
// three loop forms, signals with not-a-numbers, infinities and signed zeros in
// the samples and the envelope, a negative factor.
TEST(ClipKernels, CopyingClampBySwitchAsCopyThenClamp)
{
    const float specials[] = {std::nanf(""), INFINITY, -INFINITY, 0.0f, -0.0f, 1e-40f};
    const bool sse = useSse.load();
    for (const int32_t form : {0, 1, 2}) {
        // 0: the plain loops; 1: the four-lane ones; 2: eight lanes.
        const bool wide = form == 2;
        useSse.store(form > 0);
        useWideClipLoops(wide);
        for (const int32_t count : kCounts) {
            Data d = dataFor(count, 1, 50 + count);
            for (size_t i = 0; i < d.p.size(); i += 7) d.p[i] = specials[(i / 7) % 6];
            for (size_t i = 3; i < d.e.size(); i += 11) d.e[i] = specials[(i / 11) % 6];
            for (const float neg : {0.9f, -0.5f}) {
                std::vector<float> copied(d.p.size(), 7.0f);
                std::vector<float> clamped = copied;
                std::copy(d.p.begin(), d.p.begin() + count, clamped.begin());
                clampToEnvelopeBySwitch(count, clamped.data(), d.e.data(), 1.5f, 1.1f, neg);
                clampCopyToEnvelopeBySwitch(count, d.p.data(), d.e.data(), copied.data(), 1.5f, 1.1f, neg);
                ASSERT_EQ(std::memcmp(copied.data(), clamped.data(), copied.size() * sizeof(float)), 0)
                    << "count " << count << " form " << form << " neg " << neg;
            }
        }
    }
    useWideClipLoops(true);
    useSse.store(sse);
}

TEST(ClipKernels, ResidualAndSoftStepsEqualTheirRule)
{
    using Kernel = std::function<void(float*, const float*, float*, int32_t, int32_t)>;
    struct Row {
        const char* name;
        Kernel kernel;
        int32_t rate;
        bool soft;
        bool estimates;
    };
    const float x = 1.2f, pos = 1.0f, neg = 0.8f, s = 0.7f;
    const Row rows[] = {
        {"clampWithResidual",
         [&](float* p, const float* e, float* w, int32_t a, int32_t b) {
             clampWithResidual(p, e, a, b, w, x, pos, neg);
         },
         1, false, false},
        {"clampWithResidualWide",
         [&](float* p, const float* e, float* w, int32_t a, int32_t b) {
             clampWithResidualWide(p, e, a, b, w, x, pos, neg);
         },
         1, false, false},
        {"clampWithResidual4x",
         [&](float* p, const float* e, float* w, int32_t a, int32_t b) {
             clampWithResidual4x(p, e, w, a, b, x, pos, neg);
         },
         4, false, false},
        {"clampWithResidual4xWide",
         [&](float* p, const float* e, float* w, int32_t a, int32_t b) {
             clampWithResidual4xWide(p, e, w, a, b, x, pos, neg);
         },
         4, false, false},
        {"softClipStep",
         [&](float* p, const float* e, float* w, int32_t a, int32_t b) {
             softClipStep(p, e, a, b, w, x, pos, neg, s);
         },
         1, true, false},
        {"softClipStepWide",
         [&](float* p, const float* e, float* w, int32_t a, int32_t b) {
             softClipStepWide(p, e, a, b, w, x, pos, neg, s);
         },
         1, true, true},
        {"softClipStep4x",
         [&](float* p, const float* e, float* w, int32_t a, int32_t b) {
             softClipStep4x(p, e, w, a, b, x, pos, neg, s);
         },
         4, true, false},
        {"softClipStep4xWide",
         [&](float* p, const float* e, float* w, int32_t a, int32_t b) {
             softClipStep4xWide(p, e, w, a, b, x, pos, neg, s);
         },
         4, true, true},
    };
    for (const Row& row : rows) {
        for (const int32_t count : kCounts) {
            Data d = dataFor(count, row.rate, 50 + count);
            const int32_t n = count * row.rate;
            // A range that starts inside the signal, so that tails of every length show.
            const int32_t start = n > 8 ? 3 : 0;
            std::vector<double> wantP(d.p.begin(), d.p.end());
            std::vector<double> wantW(d.w.begin(), d.w.end());
            for (int32_t i = start; i < n; ++i) {
                const double e = d.e[i / row.rate];
                if (row.soft) {
                    softRule(wantP[i], wantW[i], e, x, pos, neg, s,
                             row.estimates && i - start < (n - start) / 4 * 4);
                } else {
                    const double y = clampRule(d.p[i], e, x, pos, neg);
                    wantW[i] = std::fabs(d.p[i] - y);
                    wantP[i] = y;
                }
            }
            row.kernel(d.p.data(), d.e.data(), d.w.data(), start, n);
            const double tolerance = row.estimates ? kEstimate : 1e-6;
            const std::string what = std::string(row.name) + " count " + std::to_string(count);
            expectClose(d.p, wantP, d.p.size(), tolerance, what + " p");
            expectClose(d.w, wantW, d.w.size(), tolerance, what + " w");
        }
    }
}

TEST(ClipKernels, FoldBackClipsEqualTheirRule)
{
    using Kernel = void (*)(int32_t, float*, const float*, float, float);
    struct Row {
        const char* name;
        Kernel kernel;
        int32_t rate;
    };
    const Row rows[] = {{"foldBackClip", foldBackClip, 1},     {"foldBackClipWide", foldBackClipWide, 1},
                        {"foldBackClip2x", foldBackClip2x, 2}, {"foldBackClip2xWide", foldBackClip2xWide, 2},
                        {"foldBackClip4x", foldBackClip4x, 4}, {"foldBackClip4xWide", foldBackClip4xWide, 4}};
    for (const Row& row : rows) {
        for (const int32_t count : kCounts) {
            Data d = dataFor(count, row.rate, 70 + count);
            const size_t n = static_cast<size_t>(count) * static_cast<size_t>(row.rate);
            std::vector<double> want(d.p.begin(), d.p.end());
            for (size_t i = 0; i < n; ++i) want[i] = foldRule(d.p[i], d.e[i / row.rate], 1.0, 0.9);
            row.kernel(count, d.p.data(), d.e.data(), 1.0f, 0.9f);
            expectClose(d.p, want, d.p.size(), 1e-6,
                        std::string(row.name) + " count " + std::to_string(count));
        }
    }
}

TEST(ClipKernels, BinMagnitudeSumsEqualTheirRule)
{
    for (const bool wide : {false, true}) {
        for (const int32_t count : kCounts) {
            const std::vector<float> x = randomValues(2 * static_cast<size_t>(count) + 8, -5.0f, 5.0f,
                                                      90 + count);
            auto mag = [&](int32_t k) {
                const float m2 = x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1];
                return wide ? static_cast<double>(approxRcp(approxRsqrt(m2)))
                            : std::hypot(static_cast<double>(x[2 * k]), x[2 * k + 1]);
            };
            const int32_t start = count / 3;
            int32_t from = start, to = count, upTo = count;
            if (wide) {
                from &= ~1;
                to &= ~1;
                upTo = (count + 1) & ~1;
            }
            double wantOut = 1.0, wantAcc = 0.5;
            for (int32_t k = 0; k < upTo; ++k) wantOut += mag(k);
            for (int32_t k = from; k < to; ++k) wantAcc += mag(k);
            float out = -3.0f, acc = 0.5f;
            (wide ? sumBinMagnitudesWide : sumBinMagnitudes)(count, start, count, x.data(), &out, &acc);
            const double tolerance = 1e-6;
            if (count > 0)
                EXPECT_NEAR(out, wantOut, tolerance * wantOut) << wide << " " << count;
            else
                EXPECT_EQ(out, wide ? 1.0f : -3.0f) << count;
            EXPECT_NEAR(acc, wantAcc, tolerance * wantAcc) << wide << " " << count;
        }
    }
}

// The six per-bin limiters: X_k *= min(1, L_k / |X_k|) over their bins.
TEST(ClipKernels, BinLimitersEqualTheirRule)
{
    enum class Limit { Ceiling, CeilingScaled, Reference, ReferenceGuarded };
    using Kernel = std::function<void(int32_t, float*, const float*, float)>;
    struct Row {
        const char* name;
        Kernel kernel;
        Limit limit;
        bool estimates;
        std::function<int32_t(int32_t)> bins;
    };
    const Row rows[] = {
        {"limitToCeilingScaled", limitToCeilingScaled, Limit::CeilingScaled, false,
         [](int32_t n) { return n / 2 + 1; }},
        {"limitToCeilingScaledWide", limitToCeilingScaledWide, Limit::CeilingScaled, true,
         [](int32_t n) { return n >= 4 ? 2 * (n / 4) + 2 : 0; }},
        {"limitToCeiling", [](int32_t n, float* x, const float* c, float) { limitToCeiling(n, x, c); },
         Limit::Ceiling, true, [](int32_t n) { return n >= 4 ? 2 * (n / 4) + 2 : 0; }},
        {"limitToReferenceGuarded", limitToReferenceGuarded, Limit::ReferenceGuarded, false,
         [](int32_t n) { return n / 2; }},
        {"limitToReference", limitToReference, Limit::Reference, true,
         [](int32_t n) { return n > 3 ? n / 2 : 0; }},
    };
    const float factor = 0.8f;
    for (const Row& row : rows) {
        for (const int32_t n : kCounts) {
            const size_t floats = static_cast<size_t>(n) + 8;
            std::vector<float> x = randomValues(floats, -4.0f, 4.0f, 110 + n);
            std::vector<float> source = randomValues(floats, 0.0f, 3.0f, 120 + n);
            if (row.limit == Limit::Ceiling || row.limit == Limit::CeilingScaled)
                for (size_t k = 0; 2 * k + 1 < floats; ++k) source[2 * k + 1] = source[2 * k];
            // A zero bin stays zero.
            if (n >= 4) x[2] = x[3] = 0.0f;
            std::vector<double> want(x.begin(), x.end());
            const int32_t bins = row.bins(n);
            for (int32_t k = 0; k < bins; ++k) {
                const float m2 = x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1];
                const float r2 = source[2 * k] * source[2 * k] + source[2 * k + 1] * source[2 * k + 1];
                // The estimates: 1 / |X| as rcp(rcp(rsqrt)), |Y| as rcp(rsqrt).
                const double inverse = row.estimates ? approxRcp(approxRcp(approxRsqrt(m2)))
                                                     : 1.0 / std::sqrt(m2);
                const double ref = row.estimates ? approxRcp(approxRsqrt(r2)) : std::sqrt(r2);
                const double m = std::sqrt(m2);
                double g = 1.0;
                switch (row.limit) {
                case Limit::Ceiling: g = m > 0.0 ? std::min(1.0, source[2 * k] * inverse) : 1.0; break;
                case Limit::CeilingScaled:
                    g = m > 0.0 ? std::min(1.0, source[2 * k] * factor * inverse) : 1.0;
                    break;
                case Limit::Reference: g = m > 0.0 ? std::min(1.0, ref * factor * inverse) : 1.0; break;
                case Limit::ReferenceGuarded:
                    g = std::min(1.0,
                                 factor * (std::hypot(source[2 * k], source[2 * k + 1]) + 1e-8) / (m + 1e-8));
                    break;
                }
                want[2 * k] *= g;
                want[2 * k + 1] *= g;
            }
            row.kernel(n, x.data(), source.data(), factor);
            expectClose(x, want, floats, row.estimates ? kEstimate : 1e-6,
                        std::string(row.name) + " n " + std::to_string(n));
        }
    }
    // The 256-point form: bins 0 .. 127.
    std::vector<float> x = randomValues(264, -4.0f, 4.0f, 7);
    const std::vector<float> y = randomValues(264, -3.0f, 3.0f, 8);
    std::vector<double> want(x.begin(), x.end());
    for (int32_t k = 0; k < 128; ++k) {
        const float m2 = x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1];
        const float r2 = y[2 * k] * y[2 * k] + y[2 * k + 1] * y[2 * k + 1];
        const double g = std::min(1.0f, approxRcp(approxRsqrt(r2)) * factor *
                                            approxRcp(approxRcp(approxRsqrt(m2))));
        want[2 * k] *= g;
        want[2 * k + 1] *= g;
    }
    limitToReference256(x.data(), y.data(), factor);
    expectClose(x, want, x.size(), kEstimate, "limitToReference256");
}

TEST(ClipKernels, HarmonicFloorReadsBinOneBelowBinZero)
{
    // C_k = max(C_k, S(k/3)/9, S(k/5)/25) from k = count-1 down, S over the row before the call.
    const int32_t count = 40;
    std::vector<float> row(2 * count + 8, 0.0f);
    for (int32_t k = 0; k < count; ++k) row[2 * k] = row[2 * k + 1] = k < 4 ? 100.0f * (k + 1) : 0.0f;
    const std::vector<float> before = row;
    auto c = [&](int32_t j) { return before[2 * std::abs(j)]; };
    auto smoothed = [&](int32_t j) { return 0.25 * (c(j - 1) + c(j + 1)) + 0.5 * c(j); };
    addHarmonicFloor(row.data(), count);
    for (int32_t k = count - 1; k >= 1; --k) {
        const double want = std::max(
            {static_cast<double>(c(k)), 0.11111111 * smoothed(k / 3), 0.04 * smoothed(k / 5)});
        EXPECT_NEAR(row[2 * k], want, 1e-3) << k;
        EXPECT_EQ(row[2 * k], row[2 * k + 1]) << k;
    }
    EXPECT_EQ(row[0], before[0]);
}

}  // namespace velorin

namespace velorin {

// The ratio range against the index-order loop, bit for bit: counts over
// every remainder of four, ratios of both signs, infinities, not-a-numbers
// (passed over), denormals, and minima of +0 and -0 met in either order
// (the loop keeps the first zero it meets below its minimum).
TEST(ClipKernels, RatioRangeIsTheIndexOrderLoop)
{
    std::mt19937 rng(31u);
    std::uniform_real_distribution<float> unit(-2.0f, 2.0f);
    std::uniform_real_distribution<float> level(0.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 19);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto bits = [](float v) {
        uint32_t u = 0;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    for (int32_t round = 0; round < 60; ++round) {
        const int32_t count = round < 40 ? round : 64 + round;
        std::vector<float> x(count + 1);
        std::vector<float> w(count + 1);
        const bool positive = round % 3 == 0;  // a minimum of zero where a zero appears
        for (int32_t i = 0; i < count; ++i) {
            x[i] = positive ? std::fabs(unit(rng)) + 0.5f : unit(rng);
            w[i] = level(rng);
            switch (kind(rng)) {
            case 0: x[i] = 0.0f; break;
            case 1: x[i] = -0.0f; break;
            case 2: x[i] = positive ? x[i] : -inf; break;
            case 3: x[i] = nan; break;
            case 4: x[i] = 1e-40f; break;
            case 5: w[i] = -0.1f / 0.9f; break;  // a zero divisor
            default: break;
            }
        }
        float mx = 1.0f;
        float mn = 1.0f;
        for (int32_t i = 0; i < count; ++i) {
            const float r = x[i] / (0.9f * w[i] + 0.1f);
            mx = std::max(mx, r);
            mn = std::min(mn, r);
        }
        float gotMx = 0.0f;
        float gotMn = 0.0f;
        ratioRange(count, x.data(), w.data(), &gotMx, &gotMn);
        EXPECT_EQ(bits(gotMx), bits(mx)) << "round " << round << " count " << count;
        EXPECT_EQ(bits(gotMn), bits(mn)) << "round " << round << " count " << count << " min " << mn;
    }
}

}  // namespace velorin
