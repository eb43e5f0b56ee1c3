// The stereo modules have the one module shape (prepare, process, reset).
#include "dsp/BlockContract.h"
#include "modules/stereo/BrillianceModule.h"
#include "modules/stereo/HighsExciter.h"
#include "modules/stereo/ReverbProtection.h"
#include "modules/stereo/StereoDelay.h"
#include "modules/stereo/StereoReverb.h"

namespace velorin {

static_assert(BlockModule<BrillianceModule>);
static_assert(BlockModule<HighsExciter>);
static_assert(BlockModule<ReverbProtection>);
static_assert(BlockModule<StereoDelay>);
static_assert(BlockModule<StereoReverb>);

}  // namespace velorin
