#include "modules/fftdynamics/BinGains.h"

#include <emmintrin.h>

namespace velorin {

void applyBinGainsPlain(int32_t start, int32_t end, const float* gains, const float* inA, const float* inB,
                        float* outA, float* outB)
{
    int32_t k = start;
    for (; k + 1 < end; k += 2) {
        const float g0 = gains[k];
        const float g1 = gains[k + 1];
        outA[2 * k] = inA[2 * k] * g0;
        outA[2 * k + 1] = inA[2 * k + 1] * g0;
        outA[2 * k + 2] = inA[2 * k + 2] * g1;
        outA[2 * k + 3] = inA[2 * k + 3] * g1;
        outB[2 * k] = inB[2 * k] * g0;
        outB[2 * k + 1] = inB[2 * k + 1] * g0;
        outB[2 * k + 2] = inB[2 * k + 2] * g1;
        outB[2 * k + 3] = inB[2 * k + 3] * g1;
    }
    if (k < end) {
        const float g = gains[k];
        outA[2 * k] = inA[2 * k] * g;
        outA[2 * k + 1] = inA[2 * k + 1] * g;
        outB[2 * k] = inB[2 * k] * g;
        outB[2 * k + 1] = inB[2 * k + 1] * g;
    }
}

void applyBinGainsVector(int32_t start, int32_t end, const float* gains, const float* inA, const float* inB,
                         float* outA, float* outB)
{
    for (int32_t k = start; k < end; k += 4) {
        const __m128 g = _mm_load_ps(gains + k);
        const __m128 low = _mm_unpacklo_ps(g, g);   // k, k, k+1, k+1
        const __m128 high = _mm_unpackhi_ps(g, g);  // k+2, k+2, k+3, k+3
        const int32_t f = 2 * k;
        _mm_store_ps(outA + f, _mm_mul_ps(_mm_load_ps(inA + f), low));
        _mm_store_ps(outA + f + 4, _mm_mul_ps(_mm_load_ps(inA + f + 4), high));
        _mm_store_ps(outB + f, _mm_mul_ps(_mm_load_ps(inB + f), low));
        _mm_store_ps(outB + f + 4, _mm_mul_ps(_mm_load_ps(inB + f + 4), high));
    }
}

}  // namespace velorin
