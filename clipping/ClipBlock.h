// What the chain hands the advanced clipper with each block: the block
// record of the processing lane and the block context with its per-sample
// tables, and the progress table that orders consecutive blocks of a
// channel across lanes.
#pragma once

#include <algorithm>
#include <cstdint>

namespace velorin {

struct ScratchPool;

// The lane's record of the block.
struct ClipBlockRecord {
    int32_t frameLength = 0;  // samples of the block
    int32_t hop = 0;          // H: the next block starts this much later
    int32_t rewind = 0;       // R: samples the next block processes again
    int32_t fftOrder = 0;
    bool overlapped = false;  // the rewind exceeds half the frame
    int32_t freshCount = 0;   // frame length minus rewind

    // Where the look-ahead limiter keeps its state for the next block.
    int32_t commitPosition() const { return std::max(frameLength - rewind, rewind); }
};

// The block context: order, rate, the lane's scratch pool and the block's
// per-sample tables by entry number (null where the lane has none).
struct ClipBlockContext {
    static constexpr int32_t kEnvelope = 4;  // ceiling envelope of the block
    static constexpr int32_t kWindowA = 5;
    static constexpr int32_t kNormalisation = 6;  // stereo side limiter
    static constexpr int32_t kSampleWeight = 12;
    static constexpr int32_t kSideCeiling = 14;  // stereo side limiter, composite part
    static constexpr int32_t kCompositeWeight = 15;
    static constexpr int32_t kWindowB = 22;
    static constexpr int32_t kEntries = 23;

    int32_t fftOrder = 0;
    float sampleRate = 0.0f;
    ScratchPool* pool = nullptr;
    const float* tables[kEntries] = {};
};

// The progress table of the chain: consecutive blocks of one channel run on
// different lanes, and a stage that touches state shared between them waits
// for its predecessor's value in its slot and posts its own afterwards.
class ProgressTable {
public:
    static constexpr int32_t kWaitOnly = -2;  // a `then` that posts nothing
    virtual ~ProgressTable() = default;
    // Waits until the previous row's value in the slot exceeds `after`, then
    // posts `then` for the lane's row (nothing for kWaitOnly).
    virtual void waitProgress(int32_t lane, int32_t after, int32_t then, int32_t slot) = 0;
    virtual void postProgress(int32_t lane, int32_t value, int32_t slot) = 0;
    // In the lane's row, the value of slot `from` into slot `to`.
    virtual void copyProgress(int32_t lane, int32_t from, int32_t to) = 0;
};

// A stage's place in the progress table for the current block.
struct ProgressLink {
    ProgressTable* table = nullptr;
    int32_t lane = 0;
    int32_t waitAfter = 0;  // the sync value
    int32_t postValue = 0;  // the release value
    int32_t slot = 0;
    // The owner releases the block itself later (the composite route still
    // uses the shared history after the stages): post does nothing.
    bool holdRelease = false;

    void wait() const
    {
        if (table) table->waitProgress(lane, waitAfter, waitAfter, slot);
    }
    void post(int32_t value) const
    {
        if (table && !holdRelease) table->postProgress(lane, value, slot);
    }
};

}  // namespace velorin
