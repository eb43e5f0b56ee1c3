// The dynamics modules have the one module shape (prepare, process, reset).
#include "dsp/BlockContract.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/BandEngine.h"
#include "dynamics/MultibandDynamics.h"

namespace velorin {

static_assert(BlockModule<AgcEngine>);
static_assert(BlockModule<BandEngine>);
static_assert(BlockModule<MultibandDynamics>);

}  // namespace velorin
