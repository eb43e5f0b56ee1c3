// Per-lane pool of block-sized scratch buffers and "big" buffers (runs of six
// scratch buffers). Never blocks, never allocates; misuse goes to AssertLog.
#pragma once

#include <cstdint>

namespace velorin {

constexpr int max_ss = 94;
constexpr int kScratchFloats = 8768;  // 35,072 bytes: two channels of 4,224 and 320 floats more
constexpr int kScratchBytes = kScratchFloats * 4;
constexpr int kBigBufferRuns = 6;                                  // scratch buffers per big buffer
constexpr int kBigBufferCount = max_ss / kBigBufferRuns;           // 15 (k = 0..14)
constexpr int kBigBufferFloats = kScratchFloats * kBigBufferRuns;  // 52,608; last float is the guard
constexpr float kBigBufferGuard = 17185.0f;                        // 0x4321

struct alignas(64) ScratchPool {
    float ss[max_ss][kScratchFloats];
    int32_t ss_free_indices[max_ss];
    bool ss_inuse[max_ss];
    int32_t ss_last_freed_index;
    // A buffer is filled with -1.0 when it is first handed out (before that
    // its pages are untouched zero pages); true from then on.
    bool ss_filled[max_ss];

    // 64-byte aligned, nothing in use; every buffer holds -1.0 when it is
    // first claimed. Null on failure.
    static ScratchPool* create();
    static void destroy(ScratchPool* pool);
    void init();
    // Per-block reset: empties the free stack and clears every in-use flag.
    void reset();
};

float* claim_ss(ScratchPool* pool);
void release_ss(ScratchPool* pool, float* s);
// Big buffer k (0..14); null (and no change) when k is outside the pool.
float* claimbigf(ScratchPool* pool, int k);
void releasebigf(ScratchPool* pool, int k);

// Claims N scratch buffers of a lane's pool at once, all or none: when one
// claim fails, those already taken go back and ok() is false (the failed
// claim has been logged). Whatever was claimed is released when the guard
// leaves its scope. Never allocates or blocks.
template <int N>
class ScratchClaim {
public:
    explicit ScratchClaim(ScratchPool* pool) : pool_(pool)
    {
        for (int i = 0; i < N; ++i) {
            buffers_[i] = claim_ss(pool);
            if (buffers_[i] == nullptr) {
                releaseAll();
                return;
            }
        }
        ok_ = true;
    }
    ~ScratchClaim() { releaseAll(); }
    ScratchClaim(const ScratchClaim&) = delete;
    ScratchClaim& operator=(const ScratchClaim&) = delete;

    bool ok() const { return ok_; }
    float* operator[](int i) const { return buffers_[i]; }

private:
    void releaseAll()
    {
        for (int i = N - 1; i >= 0; --i) {
            if (buffers_[i] != nullptr) release_ss(pool_, buffers_[i]);
            buffers_[i] = nullptr;
        }
        ok_ = false;
    }

    ScratchPool* pool_;
    float* buffers_[N] = {};
    bool ok_ = false;
};

}  // namespace velorin
