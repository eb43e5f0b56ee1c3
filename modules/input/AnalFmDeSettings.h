// Settings block of the FM stereo-noise detector of the chain front (stage
// "ANAL FM DE"): the stereo check that measures how much of the input's
// difference signal is noise, and the band measurement that follows a low
// and a high band and scales the detector's output.
#pragma once

#include <cstdint>

namespace velorin {

struct alignas(64) AnalFmDeSettings {
    uint8_t enabled = 0;            // the stage runs the detector only when set
    uint8_t bandMeasurement = 1;    // the band measurement scales the output
    uint8_t detector = 1;           // the stereo check (clear: the detector's output is 1.0)
    float referenceLevel = 0.05f;   // total level below which the stereo check adapts more slowly
    float timeConstantSeconds = 3.0f;   // time constant of the stereo check
    float ratioThresholdDb = -25.0f;    // difference-to-total ratio under which the input counts as clean
    float levelThresholdDb = -8.0f;     // difference level (against full scale) that counts fully
    float band1LowHz = 100.0f;      // the low band
    float band1HighHz = 1500.0f;
    float band2LowHz = 5000.0f;     // the high band
    float band2HighHz = 10000.0f;
    float band1Threshold = 0.8f;    // the high band's tracker moves only while the low band's ratio is above it
    float band2Threshold = 0.8f;    // the low band's tracker moves only while the high band's ratio is above it
    float band2Factor = 1.5f;       // weight of the high band's ratio
    float trackingSeconds = 0.3f;   // time constant of the two ratio trackers
    float raiseBelow = 0.6f;        // the level factor rises while the larger tracker is below this
    float lowerAbove = 0.8f;        // and falls while it is above this
    float levelSeconds = 1.0f;      // time constant of the level factor

    void setDefaults() { *this = AnalFmDeSettings(); }
};

}  // namespace velorin
