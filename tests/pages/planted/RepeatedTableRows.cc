// Page rows that name their field's table row, compiled by
// tests/pages/planted_rows_test.py with the flags of a page file: as it
// stands the table compiles; each PLANT_* switch makes one row repeat what
// its table row gives, which must stop the compile.
#include "chain/ProcessorSettings.h"
#include "pages/BlockFieldRow.h"
#include "pages/RowHelpers.h"

namespace velorin {

namespace {

using PS = ProcessorSettings;

#if defined(PLANT_KEY_IN_A_TABLE_MADE_AT_RUN_TIME)
const ParameterRow kRows[] = {
#else
constexpr ParameterRow kRows[] = {
#endif
#if defined(PLANT_KEY) || defined(PLANT_KEY_IN_A_TABLE_MADE_AT_RUN_TIME)
    blockField<&PS::stereoReverb, &StereoReverbSettings::microphoneDistance>(
        {.cls = RowClass::Float, .id = PARAM_StereoReverb_distance_from_microphone, .key = "StRvDMic"}),
#elif defined(PLANT_RANGE)
    blockField<&PS::stereoReverb, &StereoReverbSettings::microphoneDistance>(
        {.cls = RowClass::Float, .id = PARAM_StereoReverb_distance_from_microphone, .args = {.minimum = 0, .maximum = 1}}),
#else
    blockField<&PS::stereoReverb, &StereoReverbSettings::microphoneDistance>(
        {.cls = RowClass::Float, .id = PARAM_StereoReverb_distance_from_microphone}),
#endif
#if defined(PLANT_LOOP_RANGE)
    passFields<&PS::agc, &AgcSettings::attackRate, &AgcSettings::attackRateBand3>(
        {.cls = RowClass::Float, .id = PARAM_DualbandAtt1, .idStep = 1, .args = {.minimum = 1, .maximum = 100}}),
#else
    passFields<&PS::agc, &AgcSettings::attackRate, &AgcSettings::attackRateBand3>(
        {.cls = RowClass::Float, .id = PARAM_DualbandAtt1, .idStep = 1}),
#endif
#if defined(PLANT_CONTROL_KEY)
    controlRow<kAgcGateLevelControls, 0>({.cls = RowClass::FloatDb, .id = PARAM_Dualband_Window, .key = "Ag2Gat"}),
#else
    controlRow<kAgcGateLevelControls, 0>({.cls = RowClass::FloatDb, .id = PARAM_Dualband_Window}),
#endif
#if defined(PLANT_TEXT_KEY)
    blockText<&PS::codec, &CodecDestinationSettings::streamKey>(
        {.cls = RowClass::String, .id = PARAM_CRVX_Key, .key = "CRVXPWKe", .args = {.format = "%s"}}),
#elif defined(PLANT_TEXT_LENGTH)
    blockText<&PS::codec, &CodecDestinationSettings::streamKey>(
        {.cls = RowClass::String, .id = PARAM_CRVX_Key, .args = {.format = "%s", .maxLength = 32}}),
#else
    blockText<&PS::codec, &CodecDestinationSettings::streamKey>(
        {.cls = RowClass::String, .id = PARAM_CRVX_Key, .args = {.format = "%s"}}),
#endif
};

}  // namespace

RowTable plantedRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
