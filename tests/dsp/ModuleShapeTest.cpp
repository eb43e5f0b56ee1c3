// The one module shape of the dsp family's module classes.
#include "dsp/BlockContract.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/EndEmphasisFilter.h"
#include "dsp/FftProcessor.h"
#include "dsp/OutputEmphasisFilter.h"
#include "dsp/PhaseRotator.h"
#include "dsp/RfSpectrumMask.h"
#include "dsp/RmsHistory.h"
#include "dsp/SpectrumShaper.h"
#include "dsp/Stft4096.h"
#include "dsp/TiltFilter.h"

namespace velorin {
namespace {

static_assert(BlockModule<EmphasisFilter>);
static_assert(BlockModule<EndEmphasisFilter>);
static_assert(BlockModule<FftProcessor>);
static_assert(BlockModule<OutputEmphasisFilter>);
static_assert(BlockModule<PhaseRotator>);
static_assert(BlockModule<RfSpectrumMask>);
static_assert(BlockModule<RmsHistory>);
static_assert(BlockModule<SpectrumShaper>);
static_assert(BlockModule<Stft4096>);
static_assert(BlockModule<TiltFilter>);

}  // namespace
}  // namespace velorin
