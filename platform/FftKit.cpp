#include "platform/FftKit.h"

#include <fftw3.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// FFTW's planner is not thread-safe: every plan creation and destruction goes
// through this lock. Executing existing plans needs no lock.
std::mutex& plannerLock()
{
    static std::mutex m;
    return m;
}

template <class T>
struct Fftw;

template <>
struct Fftw<float> {
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    static Plan r2c(int n, float* in, Complex* out, unsigned f) { return fftwf_plan_dft_r2c_1d(n, in, out, f); }
    static Plan c2r(int n, Complex* in, float* out, unsigned f) { return fftwf_plan_dft_c2r_1d(n, in, out, f); }
    static void execR2c(Plan p, float* in, Complex* out) { fftwf_execute_dft_r2c(p, in, out); }
    static void execC2r(Plan p, Complex* in, float* out) { fftwf_execute_dft_c2r(p, in, out); }
    static void destroy(Plan p) { fftwf_destroy_plan(p); }
};

template <>
struct Fftw<double> {
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    static Plan r2c(int n, double* in, Complex* out, unsigned f) { return fftw_plan_dft_r2c_1d(n, in, out, f); }
    static Plan c2r(int n, Complex* in, double* out, unsigned f) { return fftw_plan_dft_c2r_1d(n, in, out, f); }
    static void execR2c(Plan p, double* in, Complex* out) { fftw_execute_dft_r2c(p, in, out); }
    static void execC2r(Plan p, Complex* in, double* out) { fftw_execute_dft_c2r(p, in, out); }
    static void destroy(Plan p) { fftw_destroy_plan(p); }
};

constexpr size_t kAlign = 64;

size_t roundUp(size_t n)
{
    return (n + kAlign - 1) / kAlign * kAlign;
}

}  // namespace

// A real transform of one length with forward and inverse plans made for
// unaligned, out-of-place use. In-place calls and layout conversions stage
// through the caller's work buffer.
template <class T>
struct RealSpec {
    using F = Fftw<T>;
    int length = 0;
    int order = 0;
    typename F::Plan forward = nullptr;
    typename F::Plan inverse = nullptr;

    static size_t stageBytes(int length) { return roundUp((static_cast<size_t>(length) + 2) * sizeof(T)); }
    static int workBytes(int length) { return static_cast<int>(2 * stageBytes(length) + kAlign); }

    // The staging area inside a caller's work buffer, 64-byte aligned.
    T* stage(uint8_t* work) const
    {
        uintptr_t p = reinterpret_cast<uintptr_t>(work);
        return reinterpret_cast<T*>((p + kAlign - 1) & ~(uintptr_t)(kAlign - 1));
    }

    bool plan(int n, int ord)
    {
        length = n;
        order = ord;
        T* in = static_cast<T*>(fkMalloc((n + 2) * sizeof(T)));
        T* out = static_cast<T*>(fkMalloc((n + 2) * sizeof(T)));
        if (in && out) {
            std::lock_guard<std::mutex> lock(plannerLock());
            const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
            forward = F::r2c(n, in, reinterpret_cast<typename F::Complex*>(out), flags | FFTW_PRESERVE_INPUT);
            inverse = F::c2r(n, reinterpret_cast<typename F::Complex*>(out), in, flags | FFTW_DESTROY_INPUT);
        }
        fkFree(in);
        fkFree(out);
        return forward && inverse;
    }

    void unplan()
    {
        std::lock_guard<std::mutex> lock(plannerLock());
        if (forward)
            F::destroy(forward);
        if (inverse)
            F::destroy(inverse);
        forward = inverse = nullptr;
    }

    // Forward into the CCS layout (2*(n/2+1) values).
    FkStatus fwdCcs(const T* src, T* dst, uint8_t* work) const
    {
        if (!src || !dst || !work)
            return fkNullPtrErr;
        if (src == dst) {
            T* s = stage(work);
            memcpy(s, src, length * sizeof(T));
            F::execR2c(forward, s, reinterpret_cast<typename F::Complex*>(dst));
        } else {
            F::execR2c(forward, const_cast<T*>(src), reinterpret_cast<typename F::Complex*>(dst));
        }
        return fkOk;
    }

    // Inverse from CCS, divided by n. The source is never changed.
    FkStatus invCcs(const T* src, T* dst, uint8_t* work) const
    {
        if (!src || !dst || !work)
            return fkNullPtrErr;
        T* s = stage(work);
        const int values = 2 * (length / 2 + 1);
        memcpy(s, src, values * sizeof(T));
        F::execC2r(inverse, reinterpret_cast<typename F::Complex*>(s), dst);
        const T scale = T(1) / T(length);
        for (int i = 0; i < length; ++i)
            dst[i] *= scale;
        return fkOk;
    }

    // Forward into the Perm layout (DC, Nyquist, then bins 1..n/2-1); n even.
    FkStatus fwdPerm(const T* src, T* dst, uint8_t* work) const
    {
        if (!src || !dst || !work)
            return fkNullPtrErr;
        T* s = stage(work);
        T* spectrum = s + stageBytes(length) / sizeof(T);
        memcpy(s, src, length * sizeof(T));
        F::execR2c(forward, s, reinterpret_cast<typename F::Complex*>(spectrum));
        dst[0] = spectrum[0];
        dst[1] = spectrum[length];
        memcpy(dst + 2, spectrum + 2, (length - 2) * sizeof(T));
        return fkOk;
    }

    FkStatus invPerm(const T* src, T* dst, uint8_t* work) const
    {
        if (!src || !dst || !work)
            return fkNullPtrErr;
        T* s = stage(work);
        const T dc = src[0];
        const T nyquist = src[1];
        memmove(s + 2, src + 2, (length - 2) * sizeof(T));
        s[0] = dc;
        s[1] = 0;
        s[length] = nyquist;
        s[length + 1] = 0;
        F::execC2r(inverse, reinterpret_cast<typename F::Complex*>(s), dst);
        const T scale = T(1) / T(length);
        for (int i = 0; i < length; ++i)
            dst[i] *= scale;
        return fkOk;
    }
};

struct FkFftSpec32 : RealSpec<float> {};
struct FkFftSpec64 : RealSpec<double> {};
struct FkDftSpec32 : RealSpec<float> {};
struct FkDftSpec64 : RealSpec<double> {};

namespace {

template <class S>
FkStatus createSpec(S** out, int length, int order)
{
    if (!out)
        return fkNullPtrErr;
    *out = nullptr;
    S* s = new (std::nothrow) S;
    if (!s)
        return fkMemAllocErr;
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
    if (!s)
        return;
    s->unplan();
    delete s;
}

bool validOrder(int order)
{
    return order >= kFkMinOrder && order <= kFkMaxOrder;
}

template <class T>
FkStatus sizes(int length, int* specBytes, int* initBytes, int* workBytes)
{
    if (specBytes)
        *specBytes = static_cast<int>(sizeof(RealSpec<T>));
    if (initBytes)
        *initBytes = 0;
    if (workBytes)
        *workBytes = RealSpec<T>::workBytes(length);
    return fkOk;
}

}  // namespace

void fkInit()
{
    static std::once_flag once;
    std::call_once(once, [] {});
}

void* fkMalloc(size_t bytes)
{
    void* p = nullptr;
    if (posix_memalign(&p, kAlign, bytes ? bytes : kAlign) != 0)
        return nullptr;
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
    return validOrder(order) ? createSpec(spec, 1 << order, order) : fkFftOrderErr;
}
void fkFftFree32(FkFftSpec32* spec) { destroySpec(spec); }
int fkFftOrder32(const FkFftSpec32* spec) { return spec ? spec->order : 0; }
FkStatus fkFftFwdRToCCS32(const float* src, float* dst, const FkFftSpec32* spec, uint8_t* work)
{
    return spec ? spec->fwdCcs(src, dst, work) : fkNullPtrErr;
}
FkStatus fkFftInvCCSToR32(const float* src, float* dst, const FkFftSpec32* spec, uint8_t* work)
{
    return spec ? spec->invCcs(src, dst, work) : fkNullPtrErr;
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
    return validOrder(order) ? createSpec(spec, 1 << order, order) : fkFftOrderErr;
}
void fkFftFree64(FkFftSpec64* spec) { destroySpec(spec); }
FkStatus fkFftFwdRToCCS64(const double* src, double* dst, const FkFftSpec64* spec, uint8_t* work)
{
    return spec ? spec->fwdCcs(src, dst, work) : fkNullPtrErr;
}
FkStatus fkFftInvCCSToR64(const double* src, double* dst, const FkFftSpec64* spec, uint8_t* work)
{
    return spec ? spec->invCcs(src, dst, work) : fkNullPtrErr;
}

FkStatus fkDftGetSize32(int length, int* specBytes, int* initBytes, int* workBytes)
{
    return length >= 1 ? sizes<float>(length, specBytes, initBytes, workBytes) : fkSizeErr;
}
FkStatus fkDftInit32(FkDftSpec32** spec, int length)
{
    return length >= 1 ? createSpec(spec, length, 0) : fkSizeErr;
}
void fkDftFree32(FkDftSpec32* spec) { destroySpec(spec); }
int fkDftLength32(const FkDftSpec32* spec) { return spec ? spec->length : 0; }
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
    return length >= 1 ? sizes<double>(length, specBytes, initBytes, workBytes) : fkSizeErr;
}
FkStatus fkDftInit64(FkDftSpec64** spec, int length)
{
    return length >= 1 ? createSpec(spec, length, 0) : fkSizeErr;
}
void fkDftFree64(FkDftSpec64* spec) { destroySpec(spec); }
FkStatus fkDftFwdRToCCS64(const double* src, double* dst, const FkDftSpec64* spec, uint8_t* work)
{
    return spec ? spec->fwdCcs(src, dst, work) : fkNullPtrErr;
}
FkStatus fkDftInvCCSToR64(const double* src, double* dst, const FkDftSpec64* spec, uint8_t* work)
{
    return spec ? spec->invCcs(src, dst, work) : fkNullPtrErr;
}
