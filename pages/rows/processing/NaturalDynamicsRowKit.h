// What several Natural Dynamics pages share.
#pragma once

#include "chain/ProcessorSettings.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "pages/rows/processing/AutoEqRowKit.h"
#include "pages/rows/processing/ProcessingRules.h"

namespace velorin::natural_dynamics_rows {

using PS = ProcessorSettings;

// The band loops take their keys and ranges from the band table
// (kNaturalDynamicsBandRows), as Auto EQ's do.
using auto_eq_rows::bandElementsKeyed;

}  // namespace velorin::natural_dynamics_rows
