// The "Sound" page of Auto EQ.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/AutoEqRowKit.h"

namespace velorin {

namespace {

using namespace auto_eq_rows;

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_NCME_SOUND, kMask8, 3, nullptr, "Sound"),
    heading(ID_OPEN_NCME_STRENGTH, kMask8, "Strength"),
    heading(ID_OPEN_NCME_LIMITS, kMask8, "Limits"),
    heading(ID_OPEN_NCME_LINKING, kMask8, "Behavior"),
    heading(ID_OPEN_NCME_ITU1770, kMask8, "Side chain"),
    heading(ID_OPEN_NCME_BANDMIX, kMask8, "Band mix"),
    heading(ID_NCME_SOUND, kMask8, "Sound"),
    loopRow(kMultibandMaxBands),
    {.cls = RowClass::Float, .id = PARAM_NCME_channel_linking_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "Channel linking", .label = {"Channel linking band %d", Numbering::IndexPlus1},
     .key = {"NCMhLi%2d", Numbering::IndexPlus1},
     .args = {.decimals = 1, .minimum = 0, .maximum = 32, .scale = 100, .curve = 1,
              .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32},
     .bound = constant(0.0), .active = bandInUse<PARAM_NCME_Bands>},
    {.cls = RowClass::Bool, .id = PARAM_NCME_itu1770_bass_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "ITU-BS.1770", .label = {"ITU-BS.1770 band %d", Numbering::IndexPlus1},
     .key = {"NCM177%2d", Numbering::IndexPlus1}, .args = kCheck, .bound = constant(0),
     .active = bandInUse<PARAM_NCME_Bands>},
    loopEnd(),
};

}  // namespace

RowTable autoEqSoundRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
