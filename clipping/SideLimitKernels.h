// The stereo side limiter's per-sample loops, four samples a step, each
// sample's operations in the order of its plain rule (so the results are
// the plain rule's bit for bit).
//
// limitSidePair: l = a[i], r = b[i] of channels oversampled four times
// (sample i belongs to base sample j = i / 4), with
//   norm = N[j] / 8192 (1 / 8192 without N), cap = 8192 C[j] (8192 without C),
//   p = min(|l + r| norm, 2) level, q = 0.990099 p,
//   g = q < 0.3535 ? 0.70710677 q + 0.34412062 : sqrt(q),
//   allowed = (2 - 1.277 g) 0.85, d = |(l - r) 0.98039216 level norm|;
// where allowed < d, t = (allowed / d)(l - r), l' = (l + r + t) / 2 and
// r' = (l + r - t) / 2 (else l' = l, r' = r); then a[i] = clamp(l', -cap, cap),
// b[i] = clamp(r', -cap, cap). "count" is in base samples (4 count values a row).
//
// largestEnvelopeRatio: the largest of "largest" and |x[i]| / max(32768 E[i],
// 1e-9) over i < count; a ratio that is not a number is passed over.
//
// limitSidePair takes four base samples a step (then two) and
// largestEnvelopeRatio eight values in 256-bit registers where the
// processor has AVX (the same
// bits). For testing: useWideSideLimit(false) keeps both at four lanes,
// true returns them to what the processor allows; the result is whether
// the wide forms now run.
#pragma once

#include <cstdint>

namespace velorin {

void limitSidePair(float* a, float* b, int32_t count, const float* normal, const float* ceiling, float level);

bool useWideSideLimit(bool on);

float largestEnvelopeRatio(const float* x, const float* envelope, int32_t count, float largest);

}  // namespace velorin
