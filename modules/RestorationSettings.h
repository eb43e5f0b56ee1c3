// Settings blocks of the restoration modules: declipper, dequantizer,
// delossifier, bandpass filter and True Bass. Each module adds the fields
// that only it reads.
#pragma once

#include <cstdint>

struct alignas(64) DeclipperSettings {
    uint8_t enabled = 0;  // DcEnable
};

struct alignas(64) DequantizerSettings {
    uint8_t enabled = 0;
};

struct alignas(64) DelossifierSettings {
    uint8_t enabled = 0;
    uint8_t ownProcessing = 1;     // the delossifier's own processing on
    uint8_t hearFiller = 0;        // hear the hole filler and the complement output
    uint8_t firstChannelOnly = 0;
    float floorFactor = 1.5f;
};

// One filter of the bandpass block; the first one is the chain's bandpass.
struct alignas(64) BandpassFilterSettings {
    uint8_t difference = 0;
    uint8_t difference2 = 0;
    float lowpassHz = 20000.0f;
    float secondLowpassHz = 16400.0f;
    uint8_t secondLowpassOn = 1;
    float thirdLowpassHz = 4500.0f;
    uint8_t thirdLowpassOn = 1;
    float spareFrequency = -1.0f;
    uint8_t spareSwitch = 0;
    float highpassHz = 30.0f;
    uint8_t highpassOn = 0;
    uint8_t option1 = 1;
    uint8_t option2 = 1;

    void setDefaults() { *this = BandpassFilterSettings(); }
};

struct alignas(64) BandpassSettings {
    int32_t mode = 6;
    alignas(64) BandpassFilterSettings filter[2];

    void setDefaults()
    {
        mode = 6;
        filter[0].setDefaults();
        filter[1].setDefaults();
    }
};

struct alignas(64) TrueBassSettings {
    uint8_t enabled = 0;
    uint8_t stageDifference[2] = {0, 0};  // difference bytes of stages 1 and 2
    uint8_t scaleFlag = 0;                // the generated bass is scaled like the side buffer
    float highPassFactor = 1.0f;
    float level = 1.0f;
};
