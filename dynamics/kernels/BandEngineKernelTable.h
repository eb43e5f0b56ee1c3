// The band engine's member table: every selector tuple (feedback class,
// release class, look-ahead/defer, fast attack, release blend, level cap),
// 144 in all, with its label kN, the options of its instance, the arguments
// the member takes and the run-time columns (the cap's arithmetic form and
// the operand order of the look-ahead length).
#pragma once

#include <array>
#include <cstdint>

#include "dynamics/kernels/BandEngineKernel.h"

namespace velorin {

// Selector classes of a value: exactly 0, exactly 1, anything else (NaN counts as 0).
enum class SelectorClass : uint8_t { Zero, One, Other };

inline SelectorClass selectorClassOf(float v)
{
    if (v != v || v == 0.0f) return SelectorClass::Zero;
    return v == 1.0f ? SelectorClass::One : SelectorClass::Other;
}

// Arguments a member takes beyond engine, channel and the five floats every
// member gets (outputGain, rampStep, kneeLow, kneeHigh, thresholdLevel).
enum BandKernelArg : uint8_t {
    kArgKeepGain = 1,
    kArgGateInverse = 2,
    kArgBlendStep = 4,
    kArgFastBlendStep = 8,
    kArgFeedback = 16,
};

struct BandKernelRow {
    SelectorClass feedback;
    SelectorClass release;
    bool deferGain;
    bool fastAttack;
    bool releaseBlend;
    bool limitBeforeCompress;
    int16_t label;  // N of kN
    bool built;
    BandKernelOptions options;
    uint8_t arguments;  // BandKernelArg bits
    LevelCapForm capForm;
    bool lookaheadRateFirst;  // look-ahead samples (0.001 x rate) x ms, else (0.001 x ms) x rate
};

inline constexpr int32_t kBandKernelRows = 144;

constexpr int32_t bandKernelRowIndex(SelectorClass feedback, SelectorClass release, bool deferGain,
                                     bool fastAttack, bool releaseBlend, bool limitBeforeCompress)
{
    return ((static_cast<int32_t>(feedback) * 3 + static_cast<int32_t>(release)) * 2 + (deferGain ? 1 : 0)) *
               8 +
           (fastAttack ? 4 : 0) + (releaseBlend ? 2 : 0) + (limitBeforeCompress ? 1 : 0);
}

namespace bandkernel {

// Members without feedback (k1-k40).
constexpr int16_t labelOf(SelectorClass release, bool a, bool b, bool c, bool d)
{
    switch (release) {
    case SelectorClass::Other:
        return static_cast<int16_t>(25 + (a ? 0 : 8) + (b ? 0 : 4) + (c ? 0 : 2) + (d ? 0 : 1));
    case SelectorClass::One:
        if (a && b) return d ? 15 : 16;
        if (a) return d ? (c ? 17 : 19) : 18;
        if (b) return d ? 20 : (c ? 21 : 22);
        return d ? 23 : 24;
    case SelectorClass::Zero:
        if (b) return static_cast<int16_t>((a ? 7 : 1) + (c ? 0 : 2) + (d ? 0 : 1));
        if (c) return static_cast<int16_t>((a ? 11 : 5) + (d ? 0 : 1));
        // Deferred without fast attack or blend: the blended family's
        // members, which do the same when the continuous step is 0.
        return a ? (d ? 31 : 32) : (d ? 13 : 14);
    }
    return 0;
}

// Sixteen members numbered from `first` over the four options, off adding 8, 4, 2, 1.
constexpr int16_t regularLabel(int32_t first, bool a, bool b, bool c, bool d)
{
    return static_cast<int16_t>(first + (a ? 0 : 8) + (b ? 0 : 4) + (c ? 0 : 2) + (d ? 0 : 1));
}

// Full feedback with the continuous release alone (k57-k65): the release
// blend changes nothing, so rows that differ only in it share a member.
constexpr int16_t fullFeedbackContinuousLabel(bool a, bool b, bool c, bool d)
{
    if (a && b) return d ? 57 : 58;
    if (a) return d ? (c ? 59 : 61) : 60;
    if (b) return d ? 62 : 63;
    return d ? 64 : 65;
}

// Partial feedback with the continuous release alone (k98-k109).
constexpr int16_t partialFeedbackContinuousLabel(bool a, bool b, bool c, bool d)
{
    if (a && b) return d ? (c ? 98 : 100) : 99;
    if (a) return static_cast<int16_t>(101 + (c ? 0 : 2) + (d ? 0 : 1));
    if (b) return d ? (c ? 105 : 107) : 106;
    return d ? 108 : 109;
}

constexpr int16_t feedbackLabelOf(SelectorClass feedback, SelectorClass release, bool a, bool b, bool c,
                                  bool d)
{
    if (feedback == SelectorClass::One) {
        switch (release) {
        case SelectorClass::Zero: return regularLabel(41, a, b, c, d);
        case SelectorClass::One: return fullFeedbackContinuousLabel(a, b, c, d);
        case SelectorClass::Other: return regularLabel(66, a, b, c, d);
        }
        return 0;
    }
    switch (release) {
    case SelectorClass::Zero: return regularLabel(82, a, b, c, d);
    case SelectorClass::One: return partialFeedbackContinuousLabel(a, b, c, d);
    case SelectorClass::Other: return regularLabel(110, a, b, c, d);
    }
    return 0;
}

// The cap's arithmetic by member: without feedback the gain-scaled form;
// full feedback with the release table alone min(b, v), except the members
// without fast attack behind the rise limiter (k45, k47: the ratio form);
// full feedback with both releases the feedback form; partial feedback
// without continuous release its own form, with it the mixed form.
constexpr LevelCapForm capFormOf(SelectorClass feedback, SelectorClass release, bool a, bool b)
{
    if (feedback == SelectorClass::Zero) return LevelCapForm::GainScaled;
    if (feedback == SelectorClass::One) {
        if (release == SelectorClass::Other) return LevelCapForm::Feedback;
        return release == SelectorClass::Zero && a && !b ? LevelCapForm::RatioMinimum : LevelCapForm::Minimum;
    }
    return release == SelectorClass::Zero ? LevelCapForm::PartialFeedback : LevelCapForm::Mixed;
}

constexpr BandKernelRow rowAt(int32_t index)
{
    const bool d = (index & 1) != 0;
    const bool c = (index & 2) != 0;
    const bool b = (index & 4) != 0;
    const bool a = (index & 8) != 0;
    const auto release = static_cast<SelectorClass>((index / 16) % 3);
    const auto feedback = static_cast<SelectorClass>(index / 48);
    BandKernelRow row{feedback, release, a, b, c, d, 0, true, {}, 0, LevelCapForm::GainScaled, false};
    const bool withFeedback = feedback != SelectorClass::Zero;
    row.label = withFeedback ? feedbackLabelOf(feedback, release, a, b, c, d) : labelOf(release, a, b, c, d);
    const bool sharedWithBlended = !withFeedback && release == SelectorClass::Zero && a && !b && !c;
    const ReleaseFamily family = release == SelectorClass::Zero && !sharedWithBlended ? ReleaseFamily::Curve
                                 : release == SelectorClass::One ? ReleaseFamily::Continuous
                                                                 : ReleaseFamily::Blended;
    // The release blend shapes only the release step, which the continuous
    // family has not: its blend rows share the instance of their twin.
    row.options = {family, a, b, family == ReleaseFamily::Continuous ? false : c, d};
    uint8_t args = 0;
    if (a) args |= kArgKeepGain;
    if (family != ReleaseFamily::Continuous) args |= kArgGateInverse;
    if (family != ReleaseFamily::Continuous && c)
        args |= b ? (kArgBlendStep | kArgFastBlendStep) : kArgBlendStep;
    if (withFeedback) args |= kArgFeedback;
    row.arguments = args;
    row.capForm = capFormOf(feedback, release, a, b);
    // k66-k69, k82-k85 and k110-k113 form the look-ahead length with the rate first.
    row.lookaheadRateFirst = a && b &&
                             ((row.label >= 66 && row.label <= 69) || (row.label >= 82 && row.label <= 85) ||
                              (row.label >= 110 && row.label <= 113));
    return row;
}

}  // namespace bandkernel

inline constexpr std::array<BandKernelRow, kBandKernelRows> kBandKernelTable = [] {
    std::array<BandKernelRow, kBandKernelRows> t{};
    for (int32_t i = 0; i < kBandKernelRows; ++i) t[i] = bandkernel::rowAt(i);
    return t;
}();

// The instance of a row (null for a row not built), and its two-run form.
BandKernelMember bandKernelMember(const BandKernelRow& row);
BandKernelPairMember bandKernelPairMember(const BandKernelRow& row);

// The 16 instances of one family, by (defer, fast, blend, cap) bits; each
// family's source file builds its own.
const BandKernelMember* curveFamilyMembers();
const BandKernelMember* continuousFamilyMembers();
const BandKernelMember* blendedFamilyMembers();
const BandKernelPairMember* curveFamilyPairMembers();
const BandKernelPairMember* continuousFamilyPairMembers();
const BandKernelPairMember* blendedFamilyPairMembers();

}  // namespace velorin
