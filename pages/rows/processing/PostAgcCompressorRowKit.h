// What the pages of the compressor after the AGC share.
#pragma once

#include "dynamics/PostAgcCompressorFieldRows.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/CompressorRowKit.h"

namespace velorin::post_agc_compressor_rows {

using namespace compressor_rows;

using PS = ProcessorSettings;


// The rows of the compressor's fields: key and range from the field's row
// in the compressor's tables of its detector and engine records
// (dynamics/PostAgcCompressorFieldRows.h) and in the band engine kernel's
// table of its type record, whose keys are this compressor's.
using Fields = CompressorFields<&PS::postAgcSub, kPostAgcCompressorDetectorRows, &PS::postAgcCompressor,
                                kPostAgcCompressorEngineRows, &PS::compressorType2, kBandEngineKernelRows>;

inline bool legacyAgc(const RowContext& c) { return valueOf(c, PARAM_Agc_Type12) == 1.0; }

}  // namespace velorin::post_agc_compressor_rows
