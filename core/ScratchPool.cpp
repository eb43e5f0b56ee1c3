#include "core/ScratchPool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/AlignedAlloc.h"
#include "core/AssertLog.h"

namespace velorin {

ScratchPool* ScratchPool::create()
{
    auto* pool = static_cast<ScratchPool*>(allocAligned64Zeroed(static_cast<int32_t>(sizeof(ScratchPool))));
    if (pool) pool->init();
    return pool;
}

void ScratchPool::destroy(ScratchPool* pool)
{
    free(pool);
}

void ScratchPool::init()
{
    for (int i = 0; i < max_ss; ++i) {
        ss_free_indices[i] = -1;
        ss_inuse[i] = false;
        ss_filled[i] = false;
    }
    ss_last_freed_index = -1;
}

namespace {

// Buffer index of the pool as it is handed out: filled on its first claim.
float* handOut(ScratchPool* pool, int index)
{
    float* buffer = pool->ss[index];
    if (!pool->ss_filled[index]) {
        std::fill(buffer, buffer + kScratchFloats, -1.0f);
        pool->ss_filled[index] = true;
    }
    return buffer;
}

}  // namespace

void ScratchPool::reset()
{
    ss_last_freed_index = -1;
    for (bool& inUse : ss_inuse) inUse = false;
}

float* claim_ss(ScratchPool* pool)
{
    if (pool->ss_last_freed_index >= 0) {
        const int index = pool->ss_free_indices[pool->ss_last_freed_index--];
        pool->ss_inuse[index] = true;
        return handOut(pool, index);
    }
    for (int i = 0; i < max_ss; ++i) {
        if (!pool->ss_inuse[i]) {
            pool->ss_inuse[i] = true;
            return handOut(pool, i);
        }
    }
    AssertLog(false, "claim_ss: result != NULL");
    return nullptr;
}

void release_ss(ScratchPool* pool, float* s)
{
    // Addresses compared as integers: s may point anywhere, even outside the pool.
    const uintptr_t base = reinterpret_cast<uintptr_t>(pool->ss[0]);
    const uintptr_t p = reinterpret_cast<uintptr_t>(s);
    const intptr_t index = p >= base ? static_cast<intptr_t>((p - base) / kScratchBytes) : -1;
    if (index < 0 || index >= max_ss || pool->ss[index] != s) {
        AssertLog(false, "release_ss: index >= 0 && ss[index] == s");
        return;
    }
    if (!pool->ss_inuse[index]) {
        AssertLog(false, "release_ss: ss_inuse[index]");
        return;
    }
    pool->ss_inuse[index] = false;
    if (pool->ss_last_freed_index >= max_ss - 1) {
        AssertLog(false, "release_ss: ss_last_freed_index < max_ss");
        return;
    }
    pool->ss_free_indices[++pool->ss_last_freed_index] = static_cast<int32_t>(index);
}

namespace {

bool bigBufferInPool(int k)
{
    return k >= 0 && k < kBigBufferCount;
}

}  // namespace

float* claimbigf(ScratchPool* pool, int k)
{
    // A run beyond the pool would write past its end: refuse it untouched.
    if (!bigBufferInPool(k)) {
        AssertLog(false, "claimbigf: hard claiming out of pool size.");
        return nullptr;
    }
    for (int i = kBigBufferRuns * k; i < kBigBufferRuns * (k + 1); ++i) {
        if (pool->ss_inuse[i]) AssertLog(false, "claimbigf: in use!");
        pool->ss_inuse[i] = true;
        handOut(pool, i);
    }
    float* run = pool->ss[kBigBufferRuns * k];
    run[kBigBufferFloats - 1] = kBigBufferGuard;
    return run;
}

void releasebigf(ScratchPool* pool, int k)
{
    if (!bigBufferInPool(k)) {
        AssertLog(false, "releasebigf: hard releasing out of pool size.");
        return;
    }
    const float* run = pool->ss[kBigBufferRuns * k];
    if (run[kBigBufferFloats - 1] != kBigBufferGuard)
        AssertLog(false, "releasebigf: Data corrupted (0x4321)");
    for (int i = kBigBufferRuns * k; i < kBigBufferRuns * (k + 1); ++i) {
        if (!pool->ss_inuse[i]) AssertLog(false, "releasebigf: not in use!");
        pool->ss_inuse[i] = false;
    }
}

}  // namespace velorin
