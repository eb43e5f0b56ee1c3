// The active rule of a parameter's row evaluated now, as the greying walker
// runs it (a row without a rule is active).
#pragma once

#include <gtest/gtest.h>

#include "TreeTestSupport.h"
#include "pages/TreeBuilder.h"

namespace velorin {

inline bool activeByRule(const BuiltTree& tree, int32_t id)
{
    const int at = tree.indexOf(id);
    EXPECT_GE(at, 0) << parameterIdName(id);
    if (at < 0) return false;
    const RowPosition& position = tree.parSet->rowPositions[static_cast<size_t>(at)];
    const RowContext c{*tree.parSet,   tree.sources,        tree.parSet->conditions,
                       position.index, position.outerIndex, tree.byId(id)};
    return position.row->active == nullptr || position.row->active(c);
}

}  // namespace velorin
