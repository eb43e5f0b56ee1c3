// Family Fam2 of the design-A loop: Fam1 without the adaptive gain ceiling;
// without overload test and with the level test.
#include "dynamics/kernels/DesignATable.h"

namespace velorin {

template <>
const BandKernelA* builtMembers<BlockA::Fam2Plain>()
{
    return kBlockMembers<BlockA::Fam2Plain>.data();
}

template <>
const BandKernelA* builtMembers<BlockA::Fam2Level>()
{
    return kBlockMembers<BlockA::Fam2Level>.data();
}

}  // namespace velorin
