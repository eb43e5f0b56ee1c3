// The "Sound" page of Bass EQ.
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_NCME_BASS_SOUND, .viewMask = kMask8, .caption = "Sound",
     .args = {.level = 3}},
    {.cls = RowClass::Hr, .id = ID_OPEN_NCME_BASS_STRENGTH, .viewMask = kMask8, .caption = "Strength"},
    {.cls = RowClass::Hr, .id = ID_OPEN_NCME_BASS_LIMITS, .viewMask = kMask8, .caption = "Limits"},
    {.cls = RowClass::Hr, .id = ID_OPEN_NCME_BASS_LINKING, .viewMask = kMask8, .caption = "Linking"},
    {.cls = RowClass::Hr, .id = ID_OPEN_NCME_BASS_ITU1770, .viewMask = kMask8, .caption = "Side chain"},
    {.cls = RowClass::Hr, .id = ID_OPEN_NCME_BASS_BANDMIX, .viewMask = kMask8, .caption = "Band mix"},
    {.cls = RowClass::Hr, .id = ID_NCME_BASS_SOUND, .viewMask = kMask8, .caption = "Sound"},
    loopRow(kBassEqBands),
    {.cls = RowClass::Float, .id = PARAM_NCME_BASS_channel_linking_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "Channel linking", .label = {"Channel linking band %d", Numbering::IndexPlus1},
     .key = {"NCBhLi%02d", Numbering::IndexPlus1},
     .args = {.kind = TYPE_FLOAT, .decimals = 1, .minimum = 0, .maximum = 32, .scale = 100, .curve = 1,
              .displayScale = 1, .format = "%.1f dB"}, .active = bassBandActive<BassBandRule::BelowLast>},
    {.cls = RowClass::Bool, .id = PARAM_NCME_BASS_itu1770_bass_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "ITU-BS.1770", .label = {"ITU-BS.1770 band %d", Numbering::IndexPlus1},
     .key = {"NCB177%02d", Numbering::IndexPlus1}, .active = bassBandActive<BassBandRule::TargetBand>},
    loopEnd(),
};

}  // namespace

RowTable bassEqSoundRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
