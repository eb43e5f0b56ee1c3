// Spectrum analyser base of the web interface's graphs: FFT sizes for one
// order and the rising half of a Blackman-Nuttall window, applied by its
// users to both ends of an N-sample frame (sample k and N-1-k by entry k).
#pragma once

#include <cstdint>

#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"

namespace velorin {

class GraphAnalyzer : public DspModule {
public:
    // Largest order whose window fits the table (the kit's largest order).
    static constexpr int32_t kMaxWindowOrder = 16;
    static constexpr int32_t kWindowCapacity = 1 << (kMaxWindowOrder - 1);

    // Module base, overlap shift 0 and order -1, so the first setFftOrder
    // call always computes the sizes and the window.
    GraphAnalyzer();

    // Sets the order and the derived sizes and rebuilds the window of
    // overlapLength entries; nothing changes when the order is already set,
    // nor for an order outside 1..16.
    void setFftOrder(int32_t order);
    // The hop and ring sizes of the order's frames.
    BlockStream& stream() { return stream_; }
    // The rising half of the window (overlapLength entries in use).
    const float* window() const { return window_; }

private:
    friend struct ModuleStateAccess<GraphAnalyzer>;

    float window_[kWindowCapacity] = {};

    BlockStream stream_;
};

}  // namespace velorin
