// Family Fam0 of the design-A loop: without overload test, with the level
// test and with the peak test (also reached from the Direct path when both
// Vavazadoruvo switches are on).
#include "dynamics/kernels/DesignATable.h"

namespace velorin {

template const BandKernelA* builtMembers<BlockA::Fam0Plain>();
template const BandKernelA* builtMembers<BlockA::Fam0Level>();
template const BandKernelA* builtMembers<BlockA::Fam0Peak>();

}  // namespace velorin
