// The members of the ExpOff/AtkLimited/RelLimited group.
#include "dynamics/kernels/KernelGroup.h"

namespace velorin {

template const BandKernelB* groupMembers<ExpMode::ExpOff, AttackMode::AtkLimited, ReleaseMode::RelLimited>();
template const BandKernelBPair*
groupPairMembers<ExpMode::ExpOff, AttackMode::AtkLimited, ReleaseMode::RelLimited>();
template const BandKernelBEngines*
groupEnginesMembers<ExpMode::ExpOff, AttackMode::AtkLimited, ReleaseMode::RelLimited>();

}  // namespace velorin
