// The Direct family of the design-A loop: without and with the overload
// level test.
#include "dynamics/kernels/DesignATable.h"

namespace velorin {

template const BandKernelA* builtMembers<BlockA::DirectPlain>();
template const BandKernelA* builtMembers<BlockA::DirectLevel>();

}  // namespace velorin
