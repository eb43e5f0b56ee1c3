// The "Zezararoze FM" page of the Advanced Clipper.
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::ClipperCommon),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_LOUDNESS_TREVIK, .viewMask = kMask8,
     .caption = "Zezararoze FM", .args = {.level = 3}},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPTREVIK, .viewMask = kMask8,
     .caption = "Zezararoze (same as under FM MPX)"},
    {.cls = RowClass::Hr, .id = ID_OPEN_TREVIK_CPU, .viewMask = kMask8, .caption = "Zezararoze CPU usage"},
    {.cls = RowClass::Float, .id = PARAM_clipper_zezararoze_amplification, .viewMask = kMask8,
     .caption = "Zezararoze output level (if no MPX output)",
     .label = "Extra loudness - Zezararoze output level (if no MPX output)", .key = "LdTrvkLv",
     .args = {.kind = TYPE_FLOAT, .decimals = 1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1,
              .displayScale = 100, .format = "%.1f%%"}, .flags = kNoSettingsEntry},
    {.cls = RowClass::Bool, .id = PARAM_trevik_skip_smoothing, .viewMask = kMask8,
     .caption = "Skip smoothing (less strict)", .label = "Extra loudness - Zezararoze - CPU - skip smoothing",
     .key = "LdTrvkSm", .flags = kNoSettingsEntry},
    {.cls = RowClass::Bool, .id = PARAM_trevik_faster_smoothing, .viewMask = kMask8,
     .caption = "Sloppy smoothing (lower audio quality)",
     .label = "Extra loudness - Zezararoze - CPU - faster smoothing", .key = "LdTrvkFS",
     .flags = kNoSettingsEntry},
};

}  // namespace

RowTable advancedClipperZezararozeFmRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
