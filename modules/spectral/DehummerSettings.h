// Settings block of the dehummer, with the learned statistics of its two
// instances (kept here so that settings files can save and load them).
#pragma once

#include <cstdint>
#include <cstring>

namespace velorin {

constexpr int kDehummerBins = 4224;

struct DehummerInstanceRecord {
    int32_t length;    // block length the data was learned with; 0 = no data
    int32_t overlap;
    int32_t channels;
    int32_t rate;      // Hz; 0 matches any rate
    uint8_t valid;
    float minimum[2][kDehummerBins];
    float mean[2][kDehummerBins];
    float sigma[2][kDehummerBins];
};

struct alignas(64) DehummerSettings {
    uint8_t enable;               // PnEnable
    uint8_t difference;           // PnDiff
    uint8_t collect;              // PnCollec
    float minMedianPosition;      // PnAnMMP
    float ignoreLowest;           // PnAnILV
    float ignoreHighest;          // PnAnIHV
    float minMultiplier;          // PnMiMul
    float avgMultiplier;          // PnAvMul
    float avgSteepness;           // not written by the defaults
    float sigmaMultiplier;        // PnSiMul
    float sigmaSteepness;         // PnSiStp
    uint8_t continuousLearning;   // PnCont
    float continuousTime;         // PnCLTime, seconds
    uint8_t clearRequest[2];
    DehummerInstanceRecord instance[2];
    uint8_t dataReady;
    uint8_t externalData[2];

    // Constructed zeroed (the record is large), then given its defaults.
    DehummerSettings()
    {
        std::memset(static_cast<void*>(this), 0, sizeof *this);
        setDefaults();
    }

    void setDefaults()
    {
        enable = difference = collect = 0;
        minMedianPosition = ignoreLowest = ignoreHighest = 0.1f;
        minMultiplier = avgMultiplier = 1.0f;
        sigmaMultiplier = 3.0f;
        sigmaSteepness = 0.5f;
        continuousLearning = 0;
        continuousTime = 0.3f;
        clearRequest[0] = clearRequest[1] = 0;
        dataReady = 0;
        externalData[0] = externalData[1] = 0;
        for (DehummerInstanceRecord& r : instance) {
            r.length = r.overlap = r.channels = r.rate = 0;
            r.valid = 0;
            std::memset(r.minimum, 0, sizeof r.minimum);
            std::memset(r.mean, 0, sizeof r.mean);
            std::memset(r.sigma, 0, sizeof r.sigma);
        }
    }
};

}  // namespace velorin
