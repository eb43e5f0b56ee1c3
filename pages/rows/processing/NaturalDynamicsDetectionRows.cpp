// The "Detection" page of Natural Dynamics.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/NaturalDynamicsRowKit.h"

namespace velorin {

namespace {

using namespace natural_dynamics_rows;

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_NATURALDYNAMICS_DETECTION, kMask8, 3, nullptr, "Detection"),
    heading(ID_NATURALDYNAMICS_MAIN_BANDS_DETECTION, kMask8, "Level detection"),
    loopRow(kMultibandMaxBands),
    {.cls = RowClass::Float, .id = PARAM_NATURALDYNAMICS_channel_separation_band0, .idStep = 1,
     .viewMask = kMask8, .caption = "Channel separation",
     .label = {"Channel separation band %d", Numbering::IndexPlus1},
     .key = {"NDChSe%2d", Numbering::IndexPlus1},
     .args = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1,
              .displayScale = kShownInPercent, .format = "%.0f%%", .highLabel = "max", .highLabelValue = 1},
     .bound = constant(0.0), .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>},
    {.cls = RowClass::Enum, .id = PARAM_NATURALDYNAMICS_DetectionType_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "Detection type", .label = {"Detection type band %d", Numbering::IndexPlus1},
     .key = {"NDDete%2d", Numbering::IndexPlus1}, .args = {.scale = 20, .list = &detectionTypeOptions},
     .bound = constant(0), .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>},
    tableRanged<&CompressorTypeSettings::lookaheadMs>(
        {.cls = RowClass::Float, .id = PARAM_NATURALDYNAMICS_lookahead_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Look-ahead time", .label = {"Look-ahead time band %d", Numbering::IndexPlus1},
         .key = {"NDLook%2d", Numbering::IndexPlus1},
         .args = {.decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f ms"},
         .bound = constant(0.0), .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    loopEnd(),
};

}  // namespace

RowTable naturalDynamicsDetectionRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
