// The restoration kernels' loops in 256-bit registers where the processor
// has AVX, each with the bits of its four-lane form: the dequantizer's
// reference magnitudes, shrink and cell bound, and the declipper's
// spectral shrink, eight bins or samples a step, the rest as the four-lane
// form takes them.
#pragma once

namespace velorin {

// Whether the wide forms run: the processor has AVX and they are not
// switched off. For testing: false keeps the four-lane forms, true returns
// to what the processor allows; the result is whether the wide forms now run.
bool useWideRestorationLoops(bool on);
bool wideRestorationLoopsRun();

}  // namespace velorin
