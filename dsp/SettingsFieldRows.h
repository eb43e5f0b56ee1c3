// The one description of a settings block: a constexpr table with one row
// per field the module reads, naming the field (by member path), its
// settings key, the control's range, the range the module holds the value
// in and, for a block without member initialisers, its default. The table
// is read by the block's defaults (writeDefaults, or the member initialisers
// with kBlockDefaults), by the module's one copy per block
// (readSettingsBlock) and by the page rows, which name the row of their
// field instead of repeating its key and range (fieldRowOf).
//
// A row names its field by member pointer; an array field is one row whose
// key carries the index as "%d" or "%02d". The read copies the live block
// (which the settings side may write at any time) and then, row by row,
// replaces a number that is not finite by the field's default and holds it
// inside the row's module range, so that nothing a settings file or a
// request can put into the block reaches an index, a loop count, a buffer
// size or a gain loop unchecked. Bytes are switches and pass as they are. A
// kept row (.kept()) only replaces a value that is not finite: its range is
// the control's alone.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>

#include "core/RelaxedValue.h"
#include "dsp/MemberPath.h"

namespace velorin {

// What a row's field holds (every element of an array field alike).
enum class FieldKind : uint8_t { Byte, Integer, Real };

template <class Block>
struct FieldRow {
    const char* key;
    void (*clean)(Block& value, const Block& defaults, double low, double high, bool held);
    // The range the module holds the value in.
    double low;
    double high;
    // Writes v into the field (every element of an array field), converted
    // as a settings text would be: a number that does not fit an integer
    // field is saturated, one that is not a number gives 0.
    void (*assign)(Block& value, double v);
    // The field's value (the first element of an array field) as a number.
    double (*value)(const Block& block) = nullptr;
    // The live field (every element of an array field) into out's, as
    // relaxed loads: the read of a block that is not one plain record.
    void (*copy)(Block& out, const Block& live) = nullptr;
    // The control's range; set (controlRange) when it is not the module's.
    double controlLow = 0.0;
    double controlHigh = 0.0;
    bool controlRange = false;
    bool held = true;  // false: the module takes any finite value
    bool hasDefault = false;
    double defaultValue = 0.0;
    bool ranged = true;   // false: a switch, or a value without a range
    bool cleaned = true;  // false: the module reads the value by its own rules
    FieldKind kind = FieldKind::Real;

    // The range of the control (what a page row shows and a request may set).
    constexpr double rangeLow() const { return controlRange ? controlLow : low; }
    constexpr double rangeHigh() const { return controlRange ? controlHigh : high; }

    // The same row with the module holding the value in [moduleLow, moduleHigh]
    // while the control keeps the row's range.
    constexpr FieldRow heldIn(double moduleLow, double moduleHigh) const
    {
        FieldRow row = *this;
        row.controlLow = rangeLow();
        row.controlHigh = rangeHigh();
        row.controlRange = true;
        row.low = moduleLow;
        row.high = moduleHigh;
        return row;
    }
    // The same row with the range the control's alone: the module takes any
    // finite value.
    constexpr FieldRow kept() const
    {
        FieldRow row = *this;
        row.controlLow = rangeLow();
        row.controlHigh = rangeHigh();
        row.controlRange = true;
        row.held = false;
        return row;
    }
    // The same row with its default (a block whose defaults its table writes).
    constexpr FieldRow byDefault(double value) const
    {
        FieldRow row = *this;
        row.hasDefault = true;
        row.defaultValue = value;
        return row;
    }
};

// The block's factory values, from its member initialisers.
template <class Block>
inline const Block kBlockDefaults{};

namespace field_rows {

template <class T>
void cleanScalar(T& v, const T& fallback, double low, double high, bool held)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v)) v = fallback;
        if (!held) return;
        if (v < static_cast<T>(low)) v = static_cast<T>(low);
        if (v > static_cast<T>(high)) v = static_cast<T>(high);
    } else if constexpr (sizeof(T) > 1) {
        if (!held) return;
        if (v < static_cast<T>(low)) v = static_cast<T>(low);
        if (v > static_cast<T>(high)) v = static_cast<T>(high);
    }
}

template <class T>
void cleanValue(T& v, const T& fallback, double low, double high, bool held)
{
    if constexpr (std::is_array_v<T>) {
        for (size_t i = 0; i < std::extent_v<T>; ++i) cleanValue(v[i], fallback[i], low, high, held);
    } else {
        cleanScalar(v, fallback, low, high, held);
    }
}

template <auto... Path>
using BlockOf = typename MemberPath<Path...>::Record;

template <auto... Path>
void cleanField(BlockOf<Path...>& value, const BlockOf<Path...>& defaults, double low, double high, bool held)
{
    cleanValue(MemberPath<Path...>::in(value), MemberPath<Path...>::in(defaults), low, high, held);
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

// A number row's rule: only a value that is not a number takes the
// fallback; an infinity is held at the range's end.
template <class T>
void cleanNumber(T& v, const T& fallback, double low, double high, bool held)
{
    if constexpr (std::is_array_v<T>) {
        for (size_t i = 0; i < std::extent_v<T>; ++i) cleanNumber(v[i], fallback[i], low, high, held);
    } else {
        static_assert(std::is_floating_point_v<T>, "a number row is a row of a real field");
        if (std::isnan(v)) {
            v = fallback;
            return;
        }
        if (!held) return;
        if (v < static_cast<T>(low)) v = static_cast<T>(low);
        if (v > static_cast<T>(high)) v = static_cast<T>(high);
    }
}

template <auto... Path>
void cleanNumberField(BlockOf<Path...>& value, const BlockOf<Path...>& defaults, double low, double high,
                      bool held)
{
    cleanNumber(MemberPath<Path...>::in(value), MemberPath<Path...>::in(defaults), low, high, held);
}

template <class T>
void copyValue(T& out, const T& live)
{
    if constexpr (std::is_array_v<T>) {
        for (size_t i = 0; i < std::extent_v<T>; ++i) copyValue(out[i], live[i]);
    } else {
        out = readField(live);
    }
}

template <auto... Path>
void copyField(BlockOf<Path...>& out, const BlockOf<Path...>& live)
{
    copyValue(MemberPath<Path...>::in(out), MemberPath<Path...>::in(live));
}

template <auto... Path>
double valueOfField(const BlockOf<Path...>& block)
{
    const auto& field = MemberPath<Path...>::in(block);
    if constexpr (std::is_array_v<std::remove_reference_t<decltype(field)>>)
        return static_cast<double>(field[0]);
    else
        return static_cast<double>(field);
}

// The kind of a field of type T: a real, a byte or a wider integer.
template <typename T>
constexpr FieldKind kindOfType()
{
    if constexpr (std::is_floating_point_v<T>)
        return FieldKind::Real;
    else if constexpr (sizeof(T) == 1)
        return FieldKind::Byte;
    else
        return FieldKind::Integer;
}

template <auto... Path>
constexpr FieldKind kindOf()
{
    return kindOfType<std::remove_all_extents_t<typename MemberPath<Path...>::Type>>();
}

}  // namespace field_rows

// The row of one field (or one array of fields) and its range. The path
// starts at a member of the block and may go on through members and array
// indices.
template <auto... Path>
constexpr FieldRow<field_rows::BlockOf<Path...>> fieldRow(const char* key, double low, double high)
{
    FieldRow<field_rows::BlockOf<Path...>> row{key, &field_rows::cleanField<Path...>, low, high,
                                               &field_rows::assignField<Path...>};
    row.kind = field_rows::kindOf<Path...>();
    row.value = &field_rows::valueOfField<Path...>;
    row.copy = &field_rows::copyField<Path...>;
    return row;
}

// A real field whose infinities the module holds at the range's ends: only
// a value that is not a number takes the field's default.
template <auto... Path>
constexpr FieldRow<field_rows::BlockOf<Path...>> numberRow(const char* key, double low, double high)
{
    FieldRow<field_rows::BlockOf<Path...>> row = fieldRow<Path...>(key, low, high);
    row.clean = &field_rows::cleanNumberField<Path...>;
    return row;
}

// A switch: no range.
template <auto... Path>
constexpr FieldRow<field_rows::BlockOf<Path...>> switchRow(const char* key)
{
    FieldRow<field_rows::BlockOf<Path...>> row{key, &field_rows::cleanField<Path...>, 0.0, 1.0,
                                               &field_rows::assignField<Path...>};
    row.ranged = false;
    row.kind = field_rows::kindOf<Path...>();
    row.value = &field_rows::valueOfField<Path...>;
    row.copy = &field_rows::copyField<Path...>;
    return row;
}

// A value the module takes as it is when finite (no range).
template <auto... Path>
constexpr FieldRow<field_rows::BlockOf<Path...>> finiteRow(const char* key)
{
    FieldRow<field_rows::BlockOf<Path...>> row = fieldRow<Path...>(key, 0.0, 0.0);
    row.ranged = false;
    row.held = false;
    return row;
}

// A value the module reads by its own rules: the copy takes it as it is.
template <auto... Path>
constexpr FieldRow<field_rows::BlockOf<Path...>> plainRow(const char* key)
{
    FieldRow<field_rows::BlockOf<Path...>> row = finiteRow<Path...>(key);
    row.cleaned = false;
    return row;
}

// The rows' defaults written into `block` (a block without member
// initialisers; its constructor calls this).
template <class Block>
void writeDefaults(Block& block, std::span<const FieldRow<Block>> rows)
{
    for (const FieldRow<Block>& row : rows) {
        if (row.hasDefault) row.assign(block, row.defaultValue);
    }
}

// The live block copied into `out` (as relaxed loads: the walkers may be
// writing it) and cleaned row by row.
template <class Block>
void readSettingsBlock(const Block& live, Block& out, std::span<const FieldRow<Block>> rows)
{
    readRecord(out, live);
    const Block& defaults = kBlockDefaults<Block>;
    for (const FieldRow<Block>& row : rows) {
        if (row.cleaned) row.clean(out, defaults, row.low, row.high, row.held);
    }
}
template <class Block, size_t N>
void readSettingsBlock(const Block& live, Block& out, const FieldRow<Block> (&rows)[N])
{
    readSettingsBlock(live, out, std::span<const FieldRow<Block>>(rows));
}

// A block that is not one plain record (an equaliser block with its
// curve): only its rows' fields copied from the live block into `out`, each
// as relaxed loads, then cleaned as above; out's other fields stay.
template <class Block>
void readSettingsFields(const Block& live, Block& out, std::span<const FieldRow<Block>> rows)
{
    const Block& defaults = kBlockDefaults<Block>;
    for (const FieldRow<Block>& row : rows) {
        row.copy(out, live);
        if (row.cleaned) row.clean(out, defaults, row.low, row.high, row.held);
    }
}
template <class Block, size_t N>
void readSettingsFields(const Block& live, Block& out, const FieldRow<Block> (&rows)[N])
{
    readSettingsFields(live, out, std::span<const FieldRow<Block>>(rows));
}

// The same read as a copy returned.
template <class Block, size_t N>
Block readSettings(const Block& live, const FieldRow<Block> (&rows)[N])
{
    Block out;
    readSettingsBlock(live, out, std::span<const FieldRow<Block>>(rows));
    return out;
}

// The table of a block, for the page rows: a block whose page rows name its
// rows declares it beside the block with
//   template <> inline constexpr std::span<const FieldRow<B>> kFieldRows<B> = kBFields;
template <class Block>
inline constexpr std::span<const FieldRow<Block>> kFieldRows{};

// One value outside a block read the same way: the fallback when it is not
// finite; v inside [low, high] (low when v is not a number).
inline float finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}
inline float clampTo(float v, float low, float high)
{
    return v < low || std::isnan(v) ? low : (v > high ? high : v);
}

namespace field_rows {
// Not constexpr: reaching it stops the compile (a field without a row).
inline void theFieldHasNoRowInItsBlocksTable()
{}
}  // namespace field_rows

namespace field_rows {
template <auto Function>
struct SameFunction {};

// The position of the field's row: the row whose assignment is the field's,
// told by template identity, not by comparing addresses (GCC cannot compare
// two functions' addresses in a constant expression under
// -fno-delete-null-pointer-checks, which the sanitizers' null check sets).
template <auto... Path, size_t... I>
consteval size_t rowIndexOf(std::index_sequence<I...>)
{
    using Block = BlockOf<Path...>;
    size_t found = kFieldRows<Block>.size();
    ((found = std::is_same_v<SameFunction<kFieldRows<Block>[I].assign>, SameFunction<&assignField<Path...>>>
                  ? I
                  : found),
     ...);
    return found;
}
}  // namespace field_rows

// The row of a field in its block's table, at compile time.
template <auto... Path>
consteval FieldRow<field_rows::BlockOf<Path...>> fieldRowOf()
{
    using Block = field_rows::BlockOf<Path...>;
    const size_t index = field_rows::rowIndexOf<Path...>(
        std::make_index_sequence<kFieldRows<Block>.size()>());
    if (index == kFieldRows<Block>.size()) field_rows::theFieldHasNoRowInItsBlocksTable();
    return kFieldRows<Block>[index < kFieldRows<Block>.size() ? index : 0];
}

// The row of the field at `Path` as one feature's control of it: the
// feature's key and control range over the range its block holds the value
// in.
template <auto... Path>
consteval FieldRow<field_rows::BlockOf<Path...>> featureControl(const char* key, double low, double high)
{
    FieldRow<field_rows::BlockOf<Path...>> row = fieldRowOf<Path...>();
    row.key = key;
    row.controlLow = low;
    row.controlHigh = high;
    row.controlRange = true;
    return row;
}

// The same for a switch, or a list of choices: the feature's key alone.
template <auto... Path>
consteval FieldRow<field_rows::BlockOf<Path...>> featureControl(const char* key)
{
    FieldRow<field_rows::BlockOf<Path...>> row = fieldRowOf<Path...>();
    row.key = key;
    return row;
}

// A value the module reads by its own rules, with the control's range (for
// the page rows): the copy still takes it as it is.
template <auto... Path>
constexpr FieldRow<field_rows::BlockOf<Path...>> plainRow(const char* key, double low, double high)
{
    FieldRow<field_rows::BlockOf<Path...>> row = fieldRow<Path...>(key, low, high).kept();
    row.cleaned = false;
    return row;
}

// The field at `Path` of the live block read alone as the block's read
// takes it (a relaxed load, cleaned by the field's row): for a reader of
// one value that does not read the whole block.
template <auto... Path>
auto readByRow(const field_rows::BlockOf<Path...>& live)
{
    using Block = field_rows::BlockOf<Path...>;
    constexpr auto row = fieldRowOf<Path...>();
    auto v = readField(MemberPath<Path...>::in(live));
    if (row.cleaned)
        field_rows::cleanValue(v, MemberPath<Path...>::in(kBlockDefaults<Block>), row.low, row.high,
                               row.held);
    return v;
}

// The field at `Path` of `block` held in its row's control range: the read
// of a value the module takes by its own rules (a plain row) where those
// rules are the control's range, written in the row alone.
template <auto... Path>
constexpr auto heldInRow(const field_rows::BlockOf<Path...>& block)
{
    constexpr auto row = fieldRowOf<Path...>();
    using T = typename MemberPath<Path...>::Type;
    return std::clamp(MemberPath<Path...>::in(block), static_cast<T>(row.rangeLow()),
                      static_cast<T>(row.rangeHigh()));
}

// ---- a block type several tables describe ----
//
// A block type with a table per owner (the engine records: each owner's
// instances have a table of their own) has no one table kFieldRows names.
// A module that holds one of its values by a row names the row: a table
// whose row of the field governs the value, or one row constant of the
// field (the row its owner's table lists).

namespace field_rows {
// Not constexpr: reaching it stops the compile (a row that is not the
// field's, or a table without a row of the field).
inline void theRowIsNotTheFields()
{}

template <const auto& Rows, auto... Path, size_t... I>
consteval size_t rowIndexIn(std::index_sequence<I...>)
{
    size_t found = std::size(Rows);
    ((found = std::is_same_v<SameFunction<Rows[I].assign>, SameFunction<&assignField<Path...>>> ? I : found),
     ...);
    return found;
}
}  // namespace field_rows

// The row of the field at `Path` in `Rows` (a table, or one row), at
// compile time.
template <const auto& Rows, auto... Path>
consteval FieldRow<field_rows::BlockOf<Path...>> fieldRowIn()
{
    using Row = FieldRow<field_rows::BlockOf<Path...>>;
    using Given = std::remove_cvref_t<decltype(Rows)>;
    if constexpr (std::is_array_v<Given>) {
        static_assert(std::is_same_v<std::remove_cv_t<std::remove_extent_t<Given>>, Row>,
                      "a table of the field's block");
        constexpr size_t count = std::extent_v<Given>;
        const size_t index = field_rows::rowIndexIn<Rows, Path...>(std::make_index_sequence<count>());
        if (index == count) field_rows::theRowIsNotTheFields();
        return Rows[index < count ? index : 0];
    } else {
        static_assert(std::is_same_v<Given, Row>, "a row of the field's block");
        if (!std::is_same_v<field_rows::SameFunction<Rows.assign>,
                            field_rows::SameFunction<&field_rows::assignField<Path...>>>)
            field_rows::theRowIsNotTheFields();
        return Rows;
    }
}

// heldInRow by the field's row in `Rows`: the field at `Path` of `block`
// held in that row's control range (a NaN passes, as std::clamp lets it).
template <const auto& Rows, auto... Path>
constexpr auto heldInRowOf(const field_rows::BlockOf<Path...>& block)
{
    constexpr auto row = fieldRowIn<Rows, Path...>();
    using T = typename MemberPath<Path...>::Type;
    return std::clamp(MemberPath<Path...>::in(block), static_cast<T>(row.rangeLow()),
                      static_cast<T>(row.rangeHigh()));
}

// The field at `Path` of the live block read alone (a relaxed load) by its
// row in `Rows`: a value that is not finite takes the field's default, and
// the value is held in the row's control range.
template <const auto& Rows, auto... Path>
auto readInRowOf(const field_rows::BlockOf<Path...>& live)
{
    using Block = field_rows::BlockOf<Path...>;
    constexpr auto row = fieldRowIn<Rows, Path...>();
    auto v = readField(MemberPath<Path...>::in(live));
    field_rows::cleanValue(v, MemberPath<Path...>::in(kBlockDefaults<Block>), row.rangeLow(), row.rangeHigh(),
                           true);
    return v;
}

// True when the tables give the member `Field` one control range: a
// module that holds the field of each of their blocks by the first
// table's row asserts it.
template <auto Field, const auto& First, const auto&... Others>
consteval bool sameControlRange()
{
    constexpr auto row = fieldRowIn<First, Field>();
    return ((fieldRowIn<Others, Field>().rangeLow() == row.rangeLow() &&
             fieldRowIn<Others, Field>().rangeHigh() == row.rangeHigh()) &&
            ...);
}

// ---- text fields ----

// The row of a text field (a char array) of a settings block: its settings
// key and the longest text it takes (the field holds that many characters
// and the closing zero). The walkers copy a text into the field bounded by
// its size, and no module cleans a text, so the row has no range and no
// read of its own; the block gives the default (its factory values). An
// array of texts (one per slot) is one row whose key carries the index as
// "%d" or "%02d".
template <class Block>
struct TextFieldRow {
    const char* key;
    int32_t maxLength;
    // The field's (its first text's) characters in `block`, and the size of
    // one text.
    const char* (*text)(const Block& block);
    size_t capacity;
    // The texts of an array field, one after the other (1: a single text).
    size_t count = 1;
};

namespace field_rows {

template <auto Member>
const char* textOfField(const BlockOf<Member>& block)
{
    const auto& field = MemberPath<Member>::in(block);
    if constexpr (std::rank_v<typename MemberPath<Member>::Type> == 2)
        return field[0];
    else
        return field;
}

// Not constexpr: reaching it stops the compile (a text row whose length
// does not leave its field room for the closing zero).
inline void theTextDoesNotFitItsField()
{}

}  // namespace field_rows

// The row of the text field `Member` with its key and maximum length.
template <auto Member>
constexpr TextFieldRow<field_rows::BlockOf<Member>> textRow(const char* key, int32_t maxLength)
{
    using Type = typename MemberPath<Member>::Type;
    static_assert(std::rank_v<Type> == 1 && std::is_same_v<std::remove_extent_t<Type>, char>,
                  "a text row is the row of a char array");
    if (maxLength <= 0 || static_cast<size_t>(maxLength) >= std::extent_v<Type>)
        field_rows::theTextDoesNotFitItsField();
    return {key, maxLength, &field_rows::textOfField<Member>, std::extent_v<Type>};
}

// The row of the array of texts `Member` (a char array per slot): its key,
// numbered per slot, and the longest text of each slot.
template <auto Member>
constexpr TextFieldRow<field_rows::BlockOf<Member>> textArrayRow(const char* key, int32_t maxLength)
{
    using Type = typename MemberPath<Member>::Type;
    static_assert(std::rank_v<Type> == 2 && std::is_same_v<std::remove_all_extents_t<Type>, char>,
                  "a text array row is the row of an array of char arrays");
    if (maxLength <= 0 || static_cast<size_t>(maxLength) >= std::extent_v<Type, 1>)
        field_rows::theTextDoesNotFitItsField();
    return {key, maxLength, &field_rows::textOfField<Member>, std::extent_v<Type, 1>, std::extent_v<Type, 0>};
}

// The text table of a block, for the page rows: a block whose text rows
// name its table's rows declares it beside the block with
//   template <> inline constexpr std::span<const TextFieldRow<B>> kTextFieldRows<B> = kBTexts;
template <class Block>
inline constexpr std::span<const TextFieldRow<Block>> kTextFieldRows{};

namespace field_rows {
// Not constexpr: reaching it stops the compile (a text field without a row).
inline void theTextHasNoRowInItsBlocksTable()
{}

template <auto Member, size_t... I>
consteval size_t textRowIndexOf(std::index_sequence<I...>)
{
    using Block = BlockOf<Member>;
    size_t found = kTextFieldRows<Block>.size();
    ((found = std::is_same_v<SameFunction<kTextFieldRows<Block>[I].text>, SameFunction<&textOfField<Member>>>
                  ? I
                  : found),
     ...);
    return found;
}
}  // namespace field_rows

// The row of a text field in its block's text table, at compile time.
template <auto Member>
consteval TextFieldRow<field_rows::BlockOf<Member>> textRowOf()
{
    using Block = field_rows::BlockOf<Member>;
    constexpr size_t count = kTextFieldRows<Block>.size();
    const size_t index = field_rows::textRowIndexOf<Member>(std::make_index_sequence<count>());
    if (index == count) field_rows::theTextHasNoRowInItsBlocksTable();
    return kTextFieldRows<Block>[index < count ? index : 0];
}

}  // namespace velorin
