// Checks of the FM output's values as the audio path reads them: a value
// outside its range is clamped, one that is not a number takes its default,
// and each new bad value is reported once through the assertion log (not
// once per block). Nothing allocates; the report is a rare file append.
#pragma once

#include <cstdint>

namespace velorin {

class FmValueCheck {
public:
    // raw inside lo .. hi as it is; below lo lo, above hi hi; not a number
    // the fallback. `what` names the value in the report.
    float clamp(float raw, float lo, float hi, float fallback, const char* what);
    int32_t clamp(int32_t raw, int32_t lo, int32_t hi, const char* what);
    // True when bad; the text is reported when bad becomes true (again).
    bool report(bool bad, const char* text);

private:
    void note(bool bad, uint64_t key, const char* what, double raw, double used);
    bool reported = false;
    uint64_t lastKey = 0;
};

// The checked values of one encoder.
struct FmValueChecks {
    FmValueCheck pilotLevel;
    FmValueCheck rdsLevel;
    FmValueCheck rds2Level;
    FmValueCheck ssbMode;
    FmValueCheck ssbValue;
    FmValueCheck compositeGain;
    FmValueCheck testFrequency;
    FmValueCheck frame;
};

}  // namespace velorin
