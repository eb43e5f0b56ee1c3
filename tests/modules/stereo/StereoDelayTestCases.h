// The stereo delay tests' settings and framings: the module's defaults, the
// delayed and flipped side, and fast detectors with every effect on, each
// over four block framings (length and overlap).
#pragma once

#include <utility>

#include "modules/stereo/StereoDelay.h"

namespace velorin {

struct StereoDelayDetectorCases {
    StereoDelaySettings plain;
    StereoDelaySettings flipped;
    StereoDelaySettings fast;
};

inline StereoDelayDetectorCases stereoDelayDetectorCases()
{
    StereoDelayDetectorCases cases;
    cases.flipped.delayMs = 5.0f;
    cases.flipped.flip = 1;
    StereoDelaySettings& fast = cases.fast;
    fast.limitAll = 1;
    fast.peakAttack = 0.9f;
    fast.peakRelease = 0.5f;
    fast.detectionAttack = 0.9f;
    fast.detectionRelease = 0.3f;
    fast.contrastSum = 3.0f;
    fast.contrastDifference = 2.0f;
    fast.volumeEffect = 1.0f;
    fast.methodOneRelease = 0.5f;
    fast.narrowStop = 0.05f;
    fast.speedupMultiplier = 4.0f;
    return cases;
}

inline constexpr std::pair<int, int> kStereoDelayFramings[] = {
    {4096, 1024}, {4096, 3072}, {4096, 2048}, {1024, 256}};

}  // namespace velorin
