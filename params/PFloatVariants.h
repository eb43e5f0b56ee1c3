// Float sliders with a different law or display: PFloatRev (reciprocal slider
// law) and PFloatInvDisp (the format also receives factor / value).
#pragma once

#include "params/PFloat.h"

namespace velorin {

class PFloatRev : public PFloat {
public:
    PFloatRev(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t decimalsCode, const char* key,
              float minimum, float maximum, float scale, float initialValue, float curve, float displayScale,
              const LabelRecord* section, const LabelRecord* label, const char* caption, const char* format);

    float sliderPosition(float v) const override;
    float valueAtPosition(float position) const override;
};

class PFloatInvDisp : public PFloat {
public:
    PFloatInvDisp(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t decimalsCode, const char* key,
                  float minimum, float maximum, float scale, float initialValue, float curve,
                  float reciprocalFactor, float displayScale, const LabelRecord* section,
                  const LabelRecord* label, const char* caption, const char* format);

    const char* formatValue(char* buffer, size_t capacity, float v) override;

    float reciprocalFactor;
};

}  // namespace velorin
