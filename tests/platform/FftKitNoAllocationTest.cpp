// Transforms run on the audio path and must not allocate; the program's
// allocations are counted (support/AllocationCounter.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/FftKit.h"
#include "support/AllocationCounter.h"

using namespace velorin;

namespace {

TEST(FftKitNoAllocation, CountingAllocatorSeesAllocations)
{
    const long before = testsupport::allocationCalls();
    void* p = fkMalloc(100);
    fkFree(p);
    EXPECT_GT(testsupport::allocationCalls(), before);
}

// Runs every transform of one length, in place and out of place, on aligned
// and on unaligned arrays and work buffers, and returns the allocations made.
template <class T, class Spec>
long allocationsOfTransforms(const Spec* spec, int n, int workBytes, bool perm,
                             FkStatus (*fwd)(const T*, T*, const Spec*, uint8_t*),
                             FkStatus (*inv)(const T*, T*, const Spec*, uint8_t*),
                             FkStatus (*fwdPerm)(const T*, T*, const Spec*, uint8_t*),
                             FkStatus (*invPerm)(const T*, T*, const Spec*, uint8_t*))
{
    uint8_t* work = static_cast<uint8_t*>(fkMalloc(workBytes + 8));
    T* a = static_cast<T*>(fkMalloc((n + 4) * sizeof(T)));
    T* b = static_cast<T*>(fkMalloc((n + 4) * sizeof(T)));
    for (int i = 0; i < n + 4; ++i) a[i] = b[i] = static_cast<T>(i % 17);
    const long before = testsupport::allocationCalls();
    for (int shift = 0; shift < 2; ++shift) {
        T* a1 = a + shift;
        T* b1 = b + shift;
        uint8_t* w = work + 3 * shift;
        fwd(a1, b1, spec, w);
        inv(b1, a1, spec, w);
        fwd(a1, a1, spec, w);
        inv(a1, a1, spec, w);
        if (perm) {
            fwdPerm(a1, b1, spec, w);
            invPerm(b1, a1, spec, w);
            fwdPerm(a1, a1, spec, w);
            invPerm(a1, a1, spec, w);
        }
    }
    const long made = testsupport::allocationCalls() - before;
    fkFree(work);
    fkFree(a);
    fkFree(b);
    return made;
}

TEST(FftKitNoAllocation, FftsOfEveryOrderAllocateNothing)
{
    for (int order = kFkMinOrder; order <= kFkMaxOrder; ++order) {
        SCOPED_TRACE(order);
        const int n = 1 << order;
        int work32 = 0, work64 = 0;
        fkFftGetSize32(order, nullptr, nullptr, &work32);
        fkFftGetSize64(order, nullptr, nullptr, &work64);
        FkFftSpec32* s32 = nullptr;
        FkFftSpec64* s64 = nullptr;
        ASSERT_EQ(fkFftInit32(&s32, order), fkOk);
        ASSERT_EQ(fkFftInit64(&s64, order), fkOk);
        EXPECT_EQ(allocationsOfTransforms(s32, n, work32, true, fkFftFwdRToCCS32, fkFftInvCCSToR32,
                                          fkFftFwdRToPerm32, fkFftInvPermToR32),
                  0);
        EXPECT_EQ(allocationsOfTransforms(s64, n, work64, true, fkFftFwdRToCCS64, fkFftInvCCSToR64,
                                          fkFftFwdRToPerm64, fkFftInvPermToR64),
                  0);
        fkFftFree32(s32);
        fkFftFree64(s64);
    }
}

TEST(FftKitNoAllocation, PairedFftsAllocateNothing)
{
    for (int order = kFkMinOrder; order <= kFkMaxOrder; ++order) {
        SCOPED_TRACE(order);
        const int n = 1 << order;
        int workBytes = 0;
        fkFftPairGetSize32(order, nullptr, &workBytes);
        FkFftPairSpec32* spec = nullptr;
        ASSERT_EQ(fkFftPairInit32(&spec, order), fkOk);
        uint8_t* work = static_cast<uint8_t*>(fkMalloc(workBytes + 8));
        float* a = fkMallocFloat(2 * n + 4);
        float* b = fkMallocFloat(2 * n + 4);
        for (int i = 0; i < 2 * n + 4; ++i) a[i] = b[i] = static_cast<float>(i % 17);
        const long before = testsupport::allocationCalls();
        fkFftPairFwdRToCCS32(a, b, a, b, spec, work + 3);
        fkFftPairInvCCSToR32(a, b, a, b, spec, work);
        fkFftPairFwdCToC32(a, b, spec, work);
        fkFftPairInvCToC32(b, b + 1, spec, work);
        fkFftPairInvScaledCToC32(a, b, spec, work);
        fkFftPairInvScaledCToC32(b + 1, b + 1, spec, work);
        EXPECT_EQ(testsupport::allocationCalls() - before, 0);
        fkFree(work);
        fkFree(a);
        fkFree(b);
        fkFftPairFree32(spec);
    }
}

TEST(FftKitNoAllocation, DftsAllocateNothing)
{
    // Odd and even lengths, smooth ones (those of the rate conversions) and
    // some with prime factors from 17 to 167.
    for (int n : {1, 2, 3, 5, 7, 12, 74, 1292, 2352, 3675, 7350, 11025, 14700, 44100, 3 * 167}) {
        SCOPED_TRACE(n);
        int work32 = 0, work64 = 0;
        fkDftGetSize32(n, nullptr, nullptr, &work32);
        fkDftGetSize64(n, nullptr, nullptr, &work64);
        FkDftSpec32* s32 = nullptr;
        FkDftSpec64* s64 = nullptr;
        ASSERT_EQ(fkDftInit32(&s32, n), fkOk);
        ASSERT_EQ(fkDftInit64(&s64, n), fkOk);
        const long made32 = allocationsOfTransforms<float, FkDftSpec32>(
            s32, n, work32, false, fkDftFwdRToCCS32, fkDftInvCCSToR32, nullptr, nullptr);
        const long made64 = allocationsOfTransforms<double, FkDftSpec64>(
            s64, n, work64, false, fkDftFwdRToCCS64, fkDftInvCCSToR64, nullptr, nullptr);
        EXPECT_EQ(made32, 0);
        EXPECT_EQ(made64, 0);
        fkDftFree32(s32);
        fkDftFree64(s64);
    }
}

}  // namespace
