// The process-wide FFT specs: reference counting, the shared work-buffer
// size, use of the shared specs and a spec that cannot be created.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/AssertLog.h"
#include "core/FftSpecs.h"

namespace velorin {

namespace {

constexpr const char* kSpecFailureText = "ippsFFTInitAlloc_R_32f failed, unable to proceed.";

bool allSpecsPresent()
{
    for (int order = kFkMinOrder; order <= kFkMaxOrder; ++order)
        if (!fftSpec(order) || fkFftOrder32(fftSpec(order)) != order) return false;
    return true;
}

bool allSpecsCleared()
{
    for (const FkFftSpec32* spec : fftSpecs)
        if (spec) return false;
    return true;
}

TEST(FftSpecs, SecondInitOnlyCountsAndLastReleaseFrees)
{
    const int32_t base = fftSpecUsers;
    initIppOnce();
    initIppOnce();
    initFftSpecs();
    const FkFftSpec32* first = fftSpec(10);
    initFftSpecs();
    EXPECT_EQ(fftSpecUsers, base + 2);
    EXPECT_EQ(fftSpec(10), first) << "a second init must not create new specs";

    releaseFftSpecs();
    EXPECT_EQ(fftSpecUsers, base + 1);
    EXPECT_TRUE(allSpecsPresent());

    releaseFftSpecs();
    EXPECT_EQ(fftSpecUsers, base);
    if (base == 0) {
        EXPECT_TRUE(allSpecsCleared());
    }
}

TEST(FftSpecs, ReleaseWithoutInitLeavesCountAtZero)
{
    if (fftSpecUsers != 0) GTEST_SKIP() << "specs held by an earlier test";
    releaseFftSpecs();
    EXPECT_EQ(fftSpecUsers, 0);
    initFftSpecs();  // must create the specs, not merely count back to zero
    EXPECT_EQ(fftSpecUsers, 1);
    EXPECT_TRUE(allSpecsPresent());
    releaseFftSpecs();
    EXPECT_TRUE(allSpecsCleared());
}

TEST(FftSpecs, WorkBufferSizeIsTheLargestAndServesEveryOrder)
{
    initFftSpecs();
    int largest = 0;
    for (int order = kFkMinOrder; order <= kFkMaxOrder; ++order) {
        int work = 0;
        ASSERT_EQ(fkFftGetSize32(order, nullptr, nullptr, &work), fkOk);
        largest = std::max(largest, work);
    }
    EXPECT_EQ(fftWorkBufferSize, largest);

    uint8_t* work = allocFftWorkBuffer();
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(work) % 64, 0u);
    // Forward and inverse with the shared spec return the input (a sine at
    // bin 1 plus DC), in place, for every order.
    float* x = fkMallocFloat((1 << kFkMaxOrder) + 2);
    for (int order = kFkMinOrder; order <= kFkMaxOrder; ++order) {
        const int n = 1 << order;
        const double pi = 3.14159265358979323846;
        std::vector<float> input(n);
        for (int i = 0; i < n; ++i) input[i] = static_cast<float>(100.0 + 1000.0 * std::sin(2 * pi * i / n));
        memcpy(x, input.data(), n * sizeof(float));
        ASSERT_EQ(fkFftFwdRToCCS32(x, x, fftSpec(order), work), fkOk);
        EXPECT_NEAR(x[0], 100.0 * n, 1e-3 * n) << "order " << order;  // unscaled DC
        ASSERT_EQ(fkFftInvCCSToR32(x, x, fftSpec(order), work), fkOk);
        double worst = 0;
        for (int i = 0; i < n; ++i) worst = std::max(worst, std::fabs(static_cast<double>(x[i]) - input[i]));
        EXPECT_LT(worst, 1e-2) << "order " << order;  // 1e-5 of the amplitude
    }
    fkFree(x);
    fkFree(work);
    releaseFftSpecs();
}

TEST(FftSpecs, FailedSpecLeavesMessageAndStartUpGoesOn)
{
    if (fftSpecUsers != 0) GTEST_SKIP() << "specs held by an earlier test";
    setLastMessage("earlier text", false);
    const int32_t count = lastMessageCount;
    fkFailNextSpecInits(1);  // order 1 is created first
    initFftSpecs();
    fkFailNextSpecInits(0);

    EXPECT_STREQ(lastMessage, kSpecFailureText);
    EXPECT_EQ(lastMessageCount, count) << "the failure text is not announced";
    EXPECT_EQ(fftSpecUsers, 1);
    EXPECT_EQ(fftSpec(1), nullptr);
    for (int order = 2; order <= kFkMaxOrder; ++order)
        EXPECT_NE(fftSpec(order), nullptr) << "order " << order;
    int largest = 0;
    ASSERT_EQ(fkFftGetSize32(kFkMaxOrder, nullptr, nullptr, &largest), fkOk);
    EXPECT_EQ(fftWorkBufferSize, largest);
    releaseFftSpecs();
    EXPECT_TRUE(allSpecsCleared());
}

TEST(FftSpecs, CreatingAllSixteenOrdersIsQuick)
{
    if (fftSpecUsers != 0) GTEST_SKIP() << "specs held by an earlier test";
    // Takes about 0.05 s; the bound only catches a planner that measures.
    const auto start = std::chrono::steady_clock::now();
    initFftSpecs();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    releaseFftSpecs();
    EXPECT_LT(seconds, 2.0);
}

}  // namespace

}  // namespace velorin
