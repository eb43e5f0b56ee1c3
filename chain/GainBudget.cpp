#include "chain/GainBudget.h"

#include <algorithm>
#include <cmath>

namespace velorin {

namespace {

constexpr float kHalfPi = 1.5707964f;

struct LateFlags {
    bool bassEq;
    bool equalizer;
    bool bassBoost;
    bool multiband1;
    bool multiband2;
};

// Which factors also count for the bass mix gain: those of the stages that
// run after the bass group at its placement.
LateFlags lateFlags(const GainBudgetInputs& in)
{
    switch (in.bassGroupPlacement) {
    case 0: return {in.bassEqPlacement > 0, in.equalizerPlacement > 1, in.bassBoostPlacement > 0, true, true};
    case 1: return {false, in.equalizerPlacement > 2, in.bassBoostPlacement > 0, false, true};
    case 2: return {false, false, in.bassBoostPlacement > 1, false, false};
    default: return {false, false, false, false, false};
    }
}

float pairMax(const float* pair)
{
    return std::max(pair[0], pair[1]);
}

}  // namespace

float bassExciterBudgetFactor(float drive, float amount)
{
    const float a = 327.68f * drive;
    const float b = std::sqrt(0.01f * amount);
    const float q = a / (std::sin(kHalfPi * b) + 1e-25f);
    const float t = (kHalfPi * b) / (a + 1e-25f);
    float tp = std::min(t * 1e-4f, kHalfPi);
    if (t <= -15707.964f) tp = -kHalfPi;
    return 1.0f + 1.4f * (std::max(1.0f, 10000.0f * q * std::sin(tp)) - 1.0f);
}

GainBudget computeGainBudget(const GainBudgetInputs& in)
{
    const LateFlags late = lateFlags(in);
    float g = 1.125f;
    float h = 1.0f;

    if (in.agcOn) g = pairMax(in.agcGainPair) * 1.125f;
    if (in.agcAltOn) {
        float f = 1.0f;
        if (in.agcAltStageA && in.agcAltStageB)
            f = std::max(pairMax(in.agcAltPairA), pairMax(in.agcAltPairB));
        else if (in.agcAltStageA)
            f = std::max(pairMax(in.agcAltPairA), 1.0f);
        else if (in.agcAltStageB)
            f = std::max(1.0f, pairMax(in.agcAltPairB));
        g *= f;
    }
    if (in.bassBoostOn) {
        const float q = 1.0f + 0.79911488f * in.bassBoostAmount;
        g *= q;
        if (late.bassBoost) h = q;
    }
    if (in.oldMultibandEqOn) g *= in.oldMultibandEqMax;
    if (in.equalizerOn) {
        g *= in.equalizerMaxGain;
        if (late.equalizer) h *= in.equalizerMaxGain;
    }
    if (in.multiband1On) {
        g *= in.multiband1Factor;
        if (late.multiband1) h *= in.multiband1Factor;
    }
    if (in.multiband2On) {
        g *= in.multiband2Factor;
        if (late.multiband2) h *= in.multiband2Factor;
    }
    if (in.bassEqOn && in.bassEqBandCount > 0) {
        const float f = std::max(in.bassEqMaxBand, 0.0f);
        g *= f;
        if (late.bassEq) h *= f;
    }
    if (in.bassGroupEqOn) {
        g *= in.bassGroupEqMaxGain;
        h *= in.bassGroupEqMaxGain;
    }
    if (in.cleanupAgcOn) {
        g *= in.cleanupAgcFactor;
        h *= in.cleanupAgcFactor;
    }

    float gp = g;
    if (in.bandEngineOn) gp *= in.bandEngineFactor;
    if (in.postAgcOn) gp *= in.postAgcFactor;
    if (in.widebandEngineOn) {
        gp *= in.widebandEngineFactor;
        h *= in.widebandEngineFactor;
    }
    if (in.levelHistoryBefore) {
        gp *= in.levelHistoryFactor;
        h *= in.levelHistoryFactor;
    }
    if (in.stftLimiterOn) {
        gp *= in.widebandCompressorFactor;
        h *= in.widebandCompressorFactor;
    }
    if (in.bassExciterOn) {
        const float u = bassExciterBudgetFactor(in.bassExciterDrive, in.bassExciterAmount);
        gp *= u;
        h *= u;
    }
    if (in.trueBassScale) h = gp / std::max(g, 1e-5f);

    GainBudget out;
    out.gainBudget = g;
    out.bassMixGain = h;
    out.sideScale = gp;
    return out;
}

}  // namespace velorin
