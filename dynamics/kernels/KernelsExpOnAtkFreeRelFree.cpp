// The members of the ExpOn/AtkFree/RelFree group, and the ExpOn/AtkFree dispatchers (one channel,
// both channels).
#include "dynamics/kernels/KernelGroup.h"

namespace velorin {

template const BandKernelB* groupMembers<ExpMode::ExpOn, AttackMode::AtkFree, ReleaseMode::RelFree>();
template const BandKernelBPair* groupPairMembers<ExpMode::ExpOn, AttackMode::AtkFree, ReleaseMode::RelFree>();
template const BandKernelBEngines*
groupEnginesMembers<ExpMode::ExpOn, AttackMode::AtkFree, ReleaseMode::RelFree>();
template void AgcEngine::runKernelsB<ExpMode::ExpOn, AttackMode::AtkFree>(const float*, int32_t, const float*,
                                                                          int32_t, int32_t, float, int32_t,
                                                                          int32_t);
template void AgcEngine::runKernelsBPair<ExpMode::ExpOn, AttackMode::AtkFree>(const float*, const float*,
                                                                              int32_t, int32_t, float,
                                                                              int32_t, int32_t);
template bool AgcEngine::runKernelsBEngines<ExpMode::ExpOn, AttackMode::AtkFree>(AgcEngine* const*,
                                                                                 const float* const*,
                                                                                 const float* const*, int32_t,
                                                                                 int32_t, int32_t, float,
                                                                                 int32_t, int32_t);

}  // namespace velorin
