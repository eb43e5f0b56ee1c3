// What several phase and frequency pages share.
#pragma once

#include "chain/ProcessorSettings.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "pages/rows/processing/ProcessingRules.h"
#include "params/PBandpassMini.h"
#include "params/PGraphDisplays.h"

namespace velorin::phase_frequency_rows {

using PS = ProcessorSettings;

}  // namespace velorin::phase_frequency_rows
