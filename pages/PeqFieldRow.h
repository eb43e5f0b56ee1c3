// Page rows of the band values of a parametric equaliser in a settings
// block (dsp/PeqFieldRows.h): the key and the range from the value's row
// in the block's table `Rows`; the row keeps its own bound field (the
// band settings the equaliser follows). A key or a range of the row's own
// stops the compile.
#pragma once

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

#include "dsp/PeqFieldRows.h"
#include "pages/BlockFieldRow.h"

namespace velorin {

namespace peq_field_row {

// Not constexpr: reaching it stops the compile (a band value without a
// row in the table).
inline void theValueHasNoRowInTheTable()
{}

template <const auto& Rows, auto Assign, size_t... I>
consteval size_t indexOf(std::index_sequence<I...>)
{
    size_t found = sizeof...(I);
    ((found = std::is_same_v<field_rows::SameFunction<Rows[I].assign>, field_rows::SameFunction<Assign>> ? I
                                                                                                          : found),
     ...);
    return found;
}

// The row of band value `Member` (element `Band`; -1: a scalar member) of
// the equaliser at `Eq...` in `Rows`.
template <const auto& Rows, auto Member, int Band, auto... Eq>
consteval auto rowOf()
{
    constexpr size_t count = std::size(Rows);
    const size_t index =
        indexOf<Rows, &peq_field_rows::assign<Member, Band, Eq...>>(std::make_index_sequence<count>());
    if (index == count) theValueHasNoRowInTheTable();
    return Rows[index < count ? index : 0];
}

template <const auto& Rows, auto Member, int Band, auto... Eq>
struct BandPath {
    static consteval auto row() { return rowOf<Rows, Member, Band, Eq...>(); }
};

// The loop of the parametric bands numbers its passes 1 .. 6 (pass k is
// band k - 1); index 0, never made, stands on band 0's row.
template <const auto& Rows, auto Member, auto... Eq, size_t... Index>
consteval ParameterRow bandPasses(ParameterRow row, std::index_sequence<Index...>)
{
    return block_field_row::passesFromTableRows<
        BandPath<Rows, Member, (Index == 0 ? 0 : static_cast<int>(Index) - 1), Eq...>...>(row);
}

}  // namespace peq_field_row

// The row of band value `Member` of the equaliser at `Eq...`: element
// `Band` of a value array, or (Band -1) a scalar member.
template <const auto& Rows, auto Member, int Band, auto... Eq>
consteval ParameterRow peqField(ParameterRow row)
{
    return block_field_row::fromRow(row, peq_field_row::rowOf<Rows, Member, Band, Eq...>(), true);
}

// A loop row over the parametric bands (passes 1 .. `Bands`, pass k band
// k - 1) of the value array `Member`: each pass's key and the range from
// its band's row.
template <const auto& Rows, size_t Bands, auto Member, auto... Eq>
consteval ParameterRow peqBands(ParameterRow row)
{
    return peq_field_row::bandPasses<Rows, Member, Eq...>(row, std::make_index_sequence<Bands + 1>());
}

}  // namespace velorin
