// What several I/O pages share.
#pragma once

#include <cmath>
#include <cstdio>

#include "chain/ProcessorSettings.h"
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
