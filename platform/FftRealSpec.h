// The real transform of one length behind the kit's FFT and DFT specs
// (RealSpec), over FFTW's single- and double-precision calls (Fftw), with
// the plan choices by length and the scaled copy the inverses stage through.
#pragma once

#include <emmintrin.h>
#include <fftw3.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "platform/FftKit.h"
#include "platform/FftPlanner.h"
#include "platform/FftWideLoops.h"
#include "platform/VectorForms.h"

namespace velorin::fftkit {

// FFTW's alignment class of an address (fftw_alignment_of: the address
// modulo FFTW's SIMD alignment) without a call into the library for every
// transform: the alignment, a power of two, is read once from FFTW's
// answers for the elements of one 512-byte aligned row. Where those answers
// do not follow that rule the mask is 0 and every question goes to FFTW (as
// before the mask is set at start-up).
template <class R>
uintptr_t alignmentMaskOf(int (*of)(R*))
{
    alignas(512) static R row[128];
    uintptr_t mask = 0;
    for (int j = 1; j < 128 && mask == 0; ++j)
        if (of(row + j) == 0) mask = static_cast<uintptr_t>(j) * sizeof(R) - 1;
    if (mask == 0 || ((mask + 1) & mask) != 0) return 0;
    for (int j = 0; j < 128; ++j)
        if (of(row + j) != static_cast<int>((static_cast<uintptr_t>(j) * sizeof(R)) & mask)) return 0;
    return mask;
}

inline const uintptr_t kFloatAlignmentMask = alignmentMaskOf<float>(&fftwf_alignment_of);
inline const uintptr_t kDoubleAlignmentMask = alignmentMaskOf<double>(&fftw_alignment_of);

inline int alignmentOf(const float* p)
{
    const uintptr_t mask = kFloatAlignmentMask;
    return mask ? static_cast<int>(reinterpret_cast<uintptr_t>(p) & mask)
                : fftwf_alignment_of(const_cast<float*>(p));
}

inline int alignmentOf(const double* p)
{
    const uintptr_t mask = kDoubleAlignmentMask;
    return mask ? static_cast<int>(reinterpret_cast<uintptr_t>(p) & mask)
                : fftw_alignment_of(const_cast<double*>(p));
}

template <class T>
struct Fftw;

template <>
struct Fftw<float> {
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    static Plan r2c(int n, float* in, float* out, unsigned f)
    {
        return fftwf_plan_dft_r2c_1d(n, in, reinterpret_cast<Complex*>(out), f);
    }
    static Plan c2r(int n, float* in, float* out, unsigned f)
    {
        return fftwf_plan_dft_c2r_1d(n, reinterpret_cast<Complex*>(in), out, f);
    }
    static void execR2c(Plan p, const float* in, float* out)
    {
        fftwf_execute_dft_r2c(p, const_cast<float*>(in), reinterpret_cast<Complex*>(out));
    }
    static void execC2r(Plan p, float* in, float* out)
    {
        fftwf_execute_dft_c2r(p, reinterpret_cast<Complex*>(in), out);
    }
    static Plan r2r(int n, float* in, float* out, fftw_r2r_kind kind, unsigned f)
    {
        return fftwf_plan_r2r_1d(n, in, out, kind, f);
    }
    static void execR2r(Plan p, const float* in, float* out)
    {
        fftwf_execute_r2r(p, const_cast<float*>(in), out);
    }
    static int alignmentOf(const float* p) { return fftkit::alignmentOf(p); }
    static void destroy(Plan p) { fftwf_destroy_plan(p); }
};

template <>
struct Fftw<double> {
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    static Plan r2c(int n, double* in, double* out, unsigned f)
    {
        return fftw_plan_dft_r2c_1d(n, in, reinterpret_cast<Complex*>(out), f);
    }
    static Plan c2r(int n, double* in, double* out, unsigned f)
    {
        return fftw_plan_dft_c2r_1d(n, reinterpret_cast<Complex*>(in), out, f);
    }
    static void execR2c(Plan p, const double* in, double* out)
    {
        fftw_execute_dft_r2c(p, const_cast<double*>(in), reinterpret_cast<Complex*>(out));
    }
    static void execC2r(Plan p, double* in, double* out)
    {
        fftw_execute_dft_c2r(p, reinterpret_cast<Complex*>(in), out);
    }
    static Plan r2r(int n, double* in, double* out, fftw_r2r_kind kind, unsigned f)
    {
        return fftw_plan_r2r_1d(n, in, out, kind, f);
    }
    static void execR2r(Plan p, const double* in, double* out)
    {
        fftw_execute_r2r(p, const_cast<double*>(in), out);
    }
    static int alignmentOf(const double* p) { return fftkit::alignmentOf(p); }
    static void destroy(Plan p) { fftw_destroy_plan(p); }
};

// dst[i] = src[i] * scale for i < n; neither pointer need be aligned (the
// Perm inverse stages into the work area two values past its aligned start).
// Sixteen values a step (four independent loads, products and stores), so
// the loop's own instructions do not hold up the stores; the wide form
// first where it runs.
inline void scaledCopy(float* dst, const float* src, int n, float scale)
{
    const __m128 s = _mm_set1_ps(scale);
    int i = wideLoops.load(std::memory_order_relaxed) ? scaledCopyWide(dst, src, n, scale) : 0;
    for (; i + 16 <= n; i += 16) {
        const __m128 a = _mm_mul_ps(_mm_loadu_ps(src + i), s);
        const __m128 b = _mm_mul_ps(_mm_loadu_ps(src + i + 4), s);
        const __m128 c = _mm_mul_ps(_mm_loadu_ps(src + i + 8), s);
        const __m128 d = _mm_mul_ps(_mm_loadu_ps(src + i + 12), s);
        _mm_storeu_ps(dst + i, a);
        _mm_storeu_ps(dst + i + 4, b);
        _mm_storeu_ps(dst + i + 8, c);
        _mm_storeu_ps(dst + i + 12, d);
    }
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_loadu_ps(src + i), s));
    for (; i < n; ++i) dst[i] = src[i] * scale;
}

inline void scaledCopy(double* dst, const double* src, int n, double scale)
{
    const __m128d s = _mm_set1_pd(scale);
    int i = 0;
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(dst + i, _mm_mul_pd(_mm_loadu_pd(src + i), s));
    for (; i < n; ++i) dst[i] = src[i] * scale;
}

// FFTW's in-place real-to-complex plans (FFTW_ESTIMATE) beat an out-of-place
// transform plus a copy only for the long powers of two, where the extra
// array no longer fits the caches: measured on x86-64, the in-place plan is
// up to twice as slow for 2^9 to 2^14 and 20 % faster for 2^15 and 2^16.
// FFTW's in-place plans of other lengths allocate on every call.
inline bool inPlacePlanServes(int n)
{
    return n >= (1 << 15) && (n & (n - 1)) == 0;
}

// Even lengths whose prime factors all have FFTW codelets (2 to 13): FFTW
// runs their complex-output plans on SIMD code without allocating. Its
// complex-output plans for other lengths allocate a buffer on every call.
inline bool complexPlansServe(int n)
{
    if (n == 1) return true;
    if (n % 2 != 0) return false;
    for (int p : {2, 3, 5, 7, 11, 13})
        while (n % p == 0) n /= p;
    return n == 1;
}

// A real transform of one length. The plans are made on 64-byte aligned
// arrays without FFTW_UNALIGNED, so they use the SIMD code paths; they serve
// every caller array that FFTW considers equally aligned (fftw_alignment_of).
// Other arrays are staged through the caller's work buffer, which holds two
// aligned areas of values() elements each: a copy costs far less than the
// scalar code an unaligned plan would run.
//
// Lengths that complexPlansServe() accepts (every power of two) use FFTW's
// real-to-complex plans, whose output is the CCS layout; all other lengths
// use its halfcomplex plans (which never allocate for lengths whose prime
// factors are below about 170) and reorder the spectrum through the work
// buffer. Plans: forward out of place, forward in place where that is
// faster (inPlacePlanServes(); the array holds values() elements), inverse
// out of place. The inverse always reads a scaled copy of the spectrum in
// the work buffer, so its source is never changed, the 1/n scaling costs no
// extra pass and in-place calls need no second plan.
//
// A block of +0 values (every bit clear) is not transformed: the out-of-place
// forward plan's output for it (which holds some -0) is taken once when the
// plans are made and copied, and the inverse of a spectrum of +0 values,
// which that run finds to be +0 throughout, is written as such. The bits are
// those the plans give; blocks of silence and cleared bands cost a check.
template <class T>
struct RealSpec {
    using F = Fftw<T>;
    int length = 0;
    int order = 0;
    bool halfComplex = false;
    T scale = 0;
    int planAlignment = 0;
    typename F::Plan forward = nullptr;
    typename F::Plan forwardInPlace = nullptr;  // see inPlacePlanServes()
    typename F::Plan inverse = nullptr;
    T* zeroForward = nullptr;  // the forward plan's spectrum of +0 values (values() elements)
    bool zeroInverse = false;  // the inverse plan turns a spectrum of +0 values into +0 values

    // Elements of a spectrum: 2 * (length / 2 + 1), one more than length when odd.
    static size_t values(int length) { return 2 * (static_cast<size_t>(length) / 2 + 1); }
    static size_t areaElements(int length) { return roundUp(values(length) * sizeof(T)) / sizeof(T); }
    static size_t workBytes(int length) { return 2 * areaElements(length) * sizeof(T) + kAlign; }

    // The first staging area inside a caller's work buffer, 64-byte aligned.
    T* areaA(uint8_t* work) const
    {
        const uintptr_t p = reinterpret_cast<uintptr_t>(work);
        return reinterpret_cast<T*>((p + kAlign - 1) & ~static_cast<uintptr_t>(kAlign - 1));
    }
    T* areaB(uint8_t* work) const { return areaA(work) + areaElements(length); }

    bool aligned(const T* p) const { return F::alignmentOf(p) == planAlignment; }

    bool plan(int n, int ord)
    {
        length = n;
        order = ord;
        halfComplex = !complexPlansServe(n);
        scale = T(1) / T(n);
        const size_t bytes = areaElements(n) * sizeof(T);
        T* a = static_cast<T*>(fkMalloc(bytes));
        T* b = static_cast<T*>(fkMalloc(bytes));
        bool made = false;
        // The arrays show FFTW the alignment and the layout (the estimating
        // planner and plans taken from wisdom never touch them, and a
        // measuring planner clears them itself before it times a
        // candidate), then take the plans' runs on +0 input.
        if (a && b) {
            planAlignment = F::alignmentOf(a);
            std::lock_guard<std::mutex> lock(plannerLock());
            if constexpr (std::is_same_v<T, double>) takeHeldDoubleWisdom();
            const unsigned rigor = planRigor.load();
            if (rigor != FFTW_ESTIMATE) {
                // Measured plans: count the ones no stored wisdom covers.
                auto probe = halfComplex
                                 ? F::r2r(n, a, b, FFTW_R2HC, rigor | FFTW_PRESERVE_INPUT | FFTW_WISDOM_ONLY)
                                 : F::r2c(n, a, b, rigor | FFTW_PRESERVE_INPUT | FFTW_WISDOM_ONLY);
                if (probe)
                    F::destroy(probe);
                else
                    plansMeasured.fetch_add(1);
            }
            if (halfComplex) {
                forward = planFixedOrAsked(
                    rigor, [&](unsigned r) { return F::r2r(n, a, b, FFTW_R2HC, r | FFTW_PRESERVE_INPUT); });
                inverse = planFixedOrAsked(
                    rigor, [&](unsigned r) { return F::r2r(n, a, b, FFTW_HC2R, r | FFTW_DESTROY_INPUT); });
                made = forward && inverse;
            } else {
                forward = planFixedOrAsked(
                    rigor, [&](unsigned r) { return F::r2c(n, a, b, r | FFTW_PRESERVE_INPUT); });
                inverse = planFixedOrAsked(
                    rigor, [&](unsigned r) { return F::c2r(n, a, b, r | FFTW_DESTROY_INPUT); });
                if (inPlacePlanServes(n))
                    forwardInPlace = planFixedOrAsked(rigor, [&](unsigned r) { return F::r2c(n, a, a, r); });
                made = forward && inverse && (forwardInPlace || !inPlacePlanServes(n));
                if (made) made = takeZeroTransforms(a, b);
            }
        }
        fkFree(a);
        fkFree(b);
        return made;
    }

    void unplan()
    {
        std::lock_guard<std::mutex> lock(plannerLock());
        for (auto* p : {&forward, &forwardInPlace, &inverse}) {
            if (*p) F::destroy(*p);
            *p = nullptr;
        }
        fkFree(zeroForward);
        zeroForward = nullptr;
        zeroInverse = false;
    }

    // The plans' results for +0 input, from the planning arrays a and b
    // (values() elements each, aligned as the plans); false when the row for
    // the forward's spectrum can't be had.
    bool takeZeroTransforms(T* a, T* b)
    {
        const size_t count = values(length);
        zeroForward = static_cast<T*>(fkMalloc(areaElements(length) * sizeof(T)));
        if (!zeroForward) return false;
        std::memset(a, 0, count * sizeof(T));
        F::execR2c(forward, a, zeroForward);
        std::memset(a, 0, count * sizeof(T));
        F::execC2r(inverse, a, b);
        zeroInverse = allZeroBits(b, static_cast<size_t>(length));
        return true;
    }

    // src itself when FFTW takes it as it is, else its copy in area A.
    const T* alignedSource(const T* src, uint8_t* work) const
    {
        if (aligned(src)) return src;
        T* a = areaA(work);
        memcpy(a, src, static_cast<size_t>(length) * sizeof(T));
        return a;
    }

    // Forward into the CCS layout (values() elements).
    FkStatus fwdCcs(const T* src, T* dst, uint8_t* work) const
    {
        if (!src || !dst || !work) return fkNullPtrErr;
        if (halfComplex) {
            T* b = areaB(work);
            F::execR2r(forward, alignedSource(src, work), b);
            halfComplexToCcs(b, dst);
            return fkOk;
        }
        if (src == dst && forwardInPlace && aligned(dst)) {
            F::execR2c(forwardInPlace, dst, dst);
            return fkOk;
        }
        if (zeroForward && allZeroBits(src, static_cast<size_t>(length))) {
            memcpy(dst, zeroForward, values(length) * sizeof(T));
            return fkOk;
        }
        const T* in = alignedSource(src, work);
        if (src != dst && aligned(dst)) {
            F::execR2c(forward, in, dst);
        } else {
            T* b = areaB(work);
            F::execR2c(forward, in, b);
            memcpy(dst, b, values(length) * sizeof(T));
        }
        return fkOk;
    }

    // Inverse from CCS, divided by n. The source is never changed.
    FkStatus invCcs(const T* src, T* dst, uint8_t* work) const
    {
        if (!src || !dst || !work) return fkNullPtrErr;
        if (zeroInverse && allZeroBits(src, values(length))) {
            memset(dst, 0, static_cast<size_t>(length) * sizeof(T));
            return fkOk;
        }
        if (halfComplex)
            ccsToScaledHalfComplex(src, areaA(work));
        else
            scaledCopy(areaA(work), src, static_cast<int>(values(length)), scale);
        inverseFromA(dst, work);
        return fkOk;
    }

    // Inverse of a spectrum the caller scaled; src is the transform's input.
    FkStatus invScaledCcs(T* src, T* dst, int count, uint8_t* work) const
    {
        if (!src || !dst || !work) return fkNullPtrErr;
        if (count < 1 || count > length) return fkSizeErr;
        if (zeroInverse && allZeroBits(src, values(length))) {
            memset(dst, 0, static_cast<size_t>(count) * sizeof(T));
            return fkOk;
        }
        T* in = src;
        if (halfComplex) {
            in = areaA(work);
            ccsToHalfComplex(src, in);
        } else if (!aligned(src)) {
            in = areaA(work);
            memcpy(in, src, values(length) * sizeof(T));
        }
        // The plans run out of place: an output that is the input, short or
        // differently aligned goes through area B.
        const bool direct = dst != in && count == length && aligned(dst);
        T* out = direct ? dst : areaB(work);
        if (halfComplex)
            F::execR2r(inverse, in, out);
        else
            F::execC2r(inverse, in, out);
        if (!direct) memcpy(dst, out, static_cast<size_t>(count) * sizeof(T));
        return fkOk;
    }

    // Forward into the Perm layout (DC, Nyquist, then bins 1..n/2-1); powers of two.
    FkStatus fwdPerm(const T* src, T* dst, uint8_t* work) const
    {
        if (!src || !dst || !work) return fkNullPtrErr;
        const size_t n = static_cast<size_t>(length);
        T* b = areaB(work);
        F::execR2c(forward, alignedSource(src, work), b);
        dst[0] = b[0];
        dst[1] = b[n];
        memcpy(dst + 2, b + 2, (n - 2) * sizeof(T));
        return fkOk;
    }

    FkStatus invPerm(const T* src, T* dst, uint8_t* work) const
    {
        if (!src || !dst || !work) return fkNullPtrErr;
        const int n = length;
        T* a = areaA(work);
        a[0] = src[0] * scale;
        a[1] = 0;
        scaledCopy(a + 2, src + 2, n - 2, scale);
        a[n] = src[1] * scale;
        a[n + 1] = 0;
        inverseFromA(dst, work);
        return fkOk;
    }

private:
    // Inverse of the scaled spectrum staged in area A, into dst.
    void inverseFromA(T* dst, uint8_t* work) const
    {
        T* a = areaA(work);
        T* out = aligned(dst) ? dst : areaB(work);
        if (halfComplex)
            F::execR2r(inverse, a, out);
        else
            F::execC2r(inverse, a, out);
        if (out != dst) memcpy(dst, out, static_cast<size_t>(length) * sizeof(T));
    }

    // FFTW's halfcomplex order r0, r1 .. r(n/2), i((n+1)/2-1) .. i1 to CCS.
    void halfComplexToCcs(const T* h, T* dst) const
    {
        const int n = length;
        dst[0] = h[0];
        dst[1] = 0;
        for (int k = 1; 2 * k < n; ++k) {
            dst[2 * k] = h[k];
            dst[2 * k + 1] = h[n - k];
        }
        if (n % 2 == 0 && n > 1) {
            dst[n] = h[n / 2];
            dst[n + 1] = 0;
        }
    }

    void ccsToHalfComplex(const T* src, T* h) const
    {
        const int n = length;
        h[0] = src[0];
        for (int k = 1; 2 * k < n; ++k) {
            h[k] = src[2 * k];
            h[n - k] = src[2 * k + 1];
        }
        if (n % 2 == 0 && n > 1) h[n / 2] = src[n];
    }

    void ccsToScaledHalfComplex(const T* src, T* h) const
    {
        const int n = length;
        h[0] = src[0] * scale;
        for (int k = 1; 2 * k < n; ++k) {
            h[k] = src[2 * k] * scale;
            h[n - k] = src[2 * k + 1] * scale;
        }
        if (n % 2 == 0 && n > 1) h[n / 2] = src[n] * scale;
    }
};

}  // namespace velorin::fftkit
