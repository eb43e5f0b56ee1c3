#include "pages/ReverbRows.h"

// The page's build pushes its first value.
void buildReverbPage(ProcessorSettings* settings)
{
    pushWetRow(settings, 1.0f);
}
