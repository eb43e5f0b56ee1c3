// The visibility rules of the Advanced Clipper's distortion, sound and RF mask
// pages (declared in AudioWalkerRules.h).
#include "walkers/rules/BassHighsClippingRuleKit.h"

namespace velorin {

using namespace bass_highs_rules;


// ---- Advanced Clipper distortion, sound and RF mask pages: visibility ----
//
// BCE: bass intermodulation protection shown and on; FMX, X, LM as above;
// AQ: the clipper pages shown and the clipper clips; AF: AQ and FMX.

bool bassProtectionShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_bass_clip_enabled);
}

bool bassProtectionDifferenceShown(const RowContext& c)
{
    return bassProtectionShown(c) && hearAndDifferenceShown(c);
}

bool bassProtectionForTransmitterShown(const RowContext& c)
{
    return bassProtectionShown(c) && notOnlyLossy(c);
}

bool stage1LowBassShown(const RowContext& c)
{
    return bassProtectionShown(c) && stage1LowBass(c);
}

bool stage3LowBassShown(const RowContext& c)
{
    return bassProtectionShown(c) && stage3LowBass(c);
}

bool bassClipperStepsShown(const RowContext& c)
{
    const Parameter* legacy = c.parSet.parameterById(PARAM_bass_legacy_855_bass_clipper);
    return legacy != nullptr && legacy->enabled != 0 && parameterValue(legacy) == 0.0;
}

bool highsPriorityThresholdShown(const RowContext& c)
{
    return valueOf(c, PARAM_clipper_highs_priority) > 0.0 && legacyModeOff(c);
}

bool imdLegacyShown(const RowContext& c)
{
    return clipperLegacy(c) && bassProtectionShown(c);
}

bool imdStrengthShown(const RowContext& c)
{
    return bassProtectionShown(c) && !enabledAndOn(c, PARAM_clipper_bass_high_imd_reduction_legacy);
}

bool highsImdDetailsShown(const RowContext& c)
{
    return shownNow<PARAM_clipper_bass_high_imd_reduction_strength>(c) &&
           isBetweenLabels(c, PARAM_clipper_bass_high_imd_reduction_strength);
}

bool midsImdDetailsShown(const RowContext& c)
{
    return shownNow<PARAM_clipper_bass_mids_imd_reduction_strength>(c) &&
           isBetweenLabels(c, PARAM_clipper_bass_mids_imd_reduction_strength);
}

bool clipperSoundShown(const RowContext& c)
{
    return clipperClips(c);
}

bool clipperSoundForTransmitterShown(const RowContext& c)
{
    return clipperClips(c) && notOnlyLossy(c);
}

bool clipperForTransmitterShown(const RowContext& c)
{
    return loudnessAtEntry(c) && notOnlyLossy(c);
}

bool dirtyBassShown(const RowContext& c)
{
    return loudnessAtEntry(c) && (bassProtectionShown(c) || clipperClips(c)) && notOnlyLossy(c);
}

bool toneProtectionShown(const RowContext& c)
{
    return shownBetweenLabels(c, PARAM_Loudness_dirty_bass_protection) ||
           shownBetweenLabels(c, PARAM_Loudness_allow_more_distortion) ||
           shownBetweenLabels(c, PARAM_MAIN_loudness_allow_more_distortion_highs) ||
           enabledAndOn(c, PARAM_sparkling_highs_on);
}

bool sparklingHighsShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_sparkling_highs_on);
}

bool tonePurityShown(const RowContext& c)
{
    return sparklingHighsShown(c) && enabledAndOn(c, PARAM_disable_distortion_on_tones) &&
           valueOf(c, PARAM_small_filter_minimum_spread) < 0.995;
}

bool evenHarmonicsShown(const RowContext& c)
{
    return loudnessAtEntry(c) && evenHarmonics(c);
}

bool controlledDistortionSwitchShown(const RowContext& c)
{
    return loudnessAtEntry(c) && (clipperClips(c) || bassProtectionShown(c)) && notOnlyLossy(c);
}

bool controlledDistortionShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_ControlledDistortion);
}

bool controlledDistortionThresholdShown(const RowContext& c)
{
    return controlledDistortionShown(c) && valueOf(c, PARAM_ControlledDistortion_sensitivity) > 0.0;
}

bool neverShown(const RowContext&)
{
    return false;
}

bool maskSmoothingShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_clipper_zezararoze) && compositeClipping(c);
}

}  // namespace velorin
