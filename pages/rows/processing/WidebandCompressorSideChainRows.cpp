// The side-chain page of the wideband compressor.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/WidebandCompressorRowKit.h"

namespace velorin {

namespace {

using namespace wideband_compressor_rows;

using namespace compressor_rows;

constexpr ParameterRow kRows[] = {
    // Side chain.
    page(ID_SUBLEVEL_SINGLEBAND2_SIDECHAIN, kMask8, 3, nullptr, "Side chain"),
    heading(ID_OPEN_SINGLE2_SIDECHAIN, kMask8, "Side chain"),
    Fields::detector<&AgcEngineSubSettings::sidechainEqOn>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband2_peq_on, .viewMask = kMask8,
         .caption = "Configurable sidechain", .label = "Peq On", .args = kCheck}),
    {.cls = RowClass::Peq, .id = PARAM_Singleband2_peq, .viewMask = kMask8, .caption = "PEQ", .label = "PEQ",
     .key = "Si2PEQ", .args = {.curveRecord = &Fields::sideChainCurve}, .flags = kFollowBypass},
};

}  // namespace

RowTable widebandCompressorSideChainRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
