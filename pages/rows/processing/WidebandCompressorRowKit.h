// What the wideband compressor pages share.
#pragma once

#include "pages/PageBuilders.h"
#include "pages/rows/processing/CompressorRowKit.h"

namespace velorin::wideband_compressor_rows {

using namespace compressor_rows;

using PS = ProcessorSettings;

using Blocks = CompressorBlocks<&PS::widebandAgcSub, &PS::widebandAgc, &PS::compressorType1>;
inline bool on(const RowContext& c) { return enabledAndOn(c, PARAM_Singleband2_on); }

constexpr uint32_t kFollows = kActiveFollowsVisibility;

}  // namespace velorin::wideband_compressor_rows
