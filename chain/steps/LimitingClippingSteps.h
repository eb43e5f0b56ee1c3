// The limiting and clipping family of the main chain: the stereo clips, the
// clean-up clipping, the BS.412 level history, the final stages' emphasis
// set-up and pre-emphasis, the pre-emphasis limiter or limiter stage (ES),
// the final limiter, the clipper lanes, the hard limiter with its gain, the
// clip emphasis pair and the sample guard.
#pragma once

#include "chain/StageTable.h"

namespace velorin {
class HardLimiter;
}

namespace velorin::steps {

// HIYF0, ICN2
extern const StepRow kStereoClip1;
extern const StepRow kStereoClip2;
// The lane runs its own brilliance modules (and no observer stands in, and
// the immersive bass is not placed after them): the next block may enter
// the group of 20 before this one's stereo clips.
bool brillianceOutsideOrder(const StageFrame& f);
extern const StepRow kCleanupClip;

// 412-1 (placement 0) and 412-1B (placement 1).
extern const StepRow kLevelHistory;

// LP2 ETC, ES, FC
void emphasisSetup(StageFrame& f);
extern const StepRow kPreemphasis;
extern const StepRow kPreemphasisLimiter;
extern const StepRow kFinalLimiter;

// 412-2: the clipping stages' hear gate (66) is open.
bool clippingHeard(const StageFrame& f);
// The clipper runs (pre-emphasis limiting on, block not bypassed).
bool clipperStage(const StageFrame& f);
bool clipperLanesRun(const StageFrame& f);
bool noClipperPath(const StageFrame& f);
bool amSumDifferenceNeeded(const StageFrame& f);
extern const StepRow kClipEmphasis;
void clipperLanes(StageFrame& f);
void noClipper(StageFrame& f);
void sumAndDifference(StageFrame& f);
void hardLimiterGain(StageFrame& f);
// A hard limiter of the lane on samples, with the chain's values and the
// given peak factors (no composite); asymmetryRow, when given, takes the
// block's gain with it.
void runHardLimiter(StageFrame& f, HardLimiter* limiter, float* samples, float positiveFactor,
                    float negativeFactor, float* asymmetryRow = nullptr);
extern const StepRow kHardLimiter;
extern const StepRow kClipDeemphasis;
// Not-a-number and values at or beyond +-4e27 become 0; values just above
// -4e27 are held at -3.9e27.
void sampleGuard(StageFrame& f, float* samples);
void sampleGuardBlock(StageFrame& f);

}  // namespace velorin::steps
