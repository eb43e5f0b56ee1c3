#include "chain/steps/VoiceTracker.h"

#include <cmath>

#include "core/RelaxedValue.h"

namespace velorin::steps {

void refreshVoiceTracker(AgcEngineSettings& tracker, const AgcEngineSettings& mainBand)
{
    AgcEngineSettings band;
    readRecord(band, mainBand);
    for (const EngineSettingsField& row : kVoiceTrackerSharedFields)
        std::visit([&](auto field) { publishField(tracker.*field, band.*field); }, row);
    publishField(tracker.extraBandsOn, uint8_t{0});
    publishField(tracker.lowCpu, uint8_t{1});
}

float levelRatioExponent(float ratio, float chainGainBase)
{
    const bool usableBase = std::isfinite(chainGainBase) && chainGainBase > 0.0f && chainGainBase != 1.0f;
    if (!usableBase || !std::isfinite(ratio) || ratio <= 0.0f) return 0.0f;
    return std::log(ratio) / std::log(chainGainBase);
}

}  // namespace velorin::steps
