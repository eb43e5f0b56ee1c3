#include "chain/ProcessorSettings.h"

// The walkers write the blocks: never reported.
void store(ProcessorSettings* settings, float wet)
{
    settings->reverb.wet = wet;
}
