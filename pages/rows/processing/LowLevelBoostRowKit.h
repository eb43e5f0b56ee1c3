// What the Low Level Boost pages share.
#pragma once

#include "chain/ProcessorSettings.h"
#include "dynamics/AgcEngineFieldRows.h"
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "pages/rows/processing/ProcessingRules.h"

namespace velorin::low_level_boost_rows {

using PS = ProcessorSettings;

// The row of `Member` of the engine record at `Block`: its key and range
// from the member's row in the record's table `Rows`
// (dynamics/AgcEngineFieldRows.h); a key or a range of the row's own stops
// the compile.
template <auto Block, const auto& Rows, auto Member>
consteval ParameterRow recordField(ParameterRow row)
{
    return featureField<Block, Rows, Member>(row);
}

}  // namespace velorin::low_level_boost_rows
