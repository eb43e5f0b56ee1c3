// Settings record of one band engine: the compressor type and a pointer to the
// detector record it drives. The multiband blocks keep one per band, and the
// settings record keeps two for the wideband engines.
#pragma once

#include <cstdint>

#include "dynamics/AgcEngineSettings.h"

namespace velorin {

struct alignas(64) CompressorTypeSettings {
    AgcEngineSubSettings* engine = nullptr;  // the detector record this type drives
    int32_t type = 0;                        // 0, 1, 2 or 3
    uint8_t variant = 0;                     // second default set
    uint8_t configured = 0;                  // set to 1 when the record is built

    // Writes the defaults of the type into the engine record; expects
    // engine, type and variant to be set.
    void setDefaults()
    {
        AgcEngineSubSettings* e = engine;
        if (!e)
            return;
        switch (type) {
        case 1:
            e->threshold = 1.5f;
            e->ratio = 3.0f;
            e->limitLevel = 2050000.0f;
            e->releaseMs = 50.0f;
            e->feedback = 0.0f;
            break;
        case 2:
            e->threshold = 8192.0f;
            e->ratio = 3.0f;
            e->limitLevel = 2050000.0f;
            e->releaseMs = 250.0f;
            break;
        case 3:
            e->threshold = 16384.0f;
            e->ratio = 1.0f;
            e->limitLevel = 24525.0f;
            e->attackMs = 10.0f;
            e->releaseMs = 250.0f;
            e->detectionType = 0;
            break;
        default:
            e->threshold = 16384.0f;
            e->ratio = 6.0f;
            e->limitLevel = 2050000.0f;
            e->releaseMs = 250.0f;
            break;
        }
        if (type != 3)
            e->detectionType = variant;
        if (variant)
            e->channelSeparation = 0.5f;
    }
};

// The per-band records of a multiband block have the same layout.
using MultibandBandSettings = CompressorTypeSettings;

}  // namespace velorin
