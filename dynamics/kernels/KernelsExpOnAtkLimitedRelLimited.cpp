// The members of the ExpOn/AtkLimited/RelLimited group.
#include "dynamics/kernels/KernelGroup.h"

namespace velorin {

template const BandKernelB* groupMembers<ExpMode::ExpOn, AttackMode::AtkLimited, ReleaseMode::RelLimited>();
template const BandKernelBPair*
groupPairMembers<ExpMode::ExpOn, AttackMode::AtkLimited, ReleaseMode::RelLimited>();
template const BandKernelBEngines*
groupEnginesMembers<ExpMode::ExpOn, AttackMode::AtkLimited, ReleaseMode::RelLimited>();

}  // namespace velorin
