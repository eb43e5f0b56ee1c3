// Per-sample tilt filter of the processor's input: per channel a combined
// first-order section (whose value follows from the two section values) and a
// second section, each applied twice when amount exceeds 0.99, plus a single
// float section used as fast path when the combined section is off.
// Section form: y = x + a*s, s <- b*x + a*s (a feedback, b input coefficient).
#pragma once

#include <cstdint>

#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"

namespace velorin {

class TiltFilter : public DspModule {
public:
    // Section values whose magnitude exceeds this switch the section off.
    static constexpr float kOffMagnitude = 4.5f;

    TiltFilter();
    ~TiltFilter() override;
    // Module reset, then the reset values: values 5.0, sameValues set,
    // amount 0.5, states cleared, combined coefficients 1.0 and 0.0.
    void reset() override;

    // Filters one sample of channel 0 or 1. Outside the fast path a sample
    // that is not a number or lies outside +-4e9 leaves "TILT: GOT NAN INPUT."
    // in the last-message buffer and yields 0.
    float processSample(int32_t channel, float x);
    // Per-block update after the owner stored sampleRate: cleans the states,
    // recomputes the combined value and every coefficient, selects the path.
    void updateCoefficients();
    // combinedValue = the value whose reciprocal is the difference of the two
    // section values' reciprocals, limited to 5.0.
    void updateCombinedCoefficient();

    // Nothing to size: the sections are the filter's own.
    bool prepare(const BlockSpec& spec);
    // Filters the first `length` (or the block info's frame length) samples
    // of the context's channels 0 and 1 in place, sample by sample as
    // processSample does (planar channels or interleaved pairs).
    void process(const BlockContext& context) noexcept;

    // The two section values; `same` makes the second section take the first.
    void setSections(float first, float second, bool same);

private:
    friend struct ModuleStateAccess<TiltFilter>;

    float firstValue_ = 5.0f;
    float combinedValue_ = 5.0f;
    float secondValue_ = 5.0f;
    uint8_t sameValues_ = 1;  // the second section takes firstValue_
    float amount_ = 0.5f;
    // [pass][channel]: combined, combined second pass, second, second's second pass.
    double sectionStates_[4][2] = {};
    double combinedFeedback_ = 1.0;
    double combinedInput_ = 0.0;
    double secondFeedback_ = 0.0;
    double secondInput_ = 0.0;
    float fastStates_[2] = {};
    float fastFeedback_ = 0.0f;
    float fastInput_ = 0.0f;
    uint8_t fastPath_ = 0;
};

}  // namespace velorin
