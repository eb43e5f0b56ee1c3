// The chain stage modules have the one module shape (prepare, process,
// reset).
#include "dsp/BlockContract.h"
#include "modules/stages/BassAgc.h"
#include "modules/stages/FinalLimiter.h"
#include "modules/stages/HardLimiter.h"

namespace velorin {

static_assert(BlockModule<BassAgc>);
static_assert(BlockModule<FinalLimiter>);
static_assert(BlockModule<HardLimiter>);

}  // namespace velorin
