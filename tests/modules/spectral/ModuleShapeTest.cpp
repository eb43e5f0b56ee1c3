// The spectral modules have the one module shape (prepare, process, reset).
#include "dsp/BlockContract.h"
#include "modules/spectral/Dehummer.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "modules/spectral/SpectralWorker.h"
#include "modules/spectral/StereoStft.h"
#include "modules/spectral/StftLimiter.h"
#include "modules/spectral/StftLimiterModule.h"

namespace velorin {

static_assert(BlockModule<StftLimiterModule>);
static_assert(BlockModule<Dehummer>);
static_assert(BlockModule<FftStereoProcessor>);
static_assert(BlockModule<SpectralWorker>);
static_assert(BlockModule<StereoStft>);
static_assert(BlockModule<StftLimiter>);

}  // namespace velorin
