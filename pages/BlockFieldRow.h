// A page row that stands for a field of a settings block: the bound field,
// its settings key and (for a control with a range) its range come from the
// row of the field in the block's table (dsp/SettingsFieldRows.h), so the
// page never repeats them. `row` gives the rest (class, id, captions, the
// display arguments); a key or a range it names itself stops the compile.
// The row makers are consteval, so that a row stops the compile wherever it
// is written (a table that is not constexpr would otherwise make it at run
// time, unchecked).
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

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

// The range of `field` (for a ranged control) into `row`; `keyed`: its key
// too. The row marks that it names its table row.
template <class Block>
constexpr ParameterRow fromRow(ParameterRow row, const FieldRow<Block>& field, bool keyed)
{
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

// The same from the row of the field at `Path` in its block's table.
template <auto... Path>
constexpr ParameterRow fromTableRow(ParameterRow row, bool keyed)
{
    return fromRow(row, fieldRowOf<Path...>(), keyed);
}

// Whether `key` gives `expected` in pass `pass` of its loop (a key with its
// number as "%d").
constexpr bool keyOfPass(const RowText& key, int32_t pass, const char* expected)
{
    int32_t number = -1;
    switch (key.numbering) {
    case Numbering::Index: number = pass; break;
    case Numbering::IndexPlus1: number = pass + 1; break;
    case Numbering::IndexPlus2: number = pass + 2; break;
    default: break;
    }
    if (key.text == nullptr || number < 0 || expected == nullptr) return false;
    char digits[12] = {};
    int32_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    const char* k = key.text;
    const char* e = expected;
    for (; *k != '\0'; ++k) {
        if (k[0] == '%' && k[1] == 'd') {
            for (int32_t i = count - 1; i >= 0; --i) {
                if (*e++ != digits[i]) return false;
            }
            ++k;
        } else if (*e++ != *k) {
            return false;
        }
    }
    return *e == '\0';
}

// Not constexpr: reaching it stops the compile (a loop row's pass does not
// carry the key of the control row it names).
inline void thePassDoesNotCarryItsControlsKey()
{}

// The table row of the field at `Path` (a member, or a path through
// members and array indices): one field of a loop row's passes.
template <auto... Path>
struct TablePath {
    static consteval auto row() { return fieldRowOf<Path...>(); }
};

// Not constexpr: reaching it stops the compile (a field without a row in
// the feature's table).
inline void theFieldHasNoRowInTheFeaturesTable()
{}

// The position of the row of the field at `Path` in `Rows` (told by the
// row's assignment, as fieldRowOf tells it).
template <const auto& Rows, auto... Path, size_t... I>
consteval size_t rowIndexIn(std::index_sequence<I...>)
{
    size_t found = sizeof...(I);
    ((found = std::is_same_v<field_rows::SameFunction<Rows[I].assign>,
                             field_rows::SameFunction<&field_rows::assignField<Path...>>>
                  ? I
                  : found),
     ...);
    return found;
}

// The row of the field at `Path` in the table `Rows` of one of the features
// that share a block (and the block's table), at compile time.
template <const auto& Rows, auto... Path>
consteval auto rowIn()
{
    constexpr size_t count = std::size(Rows);
    const size_t index = rowIndexIn<Rows, Path...>(std::make_index_sequence<count>());
    if (index == count) theFieldHasNoRowInTheFeaturesTable();
    return Rows[index < count ? index : 0];
}

// The row of the field at `Path` in `Rows`: one field of a loop row's passes.
template <const auto& Rows, auto... Path>
struct RowsPath {
    static consteval auto row() { return rowIn<Rows, Path...>(); }
};

// Not constexpr: reaching it stops the compile (the passes of one loop row
// stand for fields whose controls' ranges differ).
inline void thePassesTableRowsDisagree()
{}

// The key of pass `c.index` of a loop row: the key of the table row of the
// pass's field (null past the last field).
template <class... Fields>
const char* passKey(const RowContext& c)
{
    static constexpr const char* kKeys[] = {Fields::row().key...};
    return c.index >= 0 && static_cast<size_t>(c.index) < sizeof...(Fields) ? kKeys[c.index] : nullptr;
}

// A loop row whose pass i stands for the i-th of `Fields`: each pass's key
// from its field's table row, the range from the rows (one range for all).
template <class... Fields>
constexpr ParameterRow passesFromTableRows(ParameterRow row)
{
    constexpr auto rows = std::array{Fields::row()...};
    for (const auto& field : rows) {
        // A key's first character, not its address, is what a constant
        // expression may test in every build (a sanitizer's build keeps null
        // checks of addresses for run time): a row without a key stops the
        // compile here.
        if (field.key[0] == '\0' || field.ranged != rows[0].ranged ||
            field.rangeLow() != rows[0].rangeLow() || field.rangeHigh() != rows[0].rangeHigh())
            thePassesTableRowsDisagree();
    }
    if (row.key.text != nullptr || row.key.computed != nullptr) thePageRowRepeatsItsTableRow();
    row.key = RowText(&passKey<Fields...>);
    if (rows[0].ranged && classHasRange(row.cls)) {
        if (row.args.minimum != 0.0 || row.args.maximum != 0.0) thePageRowRepeatsItsTableRow();
        row.args.minimum = rows[0].rangeLow();
        row.args.maximum = rows[0].rangeHigh();
    }
    row.namesTableRow = true;
    return row;
}

// Pass c.index's member of the settings block `Block` (null past the last).
template <auto Block, auto... Members>
auto* passMember(const RowContext& c)
{
    static constexpr auto kMembers = std::array{Members...};
    using Result = decltype(&((c.sources.settings->*Block).*kMembers[0]));
    if (c.sources.settings == nullptr || c.index < 0 || static_cast<size_t>(c.index) >= kMembers.size())
        return static_cast<Result>(nullptr);
    return &((c.sources.settings->*Block).*kMembers[c.index]);
}

}  // namespace block_field_row

namespace block_field_row {

// The field at `Path` of the settings block `Block`.
template <auto Block, auto... Path>
auto* pathMember(const RowContext& c)
{
    using Result = decltype(&MemberPath<Path...>::in(c.sources.settings->*Block));
    return c.sources.settings != nullptr ? &MemberPath<Path...>::in(c.sources.settings->*Block)
                                         : static_cast<Result>(nullptr);
}

}  // namespace block_field_row

// The row of the field at `Path` (a member, or a member and array indices)
// of the settings block `Block` of the processor settings.
template <auto Block, auto... Path>
consteval ParameterRow blockField(ParameterRow row)
{
    row = block_field_row::fromTableRow<Path...>(row, true);
    if constexpr (sizeof...(Path) == 1)
        row.bound = settingsField<Block, Path...>();
    else
        row.bound = field<&block_field_row::pathMember<Block, Path...>>();
    return row;
}

// The row of the text field `Member` of the settings block `Block`: its key
// and maximum length from the field's row in the block's text table
// (textRowOf), bound to the field; a key or a length of the row's own stops
// the compile.
template <auto Block, auto Member>
consteval ParameterRow blockText(ParameterRow row)
{
    constexpr auto text = textRowOf<Member>();
    if (row.key.text != nullptr || row.key.computed != nullptr || row.args.maxLength != 0)
        block_field_row::thePageRowRepeatsItsTableRow();
    row.key = text.key;
    row.args.maxLength = text.maxLength;
    row.bound = settingsField<Block, Member>();
    row.namesTableRow = true;
    return row;
}

// The row of one of the controls of a field that several controls write:
// key and range of row `Index` of the field's control table `Controls`;
// the row keeps its own bound field.
template <const auto& Controls, size_t Index>
consteval ParameterRow controlRow(ParameterRow row)
{
    return block_field_row::fromRow(row, Controls[Index], true);
}

// The same for a loop row (its key numbered per pass) whose pass `Pass` is
// that control: the range from the control's row, the key stays the loop's
// and must give the control's key in that pass.
template <const auto& Controls, size_t Index, int32_t Pass>
consteval ParameterRow controlPass(ParameterRow row)
{
    if (!block_field_row::keyOfPass(row.key, Pass, Controls[Index].key))
        block_field_row::thePassDoesNotCarryItsControlsKey();
    const RowText key = row.key;
    row.key = RowText();
    row = block_field_row::fromRow(row, Controls[Index], true);
    row.key = key;
    return row;
}

// A shared argument list on a row that names its table row: the list
// without its range, which the table row gives.
constexpr RowArgs rangeFromTableRow(RowArgs args)
{
    args.minimum = 0.0;
    args.maximum = 0.0;
    return args;
}

// The row of `Member` of element `Index` of a settings block array. A table
// that serves several instances carries the keys of the first: the others
// name their own key and take the range alone.
template <auto Block, size_t Index, auto Member>
consteval ParameterRow instanceField(ParameterRow row)
{
    row = block_field_row::fromTableRow<Member>(row, Index == 0);
    row.bound = settingsInstanceField<Block, Index, Member>();
    return row;
}

// A loop row whose pass i stands for the i-th of `Members` of the settings
// block `Block` (fields of one kind): each pass's key and bound field are
// its member's, the range the one their table rows give.
template <auto Block, auto... Members>
consteval ParameterRow passFields(ParameterRow row)
{
    row = block_field_row::passesFromTableRows<block_field_row::TablePath<Members>...>(row);
    row.bound = field<&block_field_row::passMember<Block, Members...>>();
    return row;
}

// The same for a loop row whose fields the walkers' rules locate: pass i
// takes the key of element i of the array field `Member` (one table row
// per element), the range the one the rows give.
template <auto Member, size_t... Index>
consteval ParameterRow elementsKeyed(ParameterRow row, std::index_sequence<Index...>)
{
    // The tables name array elements by int indices.
    return block_field_row::passesFromTableRows<
        block_field_row::TablePath<Member, static_cast<int>(Index)>...>(row);
}

// A row whose field the walkers' rules locate (their own conversion): the
// key and the range of the table row of the field at `Path` (a member, or
// a path through members and array indices), and no bound field of its own.
template <auto... Path>
consteval ParameterRow tableKeyed(ParameterRow row)
{
    return block_field_row::fromTableRow<Path...>(row, true);
}

// A row of one of several features that share a block and its table (the
// spectral worker's): the key and the range of the row of the field at
// `Path` in the feature's own table `Rows`; the walkers' rules locate the
// field.
template <const auto& Rows, auto... Path>
consteval ParameterRow featureKeyed(ParameterRow row)
{
    return block_field_row::fromRow(row, block_field_row::rowIn<Rows, Path...>(), true);
}

// A row of a field of the block at `Block` whose type serves several
// features (so that the type has no table of its own): its key and range
// from the field's row in the feature's table `Rows`, bound to the field; a
// key or a range of the row's own stops the compile.
template <auto Block, const auto& Rows, auto Member>
consteval ParameterRow featureField(ParameterRow row)
{
    row = featureKeyed<Rows, Member>(row);
    row.bound = settingsField<Block, Member>();
    return row;
}

// A control of its own on a field of the block at `Block`: its key from the
// control's row in `Controls`, the field bound through its row in the
// block's table (as the field's other control is).
template <const auto& Controls, auto Block, auto Member>
consteval ParameterRow ownControl(ParameterRow row)
{
    ParameterRow probe{};
    probe.cls = row.cls;
    probe = blockField<Block, Member>(probe);
    row = featureKeyed<Controls, Member>(row);
    row.bound = probe.bound;
    return row;
}

// The same for a loop row: pass i takes the key of the row of element i
// of the array field `Member` in `Rows`, the range the one the rows give.
template <const auto& Rows, auto Member, size_t... Index>
consteval ParameterRow featureElementsKeyed(ParameterRow row, std::index_sequence<Index...>)
{
    return block_field_row::passesFromTableRows<
        block_field_row::RowsPath<Rows, Member, static_cast<int>(Index)>...>(row);
}

// The same for a row of an instance whose keys are not its table's: the
// range alone.
template <auto... Path>
consteval ParameterRow tableRanged(ParameterRow row)
{
    return block_field_row::fromTableRow<Path...>(row, false);
}

}  // namespace velorin
