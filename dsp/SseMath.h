// Scalar forms of the SSE arithmetic the processing kernels are written in.
//
// The minimum and maximum follow the rule of MINSS/MAXSS: the second operand
// is the result unless the first one wins the comparison, so a NaN in either
// operand yields the second operand. std::min and std::max order their
// operands the other way and must not stand in for these.
//
// The approximate reciprocal and reciprocal square root are the processor's
// 12-bit estimates (RCPSS, RSQRTSS): relative error below 1.5 * 2^-12. Tests
// compare their results with tolerances, never exactly.
#pragma once

#include <xmmintrin.h>

namespace velorin {

// MINSS: a when a < b, else b (b when either is NaN).
inline float sseMin(float a, float b) { return a < b ? a : b; }
// MAXSS: a when a > b, else b (b when either is NaN).
inline float sseMax(float a, float b) { return a > b ? a : b; }

// RCPSS: about 1/x.
inline float approxRcp(float x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }
// RSQRTSS: about 1/sqrt(x).
inline float approxRsqrt(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }
// The square root as the kernels take it, rcp(rsqrt(x)): about sqrt(x) for
// x > 0; 0 gives 0 (rsqrt(0) is +inf, whose reciprocal is 0).
inline float approxSqrt(float x) { return approxRcp(approxRsqrt(x)); }

}  // namespace velorin
