// The sections' own steps: what a page-group section does when a walk
// enters and leaves it, and the closing steps of the store walk.
#pragma once

#include "walkers/ParameterWalkers.h"

namespace velorin {

void enterSection(WalkState& state);
void leaveSection(WalkState& state);

// After the last section of the store walk: the "Hear" selection is made
// consistent (and shown again through the load walk unless a settings text
// is being applied).
void closeStoreWalk(ParameterWalkers& walkers, ParSet& parSet, const PageSources& sources);

}  // namespace velorin
