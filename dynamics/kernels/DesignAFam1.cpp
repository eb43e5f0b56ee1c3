// Family Fam1 of the design-A loop ("Peak mode" Peak): the detector gain,
// the level bound from the second detector row and the adaptive gain
// ceiling; without overload test and with the level test.
#include "dynamics/kernels/DesignATable.h"

namespace velorin {

template const BandKernelA* builtMembers<BlockA::Fam1Plain>();
template const BandKernelA* builtMembers<BlockA::Fam1Level>();

}  // namespace velorin
