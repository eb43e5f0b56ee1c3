// The restoration modules have the one module shape (prepare, process,
// reset).
#include "dsp/BlockContract.h"
#include "modules/restoration/TrueBass.h"

namespace velorin {

static_assert(BlockModule<TrueBassStage>);
static_assert(BlockModule<TrueBass>);

}  // namespace velorin
