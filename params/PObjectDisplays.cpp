#include "params/PObjectDisplays.h"

#include <cstdlib>

#include "model/ParameterKinds.h"

namespace velorin {

PRds::PRds(ParameterOwner* owner, uint64_t viewMask, int32_t id, void* shown, int32_t builderIndex)
    : Parameter(owner, viewMask, id, TYPE_RDS, "")
    , object(shown)
    , index(builderIndex)
{
}

PRf::PRf(ParameterOwner* owner, uint64_t viewMask, int32_t id, void* shown, int32_t)
    : Parameter(owner, viewMask, id, TYPE_RF, "")
    , object(shown)
{
    for (auto& group : buffers) {
        for (uint8_t*& buffer : group)
            buffer = static_cast<uint8_t*>(calloc(kBufferBytes, 1));
    }
}

PRf::~PRf()
{
    for (auto& group : buffers) {
        for (uint8_t*& buffer : group) {
            free(buffer);
            buffer = nullptr;
        }
    }
}

PSpectrum::PSpectrum(ParameterOwner* owner, uint64_t viewMask, int32_t id, void* shown, int32_t builderValue)
    : Parameter(owner, viewMask, id, TYPE_SPECTRUM, "")
    , object(shown)
    , value(builderValue)
{
}

}  // namespace velorin
