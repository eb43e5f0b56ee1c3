// Family Fam4 of the design-A loop: no detector gain, the level bound from
// the levels; without overload test, with the level test and with the peak
// test.
#include "dynamics/kernels/DesignATable.h"

namespace velorin {

template const BandKernelA* builtMembers<BlockA::Fam4Plain>();
template const BandKernelA* builtMembers<BlockA::Fam4Level>();
template const BandKernelA* builtMembers<BlockA::Fam4Peak>();

}  // namespace velorin
