#include "platform/FftKit.h"
#include "platform/FftWisdom.h"

#include <emmintrin.h>
#include <fftw3.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

namespace velorin {

namespace {

// FFTW's planner is not thread-safe: every plan creation and destruction goes
// through this lock. Executing existing plans needs no lock.
std::mutex& plannerLock()
{
    static std::mutex m;
    return m;
}

// Spec creations still to be refused (fkFailNextSpecInits).
std::atomic<int> pendingInitFailures{0};

// The double-precision wisdom of an import, held back (under the planner
// lock) until a double-precision spec is made or the wisdom is exported:
// taking it sets up FFTW's double-precision planner, which costs
// milliseconds, and the program makes no double-precision specs.
std::string heldDoubleWisdom;
bool doubleWisdomHeld = false;

// Gives FFTW the held double-precision wisdom; the planner lock is held. A
// text FFTW refuses leaves no double-precision wisdom, as a refused import
// does.
void takeHeldDoubleWisdom()
{
    if (!doubleWisdomHeld) return;
    doubleWisdomHeld = false;
    if (!fftw_import_wisdom_from_string(heldDoubleWisdom.c_str())) fftw_forget_wisdom();
    heldDoubleWisdom.clear();
}

// The form FFTW writes double-precision wisdom in: "(fftw-<version>
// fftw_wisdom #x.. #x.. #x.. #x.." on the first line, entries, ")".
bool looksLikeDoubleWisdom(const std::string& text)
{
    const size_t lineEnd = text.find('\n');
    const std::string head = text.substr(0, lineEnd);
    const size_t last = text.find_last_not_of(" \t\r\n");
    return head.rfind("(fftw-", 0) == 0 && head.find(" fftw_wisdom #x") != std::string::npos &&
           last != std::string::npos && last > 0 && text[last] == ')';
}

// Planner rigour of new specs (fkUseMeasuredPlans) and the plans that had
// to be measured because no wisdom covered them.
std::atomic<unsigned> planRigor{FFTW_ESTIMATE};
std::atomic<int> plansMeasured{0};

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
    static int alignmentOf(const float* p) { return fftwf_alignment_of(const_cast<float*>(p)); }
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
    static int alignmentOf(const double* p) { return fftw_alignment_of(const_cast<double*>(p)); }
    static void destroy(Plan p) { fftw_destroy_plan(p); }
};

constexpr size_t kAlign = 64;

size_t roundUp(size_t n)
{
    return (n + kAlign - 1) / kAlign * kAlign;
}

// dst[i] = src[i] * scale for i < n; neither pointer need be aligned (the
// Perm inverse stages into the work area two values past its aligned start).
void scaledCopy(float* dst, const float* src, int n, float scale)
{
    const __m128 s = _mm_set1_ps(scale);
    int i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_loadu_ps(src + i), s));
    for (; i < n; ++i) dst[i] = src[i] * scale;
}

void scaledCopy(double* dst, const double* src, int n, double scale)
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
bool inPlacePlanServes(int n)
{
    return n >= (1 << 15) && (n & (n - 1)) == 0;
}

// Even lengths whose prime factors all have FFTW codelets (2 to 13): FFTW
// runs their complex-output plans on SIMD code without allocating. Its
// complex-output plans for other lengths allocate a buffer on every call.
bool complexPlansServe(int n)
{
    if (n == 1) return true;
    if (n % 2 != 0) return false;
    for (int p : {2, 3, 5, 7, 11, 13})
        while (n % p == 0) n /= p;
    return n == 1;
}

}  // namespace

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
        // The arrays only show FFTW the alignment and the layout: the
        // estimating planner and plans taken from wisdom never touch them,
        // and a measuring planner clears them itself before it times a
        // candidate. Left uncleared, their pages are never faulted in.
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
                forward = F::r2r(n, a, b, FFTW_R2HC, rigor | FFTW_PRESERVE_INPUT);
                inverse = F::r2r(n, a, b, FFTW_HC2R, rigor | FFTW_DESTROY_INPUT);
                made = forward && inverse;
            } else {
                forward = F::r2c(n, a, b, rigor | FFTW_PRESERVE_INPUT);
                inverse = F::c2r(n, a, b, rigor | FFTW_DESTROY_INPUT);
                if (inPlacePlanServes(n)) forwardInPlace = F::r2c(n, a, a, rigor);
                made = forward && inverse && (forwardInPlace || !inPlacePlanServes(n));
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

// Two real transforms through one complex one: z = a + i b is transformed
// and, as the spectra of a and b are conjugate-symmetric,
//   A[k] = (Z[k] + conj Z[n - k]) / 2,  B[k] = (Z[k] - conj Z[n - k]) / 2i;
// the inverse builds Z[k] = A[k] + i B[k] for every k and takes a and b as
// the real and imaginary parts of its inverse. Work buffer: two 64-byte
// aligned areas of 2n floats (the interleaved z and Z); both plans run out
// of place between them, so the pair calls read and write the callers'
// arrays only in their packing loops. The complex calls run the plans
// straight on the callers' arrays where they can.
struct FkFftPairSpec32 {
    int length = 0;
    int order = 0;
    float scale = 0;
    int planAlignment = 0;
    fftwf_plan forward = nullptr;
    fftwf_plan backward = nullptr;

    static size_t areaFloats(int n)
    {
        return roundUp(2 * static_cast<size_t>(n) * sizeof(float)) / sizeof(float);
    }
    static size_t workBytes(int n) { return 2 * areaFloats(n) * sizeof(float) + kAlign; }
    float* areaA(uint8_t* work) const
    {
        const uintptr_t p = reinterpret_cast<uintptr_t>(work);
        return reinterpret_cast<float*>((p + kAlign - 1) & ~static_cast<uintptr_t>(kAlign - 1));
    }
    float* areaB(uint8_t* work) const { return areaA(work) + areaFloats(length); }

    bool plan(int n, int ord)
    {
        length = n;
        order = ord;
        scale = 1.0f / static_cast<float>(n);
        const size_t bytes = areaFloats(n) * sizeof(float);
        float* a = static_cast<float*>(fkMalloc(bytes));
        float* b = static_cast<float*>(fkMalloc(bytes));
        // Not cleared: see RealSpec::plan.
        if (a && b) {
            auto* za = reinterpret_cast<fftwf_complex*>(a);
            auto* zb = reinterpret_cast<fftwf_complex*>(b);
            planAlignment = fftwf_alignment_of(a);
            std::lock_guard<std::mutex> lock(plannerLock());
            const unsigned rigor = planRigor.load();
            if (rigor != FFTW_ESTIMATE) {
                fftwf_plan probe = fftwf_plan_dft_1d(n, za, zb, FFTW_FORWARD,
                                                     rigor | FFTW_DESTROY_INPUT | FFTW_WISDOM_ONLY);
                if (probe)
                    fftwf_destroy_plan(probe);
                else
                    plansMeasured.fetch_add(1);
            }
            forward = fftwf_plan_dft_1d(n, za, zb, FFTW_FORWARD, rigor | FFTW_DESTROY_INPUT);
            backward = fftwf_plan_dft_1d(n, za, zb, FFTW_BACKWARD, rigor | FFTW_DESTROY_INPUT);
        }
        fkFree(a);
        fkFree(b);
        return forward && backward;
    }

    void unplan()
    {
        std::lock_guard<std::mutex> lock(plannerLock());
        for (auto* p : {&forward, &backward}) {
            if (*p) fftwf_destroy_plan(*p);
            *p = nullptr;
        }
    }

    FkStatus fwd(const float* srcA, const float* srcB, float* dstA, float* dstB, uint8_t* work) const
    {
        if (!srcA || !srcB || !dstA || !dstB || !work) return fkNullPtrErr;
        const int n = length;
        float* z = areaA(work);
        float* Z = areaB(work);
        int j = 0;
        for (; j + 4 <= n; j += 4) {
            const __m128 a = _mm_loadu_ps(srcA + j);
            const __m128 b = _mm_loadu_ps(srcB + j);
            _mm_store_ps(z + 2 * j, _mm_unpacklo_ps(a, b));
            _mm_store_ps(z + 2 * j + 4, _mm_unpackhi_ps(a, b));
        }
        for (; j < n; ++j) {
            z[2 * j] = srcA[j];
            z[2 * j + 1] = srcB[j];
        }
        fftwf_execute_dft(forward, reinterpret_cast<fftwf_complex*>(z), reinterpret_cast<fftwf_complex*>(Z));

        // Bins 0 and n/2 pair with themselves; k and n - k otherwise.
        const int h = n / 2;
        const float dc = Z[0], dcB = Z[1], top = Z[2 * h], topB = Z[2 * h + 1];
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 conj = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
        const __m128 negRe = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f);
        int k = 1;
        for (; k + 1 < h; k += 2) {
            const __m128 lo = _mm_loadu_ps(Z + 2 * k);                // Z[k], Z[k + 1]
            const __m128 hiPair = _mm_loadu_ps(Z + 2 * (n - k - 1));  // Z[n - k - 1], Z[n - k]
            const __m128 w = _mm_shuffle_ps(hiPair, hiPair,
                                            _MM_SHUFFLE(1, 0, 3, 2));  // Z[n - k], Z[n - k - 1]
            const __m128 a = _mm_mul_ps(half, _mm_add_ps(lo, _mm_xor_ps(w, conj)));
            const __m128 u = _mm_add_ps(w, _mm_xor_ps(lo, negRe));  // (Re w - Re z, Im w + Im z)
            const __m128 b = _mm_mul_ps(half, _mm_shuffle_ps(u, u, _MM_SHUFFLE(2, 3, 0, 1)));
            _mm_storeu_ps(dstA + 2 * k, a);
            _mm_storeu_ps(dstB + 2 * k, b);
        }
        for (; k < h; ++k) {
            const float zr = Z[2 * k], zi = Z[2 * k + 1], wr = Z[2 * (n - k)], wi = Z[2 * (n - k) + 1];
            dstA[2 * k] = 0.5f * (zr + wr);
            dstA[2 * k + 1] = 0.5f * (zi + -wi);
            dstB[2 * k] = 0.5f * (wi + zi);
            dstB[2 * k + 1] = 0.5f * (wr + -zr);
        }
        dstA[0] = dc;
        dstB[0] = dcB;
        dstA[1] = dstB[1] = 0.0f;
        if (h > 0) {
            dstA[2 * h] = top;
            dstB[2 * h] = topB;
            dstA[2 * h + 1] = dstB[2 * h + 1] = 0.0f;
        }
        return fkOk;
    }

    bool aligned(const float* p) const { return fftwf_alignment_of(const_cast<float*>(p)) == planAlignment; }
    static fftwf_complex* complexOf(const float* p)
    {
        return reinterpret_cast<fftwf_complex*>(const_cast<float*>(p));
    }

    // The complex transform itself, straight between the caller's arrays
    // when they are distinct and aligned as the plans were made, else
    // through the work areas.
    FkStatus fwdComplex(const float* src, float* dst, uint8_t* work) const
    {
        if (!src || !dst || !work) return fkNullPtrErr;
        const size_t bytes = 2 * static_cast<size_t>(length) * sizeof(float);
        if (src != dst && aligned(src) && aligned(dst)) {
            fftwf_execute_dft(forward, complexOf(src), complexOf(dst));
            return fkOk;
        }
        memcpy(areaA(work), src, bytes);
        fftwf_execute_dft(forward, complexOf(areaA(work)), complexOf(areaB(work)));
        memcpy(dst, areaB(work), bytes);
        return fkOk;
    }

    FkStatus invComplex(const float* src, float* dst, uint8_t* work) const
    {
        if (!src || !dst || !work) return fkNullPtrErr;
        float* a = areaA(work);
        scaledCopy(a, src, 2 * length, scale);
        float* out = aligned(dst) ? dst : areaB(work);
        fftwf_execute_dft(backward, complexOf(a), complexOf(out));
        if (out != dst) memcpy(dst, out, 2 * static_cast<size_t>(length) * sizeof(float));
        return fkOk;
    }

    FkStatus inv(const float* srcA, const float* srcB, float* dstA, float* dstB, uint8_t* work) const
    {
        if (!srcA || !srcB || !dstA || !dstB || !work) return fkNullPtrErr;
        const int n = length;
        const int h = n / 2;
        float* Z = areaA(work);
        float* z = areaB(work);
        const __m128 s = _mm_set1_ps(scale);
        const __m128 conj = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
        const __m128 negRe = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f);
        Z[0] = srcA[0] * scale;
        Z[1] = srcB[0] * scale;
        int k = 1;
        for (; k + 1 < h; k += 2) {
            const __m128 a = _mm_loadu_ps(srcA + 2 * k);
            const __m128 b = _mm_loadu_ps(srcB + 2 * k);
            const __m128 bSwapped = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1));  // (Im B, Re B) pairs
            const __m128 up = _mm_mul_ps(s, _mm_add_ps(a, _mm_xor_ps(bSwapped, negRe)));  // A + i B
            const __m128 down = _mm_mul_ps(s,
                                           _mm_add_ps(_mm_xor_ps(a, conj), bSwapped));  // conj A + i conj B
            _mm_storeu_ps(Z + 2 * k, up);
            _mm_storeu_ps(Z + 2 * (n - k - 1), _mm_shuffle_ps(down, down, _MM_SHUFFLE(1, 0, 3, 2)));
        }
        for (; k < h; ++k) {
            const float ar = srcA[2 * k], ai = srcA[2 * k + 1], br = srcB[2 * k], bi = srcB[2 * k + 1];
            Z[2 * k] = scale * (ar + -bi);
            Z[2 * k + 1] = scale * (ai + br);
            Z[2 * (n - k)] = scale * (ar + bi);
            Z[2 * (n - k) + 1] = scale * (-ai + br);
        }
        if (h > 0) {
            Z[2 * h] = srcA[2 * h] * scale;
            Z[2 * h + 1] = srcB[2 * h] * scale;
        }
        fftwf_execute_dft(backward, reinterpret_cast<fftwf_complex*>(Z), reinterpret_cast<fftwf_complex*>(z));
        int j = 0;
        for (; j + 4 <= n; j += 4) {
            const __m128 lo = _mm_load_ps(z + 2 * j);
            const __m128 hi = _mm_load_ps(z + 2 * j + 4);
            _mm_storeu_ps(dstA + j, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(dstB + j, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
        }
        for (; j < n; ++j) {
            dstA[j] = z[2 * j];
            dstB[j] = z[2 * j + 1];
        }
        return fkOk;
    }
};

struct FkFftSpec32 : RealSpec<float> {};
struct FkFftSpec64 : RealSpec<double> {};
struct FkDftSpec32 : RealSpec<float> {};
struct FkDftSpec64 : RealSpec<double> {};

namespace {

bool takeInitFailure()
{
    int pending = pendingInitFailures.load();
    while (pending > 0) {
        if (pendingInitFailures.compare_exchange_weak(pending, pending - 1)) return true;
    }
    return false;
}

template <class S>
FkStatus createSpec(S** out, int length, int order)
{
    if (!out) return fkNullPtrErr;
    *out = nullptr;
    if (takeInitFailure()) return fkMemAllocErr;
    S* s = new (std::nothrow) S;
    if (!s) return fkMemAllocErr;
    if (!s->plan(length, order)) {
        s->unplan();
        delete s;
        return fkMemAllocErr;
    }
    *out = s;
    return fkOk;
}

template <class S>
void destroySpec(S* s)
{
    if (!s) return;
    s->unplan();
    delete s;
}

bool validOrder(int order)
{
    return order >= kFkMinOrder && order <= kFkMaxOrder;
}

// The work buffer's size must fit the int of the size query.
template <class T>
bool validLength(int length)
{
    return length >= 1 && RealSpec<T>::workBytes(length) <= static_cast<size_t>(INT_MAX);
}

template <class T>
FkStatus sizes(int length, int* specBytes, int* initBytes, int* workBytes)
{
    if (specBytes) *specBytes = static_cast<int>(sizeof(RealSpec<T>));
    if (initBytes) *initBytes = 0;
    if (workBytes) *workBytes = static_cast<int>(RealSpec<T>::workBytes(length));
    return fkOk;
}

}  // namespace

void fkInit()
{
    static std::once_flag once;
    std::call_once(once, [] {});
}

void fkUseMeasuredPlans(bool measured)
{
    planRigor.store(measured ? FFTW_MEASURE : FFTW_ESTIMATE);
}

int fkPlansMeasured()
{
    return plansMeasured.load();
}

std::string fkPlannerVersion()
{
    return fftwf_version;
}

std::string fkExportWisdom()
{
    std::lock_guard<std::mutex> lock(plannerLock());
    takeHeldDoubleWisdom();
    std::string text;
    for (char* part : {fftwf_export_wisdom_to_string(), fftw_export_wisdom_to_string()}) {
        if (!part) return std::string();
        text += part;
        text += kWisdomSeparator;
        free(part);
    }
    return text;
}

bool fkImportWisdom(const std::string& text)
{
    const size_t split = text.find(kWisdomSeparator);
    if (split == std::string::npos) return false;
    const size_t end = text.find(kWisdomSeparator, split + 1);
    if (end == std::string::npos) return false;
    const std::string single = text.substr(0, split);
    const std::string dbl = text.substr(split + 1, end - split - 1);
    std::lock_guard<std::mutex> lock(plannerLock());
    // Wisdom held from an earlier import goes in first, as it would have.
    takeHeldDoubleWisdom();
    if (!looksLikeDoubleWisdom(dbl) || !fftwf_import_wisdom_from_string(single.c_str())) {
        fftwf_forget_wisdom();
        fftw_forget_wisdom();
        return false;
    }
    heldDoubleWisdom = dbl;
    doubleWisdomHeld = true;
    plansMeasured.store(0);
    return true;
}

void fkFailNextSpecInits(int count)
{
    pendingInitFailures.store(count > 0 ? count : 0);
}

void* fkMalloc(size_t bytes)
{
    void* p = nullptr;
    if (posix_memalign(&p, kAlign, bytes ? bytes : kAlign) != 0) return nullptr;
    return p;
}

float* fkMallocFloat(size_t count)
{
    return static_cast<float*>(fkMalloc(count * sizeof(float)));
}

double* fkMallocDouble(size_t count)
{
    return static_cast<double*>(fkMalloc(count * sizeof(double)));
}

void fkFree(void* p)
{
    free(p);
}

FkStatus fkFftGetSize32(int order, int* specBytes, int* initBytes, int* workBytes)
{
    return validOrder(order) ? sizes<float>(1 << order, specBytes, initBytes, workBytes) : fkFftOrderErr;
}
FkStatus fkFftInit32(FkFftSpec32** spec, int order)
{
    if (!validOrder(order)) {
        if (spec) *spec = nullptr;
        return fkFftOrderErr;
    }
    return createSpec(spec, 1 << order, order);
}
void fkFftFree32(FkFftSpec32* spec)
{
    destroySpec(spec);
}
int fkFftOrder32(const FkFftSpec32* spec)
{
    return spec ? spec->order : 0;
}
FkStatus fkFftFwdRToCCS32(const float* src, float* dst, const FkFftSpec32* spec, uint8_t* work)
{
    return spec ? spec->fwdCcs(src, dst, work) : fkNullPtrErr;
}
FkStatus fkFftInvCCSToR32(const float* src, float* dst, const FkFftSpec32* spec, uint8_t* work)
{
    return spec ? spec->invCcs(src, dst, work) : fkNullPtrErr;
}
float fkFftInvScale32(const FkFftSpec32* spec)
{
    return spec ? spec->scale : 0.0f;
}
FkStatus fkFftInvScaledCCSToR32(float* src, float* dst, int count, const FkFftSpec32* spec, uint8_t* work)
{
    return spec ? spec->invScaledCcs(src, dst, count, work) : fkNullPtrErr;
}
FkStatus fkFftFwdRToPerm32(const float* src, float* dst, const FkFftSpec32* spec, uint8_t* work)
{
    return spec ? spec->fwdPerm(src, dst, work) : fkNullPtrErr;
}
FkStatus fkFftInvPermToR32(const float* src, float* dst, const FkFftSpec32* spec, uint8_t* work)
{
    return spec ? spec->invPerm(src, dst, work) : fkNullPtrErr;
}

FkStatus fkFftGetSize64(int order, int* specBytes, int* initBytes, int* workBytes)
{
    return validOrder(order) ? sizes<double>(1 << order, specBytes, initBytes, workBytes) : fkFftOrderErr;
}
FkStatus fkFftInit64(FkFftSpec64** spec, int order)
{
    if (!validOrder(order)) {
        if (spec) *spec = nullptr;
        return fkFftOrderErr;
    }
    return createSpec(spec, 1 << order, order);
}
void fkFftFree64(FkFftSpec64* spec)
{
    destroySpec(spec);
}
int fkFftOrder64(const FkFftSpec64* spec)
{
    return spec ? spec->order : 0;
}
FkStatus fkFftFwdRToCCS64(const double* src, double* dst, const FkFftSpec64* spec, uint8_t* work)
{
    return spec ? spec->fwdCcs(src, dst, work) : fkNullPtrErr;
}
FkStatus fkFftInvCCSToR64(const double* src, double* dst, const FkFftSpec64* spec, uint8_t* work)
{
    return spec ? spec->invCcs(src, dst, work) : fkNullPtrErr;
}
FkStatus fkFftFwdRToPerm64(const double* src, double* dst, const FkFftSpec64* spec, uint8_t* work)
{
    return spec ? spec->fwdPerm(src, dst, work) : fkNullPtrErr;
}
FkStatus fkFftInvPermToR64(const double* src, double* dst, const FkFftSpec64* spec, uint8_t* work)
{
    return spec ? spec->invPerm(src, dst, work) : fkNullPtrErr;
}

FkStatus fkFftPairGetSize32(int order, int* specBytes, int* workBytes)
{
    if (!validOrder(order)) return fkFftOrderErr;
    if (specBytes) *specBytes = static_cast<int>(sizeof(FkFftPairSpec32));
    if (workBytes) *workBytes = static_cast<int>(FkFftPairSpec32::workBytes(1 << order));
    return fkOk;
}
FkStatus fkFftPairInit32(FkFftPairSpec32** spec, int order)
{
    if (!validOrder(order)) {
        if (spec) *spec = nullptr;
        return fkFftOrderErr;
    }
    return createSpec(spec, 1 << order, order);
}
void fkFftPairFree32(FkFftPairSpec32* spec)
{
    destroySpec(spec);
}
int fkFftPairOrder32(const FkFftPairSpec32* spec)
{
    return spec ? spec->order : 0;
}
FkStatus fkFftPairFwdRToCCS32(const float* srcA, const float* srcB, float* dstA, float* dstB,
                              const FkFftPairSpec32* spec, uint8_t* work)
{
    return spec ? spec->fwd(srcA, srcB, dstA, dstB, work) : fkNullPtrErr;
}
FkStatus fkFftPairInvCCSToR32(const float* srcA, const float* srcB, float* dstA, float* dstB,
                              const FkFftPairSpec32* spec, uint8_t* work)
{
    return spec ? spec->inv(srcA, srcB, dstA, dstB, work) : fkNullPtrErr;
}

FkStatus fkFftPairFwdCToC32(const float* src, float* dst, const FkFftPairSpec32* spec, uint8_t* work)
{
    return spec ? spec->fwdComplex(src, dst, work) : fkNullPtrErr;
}
FkStatus fkFftPairInvCToC32(const float* src, float* dst, const FkFftPairSpec32* spec, uint8_t* work)
{
    return spec ? spec->invComplex(src, dst, work) : fkNullPtrErr;
}

FkStatus fkDftGetSize32(int length, int* specBytes, int* initBytes, int* workBytes)
{
    return validLength<float>(length) ? sizes<float>(length, specBytes, initBytes, workBytes) : fkSizeErr;
}
FkStatus fkDftInit32(FkDftSpec32** spec, int length)
{
    if (!validLength<float>(length)) {
        if (spec) *spec = nullptr;
        return fkSizeErr;
    }
    return createSpec(spec, length, 0);
}
void fkDftFree32(FkDftSpec32* spec)
{
    destroySpec(spec);
}
int fkDftLength32(const FkDftSpec32* spec)
{
    return spec ? spec->length : 0;
}
FkStatus fkDftFwdRToCCS32(const float* src, float* dst, const FkDftSpec32* spec, uint8_t* work)
{
    return spec ? spec->fwdCcs(src, dst, work) : fkNullPtrErr;
}
FkStatus fkDftInvCCSToR32(const float* src, float* dst, const FkDftSpec32* spec, uint8_t* work)
{
    return spec ? spec->invCcs(src, dst, work) : fkNullPtrErr;
}

FkStatus fkDftGetSize64(int length, int* specBytes, int* initBytes, int* workBytes)
{
    return validLength<double>(length) ? sizes<double>(length, specBytes, initBytes, workBytes) : fkSizeErr;
}
FkStatus fkDftInit64(FkDftSpec64** spec, int length)
{
    if (!validLength<double>(length)) {
        if (spec) *spec = nullptr;
        return fkSizeErr;
    }
    return createSpec(spec, length, 0);
}
void fkDftFree64(FkDftSpec64* spec)
{
    destroySpec(spec);
}
int fkDftLength64(const FkDftSpec64* spec)
{
    return spec ? spec->length : 0;
}
FkStatus fkDftFwdRToCCS64(const double* src, double* dst, const FkDftSpec64* spec, uint8_t* work)
{
    return spec ? spec->fwdCcs(src, dst, work) : fkNullPtrErr;
}
FkStatus fkDftInvCCSToR64(const double* src, double* dst, const FkDftSpec64* spec, uint8_t* work)
{
    return spec ? spec->invCcs(src, dst, work) : fkNullPtrErr;
}

}  // namespace velorin
