// What several bass, highs, limiting and clipping pages share: the harmonic
// captions and the meter arguments (style, range, offset, grid, sub-step,
// bytes, colour).
#pragma once

#include <cstddef>
#include <utility>

#include "chain/ProcessorSettings.h"
#include "pages/AudioPageRules.h"
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"

namespace velorin::bass_highs_rows {

constexpr char kMaximumHarmonic[] = "Maximum harmonic x%d";
constexpr char kMaximumLevel[] = "Maximum level x%d";
constexpr MeterArgs kMeter2 = {.style = 0, .range = 0, .offset = 0, .grid = -1, .subStep = -1, .byteA = 1,
                               .byteB = 1, .colour = 12, .value64 = 0, .intValue = -1, .byteC = 0};
constexpr MeterArgs kMeter5 = {.style = 1, .range = -24, .offset = 0, .grid = 6, .subStep = 1, .byteA = 0,
                               .byteB = 0, .colour = 19, .value64 = 0, .intValue = -1, .byteC = 0};
constexpr MeterArgs kMeter6 = {.range = -24, .offset = 0, .grid = 6, .subStep = 1, .flag = 0};

namespace harmonic_rows {
template <const auto& Rows, auto Member, int First, int Step, size_t... Pass>
consteval ParameterRow passes(ParameterRow row, std::index_sequence<Pass...>)
{
    return block_field_row::passesFromTableRows<
        block_field_row::RowsPath<Rows, Member, First + Step * static_cast<int>(Pass)>...>(row);
}
}  // namespace harmonic_rows

// A loop row over `Count` harmonics' levels (the walkers' rules locate
// each pass's element): pass i takes the key and the range of the row of
// element First + Step x i of the level array `Member` in `Rows`; a key
// or a range of the row's own stops the compile.
template <const auto& Rows, auto Member, int Count, int First, int Step>
consteval ParameterRow harmonicLevels(ParameterRow row)
{
    return harmonic_rows::passes<Rows, Member, First, Step>(row, std::make_index_sequence<Count>());
}

}  // namespace velorin::bass_highs_rows
