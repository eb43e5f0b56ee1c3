// A page row that stands for a field of a settings block: the bound field,
// its settings key and (for a control with a range) its range come from the
// row of the field in the block's table (dsp/SettingsFieldRows.h), so the
// page never repeats them. `row` gives the rest (class, id, captions, the
// display arguments); a key or a range it names itself stops the compile.
#pragma once

#include <cstddef>

#include "dsp/SettingsFieldRows.h"
#include "pages/PageRows.h"

namespace velorin {

namespace block_field_row {

constexpr bool classHasRange(RowClass cls)
{
    switch (cls) {
    case RowClass::Float:
    case RowClass::FloatDb:
    case RowClass::FloatInvDisp:
    case RowClass::FloatRev:
    case RowClass::Int: return true;
    default: return false;
    }
}

// Not constexpr: reaching it stops the compile (a page row that repeats
// what its field's table row gives).
inline void thePageRowRepeatsItsTableRow()
{}

// The table row's range (for a ranged control) into `row`; `keyed`: its key
// too. The row marks that it names its table row.
template <auto... Path>
constexpr ParameterRow fromTableRow(ParameterRow row, bool keyed)
{
    constexpr FieldRow<field_rows::BlockOf<Path...>> field = fieldRowOf<Path...>();
    if (keyed) {
        if (row.key.text != nullptr || field.key == nullptr) thePageRowRepeatsItsTableRow();
        row.key = field.key;
    }
    if (field.ranged && classHasRange(row.cls)) {
        if (row.args.minimum != 0.0 || row.args.maximum != 0.0) thePageRowRepeatsItsTableRow();
        row.args.minimum = field.rangeLow();
        row.args.maximum = field.rangeHigh();
    }
    row.namesTableRow = true;
    return row;
}

}  // namespace block_field_row

// The row of `Member` of the settings block `Block` of the processor
// settings.
template <auto Block, auto Member>
constexpr ParameterRow blockField(ParameterRow row)
{
    row = block_field_row::fromTableRow<Member>(row, true);
    row.bound = settingsField<Block, Member>();
    return row;
}

// The row of `Member` of element `Index` of a settings block array. A table
// that serves several instances carries the keys of the first: the others
// name their own key and take the range alone.
template <auto Block, size_t Index, auto Member>
constexpr ParameterRow instanceField(ParameterRow row)
{
    row = block_field_row::fromTableRow<Member>(row, Index == 0);
    row.bound = settingsInstanceField<Block, Index, Member>();
    return row;
}

// A row whose field the walkers' rules locate (their own conversion): the
// key and the range of the table row of the field at `Path` (a member, or
// a path through members and array indices), and no bound field of its own.
template <auto... Path>
constexpr ParameterRow tableKeyed(ParameterRow row)
{
    return block_field_row::fromTableRow<Path...>(row, true);
}

// The same for a row of an instance whose keys are not its table's: the
// range alone.
template <auto... Path>
constexpr ParameterRow tableRanged(ParameterRow row)
{
    return block_field_row::fromTableRow<Path...>(row, false);
}

}  // namespace velorin
