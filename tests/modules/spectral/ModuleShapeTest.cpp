// The spectral modules have the one module shape (prepare, process, reset).
#include "dsp/BlockContract.h"
#include "modules/spectral/StftLimiterModule.h"

namespace velorin {

static_assert(BlockModule<StftLimiterModule>);

}  // namespace velorin
