// A second FFT-order, sample-rate and work-memory binding inside a module
// (the bass clipper's harmonics filter, the Basstardizer's harmonic
// cleanup): a DspModule with nothing of its own.
#pragma once

#include "dsp/DspModule.h"

namespace velorin {

class FftContext : public DspModule {};

}  // namespace velorin
