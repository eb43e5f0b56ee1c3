// What several Auto EQ pages share.
#pragma once

#include "chain/ProcessorSettings.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "pages/rows/processing/ProcessingRules.h"

namespace velorin::auto_eq_rows {

using PS = ProcessorSettings;

}  // namespace velorin::auto_eq_rows
