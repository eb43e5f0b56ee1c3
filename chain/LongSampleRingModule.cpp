#include "chain/LongSampleRingModule.h"

#include <cstring>

namespace velorin {

LongSampleRingModule::LongSampleRingModule(LongSampleRingSettings* settingsIn) : settings(settingsIn)
{
}

LongSampleRingModule::~LongSampleRingModule() = default;

void LongSampleRingModule::reset()
{
    DspModule::reset();
    memset(ring, 0, sizeof(ring));
    writePosition = 0;
    memset(block, 0, sizeof(block));
    lastAdvance = -1;
    marker = -1;
}

}  // namespace velorin
