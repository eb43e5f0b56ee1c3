// The chain stage modules have the one module shape (prepare, process,
// reset).
#include "dsp/BlockContract.h"
#include "modules/bs412/LevelHistory.h"
#include "modules/stages/Agc.h"
#include "modules/stages/BassAgc.h"
#include "modules/stages/FinalLimiter.h"
#include "modules/stages/HardLimiter.h"
#include "modules/stages/LimiterStage.h"
#include "modules/stages/PreemphasisLimiter.h"

namespace velorin {

static_assert(BlockModule<Agc>);
static_assert(BlockModule<BassAgc>);
static_assert(BlockModule<FinalLimiter>);
static_assert(BlockModule<HardLimiter>);
static_assert(BlockModule<LimiterStage>);
static_assert(BlockModule<PreemphasisLimiter>);
static_assert(BlockModule<LevelHistory>);

}  // namespace velorin
