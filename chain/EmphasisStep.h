// The emphasis step of the chain stages: one of the chain's emphasis filters
// applied in place to a channel-planar buffer. Each channel goes through the
// real FFT of the block's FFT order, is multiplied by the filter's response
// (and by its complex RC response when that is in force) and comes back.
// Kept apart from the settings code: the filters use the DSP equaliser
// types.
#pragma once

#include <cstdint>

namespace velorin {

struct StageFrame;
struct EmphasisSetup;
class EmphasisResponse;

// With a setup: its flat byte skips the filter (response 1.0), its custom
// time constant and phase bytes are written into the filter first. Null
// filter or samples do nothing.
void applyEmphasis(StageFrame& f, EmphasisResponse* filter, const EmphasisSetup* setup, float* samples,
                   int32_t channels);

// The emphasis pass of a multiband compressor: the filter gets the time
// constant and the upper emphasis value as its custom time constant and
// stop frequency, then the step above.
void applyEmphasisPass(StageFrame& f, EmphasisResponse* filter, float tau, float upper, float* samples);

// Converts the chain's filter slots to the response base class.
EmphasisResponse* emphasisOf(class EmphasisFilter* filter);
EmphasisResponse* emphasisOf(class EndEmphasisFilter* filter);

}  // namespace velorin
