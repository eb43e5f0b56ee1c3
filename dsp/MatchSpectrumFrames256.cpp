#include "dsp/MatchSpectrumFrames256.h"

#include "core/FftSpecs.h"
#include "dsp/LayoutHelpers.h"
#include "dsp/LimitToReference.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr int32_t kFrame = 256;
constexpr int32_t kHop = 128;
constexpr int32_t kOrder = 8;

}  // namespace

void matchSpectrumFrames256(float* work, int32_t count, const float* signal, const float* reference,
                            float* output, const float* windows, float factor, uint8_t* fftWork)
{
    const FkFftSpec32* spec = fftSpec(kOrder);
    float* x = work;
    float* y = work + kMatchFrameFloats;
    const float inverseScale = fkFftInvScale32(spec);
    // The windowed frames in a row of their own and their spectra in the two
    // work frames: the forwards run out of place, so the kit stages no copy
    // (the same plan and bits as in place). The limit takes the inverse's
    // 1/n, so the inverse needs no scaled copy, and writes the frame row.
    alignas(64) float frame[kFrame];
    for (int32_t s = 0; s <= count - kFrame; s += kHop) {
        const bool notFirst = s != 0;
        const bool notLast = s < count - kFrame;
        windowBlock256(frame, signal + s, notFirst, notLast, windows);
        fkFftFwdRToCCS32(frame, x, spec, fftWork);
        windowBlock256(frame, reference + s, notFirst, notLast, windows);
        fkFftFwdRToCCS32(frame, y, spec, fftWork);
        limitToReferenceWithNyquistScaledOut(kFrame, x, y, factor, inverseScale);
        fkFftInvScaledCCSToR32(x, frame, kFrame, spec, fftWork);
        overlapAddBlock256(frame, output + s, notFirst, notLast, windows);
    }
}

}  // namespace velorin
