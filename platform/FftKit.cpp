#include "platform/FftKit.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/FftPlanner.h"
#include "platform/FftRealSpec.h"

namespace velorin {

namespace fftkit {

namespace {

// Spec creations still to be refused (fkFailNextSpecInits).
std::atomic<int> pendingInitFailures{0};

}  // namespace

bool takeInitFailure()
{
    int pending = pendingInitFailures.load();
    while (pending > 0) {
        if (pendingInitFailures.compare_exchange_weak(pending, pending - 1)) return true;
    }
    return false;
}

}  // namespace fftkit

using fftkit::createSpec;
using fftkit::destroySpec;
using fftkit::kAlign;
using fftkit::RealSpec;
using fftkit::validOrder;

struct FkFftSpec32 : RealSpec<float> {};
struct FkFftSpec64 : RealSpec<double> {};
struct FkDftSpec32 : RealSpec<float> {};
struct FkDftSpec64 : RealSpec<double> {};

namespace {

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

void fkFailNextSpecInits(int count)
{
    fftkit::pendingInitFailures.store(count > 0 ? count : 0);
}

bool fkUseWideLoops(bool on)
{
    const bool wide = on && fftkit::wideLoopsAvailable();
    fftkit::wideLoops.store(wide);
    return wide;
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
void fkScaledCopy32(const float* src, float* dst, int count, float scale)
{
    fftkit::scaledCopy(dst, src, count, scale);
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
