// The ExpOff/AtkFree dispatcher and the instances of its built keys.
#include "dynamics/kernels/KernelDispatch.h"

namespace velorin {

template void AgcEngine::runKernelsB<ExpMode::ExpOff, AttackMode::AtkFree>(const float*, int32_t, const float*, int32_t,
                                                                  int32_t, float, int32_t, int32_t);

}  // namespace velorin
