// The Direct family of the design-A loop: without and with the overload
// level test.
#include "dynamics/kernels/DesignATable.h"

namespace velorin {

template <>
const BandKernelA* builtMembers<BlockA::DirectPlain>()
{
    return kBlockMembers<BlockA::DirectPlain>.data();
}

template <>
const BandKernelA* builtMembers<BlockA::DirectLevel>()
{
    return kBlockMembers<BlockA::DirectLevel>.data();
}

}  // namespace velorin
