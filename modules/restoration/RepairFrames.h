// Small frame helpers of the restoration stages: planar frames of up to two
// channels, 4,224 floats apart.
#pragma once

#include <cstdint>

#include "dsp/BlockContract.h"

namespace velorin {

struct AnalysisTableSpec;
struct FftWorkMemory;
class DspModule;

constexpr int32_t kRepairStride = kChainBlockStride;  // distance between planar channels

// A frame the restoration stages work on: 2^order samples of order 8 to 12,
// with the layout's tables and scratch pool, and at least one channel (more
// than two are limited to two). False when a stage cannot work on it: the
// frame then passes unchanged.
bool restorationFrameUsable(const AnalysisTableSpec& layout, int32_t& channelCount);

// A stage takes the frame's work memory and follows the layout's frame
// order; true when its engine (now at engineOrder) must follow the stage.
bool stageFollowsLayout(DspModule& stage, const AnalysisTableSpec& layout, const FftWorkMemory& work,
                        int32_t engineOrder);

// The adaptive window's floor m = min(0.5, 4 x edge / peak): edge the
// largest |x[0]|, |x[N - 1]| of the channels, peak their largest sample
// value (signed), at least 1.
float adaptiveFloor(const float* frame, int32_t length, int32_t channelCount);

// samples[c][i] *= factor[i].
void multiplyChannels(float* samples, const float* factor, int32_t length, int32_t channelCount);

void copyPlanar(float* destination, const float* source, int32_t length, int32_t channelCount);

}  // namespace velorin
