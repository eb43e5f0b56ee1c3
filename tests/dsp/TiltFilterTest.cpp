#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "core/AssertLog.h"
#include "dsp/TiltFilter.h"

namespace velorin {

template <>
struct ModuleStateAccess<TiltFilter> {
    static auto& firstValue(TiltFilter& f) { return f.firstValue_; }
    static auto& combinedValue(TiltFilter& f) { return f.combinedValue_; }
    static auto& secondValue(TiltFilter& f) { return f.secondValue_; }
    static auto& sameValues(TiltFilter& f) { return f.sameValues_; }
    static auto& amount(TiltFilter& f) { return f.amount_; }
    static auto& sectionStates(TiltFilter& f) { return f.sectionStates_; }
    static auto& combinedFeedback(TiltFilter& f) { return f.combinedFeedback_; }
    static auto& combinedInput(TiltFilter& f) { return f.combinedInput_; }
    static auto& secondFeedback(TiltFilter& f) { return f.secondFeedback_; }
    static auto& secondInput(TiltFilter& f) { return f.secondInput_; }
    static auto& fastStates(TiltFilter& f) { return f.fastStates_; }
    static auto& fastFeedback(TiltFilter& f) { return f.fastFeedback_; }
    static auto& fastInput(TiltFilter& f) { return f.fastInput_; }
    static auto& fastPath(TiltFilter& f) { return f.fastPath_; }
};

namespace {

using Tilt = ModuleStateAccess<TiltFilter>;

struct TiltSettings {
    float first;
    float second;
    bool same;
    float amount;
    float rate;
};

// Direct form of the filter's defining formulas: combined value 1/(1/a - 1/b) limited to 5 (values of
// magnitude 4.5 or more count as off), section coefficients from the
// magnitude H (doubled above amount 0.99): L = H/(1/rate + H), feedback
// 1 - amount(1 - L), input 1 - L (L - 1 for a negative value), off above 4.5;
// each section y = x + a s, s <- b x + a s, twice above amount 0.99.
struct TiltReference {
    double coef[2][2] = {};  // [section][feedback, input]
    double state[4][2] = {};
    bool twice = false;
    bool fast = false;
    double combined = 0;

    explicit TiltReference(const TiltSettings& s)
    {
        // The values are floats: the combined value is formed in float.
        const float a = s.first;
        const float b = s.same ? s.first : s.second;
        const float ra = std::fabs(a) < 4.5f ? 1.0f / a : 0.0f;
        const float rb = std::fabs(b) < 4.5f ? 1.0f / b : 0.0f;
        const float diff = ra - rb;
        const float e = diff > 0 ? 1.0f / std::max(diff, 1e-5f) : -1.0f / std::max(-diff, 1e-5f);
        combined = std::min(e, 5.0f);
        twice = s.amount > 0.99f;
        const double values[2] = {combined, b};
        for (int k = 0; k < 2; ++k) {
            const double v = values[k];
            if (std::fabs(v) > 4.5) continue;
            const double h = std::fabs(v) * (twice ? 2.0 : 1.0);
            const double l = h / (1.0 / s.rate + h);
            coef[k][0] = 1.0 - double(s.amount) * (1.0 - l);
            coef[k][1] = v < 0 ? l - 1.0 : 1.0 - l;
        }
        fast = std::fabs(combined) > 4.5 && !twice;
    }

    double run(int ch, double x)
    {
        const int passes = twice ? 2 : 1;
        for (int k = 0; k < 2; ++k)
            for (int p = 0; p < passes; ++p) {
                double& s = state[2 * k + p][ch];
                const double y = x + coef[k][0] * s;
                s = coef[k][1] * x + coef[k][0] * s;
                x = y;
            }
        return x;
    }
};

std::unique_ptr<TiltFilter> makeFilter(const TiltSettings& s)
{
    auto f = std::make_unique<TiltFilter>();
    Tilt::firstValue(*f) = s.first;
    Tilt::secondValue(*f) = s.second;
    Tilt::sameValues(*f) = s.same ? 1 : 0;
    Tilt::amount(*f) = s.amount;
    f->setSampleRate(s.rate);
    f->updateCoefficients();
    return f;
}

float combinedOf(float first, float second, bool same)
{
    TiltFilter f;
    Tilt::firstValue(f) = first;
    Tilt::secondValue(f) = second;
    Tilt::sameValues(f) = same ? 1 : 0;
    f.updateCombinedCoefficient();
    return Tilt::combinedValue(f);
}

}  // namespace

TEST(TiltFilter, CombinedValue)
{
    struct Case {
        float first, second;
        bool same;
        float expected;
    };
    const Case cases[] = {
        {5.0f, 5.0f, true, -100000.0f},  // reset values
        {1.0f, 2.0f, false, 2.0f},
        {2.0f, 1.0f, false, -2.0f},
        {0.25f, 5.0f, false, 0.25f},      // second section off: not limited
        {1.0f, 1.1f, false, 5.0f},        // about 11, limited to 5
        {1.0f, 1.0f, false, -100000.0f},  // equal values: difference below 1e-5
        {1.0f, 2.0f, true, -100000.0f},   // the second section takes the first value
        {4.5f, 2.0f, false, -2.0f},       // a magnitude of 4.5 counts as off
        {-1.0f, 5.0f, false, -1.0f},
        {0.0f, 0.0f, false, -100000.0f},  // both reciprocals infinite: stays off
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(combinedOf(c.first, c.second, c.same), c.expected)
            << c.first << " " << c.second << " " << c.same;

    TiltFilter fresh;
    fresh.updateCombinedCoefficient();
    EXPECT_EQ(Tilt::combinedValue(fresh), -100000.0f);
}

TEST(TiltFilter, CoefficientsByHand)
{
    // first 0.5, second 1.0: combined 1/(2 - 1) = 1.0; second section 1.0.
    auto f = makeFilter({0.5f, 1.0f, false, 0.5f, 48000.0f});
    EXPECT_EQ(Tilt::combinedValue(*f), 1.0f);
    const double l = 1.0 / (1.0 / 48000.0 + 1.0);
    EXPECT_DOUBLE_EQ(Tilt::combinedFeedback(*f), 1.0 - 0.5 * (1.0 - l));
    EXPECT_DOUBLE_EQ(Tilt::combinedInput(*f), 1.0 - l);
    EXPECT_DOUBLE_EQ(Tilt::secondFeedback(*f), 1.0 - 0.5 * (1.0 - l));
    EXPECT_DOUBLE_EQ(Tilt::secondInput(*f), 1.0 - l);
    EXPECT_EQ(Tilt::fastPath(*f), 0);

    // Above amount 0.99 the magnitude doubles; a negative value flips the input.
    auto g = makeFilter({-1.0f, 5.0f, false, 0.995f, 1000.0f});
    EXPECT_EQ(Tilt::combinedValue(*g), -1.0f);
    const double l2 = 2.0 / (1.0 / 1000.0 + 2.0);
    EXPECT_DOUBLE_EQ(Tilt::combinedFeedback(*g), 1.0 - double(0.995f) * (1.0 - l2));
    EXPECT_DOUBLE_EQ(Tilt::combinedInput(*g), l2 - 1.0);
    EXPECT_EQ(Tilt::secondFeedback(*g), 0.0);  // 5.0 is off
    EXPECT_EQ(Tilt::secondInput(*g), 0.0);
    EXPECT_EQ(Tilt::fastPath(*g), 0);

    // Combined section off and amount at most 0.99: the float fast path.
    auto h = makeFilter({2.0f, 3.0f, true, 0.99f, 44100.0f});
    EXPECT_EQ(Tilt::fastPath(*h), 1);
    EXPECT_EQ(Tilt::combinedFeedback(*h), 0.0);
    EXPECT_EQ(Tilt::fastFeedback(*h), static_cast<float>(Tilt::secondFeedback(*h)));
    EXPECT_EQ(Tilt::fastInput(*h), static_cast<float>(Tilt::secondInput(*h)));
}

TEST(TiltFilter, MatchesDirectFormReference)
{
    const TiltSettings cases[] = {
        {0.0005f, 0.002f, false, 0.5f, 48000.0f},    // both sections, positive combined
        {0.002f, 0.0005f, false, 0.995f, 44100.0f},  // negative combined, each section twice
        {-0.001f, 5.0f, false, 0.7f, 32000.0f},      // negative first value, second off
        {0.0001f, 0.0001f, true, 0.995f, 48000.0f},  // combined off but applied twice: double path
        {0.0001f, 0.0003f, true, 0.5f, 48000.0f},    // fast path (floats)
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-32768.0f, 32767.0f);
    for (const TiltSettings& s : cases) {
        auto f = makeFilter(s);
        TiltReference ref(s);
        ASSERT_EQ(Tilt::fastPath(*f) != 0, ref.fast) << s.first;
        const double tol = ref.fast ? 1e-5 : 1e-9;
        double worst = 0;
        for (int i = 0; i < 4000; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                const float x = dist(rng);
                const double expected = ref.run(ch, x);
                const float y = f->processSample(ch, x);
                // Error on the input's scale, less the float rounding of the output.
                const double scale = std::max(std::fabs(expected), 32768.0);
                const double err = std::fabs(y - expected) / scale;
                worst = std::max(worst, err - 6e-8);
            }
        }
        EXPECT_LT(worst, tol) << s.first << " " << s.second << " " << s.amount;
    }
}

TEST(TiltFilter, SteadyDcGainOfEachPass)
{
    // A constant input settles at the product of the passes' DC gains
    // 1 + a b / (1 - a).
    const TiltSettings s{0.0001f, 0.0004f, false, 0.5f, 48000.0f};
    auto f = makeFilter(s);
    double gain = 1.0;
    const double pairs[2][2] = {{Tilt::combinedFeedback(*f), Tilt::combinedInput(*f)},
                                {Tilt::secondFeedback(*f), Tilt::secondInput(*f)}};
    for (const auto& p : pairs) gain *= 1.0 + p[0] * p[1] / (1.0 - p[0]);
    float y = 0;
    for (int i = 0; i < 20000; ++i) y = f->processSample(1, 100.0f);
    EXPECT_NEAR(y, 100.0 * gain, 1e-4 * 100.0 * gain);
    EXPECT_GT(std::fabs(gain - 1.0), 0.1);  // the filter really tilts
}

TEST(TiltFilter, BadInputYieldsZeroAndLeavesMessage)
{
    const TiltSettings s{0.0005f, 0.002f, false, 0.5f, 48000.0f};
    auto f = makeFilter(s);
    TiltReference ref(s);
    clearActivityText();
    const int32_t count = lastMessageCount;
    for (int i = 0; i < 10; ++i)
        EXPECT_DOUBLE_EQ(f->processSample(0, 1000.0f * i), static_cast<float>(ref.run(0, 1000.0 * i)));
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), 4.1e9f, -4.1e9f,
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (float x : bad) {
        clearActivityText();
        EXPECT_EQ(f->processSample(0, x), 0.0f) << x;
        EXPECT_STREQ(lastMessage, "TILT: GOT NAN INPUT.") << x;
    }
    EXPECT_EQ(lastMessageCount, count);
    // The state did not see the bad samples; large valid samples still pass.
    clearActivityText();
    for (float x : {5.0f, 3.9e9f, -3.9e9f, 7.0f})
        EXPECT_FLOAT_EQ(f->processSample(0, x), static_cast<float>(ref.run(0, x))) << x;
    EXPECT_STREQ(lastMessage, "");
}

TEST(TiltFilter, UpdateCleansStates)
{
    auto f = makeFilter({0.0005f, 0.002f, false, 0.5f, 48000.0f});
    Tilt::sectionStates(*f)[0][0] = std::numeric_limits<double>::quiet_NaN();
    Tilt::sectionStates(*f)[1][1] = 5e27;
    Tilt::sectionStates(*f)[2][0] = -3.95e27;
    Tilt::sectionStates(*f)[3][1] = 1e27;
    Tilt::sectionStates(*f)[3][0] = -4.1e27;
    Tilt::fastStates(*f)[0] = std::numeric_limits<float>::infinity();
    Tilt::fastStates(*f)[1] = -12.5f;
    f->updateCoefficients();
    EXPECT_EQ(Tilt::sectionStates(*f)[0][0], 0.0);
    EXPECT_EQ(Tilt::sectionStates(*f)[1][1], 0.0);
    EXPECT_EQ(Tilt::sectionStates(*f)[2][0], -3.9e27);
    EXPECT_EQ(Tilt::sectionStates(*f)[3][1], 1e27);
    EXPECT_EQ(Tilt::sectionStates(*f)[3][0], 0.0);
    EXPECT_EQ(Tilt::fastStates(*f)[0], 0.0f);
    EXPECT_EQ(Tilt::fastStates(*f)[1], -12.5f);
}

TEST(TiltFilter, ResetRestoresDefaults)
{
    auto f = makeFilter({0.0005f, 0.002f, false, 0.995f, 48000.0f});
    for (int i = 0; i < 50; ++i) f->processSample(i & 1, 1000.0f);
    f->reset();
    EXPECT_EQ(Tilt::firstValue(*f), 5.0f);
    EXPECT_EQ(Tilt::combinedValue(*f), 5.0f);
    EXPECT_EQ(Tilt::secondValue(*f), 5.0f);
    EXPECT_EQ(Tilt::sameValues(*f), 1);
    EXPECT_EQ(Tilt::amount(*f), 0.5f);
    EXPECT_EQ(Tilt::combinedFeedback(*f), 1.0);
    EXPECT_EQ(Tilt::combinedInput(*f), 0.0);
    for (const auto& pass : Tilt::sectionStates(*f)) EXPECT_TRUE(pass[0] == 0.0 && pass[1] == 0.0);
    EXPECT_TRUE(Tilt::fastStates(*f)[0] == 0.0f && Tilt::fastStates(*f)[1] == 0.0f);
    // Defaults: both sections off, so the filter passes samples unchanged.
    f->setSampleRate(48000.0f);
    f->updateCoefficients();
    EXPECT_EQ(Tilt::combinedValue(*f), -100000.0f);
    EXPECT_EQ(Tilt::fastPath(*f), 1);
    EXPECT_EQ(f->processSample(0, 123.5f), 123.5f);
}

}  // namespace velorin
