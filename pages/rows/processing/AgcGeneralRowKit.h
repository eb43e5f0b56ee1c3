// What several AGC pages share.
#pragma once

#include "chain/ProcessorSettings.h"
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "pages/rows/processing/ProcessingRules.h"

namespace velorin::agc_general_rows {

using PS = ProcessorSettings;

// The row of one of the AGC block's switches and choices: its key from the
// field's row of kAgcSwitchRows, bound to the field.
template <auto Member>
consteval ParameterRow agcSwitch(ParameterRow row)
{
    row = featureKeyed<kAgcSwitchRows, Member>(row);
    row.bound = field<&block_field_row::pathMember<&PS::agc, Member>>();
    return row;
}

inline bool legacyAgc(const RowContext& c) { return valueOf(c, PARAM_Agc_Type12) == 1.0; }
inline bool matrixOn(const RowContext& c) { return isShownAndOn(c, PARAM_multibandAgc_matrix); }


}  // namespace velorin::agc_general_rows
