// The chain's calls of the advanced clipper: the block context and record a
// stage hands it, the per-block options of the lane and final clippers, the
// calls of the clipper lanes and the STFT reference limits of the guards.
#pragma once

#include <cstdint>

#include "chain/StageFrame.h"

namespace velorin {
class AdvancedClipper;
}

namespace velorin::steps {

// The clipper's calls by place: FC's light form, the AM pass and the lane
// clipper of 412-2, the final clipper and the clean copy's clipper.
enum class ClipperCallKind : uint8_t { LightForm, AmPass, LaneClipper, FinalClipper, CleanCopy };

// The per-block options of the clipper lanes (and of FC's light form).
void setClipperOptions(StageFrame& f, AdvancedClipper& clipper, ClipperCallKind kind);

// One block through a stage-running clipper: input (planar, stride 4,224)
// into output (which may be the input).
void runClipper(StageFrame& f, AdvancedClipper& clipper, ClipperCallKind kind, float* input, float* output,
                bool compositeRequest);

// The block limited frame by frame to the reference with a spectral-only
// clipper (factors b, c, d of its two frame passes and its block pass). The
// reference holds a spectrum afterwards unless exactCeilings.
void limitToReference(StageFrame& f, AdvancedClipper& clipper, float* signal, float* reference, float b,
                      float c, float d, bool exactCeilings, bool harmonicSpread);

}  // namespace velorin::steps
