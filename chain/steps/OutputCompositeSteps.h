// The output and composite family of the main chain: the AM mono/stereo
// processor, the clean copy (C/L) and its emphasis, the BS.412 readout and
// the lane order of 412-2, the output set-up, the FM path's ring delay, the
// output low-pass and de-emphasis, Multipath and Streaming Stereo, the
// composite FM path, the clean copy's outputs and the END stage.
#pragma once

#include "chain/StageTable.h"

namespace velorin::steps {

// LP2 ETC
bool outputRequested(const StageFrame& f);
// Placement 0 in LP2 ETC (when an output is requested), 1 in 412-2.
extern const StepRow kAmMonoStereo;
void outputsWanted(StageFrame& f);

// FC, 412-1B, C/L
bool outputMode2(const StageFrame& f);
void cleanCopy(StageFrame& f);
bool cleanCopyStage(const StageFrame& f);
void cleanCopyStart(StageFrame& f);
bool cleanCopyEmphasis(const StageFrame& f);
void cleanCopyEmphasisStep(StageFrame& f);

// 412-2
extern const StepRow kLevelReadout;
void laneOrder31(StageFrame& f);
void outputSetup(StageFrame& f);
extern const StepRow kRingDelay;
extern const StepRow kOutputLowPassLimit;
bool amMonoBeforeClipping(const StageFrame& f);
extern const StepRow kOutputDeemphasis;
bool multipathPath(const StageFrame& f);
bool streamingPath(const StageFrame& f);
extern const StepRow kMultipathStereo;
extern const StepRow kStreamingStereo;
void outputLowPassBlock(StageFrame& f);
extern const StepRow kCompositeFmPath;
bool cleanCopyOutputs(const StageFrame& f);
// Output mode 2: the clean copy through the same kinds of steps.
void cleanCopyOutput(StageFrame& f);
void endOf412(StageFrame& f);

// END
void endGains(StageFrame& f);
void endPath(StageFrame& f);
void releaseBuffers(StageFrame& f);

}  // namespace velorin::steps
