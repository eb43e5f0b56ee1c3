// Short forms of the rows that every page has many of: headings, pages and
// markers.
#pragma once

#include "pages/PageRows.h"

// Row tables name only the fields a row needs (designated initializers); the
// others keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velorin {

constexpr ParameterRow heading(int32_t id, uint64_t viewMask, const char* caption)
{
    ParameterRow row;
    row.cls = RowClass::Hr;
    row.id = id;
    row.viewMask = viewMask;
    row.caption = caption;
    return row;
}

constexpr ParameterRow page(int32_t id, uint64_t viewMask, int32_t level, const char* groupName,
                            const char* caption)
{
    ParameterRow row;
    row.cls = RowClass::Sublevel;
    row.id = id;
    row.viewMask = viewMask;
    row.caption = caption;
    row.args.level = level;
    row.args.groupName = groupName;
    return row;
}

constexpr ParameterRow marker(int32_t id, const char* caption)
{
    ParameterRow row;
    row.cls = RowClass::Begin;
    row.id = id;
    row.viewMask = 0x200000002ull;
    row.caption = caption;
    return row;
}

// The head of a value row: class, id, view mask, settings name, key and
// caption.
constexpr ParameterRow valueRow(RowClass cls, int32_t id, uint64_t viewMask, const char* label,
                                const char* key, const char* caption)
{
    ParameterRow row;
    row.cls = cls;
    row.id = id;
    row.viewMask = viewMask;
    row.label = label;
    row.key = key;
    row.caption = caption;
    return row;
}

// Only created (or run) under a condition.
constexpr ParameterRow when(RowCondition condition, ParameterRow row)
{
    row.created = condition;
    return row;
}

// A heading or parameter with an active rule / flags added.
constexpr ParameterRow withFlags(uint32_t flags, ParameterRow row)
{
    row.flags |= flags;
    return row;
}

constexpr ParameterRow withActive(RowRule rule, ParameterRow row)
{
    row.active = rule;
    return row;
}

constexpr ParameterRow withViewMode(int8_t mode, ParameterRow row)
{
    row.viewMode = mode;
    return row;
}

// View mask words.
constexpr uint64_t kMask1 = 0x100000001ull;
constexpr uint64_t kMask2 = 0x200000002ull;
constexpr uint64_t kMask8 = 0x800000008ull;
constexpr uint64_t kMask20 = 0x2000000020ull;
constexpr uint64_t kMask40 = 0x4000000040ull;
constexpr uint64_t kMask100 = 0x10000000100ull;
constexpr uint64_t kMask200 = 0x20000000200ull;
constexpr uint64_t kMask400 = 0x40000000400ull;
constexpr uint64_t kMaskShown2Edit1 = 0x100000002ull;

// Widget styles of PBool.
constexpr uint8_t kCheckBox = 0;
constexpr uint8_t kSwitch = 1;
constexpr uint8_t kStatusLamp = 2;

// A fraction of 0 to 1 shown in whole per cent.
constexpr RowArgs kPercent = {.decimals = 0,
                              .minimum = 0,
                              .maximum = 1,
                              .scale = 1,
                              .curve = 1,
                              .displayScale = kShownInPercent,
                              .format = "%.0f%%"};

// The arguments of a plain switch and of a plain check box.
constexpr RowArgs kSwitchArgs = {.style = kSwitch};
constexpr RowArgs kCheck = {.style = kCheckBox};

// The decimals code of n decimals with display mode 0x10.
constexpr int32_t decimalsMode10(int32_t n)
{
    return 0x10000000 + n;
}

}  // namespace velorin
