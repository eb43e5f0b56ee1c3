// Settings block of the dehummer, with the learned statistics of its two
// instances (kept here so that settings files can save and load them).
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "settings/SettingRows.h"

namespace velorin {

constexpr int kDehummerBins = 4224;

struct DehummerInstanceRecord {
    int32_t length;  // block length the data was learned with; 0 = no data
    int32_t overlap;
    int32_t channels;
    int32_t rate;  // Hz; 0 matches any rate
    uint8_t valid;
    float minimum[2][kDehummerBins];
    float mean[2][kDehummerBins];
    float sigma[2][kDehummerBins];
};

struct alignas(64) DehummerSettings {
    uint8_t enable;              // PnEnable
    uint8_t difference;          // PnDiff
    uint8_t collect;             // PnCollec and PnColle2: training
    float minMedianPosition;     // PnAnMMP
    float ignoreLowest;          // PnAnILV
    float ignoreHighest;         // PnAnIHV
    float minMultiplier;         // PnMiMul
    float avgMultiplier;         // PnAvMul
    float avgSteepness;          // not written by the defaults, not read
    float sigmaMultiplier;       // PnSiMul
    float sigmaSteepness;        // PnSiStp
    uint8_t continuousLearning;  // PnCont
    float continuousTime;        // PnCLTime, seconds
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

    // The parameters from the row table; the requests, the instance records
    // and the flags cleared.
    void setDefaults();
    // The rows of the parameters (keys, defaults, ranges).
    static std::span<const SettingRow<DehummerSettings>> rows();
    // A parameter as the dehummer takes it (see settings/SettingRows.h).
    float read(float DehummerSettings::*field) const { return readSetting(*this, field, rows()); }
};

}  // namespace velorin
