// What the collect step feeds of the chain's 60-second level history: the
// processed output as stereo pairs, or the collected composite signal as one
// channel (with the programme's share of it where the multiplex was built).
// The BS.412 level history module implements it; the framework knows only
// this interface.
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
    // `count` samples of the composite signal x and of the same multiplex
    // built without pilot and RDS (programme): the power is the programme's
    // square alone, whatever the carriers hold; x gives the peaks.
    virtual void meterProgrammeShare(const float* x, const float* programme, int32_t count) = 0;
};

}  // namespace velorin
