// The member ids of the numbered families the walkers address by family and
// index. Every walker rule of such a family takes its ids from here, so that
// the numbering lives in one place.
#pragma once

#include <cstdint>

#include "walkers/ParameterWalkers.h"

namespace velorin {

// The id of member `index` of the family whose first member is `firstId`.
constexpr int32_t memberId(MemberFamily family, int32_t firstId, int32_t index)
{
    (void)family;
    return firstId + index;
}

}  // namespace velorin
