// The side-chain page of the compressor after the AGC.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/PostAgcCompressorRowKit.h"

namespace velorin {

namespace {

using namespace post_agc_compressor_rows;

using namespace compressor_rows;

constexpr ParameterRow kRows[] = {
    withActive(legacyAgc, page(ID_SUBLEVEL_SINGLEBAND1_SIDECHAIN, kMask8, 4, nullptr, "Side chain")),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE1_SIDECHAIN, kMask8, "Side chain")),
    Fields::detector<&AgcEngineSubSettings::sidechainEqOn>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband1_peq_on, .viewMask = kMask8,
         .caption = "Configurable sidechain", .label = "Peq On", .args = kCheck, .active = legacyAgc}),
    {.cls = RowClass::Peq, .id = PARAM_Singleband1_peq, .viewMask = kMask8, .caption = "PEQ", .label = "PEQ",
     .key = "PACPEQ", .args = {.curveRecord = &Fields::sideChainCurve}, .flags = kFollowBypass},
};

}  // namespace

RowTable compressorSideChainRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
