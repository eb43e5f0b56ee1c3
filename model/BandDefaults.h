// Factory crossover frequencies of the band-splitting modules and the
// start-up frame limit. The band settings of the parameter tree that follow
// these rows are in params/BandParameters.h.
#pragma once

#include <cstdint>

namespace velorin {

// Band modules: 0 Multiband compressor 1, 1 (none), 2 Multiband compressor 2,
// 3 Natural Dynamics, 4 Auto EQ, 5 Bass EQ.
constexpr int kBandModuleCount = 6;
constexpr int kMaxBands = 9;

// The factory lower band edges (Hz) for a module with n bands (1..9), first n
// entries valid; module rows replace some common rows. Null outside 1..9.
const float* factoryBandFrequencies(int module, int bandCount);

// The start-up frame limit: four times the rate (48,000 when the rate is
// negative or not a number), limited to 48,000 .. 1,920,000.
int32_t startupFrameLimit(float rate);

// The start-up frame counter value that keeps the counter from restarting.
constexpr int32_t kStartupCounterDone = 1920001;

}  // namespace velorin
