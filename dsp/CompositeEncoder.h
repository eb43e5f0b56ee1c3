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
    // encoder's quadrature switch on, the kept quadrature component goes
    // into the composite and the encoder marks it used (markComponentUsed).
    virtual void encode(int32_t type, float* left, float* right, int32_t n, bool quadrature) = 0;

    // The quadrature (single-sideband) switch.
    bool quadratureOn() const { return quadratureSwitch != 0; }
    void setQuadratureSwitch(bool on) { quadratureSwitch = on ? 1 : 0; }
    // Whether the last encode put the kept component into the composite.
    bool componentUsed() const { return keptComponentFlag != 0; }
    void markComponentUsed(bool used) { keptComponentFlag = used ? 1 : 0; }
    // The kept quadrature component: four values per sample at the 4x rate
    // (null: none kept).
    float* keptComponent() const { return keptComponent_; }
    void keepComponentIn(float* component) { keptComponent_ = component; }

private:
    uint8_t quadratureSwitch = 0;
    uint8_t keptComponentFlag = 0;
    float* keptComponent_ = nullptr;
};

}  // namespace velorin
