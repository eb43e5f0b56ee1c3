// What several I/O pages share.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "chain/ProcessorSettings.h"
#include "pages/BlockFieldRow.h"
#include "pages/PageActions.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "params/PInt.h"
#include "params/PListManager.h"

namespace velorin::io_rows {

using Codec = CodecDestinationSettings;

template <char (ParSet::*Text)[ParSet::kStatusTextSize]>
char (*statusText(const RowContext& c))[ParSet::kStatusTextSize]
{
    return &(c.parSet.*Text);
}

// A row saved in save mode `mode`.
constexpr ParameterRow withSaveMode(int8_t mode, ParameterRow row)
{
    row.saveMode = mode;
    return row;
}

// A row with a post-row action.
constexpr ParameterRow withAfter(RowAction action, ParameterRow row)
{
    row.after = action;
    return row;
}

constexpr ParameterRow codecRow(RowClass cls, int32_t id, const char* label, const char* key, const char* caption,
                                Binding bound)
{
    return {.cls = cls, .id = id, .viewMask = kMask20, .caption = caption, .label = label, .key = key,
            .bound = bound};
}

constexpr ParameterRow codecEnum(int32_t id, const char* label, const char* key, const char* caption,
                                 const OptionList* list, double scale, Binding bound, RowRule active = nullptr)
{
    ParameterRow row = codecRow(RowClass::Enum, id, label, key, caption, bound);
    row.args.list = list;
    row.args.scale = scale;
    row.active = active;
    return row;
}

constexpr ParameterRow codecText(int32_t id, const char* label, const char* key, const char* caption,
                                 int32_t maxLength, Binding bound)
{
    ParameterRow row = codecRow(RowClass::String, id, label, key, caption, bound);
    row.args.maxLength = maxLength;
    row.args.format = "%s";
    return row;
}

// A text row whose key, maximum length and field its table row gives
// (blockText).
constexpr ParameterRow codecText(int32_t id, const char* label, const char* caption)
{
    return codecText(id, label, nullptr, caption, 0, {});
}

constexpr ParameterRow codecCheck(int32_t id, const char* label, const char* key, const char* caption, Binding bound,
                                  uint8_t style = kCheckBox, RowRule active = nullptr)
{
    ParameterRow row = codecRow(RowClass::Bool, id, label, key, caption, bound);
    row.args.style = style;
    row.active = active;
    return row;
}

// ---- the codec block's fields by their table rows ----

namespace codec_row {

// Not constexpr: reaching it stops the compile (a loop row of the
// destination slots that names a field of one value, not of one per slot).
inline void theFieldIsNotOnePerSlot()
{}

// (A key's characters, not its address, are what a constant expression may
// test in every build: a sanitizer's build keeps null checks for run time.)
constexpr bool numberedPerSlot(const char* key)
{
    for (; *key != '\0'; ++key) {
        if (*key == '%') return true;
    }
    return false;
}

// The element First + c.index of the array field `Member` of the codec block
// (null past its last).
template <auto Member, int First>
auto* codecElement(const RowContext& c)
{
    using Result = decltype(&(c.sources.settings->codec.*Member)[0]);
    constexpr int kElements = static_cast<int>(std::extent_v<typename MemberPath<Member>::Type>);
    const int element = First + c.index;
    return c.sources.settings != nullptr && c.index >= 0 && element < kElements
               ? &(c.sources.settings->codec.*Member)[element]
               : static_cast<Result>(nullptr);
}

template <auto Member, int First, size_t... Pass>
consteval ParameterRow elementPasses(ParameterRow row, std::index_sequence<Pass...>)
{
    row = block_field_row::passesFromTableRows<
        block_field_row::TablePath<Member, First + static_cast<int>(Pass)>...>(row);
    row.bound = field<&codecElement<Member, First>>();
    return row;
}

}  // namespace codec_row

// A loop row over the destination slots of the codec field `Member` (an
// array, a value per slot): its key, numbered per slot, and its range (a
// number typed in takes the range as its set range) from the field's table
// row, bound to the slot's element; a key or a range of the row's own stops
// the compile.
template <auto Member>
consteval ParameterRow destinationField(ParameterRow row)
{
    constexpr auto field = fieldRowOf<Member>();
    if (!codec_row::numberedPerSlot(field.key)) codec_row::theFieldIsNotOnePerSlot();
    if (row.key.text != nullptr || row.key.computed != nullptr) block_field_row::thePageRowRepeatsItsTableRow();
    row = block_field_row::fromRow(row, field, false);
    row.key = RowText(field.key, Numbering::Index);
    if (row.cls == RowClass::Dec && field.ranged) {
        if (row.args.setMinimum != INT64_MIN || row.args.setMaximum != INT64_MIN)
            block_field_row::thePageRowRepeatsItsTableRow();
        row.args.setMinimum = static_cast<int64_t>(field.rangeLow());
        row.args.setMaximum = static_cast<int64_t>(field.rangeHigh());
    }
    row.bound = settingsArray<&ProcessorSettings::codec, Member>();
    return row;
}

// The same for a text of the destination slots: key and maximum length from
// the text's row in the codec's text table.
template <auto Member>
consteval ParameterRow destinationText(ParameterRow row)
{
    constexpr auto text = textRowOf<Member>();
    if (text.count < 2 || !codec_row::numberedPerSlot(text.key)) codec_row::theFieldIsNotOnePerSlot();
    if (row.key.text != nullptr || row.key.computed != nullptr || row.args.maxLength != 0)
        block_field_row::thePageRowRepeatsItsTableRow();
    row.key = RowText(text.key, Numbering::Index);
    row.args.maxLength = text.maxLength;
    row.bound = settingsArray<&ProcessorSettings::codec, Member>();
    row.namesTableRow = true;
    return row;
}

// A loop row of `Count` passes whose pass i stands for element First + i of
// the codec's array field `Member`, one table row per element: each pass's
// key from its element's row, bound to the element.
template <auto Member, int First, size_t Count>
consteval ParameterRow codecElements(ParameterRow row)
{
    return codec_row::elementPasses<Member, First>(row, std::make_index_sequence<Count>());
}

constexpr ParameterRow button(int32_t id, uint64_t mask, const char* caption, void (*action)(void*, int),
                              ActionContext context)
{
    ParameterRow row;
    row.cls = RowClass::Button;
    row.id = id;
    row.viewMask = mask;
    row.caption = caption;
    row.args.kind = TYPE_BUTTON;
    row.args.action = action;
    row.args.context = context;
    return row;
}

}  // namespace velorin::io_rows
