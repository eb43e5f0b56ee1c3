#include "params/PGraphDisplays.h"

#include "model/ParameterKinds.h"

namespace velorin {

PPhaseRotator::PPhaseRotator(ParameterOwner* owner, uint64_t viewMask, int32_t id, const void* object)
    : Parameter(owner, viewMask, id, TYPE_PHASEROTATOR, "")
    , shown(object)
{
}

PMbBands::PMbBands(ParameterOwner* owner, uint64_t viewMask, int32_t id, const void* bands, DisplayRing* first,
                   DisplayRing* second)
    : Parameter(owner, viewMask, id, TYPE_MBBANDS, "")
    , container(bands)
    , rings{first, second}
{
}

PGonio::PGonio(ParameterOwner* owner, uint64_t viewMask, int32_t id, DisplayRing* left, DisplayRing* right,
               int32_t displayMode)
    : Parameter(owner, viewMask, id, TYPE_GONIO, "")
    , rings{left, right}
    , mode(displayMode)
{
}

PPeq::PPeq(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t mode, const void* block,
           DisplayRing* first, DisplayRing* second, const char* caption)
    : Parameter(owner, viewMask, id, TYPE_PEQ, caption)
    , responseMode(mode)
    , curveBlock(block)
    , rings{first, second}
{
}

void PPeq::updateResponse(bool, bool force)
{
    if (force || responseUpdates == 0) {
        ++responseUpdates;
        markChanged(-1, 0);
    }
}

}  // namespace velorin
