// Family Fam4 of the design-A loop: no detector gain, the level bound from
// the levels; without overload test, with the level test and with the peak
// test.
#include "dynamics/kernels/DesignATable.h"

namespace velorin {

template <>
const BandKernelA* builtMembers<BlockA::Fam4Plain>()
{
    return kBlockMembers<BlockA::Fam4Plain>.data();
}

template <>
const BandKernelA* builtMembers<BlockA::Fam4Level>()
{
    return kBlockMembers<BlockA::Fam4Level>.data();
}

template <>
const BandKernelA* builtMembers<BlockA::Fam4Peak>()
{
    return kBlockMembers<BlockA::Fam4Peak>.data();
}

}  // namespace velorin
