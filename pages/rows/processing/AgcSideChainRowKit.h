// What several AGC side-chain pages share.
#pragma once

#include "dsp/DisplayHistory.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/CompressorRowKit.h"

namespace velorin::agc_side_chain_rows {

using namespace compressor_rows;

using PS = ProcessorSettings;

inline bool legacyAgc(const RowContext& c) { return valueOf(c, PARAM_Agc_Type12) == 1.0; }
// A frequency; the form without a range is for a row that names its table
// row (which gives the range).
constexpr RowArgs frequency()
{
    return {.decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs, .format = "%.0f Hz"};
}
constexpr RowArgs frequency(double minimum, double maximum)
{
    RowArgs args = frequency();
    args.minimum = minimum;
    args.maximum = maximum;
    return args;
}

constexpr uint32_t kFollows = kActiveFollowsVisibility;

}  // namespace velorin::agc_side_chain_rows
