// The stereo meter sums of the Stereo Boost (in the old multiband or in the
// stereo boost core): the mean absolute level, the side level and the
// boosted side level, summed over samples. The processing thread adds a
// block's sums; the processor's meters read them and ask for a restart.
#pragma once

#include <atomic>
#include <cstdint>

namespace velorin {

struct StereoMeterSums {
    std::atomic<float> level{0.0f};
    std::atomic<float> side{0.0f};
    std::atomic<float> boosted{0.0f};
    std::atomic<int32_t> count{0};
    // Set by the meters: the next block's sums replace the stored ones.
    std::atomic<uint8_t> restartInput{1};
    std::atomic<uint8_t> restartBoosted{1};

    void reset()
    {
        level.store(0.0f, std::memory_order_relaxed);
        side.store(0.0f, std::memory_order_relaxed);
        boosted.store(0.0f, std::memory_order_relaxed);
        count.store(0, std::memory_order_relaxed);
        restartInput.store(1, std::memory_order_relaxed);
        restartBoosted.store(1, std::memory_order_relaxed);
    }

    // A block's sums over `samples` samples.
    void add(float blockLevel, float blockSide, int32_t samples, float blockBoosted)
    {
        if (samples <= 0) return;
        if (restartInput.exchange(0, std::memory_order_relaxed)) {
            level.store(blockLevel, std::memory_order_relaxed);
            side.store(blockSide, std::memory_order_relaxed);
            count.store(samples, std::memory_order_relaxed);
        } else {
            level.store(level.load(std::memory_order_relaxed) + blockLevel, std::memory_order_relaxed);
            side.store(side.load(std::memory_order_relaxed) + blockSide, std::memory_order_relaxed);
            count.store(count.load(std::memory_order_relaxed) + samples, std::memory_order_relaxed);
        }
        if (restartBoosted.exchange(0, std::memory_order_relaxed))
            boosted.store(blockBoosted, std::memory_order_relaxed);
        else
            boosted.store(boosted.load(std::memory_order_relaxed) + blockBoosted, std::memory_order_relaxed);
    }
};

// The stereo meters from both places the Stereo Boost can run: when their
// counts together exceed 10,000 samples, the input's side ratio (side sums
// over level sums) and the output's (boosted side sums over level sums) go
// to *in and *out, both modules are asked to restart and true is returned;
// otherwise nothing changes. Either module may be null.
inline bool readStereoMeters(StereoMeterSums* a, StereoMeterSums* b, float* in, float* out)
{
    auto get = [](StereoMeterSums* m, std::atomic<float> StereoMeterSums::*f) {
        return m ? (m->*f).load(std::memory_order_relaxed) : 0.0f;
    };
    const int32_t count = (a ? a->count.load(std::memory_order_relaxed) : 0) +
                          (b ? b->count.load(std::memory_order_relaxed) : 0);
    if (count <= 10000) return false;
    const float level = get(a, &StereoMeterSums::level) + 1e-6f + get(b, &StereoMeterSums::level);
    *in = (get(a, &StereoMeterSums::side) + 1e-6f + get(b, &StereoMeterSums::side)) / level;
    *out = (get(a, &StereoMeterSums::boosted) + 1e-6f + get(b, &StereoMeterSums::boosted)) / level;
    for (StereoMeterSums* m : {a, b}) {
        if (m) {
            m->restartInput.store(1, std::memory_order_relaxed);
            m->restartBoosted.store(1, std::memory_order_relaxed);
        }
    }
    return true;
}

}  // namespace velorin
