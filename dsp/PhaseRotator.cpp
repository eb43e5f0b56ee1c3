#include "dsp/PhaseRotator.h"

namespace velorin {

PhaseRotator::PhaseRotator(const PhaseRotatorSettings* rotatorSettings)
    : settings(rotatorSettings)
{
    sampleRate = 0;
    overlapShift = 0;
    setOrder(12);
    DspModule::reset();
}

void PhaseRotator::setOrder(int32_t order)
{
    setFftOrder(order);
}

}  // namespace velorin
