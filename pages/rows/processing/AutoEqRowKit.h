// What several Auto EQ pages share.
#pragma once

#include <cstddef>
#include <utility>

#include "chain/ProcessorSettings.h"
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "pages/rows/processing/ProcessingRules.h"

namespace velorin::auto_eq_rows {

using PS = ProcessorSettings;

namespace band_keys {
template <const auto& Rows, auto Member, size_t First, size_t... Pass>
consteval ParameterRow fromElements(ParameterRow row, std::index_sequence<Pass...>)
{
    // The pass keys are indexed by pass: a pass before `First`, never
    // made, stands on the first made pass's row.
    return block_field_row::passesFromTableRows<
        block_field_row::RowsPath<Rows, Member, static_cast<int>(Pass < First ? First : Pass)>...>(row);
}
}  // namespace band_keys

// A band loop row of the array `Member` of an Auto EQ container (Auto EQ's
// or Bass EQ's) or of Natural Dynamics: pass i, made for passes First .. End - 1, takes the key and
// the range of band i's element row in the container's band table `Rows`.
template <const auto& Rows, auto Member, size_t First = 0, size_t End = kMultibandMaxBands>
consteval ParameterRow bandElementsKeyed(ParameterRow row)
{
    return band_keys::fromElements<Rows, Member, First>(row, std::make_index_sequence<End>());
}

}  // namespace velorin::auto_eq_rows
