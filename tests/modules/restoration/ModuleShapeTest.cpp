// The restoration modules have the one module shape (prepare, process,
// reset).
#include "dsp/BlockContract.h"
#include "modules/restoration/Bandpass.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/Delossifier.h"
#include "modules/restoration/Dequantizer.h"
#include "modules/restoration/FftEqualizer.h"
#include "modules/restoration/TrueBass.h"

namespace velorin {

static_assert(BlockModule<TrueBassStage>);
static_assert(BlockModule<TrueBass>);
static_assert(BlockModule<Bandpass>);
static_assert(BlockModule<DeclipperStage>);
static_assert(BlockModule<Delossifier>);
static_assert(BlockModule<DequantizerStage>);
static_assert(BlockModule<FftEqualizer>);

}  // namespace velorin
