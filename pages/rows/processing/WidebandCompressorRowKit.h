// What the wideband compressor pages share.
#pragma once

#include "dynamics/WidebandCompressorFieldRows.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/CompressorRowKit.h"

namespace velorin::wideband_compressor_rows {

using namespace compressor_rows;

using PS = ProcessorSettings;

// The rows of the compressor's fields: key and range from the field's row
// in the compressor's tables (dynamics/WidebandCompressorFieldRows.h).
using Fields = CompressorFields<&PS::widebandAgcSub, kWidebandCompressorDetectorRows, &PS::widebandAgc,
                                kWidebandCompressorEngineRows, &PS::compressorType1, kWidebandCompressorKernelRows>;
inline bool on(const RowContext& c) { return enabledAndOn(c, PARAM_Singleband2_on); }

constexpr uint32_t kFollows = kActiveFollowsVisibility;

}  // namespace velorin::wideband_compressor_rows
