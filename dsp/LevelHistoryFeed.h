// What the collect step feeds of the chain's 60-second level history: the
// processed output as stereo pairs, or the collected composite signal as one
// channel. The BS.412 level history module implements it; the framework
// knows only this interface.
#pragma once

#include <cstdint>

namespace velorin {

class LevelHistoryFeed {
public:
    virtual ~LevelHistoryFeed() = default;
    // One stereo sample pair at the internal scale (+-32768).
    virtual void meterSample(float left, float right) = 0;
    // `count` pairs, left and right in their own arrays.
    virtual void meterPairs(const float* left, const float* right, int32_t count)
    {
        for (int32_t j = 0; j < count; ++j) meterSample(left[j], right[j]);
    }
    // `count` samples of the composite signal, whose square is its power.
    virtual void meterComposite(const float* x, int32_t count) = 0;
};

}  // namespace velorin
