// What several AGC pages share.
#pragma once

#include "chain/ProcessorSettings.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "pages/rows/processing/ProcessingRules.h"

namespace velorin::agc_general_rows {

using PS = ProcessorSettings;

template <auto Member>
constexpr Binding agcField()
{
    return settingsField<&PS::agc, Member>();
}

inline bool legacyAgc(const RowContext& c) { return valueOf(c, PARAM_Agc_Type12) == 1.0; }
inline bool matrixOn(const RowContext& c) { return isShownAndOn(c, PARAM_multibandAgc_matrix); }


}  // namespace velorin::agc_general_rows
