#include "params/PFloatVariants.h"

#include <cmath>
#include <cstdio>

namespace velorin {

PFloatRev::PFloatRev(ParameterOwner* owner, uint64_t mask, int32_t ident, int32_t decimalsCode,
                     const char* key, float minimum, float maximum, float scaleArg, float initialValue,
                     float curveArg, float displayScaleArg, const LabelRecord* section,
                     const LabelRecord* label, const char* captionArg, const char* formatArg)
    : PFloat(owner, mask, ident, TYPE_FLOATREV, decimalsCode, minimum, maximum, scaleArg, initialValue,
             curveArg, displayScaleArg, key, section, label, captionArg, formatArg, false, false)
{}

float PFloatRev::sliderPosition(float v) const
{
    if (!(minimum_ > 0.0f) || !(maximum_ > minimum_) || !(v > 0.0f)) return PFloat::sliderPosition(v);
    double t = (1.0 / minimum_ - 1.0 / v) / (1.0 / minimum_ - 1.0 / maximum_);
    t = std::fmin(std::fmax(t, 0.0), 1.0);
    double p = std::pow(t, curve > 0.0f ? 1.0 / curve : 1.0);
    return static_cast<float>(reversed ? 1.0 - p : p);
}

float PFloatRev::valueAtPosition(float position) const
{
    if (!(minimum_ > 0.0f) || !(maximum_ > minimum_)) return PFloat::valueAtPosition(position);
    double p = std::fmin(std::fmax(static_cast<double>(position), 0.0), 1.0);
    if (reversed) p = 1.0 - p;
    double t = std::pow(p, curve > 0.0f ? curve : 1.0);
    return static_cast<float>(1.0 / (1.0 / minimum_ - t * (1.0 / minimum_ - 1.0 / maximum_)));
}

PFloatInvDisp::PFloatInvDisp(ParameterOwner* owner, uint64_t mask, int32_t ident, int32_t decimalsCode,
                             const char* key, float minimum, float maximum, float scaleArg,
                             float initialValue, float curveArg, float factor, float displayScaleArg,
                             const LabelRecord* section, const LabelRecord* label, const char* captionArg,
                             const char* formatArg)
    : PFloat(owner, mask, ident, TYPE_FLOATINVDISP, decimalsCode, minimum, maximum, scaleArg, initialValue,
             curveArg, displayScaleArg, key, section, label, captionArg, formatArg, false, false)
    , reciprocalFactor(factor)
{}

const char* PFloatInvDisp::formatValue(char* buffer, size_t capacity, float v)
{
    if (atLowLabel(v)) return lowLabel();
    if (atHighLabel(v)) return highLabel();
    double shown = displayRounding(decimals.mode, shownNumber(v));
    double second = v != 0.0f ? reciprocalFactor / static_cast<double>(v) : 0.0;
    if (translatedFormat_[0]) {
        std::snprintf(buffer, capacity, translatedFormat_, shown, second);
        tidyNumberText(buffer);
        return buffer;
    }
    return formatNumber(buffer, capacity, shown);
}

}  // namespace velorin
