#pragma once
// The main-page conditions both multiband compressors share, each instance
// on the ids of one compressor's rows: the speech links, the pre-emphasis
// end, the flat-response switches, the gate speed, the coupling values and
// the links between bands by band count; and the band-row conditions both
// compressors' band pages use.
#include <cstdint>

#include "pages/PageRules.h"
#include "pages/rows/processing/MultibandDetailRows.h"
#include "walkers/ParameterWalkers.h"

namespace velorin {

struct Multiband1MainIds {
    static constexpr int32_t on = PARAM_multiband3_on;
    static constexpr int32_t bands = PARAM_Multiband3_Bands;
    static constexpr int32_t preemphasis = PARAM_Multiband3_Preemphasis;
    static constexpr int32_t flatTops = PARAM_Multiband3_wavessquared;
    static constexpr int32_t flatResponse = PARAM_Multiband3_flat_frequency_response_new;
    static constexpr int32_t gateFreeze = PARAM_Multiband4_gate_threshold_hard;
    static constexpr int32_t gateSlowdown = PARAM_Multiband4_gate;
    static constexpr int32_t coupling = PARAM_Multiband3_band_coupling;
    static constexpr int32_t softLink = PARAM_Multiband4A_dBlink_soft;
};

struct Multiband2MainIds {
    static constexpr int32_t on = PARAM_multiband5_on;
    static constexpr int32_t bands = PARAM_Multiband5_Bands;
    static constexpr int32_t preemphasis = PARAM_Multiband5_Preemphasis;
    static constexpr int32_t flatTops = PARAM_Multiband5_wavessquared;
    static constexpr int32_t flatResponse = PARAM_Multiband5_flat_frequency_response_new;
    static constexpr int32_t gateFreeze = PARAM_Multiband5_gate_threshold_hard;
    static constexpr int32_t gateSlowdown = PARAM_Multiband5_gate;
    static constexpr int32_t coupling = PARAM_Multiband5_band_coupling;
    static constexpr int32_t softLink = PARAM_Multiband5A_dBlink_soft;
};

template <class M>
struct MultibandMainConditions {
    static bool compressorOn(const RowContext& c) { return enabledAndOn(c, M::on); }
    static double bandCount(const RowContext& c) { return multiband_detail::choiceOf(c, M::bands); }
    static bool speechLinkShown(const RowContext& c) { return compressorOn(c) && enabledAndOn(c, PARAM_VoiceDetection_On); }
    static bool emphasisEndShown(const RowContext& c) { return compressorOn(c) && shownBetweenLabels(c, M::preemphasis); }
    static bool flatTopsOff(const RowContext& c) { return valueOf(c, M::flatTops) == 0.0; }
    static bool flatResponseShown(const RowContext& c) { return compressorOn(c) && flatTopsOff(c); }
    static bool weirdShapesShown(const RowContext& c) { return enabledAndOn(c, M::flatTops); }
    static bool flatCompatibilityShown(const RowContext& c)
    {
        return flatResponseShown(c) && valueOf(c, M::flatResponse) > 0.0;
    }
    static bool gateSpeedShown(const RowContext& c)
    {
        return shownBetweenLabels(c, M::gateFreeze) || shownBetweenLabels(c, M::gateSlowdown);
    }
    static bool couplingValuesShown(const RowContext& c) { return compressorOn(c) && valueOf(c, M::coupling) > 0.0; }
    // A link between bands that exist with more than `Above` bands.
    template <int Above>
    static bool linkShown(const RowContext& c)
    {
        return compressorOn(c) && bandCount(c) > Above;
    }
    static bool softLinkSpeedShown(const RowContext& c) { return valueOf(c, M::softLink) != 0.0; }
    // An extra link while the link it widens is below its "none" end (32 dB).
    template <int Above, int32_t WidenedId>
    static bool extraLinkShown(const RowContext& c)
    {
        return linkShown<Above>(c) && valueOf(c, WidenedId) < 32.0;
    }
};

// Member `firstId` of the row's band: shown (as the walk left it so far), and
// on or below a value; and the rules made of them.
namespace multiband_members {

inline bool memberShown(const RowContext& c, int32_t firstId)
{
    const Parameter* p = multiband_detail::bandParameter(c, firstId, c.index);
    return p != nullptr && p->enabled != 0;
}
inline bool memberShownOn(const RowContext& c, int32_t firstId)
{
    return memberShown(c, firstId) && multiband_detail::bandValue(c, firstId, c.index) != 0.0;
}
inline bool memberShownBelow(const RowContext& c, int32_t firstId, double limit)
{
    return memberShown(c, firstId) && multiband_detail::bandValue(c, firstId, c.index) < limit;
}

template <int32_t FirstId>
bool whileBetween(const RowContext& c)
{
    return multiband_detail::bandShownBetweenLabels(c, FirstId, c.index);
}
template <int32_t FirstId>
bool whileShownOn(const RowContext& c)
{
    return memberShownOn(c, FirstId);
}
// Below the "off" end (1024) of the adaptive offsets.
template <int32_t FirstId>
bool whileShownBelowOff(const RowContext& c)
{
    return memberShownBelow(c, FirstId, 1024.0);
}

}  // namespace multiband_members

}  // namespace velorin
