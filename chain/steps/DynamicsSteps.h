// The dynamics family of the main chain: Natural Dynamics, Low Level Boost,
// the pre-AGC, the AGC and the bass AGC with the gain budget of ICN1, the AGC
// band engine and post-AGC compressor, the multiband compressors of MB2 and
// MB3 and the wideband section (SB1, SB2, ICN2). The steps are in
// DynamicsSteps.cpp (ND, PE, AG), GainBudgetSteps.cpp (ICN1, AG2),
// CompressorSteps.cpp (AG-C, AG-C2, SB1, SB2, ICN2) and MultibandSteps.cpp
// (MB2, MB3); the engine calls they share in DynamicsStepKit.h.
#pragma once

#include "chain/GainBudget.h"
#include "chain/StageMeters.h"
#include "chain/StageTable.h"

namespace velorin {
class MultibandDynamics;
}

namespace velorin::steps {

// A multiband container on the block, channel 1 on the lane's worker when
// the lane has one.
// lane: the lane whose block the container split ahead, or -1.
// deferSynthesis: see MultibandDynamics::process.
void runMultiband(StageFrame& f, MultibandDynamics* container, int32_t lane = -1,
                  bool deferSynthesis = false);

// The band meters of a container after its block: each band's engine gain
// per channel from first on (nine bands), and, when least is not Count, the
// least of them. Relaxed stores only.
void publishBandMeters(StageFrame& f, const MultibandDynamics& container, StageMeter first,
                       StageMeter least = StageMeter::Count);

// ND, PE, AG
extern const StepRow kNaturalDynamics;
extern const StepRow kLowLevelBoost;
extern const StepRow kPreAgc;
void interleaveForAgc(StageFrame& f);
extern const StepRow kMainAgc;

// ICN1: the gain budget, the bass side buffer, the AGC's output adopted.
void gainBudgetAndSideBuffer(StageFrame& f);
// The budget's inputs as the run flags, the snapshot and the settings give
// them (with the gains the modules hold themselves).
GainBudgetInputs gatherGainBudget(const StageFrame& f);

// AG2, AG-C, AG-C2
extern const StepRow kBassAgc;
void writeBackInterleaved(StageFrame& f);
extern const StepRow kAgcBandEngine;
extern const StepRow kPostAgcCompressor;

// MB2, MB3: Multiband 2 runs parallel to Multiband 1 (placement 0, with a
// dry copy) or after it in EQ 3 (placement 1).
extern const StepRow kOldMultiband;
extern const StepRow kMultiband1;
extern const StepRow kMultiband2;
bool parallelWithCopy(const StageFrame& f);
bool serialMode(const StageFrame& f);
void multibandStart(StageFrame& f);
// Natural Dynamics' band split of the block ahead of the block order of ND.
void naturalDynamicsAhead(StageFrame& f);
// Natural Dynamics left its gain stages after the engines and its synthesis
// of this block to follow: they read only the lane's rows, so the next
// block may enter ND first (an early post of 16).
bool naturalDynamicsPending(const StageFrame& f);
void naturalDynamicsFinish(StageFrame& f);
// Multiband 1's band split of the block ahead of the block order of MB2 and
// MB3, where nothing between changes the block.
void multiband1Ahead(StageFrame& f);
// The synthesis Multiband 1 left to follow its order (after the early post
// of 22): it reads only the lane's buffers.
void multiband1Finish(StageFrame& f);
void multibandSwap(StageFrame& f);
void multibandMix(StageFrame& f);

// SB1, SB2, ICN2
extern const StepRow kWidebandLimiter;
extern const StepRow kWidebandBandEngine;
void releaseSide(StageFrame& f);
extern const StepRow kWidebandAgc;

}  // namespace velorin::steps
