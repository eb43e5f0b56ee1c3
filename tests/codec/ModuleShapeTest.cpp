// The one module shape of the codec family's module classes.
#include "codec/HfSmoother.h"
#include "dsp/BlockContract.h"

namespace velorin {
namespace {

static_assert(BlockModule<HfSmoother>);

}  // namespace
}  // namespace velorin
