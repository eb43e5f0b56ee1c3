// The members of the ExpOff/AtkFree/RelFree group, and the ExpOff/AtkFree dispatchers (one channel,
// both channels).
#include "dynamics/kernels/KernelGroup.h"

namespace velorin {

template const BandKernelB* groupMembers<ExpMode::ExpOff, AttackMode::AtkFree, ReleaseMode::RelFree>();
template const BandKernelBPair*
groupPairMembers<ExpMode::ExpOff, AttackMode::AtkFree, ReleaseMode::RelFree>();
template const BandKernelBEngines*
groupEnginesMembers<ExpMode::ExpOff, AttackMode::AtkFree, ReleaseMode::RelFree>();
template void AgcEngine::runKernelsB<ExpMode::ExpOff, AttackMode::AtkFree>(const float*, int32_t,
                                                                           const float*, int32_t, int32_t,
                                                                           float, int32_t, int32_t);
template void AgcEngine::runKernelsBPair<ExpMode::ExpOff, AttackMode::AtkFree>(const float*, const float*,
                                                                               int32_t, int32_t, float,
                                                                               int32_t, int32_t);
template bool AgcEngine::runKernelsBEngines<ExpMode::ExpOff, AttackMode::AtkFree>(AgcEngine* const*,
                                                                                  const float* const*,
                                                                                  const float* const*,
                                                                                  int32_t, int32_t, int32_t,
                                                                                  float, int32_t, int32_t);

}  // namespace velorin
