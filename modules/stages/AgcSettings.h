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
    uint8_t option24 = 1;
    uint8_t option68 = 1;
    uint8_t option80 = 1;
    uint8_t option92 = 1;
    int32_t level96 = 16384;
    uint8_t option100 = 0;
    uint8_t option156 = 0;
    uint8_t option176 = 1;
    int32_t bandCount = 1;                  // above 1 (at large blocks) the chain splits off the bass
    EmphasisSettings* emphasis = nullptr;   // owned by the settings record
    AgcEngineSubSettings* engine = nullptr;  // its target level is engine->threshold

    // Factory values; the two pointers stay.
    void setDefaults()
    {
        enabled = 0;
        option24 = option68 = option80 = option92 = option176 = 1;
        option100 = option156 = 0;
        level96 = 16384;
    }
};

}  // namespace velorin
