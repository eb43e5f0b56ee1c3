// Family Fam3 of the design-A loop: no detector gain, the level bound from
// the second detector row and the adaptive gain ceiling; without overload
// test and with the level test.
#include "dynamics/kernels/DesignATable.h"

namespace velorin {

template const BandKernelA* builtMembers<BlockA::Fam3Plain>();
template const BandKernelA* builtMembers<BlockA::Fam3Level>();

}  // namespace velorin
