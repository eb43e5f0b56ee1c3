// The restoration family of the chain stages: the chain front's steps
// (input analysis, dehummer, declipper, dequantizer, delossifier and hole
// filler, FM hiss remover, noise gate) and its own actions.
#pragma once

#include "chain/StageTable.h"

namespace velorin {
class DisplayRing;
}  // namespace velorin

namespace velorin::steps {

// IN: run mode 2 ends the front here; otherwise the block's flags and buffer A.
void frontStart(StageFrame& f);
void analFmDeStart(StageFrame& f);
extern const StepRow kAnalFmDe;
// Placement 0 in PN, 1 in PN2.
extern const StepRow kDehummer;
// With the lane's own declipper (and no observer standing in) the step
// analyses the block on the chain's declipper in block order and leaves its
// restoration to the lane's: declipperRestore after the early post of 5,
// declipperFinish (meter, display snapshot, displays) after the wait at 5.
extern const StepRow kDeclipper;
void declipperDisplays(StageFrame& f);
bool declipperRestorationPending(const StageFrame& f);
bool declipperInOrder(const StageFrame& f);
void declipperRestore(StageFrame& f);
void declipperFinish(StageFrame& f);
// The mark ring's share of a block: L - O values, those of samples O/2 ..
// L - O/2 - 1, 4.0 for a sample the declipper left alone and 0.0 for a
// repaired one; L - O zeros when marks is null. The ring's position goes
// into its row table at the lane's progress row (every row without one).
void writeDeclipMarks(StageFrame& f, DisplayRing& ring, const uint8_t* marks);
extern const StepRow kDequantizer;
// The lane runs its own dequantizer (and no observer stands in for it):
// the dequantizer's frames need nothing of the blocks before.
bool dequantizerOutsideOrder(const StageFrame& f);
void delossifierStart(StageFrame& f);
extern const StepRow kDelossifier;
extern const StepRow kHoleFiller;
void publishHoleFiller(StageFrame& f);
extern const StepRow kFmHissRemover;
extern const StepRow kNoiseGate;
void frontEnd(StageFrame& f);

}  // namespace velorin::steps
