#include "app/Dither.h"

#include <cstdlib>

namespace velorin {

int32_t ditherToInteger(float x, int32_t bits)
{
    return ditherToInteger(x, bits, static_cast<uint32_t>(std::rand()) & 0xffffu);
}

}  // namespace velorin
