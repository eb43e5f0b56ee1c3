#include "dsp/TiltFilter.h"

#include <cmath>

#include "core/AssertLog.h"

namespace velorin {

namespace {

constexpr float kInputLimit = 4e9f;
constexpr double kStateLimit = 4e27;
constexpr double kStateFloor = -3.9e27;

// Scalar SSE semantics: the second operand wins when either is not a number.
float maxSse(float a, float b)
{
    return a > b ? a : b;
}

float minSse(float a, float b)
{
    return a < b ? a : b;
}

template <class T>
void cleanState(T& s)
{
    if (!(s >= -static_cast<T>(kStateLimit) && s <= static_cast<T>(kStateLimit))) s = 0;
    if (s < static_cast<T>(kStateFloor)) s = static_cast<T>(kStateFloor);
}

// One pass of a section on y with state s.
inline double runSection(double y, double feedback, double input, double& s)
{
    const double out = y + feedback * s;
    s = input * y + feedback * s;
    return out;
}

}  // namespace

TiltFilter::TiltFilter()
{
    TiltFilter::reset();
}

TiltFilter::~TiltFilter() = default;

void TiltFilter::reset()
{
    DspModule::reset();
    firstValue = 5.0f;
    combinedValue = 5.0f;
    secondValue = 5.0f;
    sameValues = 1;
    amount = 0.5f;
    for (auto& pass : sectionStates) pass[0] = pass[1] = 0.0;
    combinedFeedback = 1.0;
    combinedInput = 0.0;
    fastStates[0] = fastStates[1] = 0.0f;
}

float TiltFilter::processSample(int32_t channel, float x)
{
    if (fastPath) {
        float& s = fastStates[channel];
        const float y = x + s * fastFeedback;
        s = fastInput * x + s * fastFeedback;
        return y;
    }
    if (!(x >= -kInputLimit && x <= kInputLimit)) {
        setLastMessage("TILT: GOT NAN INPUT.", false);
        return 0.0f;
    }
    const bool twice = amount > 0.99f;
    double y = x;
    y = runSection(y, combinedFeedback, combinedInput, sectionStates[0][channel]);
    if (twice) y = runSection(y, combinedFeedback, combinedInput, sectionStates[1][channel]);
    y = runSection(y, secondFeedback, secondInput, sectionStates[2][channel]);
    if (twice) y = runSection(y, secondFeedback, secondInput, sectionStates[3][channel]);
    return static_cast<float>(y);
}

void TiltFilter::updateCombinedCoefficient()
{
    const float a = firstValue;
    const float b = sameValues ? firstValue : secondValue;
    const float ra = std::fabs(a) < kOffMagnitude ? 1.0f / a : 0.0f;
    const float rb = std::fabs(b) < kOffMagnitude ? 1.0f / b : 0.0f;
    float e;
    if (ra > rb)
        e = 1.0f / maxSse(ra - rb, 1e-5f);
    else
        e = -1.0f / maxSse(rb - ra, 1e-5f);
    combinedValue = minSse(e, 5.0f);
}

void TiltFilter::updateCoefficients()
{
    for (auto& pass : sectionStates) {
        cleanState(pass[0]);
        cleanState(pass[1]);
    }
    cleanState(fastStates[0]);
    cleanState(fastStates[1]);

    updateCombinedCoefficient();

    const bool twice = amount > 0.99f;
    const double period = 1.0 / static_cast<double>(sampleRate);
    const double depth = amount;
    auto coefficients = [&](float value, double& feedback, double& input) {
        if (std::fabs(value) > kOffMagnitude) {
            feedback = 0.0;
            input = 0.0;
            return;
        }
        double h = std::fabs(static_cast<double>(value));
        if (twice) h *= 2.0;
        const double l = h / (period + h);
        feedback = 1.0 - depth * (1.0 - l);
        input = value < 0.0f ? l - 1.0 : 1.0 - l;
    };
    coefficients(combinedValue, combinedFeedback, combinedInput);
    coefficients(sameValues ? firstValue : secondValue, secondFeedback, secondInput);

    const bool combinedOff = std::fabs(combinedValue) > kOffMagnitude;
    fastPath = (combinedOff && !twice) ? 1 : 0;
    fastFeedback = static_cast<float>(secondFeedback);
    fastInput = static_cast<float>(secondInput);
}

}  // namespace velorin
