#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/AlignedAlloc.h"
#include "core/ZeroedAlloc.h"

namespace velorin {

namespace {

bool alignedTo(const void* p, uintptr_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

}  // namespace

TEST(AlignedAlloc, AlignmentsAsRequested)
{
    struct Case {
        int32_t alignment;
        uintptr_t expected;
    };
    for (const Case c : {Case{1, 1}, Case{2, 8}, Case{4, 8}, Case{8, 8}, Case{64, 64}, Case{4096, 4096}}) {
        void* p = allocAlignedBy(1000, c.alignment);
        ASSERT_NE(p, nullptr) << c.alignment;
        EXPECT_TRUE(alignedTo(p, c.expected)) << c.alignment;
        free(p);
    }

    void* p = allocAligned64(333);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(alignedTo(p, 64));
    free(p);

    auto* z = static_cast<unsigned char*>(allocAligned64Zeroed(4097));
    ASSERT_NE(z, nullptr);
    EXPECT_TRUE(alignedTo(z, 64));
    bool allZero = true;
    for (int i = 0; i < 4097; ++i) allZero = allZero && z[i] == 0;
    EXPECT_TRUE(allZero);
    free(z);
}

// Large zeroed blocks leave their whole pages to the kernel: storage that
// held other values before (freed and handed out again, a heap block in the
// middle of the heap, a block of its own mapping) reads as zeros to the last
// byte, the partial pages at both ends included.
TEST(AlignedAlloc, LargeZeroedBlocksReadAsZerosOnReusedStorage)
{
    for (const int32_t size : {64 * 1024 + 3, 200 * 1024 + 36, 3 * 1024 * 1024 + 4095}) {
        for (int round = 0; round < 3; ++round) {
            auto* dirty = static_cast<unsigned char*>(allocAligned64(size));
            ASSERT_NE(dirty, nullptr);
            memset(dirty, 0xA5, static_cast<size_t>(size));
            free(dirty);
            auto* z = static_cast<unsigned char*>(allocAligned64Zeroed(size));
            ASSERT_NE(z, nullptr);
            int32_t nonZero = 0;
            for (int32_t i = 0; i < size; ++i) nonZero += z[i] != 0;
            EXPECT_EQ(nonZero, 0) << size;
            // Writable to the ends.
            z[0] = 1;
            z[size - 1] = 1;
            free(z);
        }
    }
}

// An object built on zeroed storage that held other values before: the
// members without an initialiser read as zeros, those with one (and the
// constructor's arguments) take their values.
TEST(AlignedAlloc, ObjectsOnZeroedStorageStartCleared)
{
    struct Ring {
        float frames[300000];
        int32_t marker = -1;
    };
    struct Stage {
        explicit Stage(float v) : value(v) {}
        float value;
        float rows[100000];
    };
    for (int round = 0; round < 2; ++round) {
        void* dirty = allocAligned64(static_cast<int32_t>(sizeof(Ring)));
        ASSERT_NE(dirty, nullptr);
        memset(dirty, 0x5A, sizeof(Ring));
        free(dirty);
        AlignedPtr<Ring> ring = makeAlignedZeroed<Ring>();
        ASSERT_NE(ring.get(), nullptr);
        int32_t nonZero = 0;
        for (float v : ring->frames) nonZero += v != 0.0f;
        EXPECT_EQ(nonZero, 0);
        EXPECT_EQ(ring->marker, -1);

        AlignedPtr<Stage> stage = makeAlignedZeroed<Stage>(2.5f);
        ASSERT_NE(stage.get(), nullptr);
        EXPECT_EQ(stage->value, 2.5f);
        nonZero = 0;
        for (float v : stage->rows) nonZero += v != 0.0f;
        EXPECT_EQ(nonZero, 0);
    }
}

// A large member array on zeroed storage reads as zeros after the heap held
// other values, and each row is writable to its ends.
TEST(AlignedAlloc, ZeroedArrayStartsClearedOnReusedHeap)
{
    constexpr size_t kRow = 65536;
    for (int round = 0; round < 2; ++round) {
        void* dirty = allocAligned64(static_cast<int32_t>(3 * kRow * sizeof(float)));
        ASSERT_NE(dirty, nullptr);
        memset(dirty, 0x5A, 3 * kRow * sizeof(float));
        free(dirty);
        ZeroedArray<float[kRow]> rows(3);
        int32_t nonZero = 0;
        for (size_t r = 0; r < 3; ++r)
            for (size_t i = 0; i < kRow; ++i) nonZero += rows[r][i] != 0.0f;
        EXPECT_EQ(nonZero, 0);
        rows[0][0] = 1.0f;
        rows[2][kRow - 1] = 2.0f;
        EXPECT_EQ(rows.data()[0][0], 1.0f);
        EXPECT_EQ(rows[1][0], 0.0f);
    }
}

TEST(AlignedAlloc, ZeroedAtomicsStartClearedAndAFailedNothrowArrayIsEmpty)
{
    constexpr size_t kSlots = 100000;
    void* dirty = allocAligned64(static_cast<int32_t>(kSlots * sizeof(int64_t)));
    ASSERT_NE(dirty, nullptr);
    memset(dirty, 0x5A, kSlots * sizeof(int64_t));
    free(dirty);
    ZeroedArray<std::atomic<int64_t>> ring(kSlots);
    int32_t nonZero = 0;
    for (size_t i = 0; i < kSlots; ++i) nonZero += ring[i].load(std::memory_order_relaxed) != 0;
    EXPECT_EQ(nonZero, 0);
    ring[kSlots - 1].fetch_add(7, std::memory_order_relaxed);
    EXPECT_EQ(ring[kSlots - 1].load(), 7);

    testing::internal::CaptureStderr();
    ZeroedArray<std::atomic<float>> refused(size_t{1} << 40, std::nothrow);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused.data(), nullptr);
    EXPECT_NE(err.find("Memory allocation of size"), std::string::npos);
}

TEST(AlignedAlloc, NegativeSizeFailsWithMessage)
{
    for (const int32_t alignment : {1, 4, 64}) {
        testing::internal::CaptureStderr();
        void* p = allocAlignedBy(-5, alignment);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(p, nullptr) << alignment;
        EXPECT_EQ(err, "Memory allocation of size -5 failed.\n") << alignment;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(allocAligned64Zeroed(-5), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Memory allocation of size -5 failed.\n");
}

}  // namespace velorin
