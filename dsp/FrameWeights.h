// The per-sample weight tables of a lane's frame geometry under the names
// the restoration and spectral modules give them, each taken from the
// AnalysisTables member with the same formula (U the frame window, A the
// analysis window and G its overlap gain, B the raised-cosine window the
// alternate window is made of, l the tables' floor coefficient).
#pragma once

#include "dsp/AnalysisTables.h"

namespace velorin {

struct FrameWeights {
    // Overlap-add framing. The chain's blocks carry U; a block's output is
    // weighted by G x A / U and overlap-added by the framework.
    const float* outputWeight = nullptr;     // U
    const float* inputWeight = nullptr;      // G x A / U: overlap-adds blocks back to the signal
    const float* detectionWeight = nullptr;  // 1 / max(U, 1e-10): a block tail without the window
    const float* accumulatedWeight =
        nullptr;  // 1 / (sum of U x G x A / U over this and the two previous blocks)
    const float* heavyDetectionWeight = nullptr;  // (l + 1) / (l + that sum)

    // Restoration windows.
    const float* frameWindow = nullptr;          // U
    const float* frameReciprocal = nullptr;      // 1 / (0.9999 U + 0.0001)
    const float* alternateWindow = nullptr;      // S = 0.96 B + 0.04
    const float* alternateReciprocal = nullptr;  // 1 / max(S, 1e-10)
    const float* toAlternateWindow = nullptr;    // S / U: a block carrying U then carries S
    const float* toFrameWindow = nullptr;        // U / S: and back
    const float* edgeFreeReciprocal = nullptr;   // 1 / (U (1 - l) + l), 0 at the first and last 32 samples
    float blendFloor = 0.0f;                     // l
    float frameWindowSum = 0.0f;                 // sum of U over the frame
};

inline FrameWeights frameWeightsOf(const AnalysisTables& t)
{
    FrameWeights w;
    w.outputWeight = t.synthesisWindow;
    w.inputWeight = t.analysisRatio;
    w.detectionWeight = t.inverseWindow;
    w.accumulatedWeight = t.tailInverse;
    w.heavyDetectionWeight = t.tailInverseFloor;
    w.frameWindow = t.synthesisWindow;
    w.frameReciprocal = t.inverseWindowSoft;
    w.alternateWindow = t.smoothWindow;
    w.alternateReciprocal = t.inverseSmooth;
    w.toAlternateWindow = t.smoothToWindow;
    w.toFrameWindow = t.windowToSmooth;
    w.edgeFreeReciprocal = t.trimmedReciprocal;
    w.blendFloor = t.floorCoefficient;
    w.frameWindowSum = t.windowSum;
    return w;
}

}  // namespace velorin
