// The stereo modules have the one module shape (prepare, process, reset).
#include "dsp/BlockContract.h"
#include "modules/stereo/BrillianceModule.h"

namespace velorin {

static_assert(BlockModule<BrillianceModule>);

}  // namespace velorin
