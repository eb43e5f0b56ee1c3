// The input and stereo family of the main chain: the block's entry set-up
// (output mode, low-pass frequency, band split), the input bandpass and its
// low-pass passes, the phase rotators, the noise floor, the stereo image,
// delay, reverb and fake-stereo steps and the module low-cut values.
#pragma once

#include "chain/StageTable.h"

namespace velorin::steps {

// Entry of the main chain: lane output mode, the block's low-pass frequency,
// the interleave buffer, the band split and the difference flags.
void mainEntry(StageFrame& f);

// II
void inputStart(StageFrame& f);
extern const StepRow kInputBandpass;
extern const StepRow kLowLatencyRotator;
void tap22Unbypassed(StageFrame& f);
// Neither rotator: both taps, unless the phase rotator's second flag moves them to LP2 ETC.
bool noRotatorTaps(const StageFrame& f);
void noiseFloor(StageFrame& f);

// PR ETC, ST, SD, DL
extern const StepRow kPhaseRotator;
// The rotator at LP2 ETC, when the processor places it late.
extern const StepRow kLatePhaseRotator;
extern const StepRow kPreLowPass;
extern const StepRow kPhaseRepair;
extern const StepRow kReverbProtection;
extern const StepRow kStereoImage;
extern const StepRow kLrEffects;
extern const StepRow kStereoDelay;
extern const StepRow kStereoReverb;
extern const StepRow kFakeStereo;
void moduleLowCut(StageFrame& f);

// The low-pass passes of LP ETC and LP2 ETC.
extern const StepRow kLowPassEarly;
extern const StepRow kLowPassLate;
extern const StepRow kDeferredLowPass;

}  // namespace velorin::steps
