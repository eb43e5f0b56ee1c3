#include "chain/steps/VoiceTracker.h"

#include <cmath>

#include "core/RelaxedValue.h"

namespace velorin::steps {

AgcEngineSettings voiceTrackerRecord(const AgcEngineSettings& own, const AgcEngineSettings& mainBand)
{
    AgcEngineSettings band;
    readRecord(band, mainBand);
    AgcEngineSettings tracker;
    readRecord(tracker, own);
    for (const EngineSettingsField& row : kVoiceTrackerSharedFields)
        std::visit([&](auto field) { tracker.*field = band.*field; }, row);
    tracker.extraBandsOn = 0;
    tracker.lowCpu = 1;
    return tracker;
}

float levelRatioExponent(float ratio, float chainGainBase)
{
    const bool usableBase = std::isfinite(chainGainBase) && chainGainBase > 0.0f && chainGainBase != 1.0f;
    if (!usableBase || !std::isfinite(ratio) || ratio <= 0.0f) return 0.0f;
    return std::log(ratio) / std::log(chainGainBase);
}

}  // namespace velorin::steps
