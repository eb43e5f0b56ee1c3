// The members of the ExpOn/AtkFree/RelLimited group.
#include "dynamics/kernels/KernelGroup.h"

namespace velorin {

template const BandKernelB* groupMembers<ExpMode::ExpOn, AttackMode::AtkFree, ReleaseMode::RelLimited>();
template const BandKernelBPair*
groupPairMembers<ExpMode::ExpOn, AttackMode::AtkFree, ReleaseMode::RelLimited>();
template const BandKernelBEngines*
groupEnginesMembers<ExpMode::ExpOn, AttackMode::AtkFree, ReleaseMode::RelLimited>();

}  // namespace velorin
