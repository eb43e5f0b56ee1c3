#include "chain/steps/VoiceTracker.h"

#include "framework/base/RelaxedValue.h"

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

}  // namespace velorin::steps
