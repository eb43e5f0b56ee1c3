// A walker rule that binds a page row to a field of a settings block
// through the field's row in the block's table (dsp/SettingsFieldRows.h),
// as blockField does for a page row: a field without a row stops the
// compile, so a rule-bound control always has the key and range the table
// gives (its page row takes them with tableKeyed, featureKeyed or
// tableRanged, pages/BlockFieldRow.h).
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "chain/ProcessorSettings.h"
#include "pages/BlockFieldRow.h"
#include "pages/PageRows.h"

namespace velorin {

namespace table_field_rule {

// Pass c.index's element of the array field at `Path` of the settings
// block `Block` (null past the array's end).
template <auto Block, auto... Path>
auto* pathElement(const RowContext& c)
{
    using Array = typename MemberPath<Path...>::Type;
    using Result = decltype(&MemberPath<Path...>::in(c.sources.settings->*Block)[0]);
    if (c.sources.settings == nullptr || c.index < 0 || static_cast<size_t>(c.index) >= std::extent_v<Array>)
        return static_cast<Result>(nullptr);
    return &MemberPath<Path...>::in(c.sources.settings->*Block)[c.index];
}

template <auto Block, auto... Path>
constexpr Binding pathBinding()
{
    if constexpr (sizeof...(Path) == 1)
        return settingsField<Block, Path...>();
    else
        return field<&block_field_row::pathMember<Block, Path...>>();
}

}  // namespace table_field_rule

// The field at `Path` (a member, or a path through members and array
// indices) of the settings block `Block`, by its row in the block's table.
template <auto Block, auto... Path>
consteval Binding tableField()
{
    static_cast<void>(fieldRowOf<Path...>());
    return table_field_rule::pathBinding<Block, Path...>();
}

// The same for a block whose features share its table (or a table of
// their own, `Rows`): the field's row in `Rows`.
template <const auto& Rows, auto Block, auto... Path>
consteval Binding featureField()
{
    static_cast<void>(block_field_row::rowIn<Rows, Path...>());
    return table_field_rule::pathBinding<Block, Path...>();
}

// A field of one record of a family inside a settings block (a band or a
// stage, at `Record`), by the field's row in the records' one table.
template <auto Block, auto Member, auto... Record>
consteval Binding recordField()
{
    static_cast<void>(fieldRowOf<Member>());
    return field<&block_field_row::pathMember<Block, Record..., Member>>();
}

// A loop row whose pass i stands for element i of the array field at
// `Path` of `Block`, by the array's row in `Rows`.
template <const auto& Rows, auto Block, auto... Path>
consteval Binding featureElements()
{
    static_cast<void>(block_field_row::rowIn<Rows, Path...>());
    return field<&table_field_rule::pathElement<Block, Path...>>();
}

// The same for an array whose elements each have a row of their own in
// `Rows` (elements 0 .. Count - 1).
template <const auto& Rows, auto Block, auto Member, size_t Count>
consteval Binding featureElementRows()
{
    []<size_t... I>(std::index_sequence<I...>) {
        (static_cast<void>(block_field_row::rowIn<Rows, Member, static_cast<int>(I)>()), ...);
    }(std::make_index_sequence<Count>());
    return field<&table_field_rule::pathElement<Block, Member>>();
}

// The same by the elements' rows in their block's table.
template <auto Block, auto Member, size_t Count>
consteval Binding tableElementRows()
{
    []<size_t... I>(std::index_sequence<I...>) {
        (static_cast<void>(fieldRowOf<Member, static_cast<int>(I)>()), ...);
    }(std::make_index_sequence<Count>());
    return field<&table_field_rule::pathElement<Block, Member>>();
}

// The same by the array's row in its block's table.
template <auto Block, auto... Path>
consteval Binding tableElements()
{
    static_cast<void>(fieldRowOf<Path...>());
    return field<&table_field_rule::pathElement<Block, Path...>>();
}

}  // namespace velorin
