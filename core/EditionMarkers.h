// Edition flags, set once at start-up from marker files in the working
// directory: ".vn.wix" sets wixEdition, ".vn.vop2" or ".vn.vop4" sets
// vopEdition (the partner edition), and standardEdition is set when none of
// the three is present.
#pragma once

namespace velorin {

extern bool wixEdition;
extern bool vopEdition;
extern bool standardEdition;

// Tests the working directory for the marker files and sets the flags.
void probeEditionMarkers();

}  // namespace velorin
