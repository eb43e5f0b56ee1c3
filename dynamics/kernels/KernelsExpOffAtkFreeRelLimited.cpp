// The members of the ExpOff/AtkFree/RelLimited group.
#include "dynamics/kernels/KernelGroup.h"

namespace velorin {

template const BandKernelB* groupMembers<ExpMode::ExpOff, AttackMode::AtkFree, ReleaseMode::RelLimited>();
template const BandKernelBPair*
groupPairMembers<ExpMode::ExpOff, AttackMode::AtkFree, ReleaseMode::RelLimited>();
template const BandKernelBEngines*
groupEnginesMembers<ExpMode::ExpOff, AttackMode::AtkFree, ReleaseMode::RelLimited>();

}  // namespace velorin
