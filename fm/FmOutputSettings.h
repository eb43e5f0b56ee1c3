// Settings block of the FM output: FM processing, output emphasis, the
// stereo encoder switches, BS.412 and the levels of the RDS and the pilot.
// The FM encoder adds the fields that only it reads.
#pragma once

#include <cstdint>

namespace velorin {

struct alignas(64) FmOutputSettings {
    uint8_t enabled = 0;          // FmEnab
    uint8_t preemphasisOn = 1;    // FmPreOn
    uint8_t deemphasisOn = 0;
    uint8_t stereoEncoder = 0;    // FmEncSte
    uint8_t stereoPilot = 0;      // FmEncStP
    uint8_t rdsEncoder = 0;       // FmEncRds
    uint8_t bs412On = 0;          // B412On
    float rdsLevel = 4.5f;        // per cent of full deviation
    float pilotLevel = 9.0f;      // per cent of full deviation

    void setDefaults() { *this = FmOutputSettings(); }
};

}  // namespace velorin
