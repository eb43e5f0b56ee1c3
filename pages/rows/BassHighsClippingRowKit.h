// What several bass, highs, limiting and clipping pages share: the harmonic
// captions and the meter arguments (style, range, offset, grid, sub-step,
// bytes, colour).
#pragma once

#include "chain/ProcessorSettings.h"
#include "pages/AudioPageRules.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"

namespace velorin::bass_highs_rows {

constexpr char kMaximumHarmonic[] = "Maximum harmonic x%d";
constexpr char kMaximumLevel[] = "Maximum level x%d";
constexpr MeterArgs kMeter2 = {.style = 0, .range = 0, .offset = 0, .grid = -1, .subStep = -1, .byteA = 1,
                               .byteB = 1, .colour = 12, .value64 = 0, .intValue = -1, .byteC = 0};
constexpr MeterArgs kMeter5 = {.style = 1, .range = -24, .offset = 0, .grid = 6, .subStep = 1, .byteA = 0,
                               .byteB = 0, .colour = 19, .value64 = 0, .intValue = -1, .byteC = 0};
constexpr MeterArgs kMeter6 = {.range = -24, .offset = 0, .grid = 6, .subStep = 1, .flag = 0};

}  // namespace velorin::bass_highs_rows
