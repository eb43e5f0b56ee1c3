#pragma once

#include "chain/ProcessorSettings.h"

class Reverb {
public:
    explicit Reverb(ReverbSettings* block) : settings(block) {}
    void update(float x);
    void keep(float x);
    float shown() const { return distance; }

private:
    ReverbSettings* settings = nullptr;
    const ReverbSettings* readOnly = nullptr;
    float distance = 0.0f;
    AlignedPtr<ReverbSettings> ownCopy;
    AlignedPtr<ProcessorSettings> whole;
};
