#include "pages/ReverbRows.h"

// A walker's row kept below walkers/: only a walk names it (not reported).
void storeWetRow(ProcessorSettings* settings, float wet)
{
    settings->reverb.wet = wet;
}

// A row the page's build runs as well as a walk: not the walkers' alone
// (reported).
void pushWetRow(ProcessorSettings* settings, float wet)
{
    settings->reverb.size[0] = wet;
}
