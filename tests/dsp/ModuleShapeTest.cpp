// The one module shape of the dsp family's module classes.
#include "dsp/BlockContract.h"
#include "dsp/PhaseRotator.h"
#include "dsp/SpectrumShaper.h"

namespace velorin {
namespace {

static_assert(BlockModule<PhaseRotator>);
static_assert(BlockModule<SpectrumShaper>);

}  // namespace
}  // namespace velorin
