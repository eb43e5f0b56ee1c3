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

bool TiltFilter::prepare(const BlockSpec&)
{
    return true;
}

void TiltFilter::setSections(float first, float second, bool same)
{
    firstValue_ = first;
    secondValue_ = second;
    sameValues_ = same ? 1 : 0;
}

void TiltFilter::process(const BlockContext& context) noexcept
{
    if (!context.block) return;
    const int32_t n = context.length > 0 ? context.length : context.info ? context.info->frameLength : 0;
    const int32_t channels = context.channels < 2 ? context.channels : 2;
    if (context.interleaved) {
        for (int32_t i = 0; i < n; ++i)
            for (int32_t c = 0; c < channels; ++c)
                context.block[2 * i + c] = processSample(c, context.block[2 * i + c]);
        return;
    }
    for (int32_t c = 0; c < channels; ++c) {
        float* x = context.block + c * kChainBlockStride;
        for (int32_t i = 0; i < n; ++i) x[i] = processSample(c, x[i]);
    }
}

void TiltFilter::reset()
{
    DspModule::reset();
    firstValue_ = 5.0f;
    combinedValue_ = 5.0f;
    secondValue_ = 5.0f;
    sameValues_ = 1;
    amount_ = 0.5f;
    for (auto& pass : sectionStates_) pass[0] = pass[1] = 0.0;
    combinedFeedback_ = 1.0;
    combinedInput_ = 0.0;
    fastStates_[0] = fastStates_[1] = 0.0f;
}

float TiltFilter::processSample(int32_t channel, float x)
{
    if (fastPath_) {
        float& s = fastStates_[channel];
        const float y = x + s * fastFeedback_;
        s = fastInput_ * x + s * fastFeedback_;
        return y;
    }
    if (!(x >= -kInputLimit && x <= kInputLimit)) {
        setLastMessage("TILT: GOT NAN INPUT.", false);
        return 0.0f;
    }
    const bool twice = amount_ > 0.99f;
    double y = x;
    y = runSection(y, combinedFeedback_, combinedInput_, sectionStates_[0][channel]);
    if (twice) y = runSection(y, combinedFeedback_, combinedInput_, sectionStates_[1][channel]);
    y = runSection(y, secondFeedback_, secondInput_, sectionStates_[2][channel]);
    if (twice) y = runSection(y, secondFeedback_, secondInput_, sectionStates_[3][channel]);
    return static_cast<float>(y);
}

void TiltFilter::updateCombinedCoefficient()
{
    const float a = firstValue_;
    const float b = sameValues_ ? firstValue_ : secondValue_;
    const float ra = std::fabs(a) < kOffMagnitude ? 1.0f / a : 0.0f;
    const float rb = std::fabs(b) < kOffMagnitude ? 1.0f / b : 0.0f;
    float e;
    if (ra > rb)
        e = 1.0f / maxSse(ra - rb, 1e-5f);
    else
        e = -1.0f / maxSse(rb - ra, 1e-5f);
    combinedValue_ = minSse(e, 5.0f);
}

void TiltFilter::updateCoefficients()
{
    for (auto& pass : sectionStates_) {
        cleanState(pass[0]);
        cleanState(pass[1]);
    }
    cleanState(fastStates_[0]);
    cleanState(fastStates_[1]);

    updateCombinedCoefficient();

    const bool twice = amount_ > 0.99f;
    const double period = 1.0 / static_cast<double>(sampleRate());
    const double depth = amount_;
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
    coefficients(combinedValue_, combinedFeedback_, combinedInput_);
    coefficients(sameValues_ ? firstValue_ : secondValue_, secondFeedback_, secondInput_);

    const bool combinedOff = std::fabs(combinedValue_) > kOffMagnitude;
    fastPath_ = (combinedOff && !twice) ? 1 : 0;
    fastFeedback_ = static_cast<float>(secondFeedback_);
    fastInput_ = static_cast<float>(secondInput_);
}

}  // namespace velorin
