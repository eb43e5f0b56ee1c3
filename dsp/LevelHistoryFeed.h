// What the collect step feeds of the chain's 60-second level history: the
// stereo meter input, and the energy and block-sum state that the collect
// step's single-channel feed writes directly. The level history module
// implements meterSample and owns the state's arrays; the single-channel feed
// may replace both rings by larger ones (allocAligned64, released with free()).
#pragma once

#include <cstdint>

namespace velorin {

struct LevelHistoryState {
    static constexpr int32_t kBlockSamples = 256;

    float energyTotal = 0.0f;          // every sample's energy, never reset here
    int32_t sampleCounter = 0;         // modulo 256
    float blockEnergy = 0.0f;          // energy of the current 256-sample block
    const float* sampleRate = nullptr; // the rate in the module's settings
    int32_t entryCount = 0;            // blocks in 60 seconds at that rate
    int32_t entryCapacity = 0;         // length of both rings
    int64_t* blockSums = nullptr;      // one block energy per entry
    int64_t* secondRing = nullptr;     // cleared with blockSums
    int64_t runningTotal = 0;          // sum of blockSums
    int32_t nextEntry = 0;
    float* peaks = nullptr;            // optional; peaks[peakIndex] rises to |x| / 32768
    int32_t peakIndex = 0;
};

class LevelHistoryFeed {
public:
    virtual ~LevelHistoryFeed() = default;
    // One stereo sample pair at the internal scale.
    virtual void meterSample(float left, float right) = 0;

    LevelHistoryState state;
};

}  // namespace velorin
