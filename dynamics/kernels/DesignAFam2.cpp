// Family Fam2 of the design-A loop: Fam1 without the adaptive gain ceiling;
// without overload test and with the level test.
#include "dynamics/kernels/DesignATable.h"

namespace velorin {

template const BandKernelA* builtMembers<BlockA::Fam2Plain>();
template const BandKernelA* builtMembers<BlockA::Fam2Level>();

}  // namespace velorin
