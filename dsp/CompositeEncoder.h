// What the output stages need of the lane's FM stereo encoder: the composite
// (MPX) signal of a block, and the encoder's quadrature (single-sideband)
// part that may go into it. The FM stereo encoder implements it.
#pragma once

#include <cstdint>

namespace velorin {

class CompositeEncoder {
public:
    static constexpr int32_t kOversampledType = 3;

    virtual ~CompositeEncoder() = default;

    // Type 3: left and right hold n samples at four times the rate (4n
    // values each); the composite (sum, difference on the 38 kHz
    // subcarrier, pilot) replaces left. With `quadrature` set and the
    // encoder's quadratureSwitch on, the kept quadrature component goes into
    // the composite and keptComponentFlag is set.
    virtual void encode(int32_t type, float* left, float* right, int32_t n, bool quadrature) = 0;

    uint8_t quadratureSwitch = 0;
    uint8_t keptComponentFlag = 0;
    float* keptComponent = nullptr;  // four values per sample at the 4x rate
};

}  // namespace velorin
