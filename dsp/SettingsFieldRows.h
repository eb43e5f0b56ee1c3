// Field tables of settings blocks: one row per field with its settings key
// and the range a module accepts, and the per-block read that hands a
// module a clean copy of its block.
//
// The block's defaults are its member initialisers (written once, in the
// block's struct). A row names its field by member pointer; an array field
// is one row whose key carries the index as "%d" or "%02d". The read copies
// the live block (which the settings side may write at any time) and then,
// row by row, replaces a float that is not finite by the field's default and
// limits every number to the row's range, so that nothing a settings file or
// a request can put into the block reaches an index, a loop count, a buffer
// size or a gain loop unchecked. Bytes are switches and pass as they are.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "core/RelaxedValue.h"
#include "dsp/MemberPath.h"

namespace velorin {

template <class Block>
struct FieldRow {
    const char* key;
    void (*clean)(Block& value, const Block& defaults, double low, double high);
    double low;
    double high;
    // Writes v into the field (every element of an array field), converted
    // as a settings text would be: a number that does not fit an integer
    // field is saturated, one that is not a number gives 0.
    void (*assign)(Block& value, double v);
};

// The block's factory values, from its member initialisers.
template <class Block>
inline const Block kBlockDefaults{};

namespace field_rows {

template <class T>
void cleanScalar(T& v, const T& fallback, double low, double high)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v)) v = fallback;
        if (v < static_cast<T>(low)) v = static_cast<T>(low);
        if (v > static_cast<T>(high)) v = static_cast<T>(high);
    } else if constexpr (sizeof(T) > 1) {
        if (v < static_cast<T>(low)) v = static_cast<T>(low);
        if (v > static_cast<T>(high)) v = static_cast<T>(high);
    }
}

template <class T>
void cleanValue(T& v, const T& fallback, double low, double high)
{
    if constexpr (std::is_array_v<T>) {
        for (size_t i = 0; i < std::extent_v<T>; ++i) cleanValue(v[i], fallback[i], low, high);
    } else {
        cleanScalar(v, fallback, low, high);
    }
}

template <auto... Path>
using BlockOf = typename MemberPath<Path...>::Record;

template <auto... Path>
void cleanField(BlockOf<Path...>& value, const BlockOf<Path...>& defaults, double low, double high)
{
    cleanValue(MemberPath<Path...>::in(value), MemberPath<Path...>::in(defaults), low, high);
}

template <class T>
void assignValue(T& field, double v)
{
    if constexpr (std::is_array_v<T>) {
        for (size_t i = 0; i < std::extent_v<T>; ++i) assignValue(field[i], v);
    } else if constexpr (std::is_floating_point_v<T>) {
        field = static_cast<T>(v);
    } else {
        using Limits = std::numeric_limits<T>;
        if (!(v == v))
            field = 0;
        else if (v <= static_cast<double>(Limits::lowest()))
            field = Limits::lowest();
        else if (v >= static_cast<double>(Limits::max()))
            field = Limits::max();
        else
            field = static_cast<T>(v);
    }
}

template <auto... Path>
void assignField(BlockOf<Path...>& value, double v)
{
    assignValue(MemberPath<Path...>::in(value), v);
}

}  // namespace field_rows

// The row of one field (or one array of fields) and its range. The path
// starts at a member of the block and may go on through members and array
// indices.
template <auto... Path>
constexpr FieldRow<field_rows::BlockOf<Path...>> fieldRow(const char* key, double low, double high)
{
    return {key, &field_rows::cleanField<Path...>, low, high, &field_rows::assignField<Path...>};
}

// A switch: no range.
template <auto... Path>
constexpr FieldRow<field_rows::BlockOf<Path...>> switchRow(const char* key)
{
    return {key, &field_rows::cleanField<Path...>, 0.0, 1.0, &field_rows::assignField<Path...>};
}

// The live block copied into `out` (as relaxed loads: the walkers may be
// writing it) and cleaned row by row.
template <class Block, size_t N>
void readSettingsBlock(const Block& live, Block& out, const FieldRow<Block> (&rows)[N])
{
    readRecord(out, live);
    const Block& defaults = kBlockDefaults<Block>;
    for (const FieldRow<Block>& row : rows) row.clean(out, defaults, row.low, row.high);
}

}  // namespace velorin
