#include "modules/input/FmHissBlockStream.h"

#include <cstring>

#include "modules/input/FmHissRemover.h"

namespace velorin {

bool FmHissBlockStream::run(FmHissRemover& remover, const FmHissBlock& block, float* processed)
{
    const int32_t length = block.length;
    const int32_t advance = block.advance;
    // A block and the frame behind its fed end fit in the rings.
    if (!block.pairs || !block.window || !processed || length <= 0 || advance <= 0 || advance > length ||
        length + 2 * FmHissRemover::kMaxSize > kCapacity || block.rowCount <= 0)
        return false;

    const bool follows = running_ && length == lastLength_ && advance == lastAdvance_ &&
                         block.row == (lastRow_ + 1) % block.rowCount;
    if (follows)
        base_ += lastAdvance_;
    else
        restart(remover);
    running_ = true;
    lastRow_ = block.row;
    lastLength_ = length;
    lastAdvance_ = advance;

    for (int32_t i = 0; i < length; ++i) {
        const int32_t p = at(base_ + i);
        inputSum_[2 * p] += block.pairs[2 * i];
        inputSum_[2 * p + 1] += block.pairs[2 * i + 1];
        weightSum_[p] += block.window[i];
    }
    feed(remover, base_ + length);
    giveUpShares(remover, block, processed);

    // The block's first `advance` positions are finished: no later block holds them.
    for (int32_t i = 0; i < advance; ++i) {
        const int32_t p = at(base_ + i);
        inputSum_[2 * p] = inputSum_[2 * p + 1] = 0.0f;
        removedSum_[2 * p] = removedSum_[2 * p + 1] = 0.0f;
        weightSum_[p] = 0.0f;
    }
    return true;
}

void FmHissBlockStream::restart(FmHissRemover& remover)
{
    std::memset(inputSum_, 0, sizeof(inputSum_));
    std::memset(removedSum_, 0, sizeof(removedSum_));
    std::memset(weightSum_, 0, sizeof(weightSum_));
    base_ = 0;
    start_ = -1;
    fedEnd_ = knownEnd_ = 0;
    hopFill_ = 0;
    framed_ = false;
    remover.restartFrames();
}

// Feeds the positions from fedEnd_ on while the windows seen there reach
// kFeedWeight; each full hop runs a frame, whose output (the hop before)
// turns that hop's fed input into the removal.
void FmHissBlockStream::feed(FmHissRemover& remover, int64_t end)
{
    if (start_ < 0) {
        int64_t t = base_;
        while (t < end && !(weightSum_[at(t)] >= kFeedWeight)) ++t;
        if (t == end) return;
        start_ = fedEnd_ = knownEnd_ = t;
    }
    const int32_t half = remover.halfSize();
    float* hop = remover.hopInput();
    while (fedEnd_ < end) {
        const int32_t p = at(fedEnd_);
        const float weight = weightSum_[p];
        if (!(weight >= kFeedWeight)) break;
        const float left = inputSum_[2 * p] / weight;
        const float right = inputSum_[2 * p + 1] / weight;
        removal_[2 * p] = left;
        removal_[2 * p + 1] = right;
        hop[2 * hopFill_] = left;
        hop[2 * hopFill_ + 1] = right;
        ++fedEnd_;
        if (++hopFill_ < half) continue;
        hopFill_ = 0;
        const float* output = remover.processHop();
        const int64_t first = fedEnd_ - 2 * half;
        for (int32_t j = 0; j < half; ++j) {
            if (first + j < start_) continue;
            const int32_t q = at(first + j);
            removal_[2 * q] -= output[2 * j];
            removal_[2 * q + 1] -= output[2 * j + 1];
        }
        knownEnd_ = fedEnd_ - half;
        framed_ = true;
    }
}

// processed = pairs - share, with share = the window times the removal
// known so far where a later block holds the position too, else the
// windows' sum times the removal less what earlier blocks gave up. Over the
// half frame after knownEnd_ the removal so far is the last frame's part:
// the fed input on its falling ramp less the frame's tail.
void FmHissBlockStream::giveUpShares(const FmHissRemover& remover, const FmHissBlock& block, float* processed)
{
    const int32_t half = remover.halfSize();
    const float* ramp = remover.fadeRamp();
    const float* tail = remover.frameTail();
    for (int32_t i = 0; i < block.length; ++i) {
        const int64_t t = base_ + i;
        const int32_t p = at(t);
        float e[2] = {0.0f, 0.0f};
        if (start_ >= 0 && t >= start_) {
            if (t < knownEnd_) {
                e[0] = removal_[2 * p];
                e[1] = removal_[2 * p + 1];
            } else if (framed_ && t < knownEnd_ + half) {
                const int32_t j = static_cast<int32_t>(t - knownEnd_);
                const float falling = 1.0f - ramp[j];
                e[0] = falling * removal_[2 * p] - tail[2 * j];
                e[1] = falling * removal_[2 * p + 1] - tail[2 * j + 1];
            }
        }
        for (int32_t c = 0; c < 2; ++c) {
            float share;
            if (i < block.advance) {
                share = weightSum_[p] * e[c] - removedSum_[2 * p + c];
            } else {
                share = block.window[i] * e[c];
                removedSum_[2 * p + c] += share;
            }
            processed[2 * i + c] = block.pairs[2 * i + c] - share;
        }
    }
}

}  // namespace velorin
