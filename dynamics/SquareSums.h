// Sums of squares of several rows side by side: each row's sum is a chain
// of dependent double additions; four rows in the lanes of two registers
// run four chains at once while each sum takes exactly its row's additions
// in index order (sum + x[0]^2 + x[1]^2 + ..., each product the double
// product of the value with itself).
#pragma once

#include <cstdint>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace velorin {

// sums[r] += x[r][0]^2 + ... + x[r][n - 1]^2 for r = 0 .. 3.
inline void addSquaresQuad(const float* const* x, double* sums, int32_t n)
{
    __m128d s01 = _mm_loadu_pd(sums);
    __m128d s23 = _mm_loadu_pd(sums + 2);
    auto add = [&](__m128 t) {  // t: the four rows' values at one position
        const __m128d v01 = _mm_cvtps_pd(t);
        const __m128d v23 = _mm_cvtps_pd(_mm_movehl_ps(t, t));
        s01 = _mm_add_pd(s01, _mm_mul_pd(v01, v01));
        s23 = _mm_add_pd(s23, _mm_mul_pd(v23, v23));
    };
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 t0 = _mm_loadu_ps(x[0] + i);
        __m128 t1 = _mm_loadu_ps(x[1] + i);
        __m128 t2 = _mm_loadu_ps(x[2] + i);
        __m128 t3 = _mm_loadu_ps(x[3] + i);
        _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
        add(t0);
        add(t1);
        add(t2);
        add(t3);
    }
    for (; i < n; ++i) add(_mm_setr_ps(x[0][i], x[1][i], x[2][i], x[3][i]));
    _mm_storeu_pd(sums, s01);
    _mm_storeu_pd(sums + 2, s23);
}

// The same for any number of rows, four at a time (the last group's free
// lanes repeat its first row and are dropped; a last row alone takes the
// one-row loop, the same chain with fewer instructions).
inline void addSquaresRows(const float* const* x, double* sums, int32_t rows, int32_t n)
{
    for (int32_t r = 0; r < rows; r += 4) {
        const int32_t m = rows - r < 4 ? rows - r : 4;
        if (m == 1) {
            double s = sums[r];
            for (int32_t i = 0; i < n; ++i) s += static_cast<double>(x[r][i]) * x[r][i];
            sums[r] = s;
            continue;
        }
        const float* group[4];
        double s[4];
        for (int32_t k = 0; k < 4; ++k) {
            group[k] = x[r + (k < m ? k : 0)];
            s[k] = sums[r + (k < m ? k : 0)];
        }
        addSquaresQuad(group, s, n);
        for (int32_t k = 0; k < m; ++k) sums[r + k] = s[k];
    }
}

}  // namespace velorin
