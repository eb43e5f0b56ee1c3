// The FM hiss remover's path for the chain's overlapping blocks above order
// 9. Each block of L pairs shares its first O pairs with the block before
// and brings L - O new ones; its samples carry the block's synthesis window,
// and the blocks add up to the signal. The remover's order-10 frames must see
// that signal once, in order, so the stream keeps, per stream position, the
// sum of the windowed blocks seen so far and the sum of their windows, and
// feeds a position (their ratio) to the frames once the windows seen there
// reach kFeedWeight. A frame gives its output for the hop before it, so what
// the remover takes away is known only up to half a frame behind the fed
// samples (over that half frame, the last frame's part of it). A block
// therefore gives up, at each position, its window's share of the removal
// known so far; the last block that holds a position gives
// up the rest (the windows' sum times the removal, less what the earlier
// blocks gave up), so the blocks' overlap-add takes away exactly what the
// remover found, at the sample it belongs to, without added delay. Blocks
// reach the chain front's stage one at a time and in order; a block that
// does not follow the last one (another row, length or hop) starts a new
// stream.
#pragma once

#include <cstdint>

namespace velorin {

class FmHissRemover;

// One block of the chain front as the stream takes it.
struct FmHissBlock {
    const float* pairs = nullptr;   // 2 * length interleaved floats
    int32_t length = 0;             // L
    int32_t advance = 0;            // L - O, the new pairs
    const float* window = nullptr;  // the block's synthesis window, L values
    int32_t row = 0;                // block number modulo rowCount
    int32_t rowCount = 1;
};

class FmHissBlockStream {
public:
    static constexpr int32_t kCapacity = 8192;  // stream positions held (pairs)
    static constexpr float kFeedWeight = 0.5f;

    // `processed` = the block's pairs less this block's share of what the
    // remover takes away. The remover must be at order 10 and bound to work
    // memory. False (nothing written, nothing fed) for a block the stream
    // cannot hold.
    bool run(FmHissRemover& remover, const FmHissBlock& block, float* processed);

    // Stream positions (from the stream's start) for tests.
    int64_t fedEnd() const { return fedEnd_; }
    int64_t knownEnd() const { return knownEnd_; }

private:
    void restart(FmHissRemover& remover);
    void feed(FmHissRemover& remover, int64_t end);
    void giveUpShares(const FmHissRemover& remover, const FmHissBlock& block, float* processed);
    static int32_t at(int64_t t) { return static_cast<int32_t>(t & (kCapacity - 1)); }

    alignas(64) float inputSum_[2 * kCapacity];    // windowed blocks added up
    alignas(64) float removedSum_[2 * kCapacity];  // removal given up so far
    alignas(64) float removal_[2 * kCapacity];     // the fed input, then the removal
    alignas(64) float weightSum_[kCapacity];       // windows added up

    bool running_ = false;
    int32_t lastRow_ = 0;
    int32_t lastLength_ = 0;
    int32_t lastAdvance_ = 0;
    int32_t hopFill_ = 0;   // pairs in the remover's hop buffer
    bool framed_ = false;   // a frame ran since the stream started
    int64_t base_ = 0;      // stream position of the block's first pair
    int64_t start_ = -1;    // first position fed since the stream started (-1: none yet)
    int64_t fedEnd_ = 0;    // first position not fed
    int64_t knownEnd_ = 0;  // the removal is known from start_ up to here
};

}  // namespace velorin
