// Settings block of the FM output: FM processing, output emphasis, the
// stereo encoder switches and BS.412. The FM encoder adds the fields that
// only it reads.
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
    uint8_t option7 = 1;
    float value8 = 1.0f;
    uint8_t option12 = 0;
    float value16 = 0.91f;
    uint8_t bs412On = 0;          // B412On
    float value24 = 4.5f;
    uint8_t option28 = 0;
    float value32 = 3.5f;
    uint8_t option40 = 0;
    uint8_t option296 = 0;
    float value300 = 9.0f;
    uint8_t option318 = 0;

    void setDefaults() { *this = FmOutputSettings(); }
};

}  // namespace velorin
