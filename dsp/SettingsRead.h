// How a module reads its settings block for one block: a copy of the block
// in which every float of the module's row table that is not finite (the web
// side or a settings file may have written anything) takes the factory value
// of its field, and, for rows with a range, is held inside it. The factory
// values are the block's member initialisers, so they are written once.
// Values that form an index or a count are clamped by the module itself.
#pragma once

#include <cmath>
#include <cstddef>

#include "core/RelaxedValue.h"

namespace velorin {

template <class Block>
using FloatField = float Block::*;

// A float of a block with the range the module holds it in.
template <class Block>
struct RangedField {
    float Block::*field;
    float low;
    float high;
};

// v inside [low, high] (low when v is not a number).
inline float clampTo(float v, float low, float high)
{
    return v < low || std::isnan(v) ? low : (v > high ? high : v);
}

template <class Block, size_t N>
Block readSettings(const Block& live, const FloatField<Block> (&rows)[N])
{
    static const Block factory{};
    Block block;
    readRecord(block, live);  // the walkers may be writing it
    for (FloatField<Block> field : rows) {
        if (!std::isfinite(block.*field)) block.*field = factory.*field;
    }
    return block;
}

template <class Block, size_t N>
Block readSettings(const Block& live, const RangedField<Block> (&rows)[N])
{
    static const Block factory{};
    Block block;
    readRecord(block, live);  // the walkers may be writing it
    for (const RangedField<Block>& row : rows) {
        float& v = block.*row.field;
        v = clampTo(std::isfinite(v) ? v : factory.*row.field, row.low, row.high);
    }
    return block;
}

// One value read the same way: the fallback when it is not finite.
inline float finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

}  // namespace velorin
