// Family Fam3 of the design-A loop: no detector gain, the level bound from
// the second detector row and the adaptive gain ceiling; without overload
// test and with the level test.
#include "dynamics/kernels/DesignATable.h"

namespace velorin {

template <>
const BandKernelA* builtMembers<BlockA::Fam3Plain>()
{
    return kBlockMembers<BlockA::Fam3Plain>.data();
}

template <>
const BandKernelA* builtMembers<BlockA::Fam3Level>()
{
    return kBlockMembers<BlockA::Fam3Level>.data();
}

}  // namespace velorin
