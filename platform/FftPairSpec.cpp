// The pair spec: two real transforms of one power-of-two length through one
// complex transform, and the kit's calls on it.
#include <emmintrin.h>
#include <fftw3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/FftKit.h"
#include "platform/FftPlanner.h"
#include "platform/FftRealSpec.h"
#include "platform/FftWideLoops.h"

namespace velorin {

using fftkit::createSpec;
using fftkit::destroySpec;
using fftkit::kAlign;
using fftkit::planFixedOrAsked;
using fftkit::plannerLock;
using fftkit::planRigor;
using fftkit::plansMeasured;
using fftkit::roundUp;
using fftkit::scaledCopy;
using fftkit::validOrder;

// Two real transforms through one complex one: z = a + i b is transformed
// and, as the spectra of a and b are conjugate-symmetric,
//   A[k] = (Z[k] + conj Z[n - k]) / 2,  B[k] = (Z[k] - conj Z[n - k]) / 2i;
// the inverse builds Z[k] = A[k] + i B[k] for every k and takes a and b as
// the real and imaginary parts of its inverse. Work buffer: two 64-byte
// aligned areas of 2n floats (the interleaved z and Z); both plans run out
// of place between them, so the pair calls read and write the callers'
// arrays only in their packing loops. The complex calls run the plans
// straight on the callers' arrays where they can. The inverse of a
// caller-scaled input runs from the caller's array itself with a backward
// plan that keeps its input. Where FFTW's planner picks another plan for it
// than for the backward plan, the backward calls take a plan of the
// input-keeping kind too, so that both give the same arithmetic and bits;
// where it cannot make one, the inverse of a caller-scaled input copies its
// input first.
struct FkFftPairSpec32 {
    int length = 0;
    int order = 0;
    float scale = 0;
    int planAlignment = 0;
    fftwf_plan forward = nullptr;
    fftwf_plan backward = nullptr;
    fftwf_plan backwardKeepingInput = nullptr;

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
            planAlignment = fftkit::alignmentOf(a);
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
            forward = planFixedOrAsked(rigor, [&](unsigned r) {
                return fftwf_plan_dft_1d(n, za, zb, FFTW_FORWARD, r | FFTW_DESTROY_INPUT);
            });
            backward = planFixedOrAsked(rigor, [&](unsigned r) {
                return fftwf_plan_dft_1d(n, za, zb, FFTW_BACKWARD, r | FFTW_DESTROY_INPUT);
            });
            if (backward && rigor == FFTW_ESTIMATE) {
                auto keepingInput = [&](unsigned r) {
                    return fftwf_plan_dft_1d(n, za, zb, FFTW_BACKWARD, r | FFTW_PRESERVE_INPUT);
                };
                backwardKeepingInput = planFixedOrAsked(rigor, keepingInput);
                if (backwardKeepingInput && !samePlans(backward, backwardKeepingInput)) {
                    // Another tree for the input-keeping plan (the fixed
                    // plans measured the two apart): the backward calls
                    // take a plan of that tree too, so that every inverse
                    // has the same bits and none copies its input.
                    fftwf_plan keeping = planFixedOrAsked(rigor, keepingInput);
                    if (keeping) {
                        fftwf_destroy_plan(backward);
                        backward = keeping;
                    } else {
                        fftwf_destroy_plan(backwardKeepingInput);
                        backwardKeepingInput = nullptr;
                    }
                }
            }
        }
        fkFree(a);
        fkFree(b);
        return forward && backward;
    }

    // Whether two plans are the same tree of the same codelets (FFTW's
    // printed form of each).
    static bool samePlans(fftwf_plan a, fftwf_plan b)
    {
        char* textA = fftwf_sprint_plan(a);
        char* textB = fftwf_sprint_plan(b);
        const bool same = textA && textB && strcmp(textA, textB) == 0;
        free(textA);
        free(textB);
        return same;
    }

    void unplan()
    {
        std::lock_guard<std::mutex> lock(plannerLock());
        for (auto* p : {&forward, &backward, &backwardKeepingInput}) {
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
        const bool wide = fftkit::wideLoops.load(std::memory_order_relaxed);
        int j = wide ? fftkit::interleaveWide(srcA, srcB, z, n) : 0;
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
        int k = wide ? fftkit::pairSplitWide(Z, n, dstA, dstB) : 1;
        for (; k + 1 < h; k += 2) {
            const __m128 lo = _mm_loadu_ps(Z + 2 * k);                // Z[k], Z[k + 1]
            const __m128 hiPair = _mm_loadu_ps(Z + 2 * (n - k - 1));  // Z[n - k - 1], Z[n - k]
            const __m128 w = _mm_shuffle_ps(hiPair, hiPair,
                                            _MM_SHUFFLE(1, 0, 3, 2));  // Z[n - k], Z[n - k - 1]
            // Each sum's first operand as pinned (see addKeepingFirst).
            const __m128 a = _mm_mul_ps(half, fftkit::addKeepingFirst(_mm_xor_ps(w, conj), lo));
            const __m128 u = fftkit::addKeepingFirst(w, _mm_xor_ps(lo, negRe));  // (Re w - Re z, Im w + Im z)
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

    bool aligned(const float* p) const { return fftkit::alignmentOf(p) == planAlignment; }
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

    // The inverse of an input the caller scaled: no scaled copy, and the
    // input stays as it was.
    FkStatus invScaledComplex(const float* src, float* dst, uint8_t* work) const
    {
        if (!src || !dst || !work) return fkNullPtrErr;
        const size_t bytes = 2 * static_cast<size_t>(length) * sizeof(float);
        const float* in = src;
        fftwf_plan plan = backwardKeepingInput;
        if (!plan || !aligned(src)) {
            memcpy(areaA(work), src, bytes);
            in = areaA(work);
            plan = backward;
        }
        float* out = in != dst && aligned(dst) ? dst : areaB(work);
        fftwf_execute_dft(plan, complexOf(in), complexOf(out));
        if (out != dst) memcpy(dst, out, bytes);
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
        const bool wide = fftkit::wideLoops.load(std::memory_order_relaxed);
        int k = wide ? fftkit::pairJoinWide(srcA, srcB, n, scale, Z) : 1;
        for (; k + 1 < h; k += 2) {
            const __m128 a = _mm_loadu_ps(srcA + 2 * k);
            const __m128 b = _mm_loadu_ps(srcB + 2 * k);
            const __m128 bSwapped = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1));  // (Im B, Re B) pairs
            const __m128 up = _mm_mul_ps(s,
                                         fftkit::addKeepingFirst(_mm_xor_ps(bSwapped, negRe), a));  // A + i B
            const __m128 down = _mm_mul_ps(
                s, fftkit::addKeepingFirst(bSwapped, _mm_xor_ps(a, conj)));  // conj A + i conj B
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
        int j = wide ? fftkit::deinterleaveWide(z, dstA, dstB, n) : 0;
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
float fkFftPairInvScale32(const FkFftPairSpec32* spec)
{
    return spec ? spec->scale : 0.0f;
}
FkStatus fkFftPairInvScaledCToC32(const float* src, float* dst, const FkFftPairSpec32* spec, uint8_t* work)
{
    return spec ? spec->invScaledComplex(src, dst, work) : fkNullPtrErr;
}

}  // namespace velorin
