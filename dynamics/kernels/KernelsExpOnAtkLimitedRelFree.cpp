// The members of the ExpOn/AtkLimited/RelFree group, and the ExpOn/AtkLimited dispatchers (one
// channel, both channels).
#include "dynamics/kernels/KernelGroup.h"

namespace velorin {

template const BandKernelB* groupMembers<ExpMode::ExpOn, AttackMode::AtkLimited, ReleaseMode::RelFree>();
template const BandKernelBPair*
groupPairMembers<ExpMode::ExpOn, AttackMode::AtkLimited, ReleaseMode::RelFree>();
template const BandKernelBEngines*
groupEnginesMembers<ExpMode::ExpOn, AttackMode::AtkLimited, ReleaseMode::RelFree>();
template void AgcEngine::runKernelsB<ExpMode::ExpOn, AttackMode::AtkLimited>(const float*, int32_t,
                                                                             const float*, int32_t, int32_t,
                                                                             float, int32_t, int32_t);
template void AgcEngine::runKernelsBPair<ExpMode::ExpOn, AttackMode::AtkLimited>(const float*, const float*,
                                                                                 int32_t, int32_t, float,
                                                                                 int32_t, int32_t);
template bool AgcEngine::runKernelsBEngines<ExpMode::ExpOn, AttackMode::AtkLimited>(AgcEngine* const*,
                                                                                    const float* const*,
                                                                                    const float* const*,
                                                                                    int32_t, int32_t, int32_t,
                                                                                    float, int32_t, int32_t);

}  // namespace velorin
