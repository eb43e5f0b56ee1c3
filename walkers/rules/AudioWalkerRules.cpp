#include "walkers/rules/AudioWalkerRules.h"

#include <cmath>

#include "chain/HearSettings.h"
#include "chain/ProcessorSettings.h"
#include "pages/PageRules.h"
#include "params/PDialog.h"

namespace velorin {

float gateWorkingLevel(float w, float factor)
{
    // The two pieces meet where factor x w is 0.1; a removal that is not a
    // number fails the comparison and takes the floor.
    const float knee = 0.1f / factor;
    const float floorLevel = 0.1f;
    if (!(w >= knee)) return floorLevel;
    const float level = w * factor;
    return level >= floorLevel ? level : floorLevel;
}

float quickAggressivenessFactor(float aggressiveness)
{
    const float a = aggressiveness >= 0.01f ? aggressiveness : 0.01f;
    return 1.0f / a;
}

void spreadQuickAdjust(const QuickAdjustValues& v, bool shared, MultibandSettings& block)
{
    auto g = [shared](float& field, float x) { publishField(field, shared ? std::sqrt(x) : x); };
    MultibandQuickAdjust& q = block.quick;
    g(q.aggressiveness, quickAggressivenessFactor(v.aggressiveness));
    g(q.density, v.density);
    g(q.bassDensity, v.bassDensity);
    g(q.bassBandMix, v.bassBandMix);
    g(q.midsDensity, v.midsDensity);
    g(q.midsBandMix, v.midsBandMix);
    g(q.presenceDensity, v.presenceDensity);
    g(q.presenceBandMix, v.presenceBandMix);
    g(q.highsDensity, v.highsDensity);
    g(q.highsBandMix, v.highsBandMix);
}

float postAmplifierFactor(float value)
{
    constexpr float kMaximum = 10.0f;
    if (!(value >= 0.0f)) return 1.0f;
    return value <= kMaximum ? value : kMaximum;
}

float perLowerLimitDb(float base)
{
    // 20 / ln 10 in single precision.
    constexpr float kDbPerNeper = 8.68588924f;
    const float v = base > 0.0f ? base : 0.0f;
    return kDbPerNeper * std::log(1.0f + v);
}

void legacyClipperStep(const RowContext& c)
{
    ParSet& parSet = c.parSet;
    const bool both = enabledAndOn(c, PARAM_loudHighsGapProtection_high_frequency_priority_legacy_on) &&
                      enabledAndOn(c, PARAM_clipper_bass_high_imd_reduction_legacy);
    auto* question = dynamic_cast<PDialog*>(parSet.parameterById(PARAM_WARNING_LEGACYCLIPPER));
    if (parSet.legacyPromptFlag != 0) {
        parSet.legacyPromptFlag = 0;
        if (question != nullptr) question->setShown(-1, both);
    } else if (!both && parSet.legacyClipperWarning == 1) {
        if (question != nullptr) question->setShown(-1, false);
    }
    parSet.legacyClipperWarning = both ? 1 : 0;
}

int32_t hearStagePosition(HearStage stage, int32_t placement)
{
    switch (stage) {
    case HearStage::Dehummer: return 0;
    case HearStage::Declipper: return 1;
    case HearStage::Dequantizer: return 2;
    case HearStage::Delossifier: return 3;
    case HearStage::SpectralHole: return 4;
    case HearStage::StereoRepair: return 6;
    case HearStage::NoiseGate: return 7;
    case HearStage::ImmersiveBass: return immersiveBassHearIndex(placement);
    case HearStage::BassEq: return bassEqHearIndex(placement);
    case HearStage::TrueBass: return trueBassHearIndex(placement);
    case HearStage::SubBassBoost: return subBassBoostHearIndex(placement);
    case HearStage::HighsGenerator: return 35;
    case HearStage::HighsExciter: return highsCrossoverHearIndex(placement);
    case HearStage::Brilliance: return 39;
    case HearStage::ZazoZido: return bassBoostHearIndex(placement);
    case HearStage::BassClipper: return bassClipperHearIndex(placement);
    case HearStage::AdvancedClipper: return 66;
    case HearStage::BassExciter: return 58;
    case HearStage::Count: break;
    }
    return 0;
}

bool hearGateOpen(const RowContext& c, int32_t position)
{
    const ProcessorSettings* s = c.sources.settings;
    if (s == nullptr || s->hear.hearButtonsEnabled == 0) return true;
    return s->hear.hearIndex >= position;
}

int32_t blockGateOrder(BlockGate gate)
{
    constexpr int32_t kOrders[static_cast<int>(BlockGate::Count)] = {
        8,    // True Bass
        9,    // bass exciter
        7,    // bass clipper
        10,   // spectral hole filler
        11,   // preringing killer
        8,    // stereo delay high-pass
    };
    return kOrders[static_cast<int>(gate)];
}

bool blockSizeAllows(const RowContext& c, BlockGate gate)
{
    return valueOf(c, PARAM_QualityLatency_BlockSize) > blockGateOrder(gate);
}

bool hearAndDifferenceShown(const RowContext& c)
{
    return valueOf(c, PARAM_GUI_enable_hear_and_difference) != 0.0;
}

bool bs412BeyondLegacy(const RowContext& c)
{
    return enabledAndOn(c, PARAM_bs412_on) && !enabledAndOn(c, PARAM_bs412_legacy_mode);
}

bool bs412IntervalsShown(const RowContext& c)
{
    const Parameter* legacy = c.parSet.parameterById(PARAM_bs412_legacy_mode);
    if (legacy != nullptr && legacy->enabled != 0) return parameterValue(legacy) == 0.0;
    return enabledAndOn(c, PARAM_bs412_on);
}

bool bassClipperHarmonicLimitsShown(const RowContext& c)
{
    const Parameter* type = c.parSet.parameterById(PARAM_BASSCLIPPER_remove_harmonics_type_experimental);
    return type != nullptr && type->enabled != 0 && parameterValue(type) == 1.0;
}

}  // namespace velorin
