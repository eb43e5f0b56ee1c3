// The ExpOn/AtkFree dispatchers (one channel, both channels) and the instances of
// their built keys.
#include "dynamics/kernels/KernelDispatch.h"

namespace velorin {

template void AgcEngine::runKernelsB<ExpMode::ExpOn, AttackMode::AtkFree>(const float*, int32_t, const float*, int32_t,
                                                                  int32_t, float, int32_t, int32_t);
template void AgcEngine::runKernelsBPair<ExpMode::ExpOn, AttackMode::AtkFree>(const float*, const float*, int32_t, int32_t,
                                                                      float, int32_t, int32_t);

}  // namespace velorin
