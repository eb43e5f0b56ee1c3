// What the Low Level Boost pages share.
#pragma once

#include "chain/ProcessorSettings.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "pages/rows/processing/ProcessingRules.h"

namespace velorin::low_level_boost_rows {

using PS = ProcessorSettings;

}  // namespace velorin::low_level_boost_rows
