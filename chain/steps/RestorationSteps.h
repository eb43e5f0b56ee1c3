// The restoration family of the chain stages: the chain front's steps
// (input analysis, dehummer, declipper, dequantizer, delossifier and hole
// filler, FM hiss remover, noise gate) and its own actions.
#pragma once

#include "chain/StageTable.h"

namespace velorin::steps {

// IN: run mode 2 ends the front here; otherwise the block's flags and buffer A.
void frontStart(StageFrame& f);
void analFmDeStart(StageFrame& f);
extern const StepRow kAnalFmDe;
// Placement 0 in PN, 1 in PN2.
extern const StepRow kDehummer;
extern const StepRow kDeclipper;
void declipperDisplays(StageFrame& f);
extern const StepRow kDequantizer;
void delossifierStart(StageFrame& f);
extern const StepRow kDelossifier;
extern const StepRow kHoleFiller;
void publishHoleFiller(StageFrame& f);
extern const StepRow kFmHissRemover;
extern const StepRow kNoiseGate;
void frontEnd(StageFrame& f);

}  // namespace velorin::steps
