// The phase modules have the one module shape (prepare, process, reset).
#include "dsp/BlockContract.h"
#include "modules/phase/BlockFirConvolver.h"
#include "modules/phase/LowLatencyPhaseRotator.h"
#include "modules/phase/PhaseDelay.h"

namespace velorin {

static_assert(BlockModule<PhaseDelayCore>);
static_assert(BlockModule<StereoReverbCore>);
static_assert(BlockModule<LowLatencyPhaseRotator>);
static_assert(BlockModule<PhaseDelay>);

}  // namespace velorin
