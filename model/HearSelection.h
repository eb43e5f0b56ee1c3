// The "Hear" selection: which single stage of the chain a listener hears.
#pragma once

#include "chain/HearSettings.h"

namespace velorin {

// Keeps at most one stage heard (a newly set flag wins over the one selected
// before; among several new ones the highest index wins), derives the variant
// flags of the stage groups from their group flags and selectors, and sets
// hearIndex to the first flagged stage. True when hearIndex changed or flags
// of other stages were cleared.
bool updateHearSelection(HearSettings& hear);

}  // namespace velorin
