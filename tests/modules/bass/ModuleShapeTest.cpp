// The bass modules have the one module shape (prepare, process, reset).
#include "dsp/BlockContract.h"
#include "modules/bass/BassBoost.h"
#include "modules/bass/BassClipper.h"
#include "modules/bass/BassExciter.h"
#include "modules/bass/Basstardizer.h"
#include "modules/bass/HarmonicGenerator.h"

namespace velorin {

static_assert(BlockModule<BassBoost>);
static_assert(BlockModule<BassExciter>);
static_assert(BlockModule<HarmonicGenerator>);
static_assert(BlockModule<BassClipper>);
static_assert(BlockModule<Basstardizer>);

}  // namespace velorin
