// Settings block of the main AGC. The AGC owns an emphasis record of its own
// and uses the detector record of band 1 of the AGC's single-band container;
// both pointers are set when the settings record is built.
#pragma once

#include <cstdint>

#include "dsp/EmphasisSettings.h"

namespace velorin {

struct AgcEngineSubSettings;

struct alignas(64) AgcSettings {
    uint8_t enabled = 0;
    uint8_t alternateStageA = 0;            // the alternate AGC path takes the module's second gain pair
    uint8_t alternateStageB = 0;            // ... and its third gain pair
    int32_t bandCount = 1;                  // above 1 (at large blocks) the chain splits off the bass
    EmphasisSettings* emphasis = nullptr;   // owned by the settings record
    AgcEngineSubSettings* engine = nullptr;  // its target level is engine->threshold

    // Factory values; the two pointers and the band count stay.
    void setDefaults()
    {
        AgcSettings defaults{};
        defaults.bandCount = bandCount;
        defaults.emphasis = emphasis;
        defaults.engine = engine;
        *this = defaults;
    }
};

}  // namespace velorin
