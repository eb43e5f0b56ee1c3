#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/base/AlignedAlloc.h"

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
        void* p = allocAlignedBy(1000, c.alignment, "CLASS");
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
    for (int i = 0; i < 4097; ++i)
        allZero = allZero && z[i] == 0;
    EXPECT_TRUE(allZero);
    free(z);
}

TEST(AlignedAlloc, NegativeSizeFailsWithMessage)
{
    for (const int32_t alignment : {1, 4, 64}) {
        testing::internal::CaptureStderr();
        void* p = allocAlignedBy(-5, alignment, "label");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(p, nullptr) << alignment;
        EXPECT_EQ(err, "Memory allocation of size -5 failed.\n") << alignment;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(allocAligned64Zeroed(-5), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Memory allocation of size -5 failed.\n");
}

}  // namespace velorin
