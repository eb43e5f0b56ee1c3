// The clip history of one channel that consecutive blocks share across the
// processing lanes: two envelope histories of the same design (the level
// history, fed with the low band's overshoot over the clip envelope, and the
// correction history, fed with the low-band pre-clip's correction) and the
// low-band levels of the last 32 blocks. A stage touches it only between its
// progress wait and its progress post, so the blocks of a channel update it
// strictly in order. Zero-filled when allocated; nothing clears it later.
#pragma once

#include <cstdint>

namespace velorin {

struct EnvelopeHistory {
    static constexpr int32_t kDecimated = 560;  // n/8 values: blocks up to 4,480 samples
    static constexpr int32_t kRing = 19200;     // held envelope, one value per sample

    float input[kDecimated];  // decimated ring feed of the current block
    float carry[kDecimated];  // windowed values kept for the next block's overlap
    float ring[kRing];
    int32_t position;    // next write slot
    float followers[4];  // states of the four peak followers
};

struct StageSharedBuffer {
    static constexpr int32_t kBlockLevels = 32;

    EnvelopeHistory level;
    EnvelopeHistory correction;
    float blockLevels[kBlockLevels];
    int32_t blockLevelIndex;
};

// The pair of shared buffers a clip stage keeps; the block process selects
// one member per block.
struct StageSharedBuffers {
    StageSharedBuffer* a = nullptr;
    StageSharedBuffer* b = nullptr;
};

}  // namespace velorin
