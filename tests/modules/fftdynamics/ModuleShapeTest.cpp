// The FFT dynamics modules have the one module shape (prepare, process,
// reset).
#include "dsp/BlockContract.h"
#include "modules/fftdynamics/NoiseGate.h"
#include "modules/fftdynamics/OldMultiband.h"
#include "modules/fftdynamics/StereoBoostCore.h"
#include "modules/fftdynamics/WidebandCompressor.h"

namespace velorin {

static_assert(BlockModule<NoiseGate>);
static_assert(BlockModule<OldMultiband>);
static_assert(BlockModule<StereoBoostCore>);
static_assert(BlockModule<WidebandCompressor>);

}  // namespace velorin
