// Leaf kernels that bring a block inside a limit envelope. An envelope E
// holds one positive value per base-rate sample; x is the signal level that
// envelope value 1 stands for; at base sample j the upper limit is
// x * pos * E[j] and the lower one -x * neg * E[j]. A signal oversampled by f
// (2 or 4) holds f samples per envelope value: its sample i is limited by
// E[i / f].
//
// Every kernel has a plain form and a four-lane SSE2 form (name ending in
// Wide). The plain forms compute exactly; the SSE2 forms take the processor's
// reciprocal estimate (about 12 bits) for the divisions of the soft-clip
// step and treat the samples that do not fill a group of four by the plain
// rule. "count" is in base-rate samples; ranges [start, end) are in samples
// of the (oversampled) signal.
//
//   clamp:                y = min(max(p, -neg e), pos e), e = x E
//   clamp with residual:  y as above; w = |p - y|; p = y
//   soft-clip step:       y as above, d = p - y, a = min(|d| / (w + 1), s),
//                         z = d (1 / (1 - a) - 1) limited to [-|y|, |y|],
//                         p = y - z, w = |d + z|
//   fold-back clip:       A = 2e, B = c E[j]; t = min(max(A - p, B), p);
//                         y = max(-max(A + t, B), t)   (pos and neg unused)
#pragma once

#include <cstdint>

namespace velorin {

void clampCopyToEnvelope(int32_t count, const float* src, const float* e, float* dst, float x, float pos,
                         float neg);
void clampCopyToEnvelopeWide(int32_t count, const float* src, const float* e, float* dst, float x, float pos,
                             float neg);

void clampToEnvelope(int32_t count, float* p, const float* e, float x, float pos, float neg);
void clampToEnvelopeWide(int32_t count, float* p, const float* e, float x, float pos, float neg);
void clampToEnvelope2x(int32_t count, float* p, const float* e, float x, float pos, float neg);
void clampToEnvelope2xWide(int32_t count, float* p, const float* e, float x, float pos, float neg);
void clampToEnvelope4x(int32_t count, float* p, const float* e, float x, float pos, float neg);
void clampToEnvelope4xWide(int32_t count, float* p, const float* e, float x, float pos, float neg);

void clampWithResidual(float* p, const float* e, int32_t start, int32_t end, float* w, float x, float pos,
                       float neg);
void clampWithResidualWide(float* p, const float* e, int32_t start, int32_t end, float* w, float x, float pos,
                           float neg);
void clampWithResidual4x(float* p, const float* e, float* w, int32_t start, int32_t end, float x, float pos,
                         float neg);
void clampWithResidual4xWide(float* p, const float* e, float* w, int32_t start, int32_t end, float x,
                             float pos, float neg);

void softClipStep(float* p, const float* e, int32_t start, int32_t end, float* w, float x, float pos,
                  float neg, float s);
void softClipStepWide(float* p, const float* e, int32_t start, int32_t end, float* w, float x, float pos,
                      float neg, float s);
void softClipStep4x(float* p, const float* e, float* w, int32_t start, int32_t end, float x, float pos,
                    float neg, float s);
void softClipStep4xWide(float* p, const float* e, float* w, int32_t start, int32_t end, float x, float pos,
                        float neg, float s);

void foldBackClip(int32_t count, float* p, const float* e, float x, float c);
void foldBackClipWide(int32_t count, float* p, const float* e, float x, float c);
void foldBackClip2x(int32_t count, float* p, const float* e, float x, float c);
void foldBackClip2xWide(int32_t count, float* p, const float* e, float x, float c);
void foldBackClip4x(int32_t count, float* p, const float* e, float x, float c);
void foldBackClip4xWide(int32_t count, float* p, const float* e, float x, float c);

// Magnitude sums of a packed spectrum: out = 1 + sum |X_k| over k < count
// (left alone when count <= 0), acc += sum |X_k| over start <= k < end. The
// SSE2 form takes |X_k| as the reciprocal of the reciprocal square root
// estimate, works in pairs of bins (count up to the next even number, start
// and end down to it) and writes out = 1 when count <= 0.
void sumBinMagnitudes(int32_t count, int32_t start, int32_t end, const float* x, float* out, float* acc);
void sumBinMagnitudesWide(int32_t count, int32_t start, int32_t end, const float* x, float* out, float* acc);

// The range of the ratios r = x[i] / (0.9 w[i] + 0.1) over i < count, as
// the loop mx = std::max(mx, r), mn = std::min(mn, r) in index order from
// mx = mn = 1 leaves them (a not-a-number ratio is passed over). Four
// ratios a step; a minimum of zero is taken again in index order (which
// zero's sign the loop keeps depends on the order).
void ratioRange(int32_t count, const float* x, const float* w, float* mx, float* mn);

// The forms chosen by the SSE switch.
void clampToEnvelopeBySwitch(int32_t count, float* p, const float* e, float x, float pos, float neg);
// The same from src into dst (the copy form's lanes, so the same values).
void clampCopyToEnvelopeBySwitch(int32_t count, const float* src, const float* e, float* dst, float x,
                                 float pos, float neg);
void clampToEnvelope4xBySwitch(int32_t count, float* p, const float* e, float x, float pos, float neg);

// The soft-clip step's softness: s + 0.5 up to 0.375, else 0.875.
inline float softClipSoftness(float s)
{
    return s <= 0.375f ? s + 0.5f : 0.875f;
}

}  // namespace velorin
