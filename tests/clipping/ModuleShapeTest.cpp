// The one module shape of the clipping family's module classes.
#include "clipping/AdvancedClipper.h"
#include "clipping/CompositeClipper.h"
#include "dsp/BlockContract.h"

namespace velorin {
namespace {

static_assert(BlockModule<AdvancedClipper>);
static_assert(BlockModule<CompositeClipper>);

}  // namespace
}  // namespace velorin
