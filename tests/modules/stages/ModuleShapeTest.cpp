// The chain stage modules have the one module shape (prepare, process,
// reset).
#include "dsp/BlockContract.h"
#include "modules/stages/BassAgc.h"

namespace velorin {

static_assert(BlockModule<BassAgc>);

}  // namespace velorin
