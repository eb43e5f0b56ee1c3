// The one module shape of the chain's own module classes.
#include "chain/LongSampleRingModule.h"
#include "chain/SampleRingModule.h"
#include "dsp/BlockContract.h"

namespace velorin {
namespace {

static_assert(BlockModule<SampleRingModule>);
static_assert(BlockModule<LongSampleRingModule>);

}  // namespace
}  // namespace velorin
