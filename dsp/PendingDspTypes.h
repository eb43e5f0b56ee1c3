// PLACEHOLDER until the DSP settings types are merged (branch dsp-emphasis).
//
// The settings records need three DSP types that are being written elsewhere:
//   #include "dsp/ParametricEq.h"           -> ParametricEq
//   #include "dsp/EmphasisSettings.h"       -> EmphasisSettings
//   #include "dsp/FmCalibrationSettings.h"  -> FmCalibrationSettings
// Until then this file provides stand-ins with the members the settings code
// uses (ParametricEq: reset, curve, changeCounter, pointCount, outputMode;
// EmphasisSettings: reset, mode, eq; FmCalibrationSettings: its fields). At
// integration delete this file and include the three real headers instead;
// the stand-ins live in their own namespace, so nothing collides before then.
#pragma once

#include <cstdint>
#include <cstring>

namespace pending_dsp {

struct ParametricEq {
    ParametricEq() { reset(); }
    void reset()
    {
        std::memset(curve, 0, sizeof curve);
        changeCounter = 0;
        generation = 0;
        carriedValue = 9;
        carriedFlag = 0;
        pointCount = 256;
        lowerLimitDb = 0.0f;
        outputMode = -2;
    }
    float curve[256];
    int32_t changeCounter;
    int32_t generation;
    int32_t carriedValue;
    uint8_t carriedFlag;
    int32_t pointCount;
    float lowerLimitDb;
    int32_t outputMode;
    uint8_t rest[5248];  // caches, slot table and band settings of the real record
};

struct EmphasisSettings {
    EmphasisSettings() { reset(); }
    void reset()
    {
        mode = 0;
        eqEnabled = 0;
        eq.reset();
        eq.carriedValue = 12;
        eq.outputMode = -1;
    }
    int32_t mode;  // 0 = 50 us, 1 = 75 us, other = no emphasis
    uint8_t eqEnabled;
    ParametricEq eq;
};

struct FmCalibrationSettings {
    float phase[19] = {};
    float gain[19] = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    int32_t calibrationSubmode = 0;
    int32_t calibrationMode = 0;
    int32_t testSignalKind = 0;
    uint8_t testSignalOn = 0;
    float testFrequency = 30.0f;
};

}  // namespace pending_dsp

using pending_dsp::EmphasisSettings;
using pending_dsp::FmCalibrationSettings;
using pending_dsp::ParametricEq;
