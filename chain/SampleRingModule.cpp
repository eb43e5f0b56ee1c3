#include "chain/SampleRingModule.h"

#include <cstring>

namespace velorin {

SampleRingModule::SampleRingModule(SampleRingSettings* settingsIn) : settings(settingsIn)
{
}

SampleRingModule::~SampleRingModule() = default;

void SampleRingModule::reset()
{
    DspModule::reset();
    memset(ring, 0, sizeof(ring));
    writePosition = 0;
    memset(block, 0, sizeof(block));
    lastAdvance = -1;
    marker = -1;
}

}  // namespace velorin
