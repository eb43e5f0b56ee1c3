#include "chain/ProcessorSettings.h"
#include "pages/ReverbRows.h"

// The walkers write the blocks: never reported.
void store(ProcessorSettings* settings, float wet)
{
    settings->reverb.wet = wet;
}

// The rows a walk runs.
void storeRows(ProcessorSettings* settings, float wet)
{
    storeWetRow(settings, wet);
    pushWetRow(settings, wet);
}
