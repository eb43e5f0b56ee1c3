// PFloatDb: a linear float value shown in dB against a reference (reference 0:
// the dB value of 1 + value). Its slider works in whole dB when the rounded
// limits allow it, else linearly.
#pragma once

#include "params/PFloat.h"

namespace velorin {

class PFloatDb : public PFloat {
public:
    PFloatDb(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t decimalsCode, const char* key,
             float minimum, float maximum, float scale, float initialValue, float curve, float reference,
             float displayScale, const LabelRecord* section, const LabelRecord* label, const char* caption,
             const char* format);

    const char* formatValue(char* buffer, size_t capacity, float v) override;
    double shownNumber(float v) const override;
    float valueForShown(double shown) const override;
    float sliderPosition(float v) const override;
    float valueAtPosition(float position) const override;
    void setMaximum(float maximum) override;

    double decibels(float v) const;
    bool slidesInDb() const { return slidesInDb_; }
    double minimumDb() const { return minimumDb_; }
    double maximumDb() const { return maximumDb_; }

    float reference;
    uint8_t minimumReplaced = 0;  // a minimum not above 0 was replaced for the dB range

private:
    void computeDbRange();
    double ratio(float v) const { return reference != 0.0f ? v / static_cast<double>(reference) : 1.0 + v; }
    float fromRatio(double r) const
    {
        return static_cast<float>(reference != 0.0f ? r * reference : r - 1.0);
    }

    bool slidesInDb_ = false;
    double minimumDb_ = 0.0;
    double maximumDb_ = 0.0;
};

// Number of printf conversions in a format ("%%" not counted).
int countConversions(const char* format);

}  // namespace velorin
