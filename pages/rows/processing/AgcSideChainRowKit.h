// What several AGC side-chain pages share.
#pragma once

#include "dsp/DisplayHistory.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/CompressorRowKit.h"

namespace velorin::agc_side_chain_rows {

using namespace compressor_rows;

using PS = ProcessorSettings;

inline bool legacyAgc(const RowContext& c) { return valueOf(c, PARAM_Agc_Type12) == 1.0; }
constexpr RowArgs frequency(double minimum, double maximum)
{
    return {.decimals = 0, .minimum = minimum, .maximum = maximum, .scale = 1000, .curve = 1, .displayScale = kShownAsIs, .format = "%.0f Hz"};
}

constexpr uint32_t kFollows = kActiveFollowsVisibility;

}  // namespace velorin::agc_side_chain_rows
