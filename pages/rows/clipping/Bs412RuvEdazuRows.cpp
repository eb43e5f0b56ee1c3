// The "Ruv Edazu" page of the BS412 limiter.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::Bs412),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_SINGLEBAND_412, .viewMask = kMask8, .caption = "Ruv Edazu",
     .args = {.level = 3}},
    {.cls = RowClass::Hr, .id = ID_OPEN_SINGLE_GEN2_412, .viewMask = kMask8, .caption = "Ruv edazu"},
    {.cls = RowClass::Bool, .id = PARAM_Singleband2_on_412, .viewMask = kMask8,
     .caption = "Ruv Edazu compressor", .label = "Hot Compressor Enabled", .key = "Bi2Enab",
     .args = kSwitchArgs},
    {.cls = RowClass::Hr, .id = ID_OPEN_SINGLEBAND2_QUICKADJUST_412, .viewMask = kMask8,
     .caption = "Quick adjust"},
    {.cls = RowClass::FloatDb, .id = PARAM_Singleband2_DensityDrive_412, .viewMask = kMask8,
     .caption = "Density", .label = "Hot Compressor Density", .key = "Bi2Dens",
     .args = {.decimals = 1, .minimum = 0.25, .maximum = 4, .scale = 1024, .curve = 2.5, .reference = 1,
              .displayScale = kShownAsIs, .format = "%+.1f dB"}, .bound = constant(0.25)},
    {.cls = RowClass::DisplayTwo, .id = ID_Singleband_OutBar3_412, .viewMask = kMask8, .caption = "",
     .args = {.meter = atEntry(kMeter5, 107, 108)}, .flags = kFollowBypass},
    {.cls = RowClass::DisplayDbs, .id = ID_Singleband_OutBar3_412_DBS, .viewMask = kMask8,
     .args = {.meter = kMeter6}, .flags = kFollowBypass},
    {.cls = RowClass::Hr, .id = ID_OPEN_SINGLE_SPEEDS3_412, .viewMask = kMask8, .caption = "Levels"},
    {.cls = RowClass::FloatDb, .id = PARAM_Singleband2_amplification_412, .viewMask = kMask8,
     .caption = "Drive", .label = "Hot Compressor Singleband Drive", .key = "Bi2Amp",
     .args = {.decimals = 1, .minimum = 1, .maximum = 2, .scale = 100, .curve = 2, .reference = 1,
              .displayScale = kShownAsIs, .format = "%+.1f dB"}, .bound = constant(1)},
    {.cls = RowClass::FloatDb, .id = PARAM_Singleband2_threshold_412, .viewMask = kMask8,
     .caption = "Relative Threshold", .label = "Hot Compressor Threshold level", .key = "Bi2Thre",
     .args = {.decimals = 1, .minimum = 4096, .maximum = 16384, .scale = 524288, .curve = 5,
              .reference = 7770.516, .displayScale = kShownAsIs, .format = "%+.1f dB"},
     .bound = constant(4096)},
    tableKeyed<&LevelHistoryValues::compressorExtraDynamics>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband2_412_extra_dynamics, .viewMask = kMask8,
         .caption = "Safety compressor extra dynamics", .label = "Hot Compressor extra dynamics",
         .args = {.decimals = 1, .scale = 100, .curve = 2, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%+.1f dB"}, .bound = constant(1)}),
    {.cls = RowClass::Float, .id = PARAM_Singleband2_knee_412, .viewMask = kMask8, .caption = "Knee",
     .label = "Hot Compressor Knee", .key = "Bi2Knee",
     .args = {.kind = TYPE_FLOAT, .decimals = 1, .minimum = 0, .maximum = 12, .scale = 100, .curve = 1,
              .displayScale = kShownAsIs, .format = "%.1f dB"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_SINGLE_LIMIT3_412, .viewMask = kMask8, .caption = "Limit"},
    {.cls = RowClass::FloatDb, .id = PARAM_Singleband2_clip_412, .viewMask = kMask8, .caption = "Limiter",
     .label = "Hot Compressor Limit level", .key = "Bi2Lim",
     .args = {.decimals = 1, .minimum = 4096, .maximum = 262144, .scale = 33554432, .curve = 5,
              .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB", .highLabel = "off",
              .highLabelValue = 2050000}, .bound = constant(4096)},
    {.cls = RowClass::Float, .id = PARAM_Singleband3_limit_speed_412, .viewMask = kMask8,
     .caption = "Limit time", .label = "Hot Compressor Limit speed", .key = "B3LTIME",
     .args = {.kind = TYPE_FLOAT, .decimals = 1, .minimum = 0.1, .maximum = 50, .scale = 1000, .curve = 2,
              .displayScale = kShownAsIs, .format = "%.1f$ ms"}, .bound = constant(0.1)},
    {.cls = RowClass::Float, .id = PARAM_Singleband3_limit_speed_right_412, .viewMask = kMask8,
     .caption = "Relative limit time to the right", .label = "Hot Compressor Limit speed to the future",
     .key = "B3LIRS",
     .args = {.kind = TYPE_FLOAT, .decimals = 2, .minimum = 1, .maximum = 50, .scale = 1000, .curve = 2,
              .displayScale = kShownAsIs, .format = "x %.2f"}, .bound = constant(1)},
    {.cls = RowClass::Hr, .id = ID_OPEN_SINGLE_LEVELS4_412, .viewMask = kMask8, .caption = "Levels"},
    {.cls = RowClass::Hr, .id = ID_OPEN_SINGLE_SPEEDS4_412, .viewMask = kMask8, .caption = "Speeds"},
    {.cls = RowClass::Hr, .id = ID_OPEN_SINGLE_ATTACK3_412, .viewMask = kMask8, .caption = "Attack"},
    {.cls = RowClass::Float, .id = PARAM_Singleband2_downspeed_412, .viewMask = kMask8,
     .caption = "Attack time", .label = "Hot Compressor Attack Time", .key = "Bi2Dwn",
     .args = {.kind = TYPE_FLOAT, .decimals = -1, .minimum = 0.5, .maximum = 5000, .scale = 10000, .curve = 3,
              .displayScale = kShownAsIs, .format = "%.1f$ ms"}, .bound = constant(0.5)},
    {.cls = RowClass::Hr, .id = ID_OPEN_SINGLE_RELEASE3_412, .viewMask = kMask8, .caption = "Release"},
    {.cls = RowClass::Float, .id = PARAM_Singleband2_upspeed_412, .viewMask = kMask8,
     .caption = "Release time", .label = "Hot Compressor Release Time", .key = "Bi2Ups",
     .args = {.kind = TYPE_FLOAT, .decimals = -1, .minimum = 0.3125, .maximum = 20000, .scale = 1000000,
              .curve = 8, .displayScale = kShownAsIs, .format = "%.1f$ ms"}, .bound = constant(0.3125)},
    {.cls = RowClass::Float, .id = PARAM_Singleband3_nonlinearRelease_412, .viewMask = kMask8,
     .caption = "Exponential Release", .label = "Hot Compressor Exponential Release", .key = "B3RNonL",
     .args = {.kind = TYPE_FLOAT, .decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1,
              .displayScale = kShownInPercent, .format = "%.0f %%"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_SINGLE_RATIO3_412, .viewMask = kMask8, .caption = "Ratio"},
    {.cls = RowClass::FloatRev, .id = PARAM_Singleband2_ratio_412, .viewMask = kMask8, .caption = "Ratio",
     .label = "Hot Compressor Ratio", .key = "Bi2Rat",
     .args = {.decimals = 0, .minimum = 1, .maximum = 1000, .scale = 10000, .curve = 5,
              .displayScale = kShownAsIs, .format = "%.1f$ : 1"}, .bound = constant(1)},
    {.cls = RowClass::Bool, .id = PARAM_Singleband3_ratio_progressive_412, .viewMask = kMask8,
     .caption = "Progressive ratio", .label = "Hot Compressor Ratio progressive", .key = "Bi2RatPr"},
};

}  // namespace

RowTable bs412RuvEdazuRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
