// How a module reads its settings block for one block: a copy of the block
// in which every float of the module's row table that is not finite (the web
// side or a settings file may have written anything) takes the factory value
// of its field. The factory values are the block's member initialisers, so
// they are written once. Values that form an index or a count are clamped by
// the module itself.
#pragma once

#include <cmath>
#include <cstddef>

namespace velorin {

template <class Block>
using FloatField = float Block::*;

template <class Block, size_t N>
Block readSettings(const Block& live, const FloatField<Block> (&rows)[N])
{
    static const Block factory{};
    Block block = live;
    for (FloatField<Block> field : rows) {
        if (!std::isfinite(block.*field))
            block.*field = factory.*field;
    }
    return block;
}

// One value read the same way: the fallback when it is not finite.
inline float finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

}  // namespace velorin
