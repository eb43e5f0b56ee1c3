// What the pages of the compressor after the AGC share.
#pragma once

#include "pages/PageBuilders.h"
#include "pages/rows/processing/CompressorRowKit.h"

namespace velorin::post_agc_compressor_rows {

using namespace compressor_rows;

using PS = ProcessorSettings;

using Blocks = CompressorBlocks<&PS::postAgcSub, &PS::postAgcCompressor, &PS::compressorType2>;

inline bool legacyAgc(const RowContext& c) { return valueOf(c, PARAM_Agc_Type12) == 1.0; }

}  // namespace velorin::post_agc_compressor_rows
