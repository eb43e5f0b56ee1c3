// One row per field of a module's settings block: the field (by member
// pointer), its settings key, its default and its range. A block's row table
// is the one place its defaults are written (writeDefaults), and the modules
// read their block through it once per block (readSettings): a value that is
// not a finite number becomes the default, and a field whose value indexes,
// sizes or counts the module's work is clamped to its range; every other
// value is taken as it is. The live block is shared with the control
// thread, so each field is read whole (a relaxed atomic load).
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <span>

namespace velorin {

enum class RangeUse : uint8_t {
    Kept,     // the range is the control's; the module takes any finite value
    Clamped,  // the value indexes, sizes or counts work: clamped to the range
};

template <class Block>
struct SettingRow {
    const char* key = nullptr;
    uint8_t Block::*flag = nullptr;
    int32_t Block::*integer = nullptr;
    float Block::*real = nullptr;
    float defaultValue = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    RangeUse use = RangeUse::Kept;
};

template <class Block>
constexpr SettingRow<Block> flagRow(uint8_t Block::*field, const char* key, uint8_t defaultValue)
{
    SettingRow<Block> row;
    row.key = key;
    row.flag = field;
    row.defaultValue = defaultValue;
    row.minimum = 0.0f;
    row.maximum = 1.0f;
    return row;
}

template <class Block>
constexpr SettingRow<Block> integerRow(int32_t Block::*field, const char* key, int32_t defaultValue,
                                       int32_t minimum, int32_t maximum, RangeUse use)
{
    SettingRow<Block> row;
    row.key = key;
    row.integer = field;
    row.defaultValue = static_cast<float>(defaultValue);
    row.minimum = static_cast<float>(minimum);
    row.maximum = static_cast<float>(maximum);
    row.use = use;
    return row;
}

template <class Block>
constexpr SettingRow<Block> realRow(float Block::*field, const char* key, float defaultValue, float minimum,
                                    float maximum, RangeUse use = RangeUse::Kept)
{
    SettingRow<Block> row;
    row.key = key;
    row.real = field;
    row.defaultValue = defaultValue;
    row.minimum = minimum;
    row.maximum = maximum;
    row.use = use;
    return row;
}

template <class T>
T loadWhole(const T& field)
{
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <class Block>
void writeDefaults(Block& block, std::span<const SettingRow<Block>> rows)
{
    for (const SettingRow<Block>& row : rows) {
        if (row.flag)
            block.*row.flag = static_cast<uint8_t>(row.defaultValue);
        else if (row.integer)
            block.*row.integer = static_cast<int32_t>(row.defaultValue);
        else if (row.real)
            block.*row.real = row.defaultValue;
    }
}

// The row's field of `live` as the module takes it.
template <class Block>
float readReal(const Block& live, const SettingRow<Block>& row)
{
    float v = loadWhole(live.*row.real);
    if (!std::isfinite(v)) return row.defaultValue;
    if (row.use == RangeUse::Clamped) v = v < row.minimum ? row.minimum : (v > row.maximum ? row.maximum : v);
    return v;
}

template <class Block>
int32_t readInteger(const Block& live, const SettingRow<Block>& row)
{
    int32_t v = loadWhole(live.*row.integer);
    if (row.use == RangeUse::Clamped) {
        const int32_t lo = static_cast<int32_t>(row.minimum);
        const int32_t hi = static_cast<int32_t>(row.maximum);
        v = v < lo ? lo : (v > hi ? hi : v);
    }
    return v;
}

// Copies the fields of the rows from `live` into `copy`, as the module takes them.
template <class Block>
void readSettings(const Block& live, Block& copy, std::span<const SettingRow<Block>> rows)
{
    for (const SettingRow<Block>& row : rows) {
        if (row.flag)
            copy.*row.flag = loadWhole(live.*row.flag);
        else if (row.integer)
            copy.*row.integer = readInteger(live, row);
        else if (row.real)
            copy.*row.real = readReal(live, row);
    }
}

// One field of `live` as the module takes it, by its row.
template <class Block>
float readSetting(const Block& live, float Block::*field, std::span<const SettingRow<Block>> rows)
{
    for (const SettingRow<Block>& row : rows) {
        if (row.real == field) return readReal(live, row);
    }
    return loadWhole(live.*field);
}

}  // namespace velorin
