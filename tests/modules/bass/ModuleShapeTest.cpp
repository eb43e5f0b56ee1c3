// The bass modules have the one module shape (prepare, process, reset).
#include "dsp/BlockContract.h"
#include "modules/bass/BassBoost.h"

namespace velorin {

static_assert(BlockModule<BassBoost>);

}  // namespace velorin
