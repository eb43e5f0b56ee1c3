// The member ids of the numbered families the walkers address by family and
// index. Every walker rule of such a family takes its ids from here, and this
// asks the model's one family id function, so that the numbering lives in one
// place.
#pragma once

#include <cstdint>

#include "model/ParameterIds.h"
#include "walkers/ParameterWalkers.h"

namespace velorin {

// The id of member `index` of the family whose first member is `firstId`.
inline int32_t memberId(MemberFamily, int32_t firstId, int32_t index)
{
    return familyMemberId(firstId, index);
}

}  // namespace velorin
