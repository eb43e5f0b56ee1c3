// FM calibration settings: gain and phase per calibration frequency, the
// calibration mode and the test-signal choice.
#pragma once

#include <cstdint>

namespace velorin {

constexpr int kFmCalibrationPoints = 19;

// Calibration frequencies of points 0..18, in Hz (the 19 kHz pilot at 10).
constexpr float kFmCalibrationHz[kFmCalibrationPoints] = {
    20.0f,    40.0f,    80.0f,    160.0f,   320.0f,   640.0f,   1280.0f,  2560.0f,  5120.0f, 10240.0f,
    19000.0f, 23000.0f, 28000.0f, 33000.0f, 38000.0f, 43000.0f, 48000.0f, 53000.0f, 57000.0f};

struct FmCalibrationSettings {
    float phases[kFmCalibrationPoints] = {};  // units of pi radians (0.5 = 90 degrees)
    float gains[kFmCalibrationPoints] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                         1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};  // linear
    int32_t calibrationSubmode = 0;  // read with calibrationMode -1; also the tone index
    int32_t calibrationMode = 0;     // 3: pilot phase offset; 4, 5: one sideband of 38 kHz
    int32_t testSignalKind = 0;
    uint8_t testSignalOn = 0;
    float testFrequency = 30.0f;  // Hz

    void reset() { *this = FmCalibrationSettings(); }
};

}  // namespace velorin
