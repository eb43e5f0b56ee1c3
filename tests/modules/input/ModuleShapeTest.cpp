// The input modules have the one module shape (prepare, process, reset).
#include "dsp/BlockContract.h"
#include "modules/input/AnalFmDeModule.h"
#include "modules/input/FmHissRemover.h"

namespace velorin {

static_assert(BlockModule<AnalFmDeModule>);
static_assert(BlockModule<FmHissRemover>);

}  // namespace velorin
