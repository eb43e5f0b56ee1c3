// The per-lane scratch-buffer pool and its big buffers, including every
// misuse report that goes to the assertion log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/AssertLog.h"
#include "core/ScratchPool.h"
#include "support/TestSupport.h"

namespace velorin {

namespace {

// Each test works in a directory of its own, so that its assertion log
// cannot mix with that of another test program running at the same time.
class ScratchPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "scratch_pool_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        pool = ScratchPool::create();
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override
    {
        ScratchPool::destroy(pool);
        remove(kExceptionsLogName);
        EXPECT_EQ(chdir(".."), 0);
        rmdir(dir_.c_str());
    }

    std::string log() const { return readFile(kExceptionsLogName); }
    static std::string line(const char* text)
    {
        return std::string("Quandor Velorin: ASSERT failed: ") + text + "\n";
    }
    static std::string lines(const char* text, int count)
    {
        std::string out;
        for (int i = 0; i < count; ++i) out += line(text);
        return out;
    }

    int indexOf(const float* s) const
    {
        for (int i = 0; i < max_ss; ++i)
            if (pool->ss[i] == s) return i;
        return -1;
    }
    // The whole pool's bytes, to show that a refused call changed nothing.
    std::vector<unsigned char> snapshot() const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(pool);
        return std::vector<unsigned char>(p, p + sizeof(ScratchPool));
    }

    ScratchPool* pool = nullptr;

private:
    std::string dir_;
};

TEST_F(ScratchPoolTest, NewPoolIsEmptyAlignedAndHandsOutFilledBuffers)
{
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pool) % 64, 0u);
    EXPECT_EQ(sizeof(pool->ss[0]), 35072u);
    EXPECT_EQ(pool->ss_last_freed_index, -1);
    for (int i = 0; i < max_ss; ++i) {
        EXPECT_FALSE(pool->ss_inuse[i]);
        EXPECT_EQ(pool->ss_free_indices[i], -1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pool->ss[i]) % 64, 0u);
    }
    // Every buffer holds -1.0 when first handed out, singly or in a big
    // buffer (the first two runs), and keeps what it was given after that.
    float* big = claimbigf(pool, 1);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big[0], -1.0f);
    EXPECT_EQ(big[kBigBufferFloats - 2], -1.0f);
    std::vector<float*> claimed;
    for (float* s = claim_ss(pool); s != nullptr; s = claim_ss(pool)) {
        EXPECT_EQ(s[0], -1.0f) << indexOf(s);
        EXPECT_EQ(s[kScratchFloats - 1], -1.0f) << indexOf(s);
        claimed.push_back(s);
    }
    EXPECT_EQ(claimed.size(), static_cast<size_t>(max_ss - kBigBufferRuns));
    claimed[3][5] = 42.0f;
    release_ss(pool, claimed[3]);
    EXPECT_EQ(claim_ss(pool)[5], 42.0f);
}

TEST_F(ScratchPoolTest, ClaimsInIndexOrderAndReusesTheLatestRelease)
{
    pool->reset();
    float* a = claim_ss(pool);
    float* b = claim_ss(pool);
    float* c = claim_ss(pool);
    EXPECT_EQ(indexOf(a), 0);
    EXPECT_EQ(indexOf(b), 1);
    EXPECT_EQ(indexOf(c), 2);

    release_ss(pool, b);
    EXPECT_EQ(claim_ss(pool), b);
    EXPECT_EQ(indexOf(claim_ss(pool)), 3) << "an empty stack falls back to the first free buffer";

    release_ss(pool, a);
    release_ss(pool, c);
    EXPECT_EQ(claim_ss(pool), c);
    EXPECT_EQ(claim_ss(pool), a);

    // The per-block reset frees everything, keeps the contents.
    a[5] = 42.0f;
    pool->reset();
    EXPECT_EQ(pool->ss_last_freed_index, -1);
    EXPECT_EQ(indexOf(claim_ss(pool)), 0);
    EXPECT_EQ(pool->ss[0][5], 42.0f);
    EXPECT_EQ(log(), "");
}

TEST_F(ScratchPoolTest, ExhaustedPoolReturnsNullAndLogs)
{
    for (int i = 0; i < max_ss; ++i) ASSERT_EQ(indexOf(claim_ss(pool)), i);
    const int32_t count = lastMessageCount;
    EXPECT_EQ(claim_ss(pool), nullptr);
    EXPECT_EQ(log(), line("claim_ss: result != NULL"));
    EXPECT_STREQ(lastMessage, "claim_ss: result != NULL");
    EXPECT_EQ(lastMessageCount, count + 1);
}

TEST_F(ScratchPoolTest, ClaimGuardTakesAllOrNoneAndGivesBackOnScopeExit)
{
    pool->reset();
    {
        ScratchClaim<3> claim(pool);
        ASSERT_TRUE(claim.ok());
        EXPECT_EQ(indexOf(claim[0]), 0);
        EXPECT_EQ(indexOf(claim[2]), 2);
        EXPECT_TRUE(pool->ss_inuse[1]);
    }
    for (int i = 0; i < max_ss; ++i) EXPECT_FALSE(pool->ss_inuse[i]) << i;

    // Two buffers left: a claim of three fails, logs once and keeps nothing.
    for (int i = 0; i < max_ss - 2; ++i) ASSERT_NE(claim_ss(pool), nullptr);
    {
        ScratchClaim<3> claim(pool);
        EXPECT_FALSE(claim.ok());
        EXPECT_EQ(claim[0], nullptr);
    }
    EXPECT_EQ(log(), line("claim_ss: result != NULL"));
    int free = 0;
    for (int i = 0; i < max_ss; ++i) free += pool->ss_inuse[i] ? 0 : 1;
    EXPECT_EQ(free, 2);
}

TEST_F(ScratchPoolTest, BadReleasesChangeNothing)
{
    float* a = claim_ss(pool);
    float* b = claim_ss(pool);
    release_ss(pool, b);
    const std::vector<unsigned char> before = snapshot();

    release_ss(pool, a + 1);                                  // middle of a buffer
    release_ss(pool, pool->ss[0] - 1);                        // before the pool
    release_ss(pool, pool->ss[max_ss - 1] + kScratchFloats);  // just past it
    release_ss(pool, nullptr);
    EXPECT_EQ(log(), lines("release_ss: index >= 0 && ss[index] == s", 4));
    EXPECT_EQ(snapshot(), before);

    remove(kExceptionsLogName);
    release_ss(pool, b);  // released already
    EXPECT_EQ(log(), line("release_ss: ss_inuse[index]"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ScratchPoolTest, ReleaseOntoFullStackClearsFlagAndLogs)
{
    for (int i = 0; i < max_ss; ++i) claim_ss(pool);
    for (int i = 0; i < max_ss; ++i) release_ss(pool, pool->ss[i]);
    ASSERT_EQ(pool->ss_last_freed_index, max_ss - 1);
    // A big buffer marks buffers 0..5 in use without taking them off the stack.
    claimbigf(pool, 0);
    release_ss(pool, pool->ss[0]);
    EXPECT_FALSE(pool->ss_inuse[0]);
    EXPECT_EQ(pool->ss_last_freed_index, max_ss - 1);
    EXPECT_EQ(log(), line("release_ss: ss_last_freed_index < max_ss"));
}

TEST_F(ScratchPoolTest, BigBufferIsARunOfSixWithAGuard)
{
    pool->reset();
    for (int k : {0, 2, 14}) {
        float* big = claimbigf(pool, k);
        ASSERT_EQ(big, pool->ss[6 * k]);
        EXPECT_EQ(big[kBigBufferFloats - 1], 17185.0f);
        EXPECT_EQ(&big[kBigBufferFloats - 1], &pool->ss[6 * k + 5][kScratchFloats - 1]);
        for (int i = 0; i < max_ss; ++i) EXPECT_EQ(pool->ss_inuse[i], i / 6 == k) << "buffer " << i;
        EXPECT_EQ(pool->ss_last_freed_index, -1);
        big[0] = big[kBigBufferFloats - 2] = 1.0f;  // usable floats
        releasebigf(pool, k);
        for (int i = 0; i < max_ss; ++i) EXPECT_FALSE(pool->ss_inuse[i]);
    }
    EXPECT_EQ(log(), "");
}

TEST_F(ScratchPoolTest, BigBufferMisuseIsLogged)
{
    pool->reset();
    float* big = claimbigf(pool, 1);
    big[kBigBufferFloats - 1] = 0.0f;  // overwrites the guard
    releasebigf(pool, 1);
    EXPECT_EQ(log(), line("releasebigf: Data corrupted (0x4321)"));
    for (int i = 6; i < 12; ++i) EXPECT_FALSE(pool->ss_inuse[i]) << "released all the same";

    remove(kExceptionsLogName);
    for (int i = 0; i < 4; ++i) claim_ss(pool);  // buffers 0..3
    release_ss(pool, pool->ss[0]);
    release_ss(pool, pool->ss[1]);
    release_ss(pool, pool->ss[2]);  // only buffer 3 is lent out now
    claimbigf(pool, 0);
    EXPECT_EQ(log(), line("claimbigf: in use!"));

    remove(kExceptionsLogName);
    pool->reset();
    pool->ss[5][kScratchFloats - 1] = 17185.0f;  // guard in place, nothing claimed
    releasebigf(pool, 0);
    EXPECT_EQ(log(), lines("releasebigf: not in use!", 6));
}

TEST_F(ScratchPoolTest, BigBufferOutsideThePoolIsRefusedUntouched)
{
    pool->reset();
    claim_ss(pool);
    const std::vector<unsigned char> before = snapshot();
    for (int k : {-1, 15, 16, INT_MAX, INT_MIN}) EXPECT_EQ(claimbigf(pool, k), nullptr) << "k = " << k;
    EXPECT_EQ(log(), lines("claimbigf: hard claiming out of pool size.", 5));
    EXPECT_EQ(snapshot(), before);

    remove(kExceptionsLogName);
    for (int k : {-1, 15, INT_MAX}) releasebigf(pool, k);
    EXPECT_EQ(log(), lines("releasebigf: hard releasing out of pool size.", 3));
    EXPECT_EQ(snapshot(), before);
}

}  // namespace

}  // namespace velorin
