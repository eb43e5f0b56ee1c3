#include "params/PFloatDb.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace velorin {

namespace {

constexpr double kReplacedMinimum = 9.628296e-6;  // about -100.3 dB
constexpr double kLowestDbMinimum = 9.618668e-6;
constexpr double kHighestDbMaximum = 128.128;  // +42.15 dB

}  // namespace

int countConversions(const char* format)
{
    int n = 0;
    for (const char* p = format ? format : ""; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++n;
    }
    return n;
}

PFloatDb::PFloatDb(ParameterOwner* owner, uint64_t mask, int32_t ident, int32_t decimalsCode, const char* key,
                   float minimum, float maximum, float scaleArg, float initialValue, float curveArg,
                   float referenceArg, float displayScaleArg, const LabelRecord* section,
                   const LabelRecord* label, const char* captionArg, const char* formatArg)
    : PFloat(owner, mask, ident, TYPE_FLOATDB, decimalsCode, minimum, maximum, scaleArg, initialValue,
             curveArg, displayScaleArg, key, section, label, captionArg, formatArg, false, false)
    , reference(referenceArg)
{
    computeDbRange();
}

double PFloatDb::decibels(float v) const
{
    double r = ratio(v);
    if (!(r > 0.0)) r = kReplacedMinimum;
    return 20.0 * std::log10(r);
}

void PFloatDb::computeDbRange()
{
    float low = minimum_;
    minimumReplaced = 0;
    if (!(low > 0.0f)) {
        low = static_cast<float>(kReplacedMinimum * reference);
        minimumReplaced = 1;
    }
    minimumDb_ = std::round(decibels(low));
    maximumDb_ = std::round(decibels(maximum_));
    double lowLinear = std::pow(10.0, minimumDb_ / 20.0);
    double highLinear = std::pow(10.0, maximumDb_ / 20.0);
    slidesInDb_ = lowLinear >= kLowestDbMinimum && highLinear <= kHighestDbMaximum;
}

double PFloatDb::shownNumber(float v) const
{
    return decibels(v) + displayOffset;
}

float PFloatDb::valueForShown(double shown) const
{
    return fromRatio(std::pow(10.0, (shown - displayOffset) / 20.0));
}

const char* PFloatDb::formatValue(char* buffer, size_t capacity, float v)
{
    if (atLowLabel(v)) return lowLabel();
    if (atHighLabel(v)) return highLabel();
    double db = displayRounding(decimals.mode, shownNumber(v));
    if (countConversions(translatedFormat_) >= 2) {
        std::snprintf(buffer, capacity, translatedFormat_, db,
                      static_cast<double>(v) * displayScale * displayMultiplier);
        tidyNumberText(buffer);
        return buffer;
    }
    return formatNumber(buffer, capacity, db);
}

float PFloatDb::sliderPosition(float v) const
{
    if (!slidesInDb_ || maximumDb_ <= minimumDb_) return PFloat::sliderPosition(v);
    double t = (decibels(v) - minimumDb_) / (maximumDb_ - minimumDb_);
    t = std::fmin(std::fmax(t, 0.0), 1.0);
    double p = std::pow(t, curve > 0.0f ? 1.0 / curve : 1.0);
    return static_cast<float>(reversed ? 1.0 - p : p);
}

float PFloatDb::valueAtPosition(float position) const
{
    if (!slidesInDb_ || maximumDb_ <= minimumDb_) return PFloat::valueAtPosition(position);
    double p = std::fmin(std::fmax(static_cast<double>(position), 0.0), 1.0);
    if (reversed) p = 1.0 - p;
    double db = minimumDb_ + std::pow(p, curve > 0.0f ? curve : 1.0) * (maximumDb_ - minimumDb_);
    return fromRatio(std::pow(10.0, db / 20.0));
}

void PFloatDb::setMaximum(float maximum)
{
    PFloat::setMaximum(maximum);
    computeDbRange();
}

}  // namespace velorin
