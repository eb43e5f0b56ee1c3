// The settings summary of -v and -V: one line per stage of the processing
// chain as configured, written to standard error (or the stream given). It
// reads the settings record and a few switches of the processor and changes
// nothing.
#pragma once

#include <cstdio>

namespace velorin {

struct ProcessorSettings;

// The processor's own values that the summary shows.
struct SummaryProcessorValues {
    float preAmp = 1.0f;
    float postAmp = 1.0f;
    bool clipperOn = false;
    float clipperDrive = 0.0f;  // the clipper gain is 1 + drive
    bool bandpassOn = false;
    bool widebandAgcStyle = false;
    bool lossyEmphasisOn = false;  // pre-emphasis as lossy-compression protection
    float lossyEmphasisMicroseconds = 0.0f;
};

void printVerboseSummary(const ProcessorSettings& settings, const SummaryProcessorValues& processor,
                         FILE* out = stderr);

// The AGC target level t in dB RMS: (log2(t x 2.29621125144e-05) - 1) x 6.
double agcTargetDb(float target);

}  // namespace velorin
