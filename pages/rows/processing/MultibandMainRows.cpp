// The main pages of Multiband Compressors 1 and 2: switches, compressor
// type, master levels and speeds, band count, flat response, wideband gate,
// band coupling and linking, and the per-band meters with their monitors.
#include "chain/ProcessorSettings.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "pages/rows/processing/MultibandDetailRows.h"
#include "pages/rows/processing/ProcessingRules.h"

namespace velorin {

namespace {

using PS = ProcessorSettings;

constexpr ParameterRow kMultiband1MainRows[] = {
    sectionRow(SettingsSection::MultibandCompressor1),
    page(ID_SUBLEVEL_MULTIBAND3, kMask8, 2, "Multiband Compressor 1", "Multiband Compressor 1"),
    heading(ID_MULTIBAND3_MAIN, kMask8, "Main"),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_multiband3_on, .viewMask = kMask8, .caption = "Multiband compressor",
         .label = "Enabled", .args = kSwitchArgs}),
    {.cls = RowClass::Bool, .id = PARAM_multiband3_Hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "Mb3Hear", .args = kCheck, .bound = constant(0)},
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::engineKind>(
        {.cls = RowClass::Enum, .id = PARAM_Multiband34_Type12, .viewMask = kMask8, .caption = "Compressor type",
         .label = "Compressor Type", .args = {.scale = 20, .list = &compressorTypeAdaptiveOptions, .hasDefault = 1, .defaultValue = 2}}),
    heading(ID_OPEN_MULTIBAND3_BANDSETTINGS, kMask8, "Band settings"),
    heading(ID_OPEN_MULTIBAND3_BANDSETTINGS4, kMask8, "Band controls"),
    heading(ID_OPEN_MULTIBAND3_MAIN, kMask8, "Main"),
    heading(ID_OPEN_MULTIBAND3_MISC, kMask8, "Miscellaneous"),
    heading(ID_OPEN_MULTIBAND3_PARALLEL, kMask8, "Parallel multiband compression"),
    heading(ID_OPEN_MULTIBAND3_MISC_MORE, kMask8, "More miscellaneous settings"),
    heading(ID_OPEN_MULTIBAND3_QUICKADJUST, kMask8, "Speeds"),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::density>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband3_DensityDrive, .viewMask = kMask8, .caption = "Density",
         .label = "Density", .args = {.decimals = 1, .scale = 1024, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%+.1f dB"}, .after = densityDisplay}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::aggressiveness>(
        {.cls = RowClass::Float, .id = PARAM_Multiband3_TotalMultiplier, .viewMask = kMask8, .caption = "Hotter",
         .label = "Aggressiveness", .args = {.decimals = 1, .scale = 100, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.1f", .reciprocal = 1}}),
    withActive(typeNot<PARAM_Multiband34_Type12, 1>, heading(ID_OPEN_Multiband4_SPEEDUP, kMask8, "Compatibility")),
    heading(ID_OPEN_Multiband4_COMPATIBILITY_MORE, kMask8, "Legacy modes"),
    {.cls = RowClass::Bool, .id = PARAM_Multiband4_allow_SPEEDUP, .viewMask = kMask8,
     .caption = "Heavy CPU (compatibility)", .label = "Low CPU", .key = "Mb4Fast",
     .args = {.style = kCheckBox, .inverted = 1, .hasDefault = 1, .defaultValue = 0}, .bound = constant(0),
     .active = typeIs<PARAM_Multiband34_Type12, 2>, .flags = kDeprecated},
    {.cls = RowClass::Bool, .id = PARAM_Multiband4_symmetric_release_threshold_autopow2, .viewMask = kMask8,
     .caption = "Legacy relative release distance", .label = "Fix symmetry behavior", .key = "Mb4SRTA",
     .args = {.style = kCheckBox, .inverted = 1, .hasDefault = 1, .defaultValue = 0}, .bound = constant(0),
     .active = typeIs<PARAM_Multiband34_Type12, 2>, .flags = kDeprecated},
    heading(ID_OPEN_MB3_SPEECH, kMask8, "Speech detection"),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::speechLinkFirst>(
        {.cls = RowClass::Float, .id = PARAM_Multiband3_voice_link_1_0, .viewMask = kMask8,
         .caption = "Link band 2->1 more for speech", .label = "Extra band coupling 2 -> 1 on speech",
         .args = rangeFromTableRow(kPercent)}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::speechLinkSecond>(
        {.cls = RowClass::Float, .id = PARAM_Multiband3_voice_link_2_1, .viewMask = kMask8,
         .caption = "Link band 3->2 more for speech", .label = "Extra band coupling 3 -> 2 on speech",
         .args = rangeFromTableRow(kPercent)}),
    heading(ID_OPEN_MULTIBAND3_MAINLEVELS, kMask8, "Levels"),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::drive>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband3_Drive, .viewMask = kMask8, .caption = "Drive",
         .label = "Drive", .args = {.decimals = 1, .scale = 1024, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%+.1f dB"}}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::amplification>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband3_Amplification, .viewMask = kMask8,
         .caption = "Output level", .label = "Output level", .args = {.decimals = 1, .scale = 32, .curve = 1, .reference = 1,
                  .displayScale = kShownInPercent, .format = "%+.1f dB"}}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::attackMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_Multiband3_AttackMultiplier, .viewMask = kMask8,
         .caption = "Master attack time", .label = "Attack multiplier", .args = {.decimals = 1, .scale = 100, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.1f", .reciprocal = 1}, .after = attackDisplay}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::releaseMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_Multiband3_ReleaseMultiplier, .viewMask = kMask8,
         .caption = "Master release time", .label = "Release multiplier", .args = {.decimals = 1, .scale = 100, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.1f", .reciprocal = 1},
         .after = releaseDisplay<PARAM_Multiband3_TotalMultiplier>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::releaseHoldMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_Multiband3_ReleaseHoldMultiplier, .viewMask = kMask8,
         .caption = "Master release hold", .label = "Release Hold multiplier", .args = {.decimals = 1, .scale = 100, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.1f", .reciprocal = 1},
         .active = typeIs<PARAM_Multiband34_Type12, 1>,
         .after = releaseDisplay<PARAM_Multiband3_TotalMultiplier>}),
    {.cls = RowClass::Bool, .id = PARAM_MULTIBAND3_HIDEMEDIAN, .viewMask = kMask8,
     .caption = "Show median display", .label = "Hide median", .key = "Mb3HiMed",
     .args = {.style = kCheckBox, .inverted = 1}, .bound = constant(0),
     .flags = kNoSettingsEntry | kNotFromPresets},
    heading(ID_OPEN_MULTIBAND3_CFBD, kMask8, "Band filters"),
    {.cls = RowClass::Bool, .id = PARAM_MULTIBAND3_compensate_for_band_distance, .viewMask = kMask8,
     .caption = "Compensate steepness for band distances", .label = "Compensate for band distance",
     .key = "Mb3CFBD", .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 1}, .bound = constant(0),
     .flags = kDeprecated},
    heading(ID_OPEN_Multiband3_Emphasis, kMask8, "Pre-emphasized compress"),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::emphasisTau>(
        {.cls = RowClass::Float, .id = PARAM_Multiband3_Preemphasis, .viewMask = kMask8,
         .caption = "Pre-emphasis", .label = "MB pre-emphasis", .args = {.decimals = 0, .scale = 512, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f µs", .lowLabel = "off", .lowLabelAt = 0}}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::emphasisUpper>(
        {.cls = RowClass::Float, .id = PARAM_Multiband3_Preemphasis_upto, .viewMask = kMask8,
         .caption = "Stop pre-emphasis curve above", .label = "MB pre-emphasis up to", .args = {.decimals = 0, .scale = 96000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"},
         .active = betweenLabels<PARAM_Multiband3_Preemphasis>}),
    heading(ID_OPEN_MULTIBAND3_NOFBANDS, kMask8, "Bands"),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::bandCount>(
        {.cls = RowClass::Enum, .id = PARAM_Multiband3_Bands, .viewMask = kMask8, .caption = "Bands",
         .label = "Number of bands", .args = {.scale = 32, .list = &bandCountOptions, .warningId = PARAM_WARNING_MBBANDS}}),
    heading(ID_OPEN_MULTIBAND3_FLATNESS, kMask8, "Flat frequency response"),
    {.cls = RowClass::Float, .id = PARAM_Multiband3_flat_frequency_response, .viewMask = kMask8,
     .caption = "Flat frequency response", .label = "Flat frequency response", .key = "Mb3Flat",
     .args = kPercent, .bound = constant(0.0),
     .flags = kNoSettingsEntry | kInactive},
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::flatBandTops>(
        {.cls = RowClass::Bool, .id = PARAM_Multiband3_wavessquared, .viewMask = kMask8,
         .caption = "Flat band tops", .label = "Flat band tops", .args = kCheck}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::flatness>(
        {.cls = RowClass::Float, .id = PARAM_Multiband3_flat_frequency_response_new, .viewMask = kMask8,
         .caption = "Flat frequency response", .label = "Flat frequency response new", .args = rangeFromTableRow(kPercent),
         .active = isOff<PARAM_Multiband3_wavessquared>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::protectOddShapes>(
        {.cls = RowClass::Bool, .id = PARAM_Multiband3_protect_weird_shapes, .viewMask = kMask8,
         .caption = "Protect", .label = "Flat band tops - Protect weird shapes", .args = kCheck,
         .flags = kNoSettingsEntry | kNotFromPresets}),
    {.cls = RowClass::Bool, .id = PARAM_Multiband4__compatibility_skip_flat_frequency, .viewMask = kMask8,
     .caption = "Compatibility mode (bad)", .label = "Flat Frequency Response compatibility mode (bad)",
     .key = "Mb4FlatB", .args = kCheck, .bound = constant(0),
     .active = flatCompatibility<PARAM_Multiband34_Type12, PARAM_Multiband3_flat_frequency_response_new, PARAM_Multiband3_wavessquared>,
     .flags = kDeprecated},
    heading(ID_OPEN_Multiband3_Compatibility, kMask8, "Compatibility settings"),
    withActive(typeNot<PARAM_Multiband34_Type12, 1>, heading(ID_OPEN_MULTIBAND4_WIDEBAND_GATE, kMask8, "Wideband gate & drops")),
    heading(ID_OPEN_MULTIBAND4_GATE_SPEED, kMask8, "More gate settings"),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::widebandGateFreeze>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband4_gate_threshold_hard, .viewMask = kMask8,
         .caption = "Gate freeze", .label = "Release Gate Stop",
         .args = {.decimals = 1, .scale = 33554432, .curve = 5, .reference = 32768, .displayScale = kShownAsIs,
                  .format = "%+.1f dB", .lowLabel = "off", .lowLabelAt = 0.3}, .active = typeNot<PARAM_Multiband34_Type12, 1>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::widebandGateSlowdown>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband4_gate, .viewMask = kMask8, .caption = "Gate slowdown",
         .label = "Gate level",
         .args = {.decimals = 1, .scale = 524288, .curve = 5, .reference = 32768, .displayScale = kShownAsIs,
                  .format = "%+.1f dB", .lowLabel = "off", .lowLabelAt = 0.3}, .active = typeNot<PARAM_Multiband34_Type12, 1>,
         .after = gateFloor<PARAM_Multiband4_gate_threshold_hard>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::widebandGateSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Multiband4_gate_speed, .viewMask = kMask8, .caption = "Gate speed",
         .label = "Release Gate Speed",
         .args = {.decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "x %.1f"},
         .active = gateSpeedActive<PARAM_Multiband34_Type12, PARAM_Multiband4_gate_threshold_hard, PARAM_Multiband4_gate>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::dropIndependence>(
        {.cls = RowClass::Float, .id = PARAM_Multiband4_ADAPTIVE_allow_bands_to_move_independently,
         .viewMask = kMask8, .caption = "Sudden Drop Protection band independence",
         .label = "Sudden drop protection independence", .args = {.decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%", .hasDefault = 1, .defaultValue = 1},
         .active = typeIs<PARAM_Multiband34_Type12, 3>}),
    heading(ID_OPEN_MULTIBAND3_LINKING_COUPLING, kMask8, "Band interactions"),
    heading(ID_OPEN_MULTIBAND3_COUPLING, kMask8, "Band coupling"),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::gainCoupling>(
        {.cls = RowClass::Float, .id = PARAM_Multiband3_band_coupling, .viewMask = kMask8,
         .caption = "Band coupling", .label = "Band coupling", .args = {.decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%", .lowLabel = "off", .lowLabelAt = 0}, .flags = kDeprecated}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::gainCouplingPullsDownOnly>(
        {.cls = RowClass::Bool, .id = PARAM_Multiband3_band_coupling_only_pull_down, .viewMask = kMask8,
         .caption = "Only pull down", .label = "Band coupling - only pull down", .args = kCheck,
         .active = betweenLabels<PARAM_Multiband3_band_coupling>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::lowestBandFreedom>(
        {.cls = RowClass::Float, .id = PARAM_Multiband3_loosen_lowest, .viewMask = kMask8,
         .caption = "Lowest band freedom", .label = "Band coupling - First band freedom", .args = rangeFromTableRow(kPercent),
         .active = betweenLabels<PARAM_Multiband3_band_coupling>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::highestBandFreedom>(
        {.cls = RowClass::Float, .id = PARAM_Multiband3_loosen_highest, .viewMask = kMask8,
         .caption = "Highest band freedom", .label = "Band coupling - Last band freedom", .args = rangeFromTableRow(kPercent),
         .active = betweenLabels<PARAM_Multiband3_band_coupling>}),
    heading(ID_OPEN_MULTIBAND3_LINKING, kMask8, "Band linking"),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::gainLinkNonLinear>(
        {.cls = RowClass::Bool, .id = PARAM_Multiband3_link_method, .viewMask = kMask8, .caption = "Non-linear",
         .label = "Band coupling - Non-linear", .args = kCheck, .active = typeNot<PARAM_Multiband34_Type12, 3>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::gainLinkFirst>(
        {.cls = RowClass::Float, .id = PARAM_Multiband3_link_1_0, .viewMask = kMask8, .caption = "Link 2->1",
         .label = "Band coupling - 2 -> 1", .args = rangeFromTableRow(kPercent),
         .active = typeNot<PARAM_Multiband34_Type12, 3>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::gainLinkSecond>(
        {.cls = RowClass::Float, .id = PARAM_Multiband3_link_2_1, .viewMask = kMask8, .caption = "Link 3->2",
         .label = "Band coupling - 3 -> 2", .args = rangeFromTableRow(kPercent),
         .active = typeNot<PARAM_Multiband34_Type12, 3>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::gainLinkSecondToLast>(
        {.cls = RowClass::Float, .id = PARAM_Multiband3_link_Nm2_Nm1, .viewMask = kMask8,
         .caption = "Link third to last -> second to last", .label = "Band coupling - N-2 -> N-1",
         .args = rangeFromTableRow(kPercent),
         .active = typeNot<PARAM_Multiband34_Type12, 3>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::gainLinkLast>(
        {.cls = RowClass::Float, .id = PARAM_Multiband3_link_Nm1_N, .viewMask = kMask8,
         .caption = "Link second to last -> last", .label = "Band coupling - N-1 -> N", .args = rangeFromTableRow(kPercent),
         .active = typeNot<PARAM_Multiband34_Type12, 3>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::dbLinkSoft>(
        {.cls = RowClass::Enum, .id = PARAM_Multiband4A_dBlink_soft, .viewMask = kMask8,
         .caption = "Soft linking", .label = "Band coupling dB - soft linking",
         .args = {.scale = 16, .list = &softLinkingOptions, .hasDefault = 1, .defaultValue = 0}, .active = typeIs<PARAM_Multiband34_Type12, 3>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::dbLinkSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Multiband4A_dBlink_slow, .viewMask = kMask8,
         .caption = "Response speed", .label = "Band coupling dB - slow soft linking",
         .args = {.decimals = 0, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%% / s", .highLabel = "immediate",
                  .highLabelValue = 0.999}, .flags = kActiveFollowsVisibility}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::dbLink2To1>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband4A_dBlink_1_0, .viewMask = kMask8, .caption = "Link 2->1",
         .label = "Band coupling dB - 2 -> 1",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32}, .active = typeIs<PARAM_Multiband34_Type12, 3>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::dbLink3To2>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband4A_dBlink_2_1, .viewMask = kMask8, .caption = "Link 3->2",
         .label = "Band coupling dB - 3 -> 2",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32}, .active = typeIs<PARAM_Multiband34_Type12, 3>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::dbLinkN4ToN3>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband4A_dBlink_Nm4_Nm3, .viewMask = kMask8,
         .caption = "Link fifth to last -> fourth to last", .label = "Band coupling dB - N-4 -> N-3",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32}, .active = typeIs<PARAM_Multiband34_Type12, 3>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::dbLinkN3ToN2>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband4A_dBlink_Nm3_Nm2, .viewMask = kMask8,
         .caption = "Link fourth to last -> third to last", .label = "Band coupling dB - N-3 -> N-2",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32}, .active = typeIs<PARAM_Multiband34_Type12, 3>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::dbLinkN2ToN1>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband4A_dBlink_Nm2_Nm1, .viewMask = kMask8,
         .caption = "Link third to last -> second to last", .label = "Band coupling dB - N-2 -> N-1",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32}, .active = typeIs<PARAM_Multiband34_Type12, 3>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::dbLinkN1ToN>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband4A_dBlink_Nm1_N, .viewMask = kMask8,
         .caption = "Link second to last -> last", .label = "Band coupling dB - N-1 -> N",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32}, .active = typeIs<PARAM_Multiband34_Type12, 3>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::dbLinkN3ToN1>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband4A_dBlink_Nm3_Nm1, .viewMask = kMask8,
         .caption = "Extra link forth to last -> second to last", .label = "Band coupling dB - N-3 -> N-1",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32}, .active = typeIs<PARAM_Multiband34_Type12, 3>}),
    multiband_detail::containerField<&PS::multiband1, kMultiband1Fields, &MultibandSettings::dbLinkN2ToN>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband4A_dBlink_Nm2_N, .viewMask = kMask8,
         .caption = "Extra link third to last -> last", .label = "Band coupling dB - N-2 -> N",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32}, .active = typeIs<PARAM_Multiband34_Type12, 3>}),
    heading(ID_OPEN_MULTIBAND3_OVERVIEW, kMask8, "Overview"),
    loopRow(kMultibandMaxBands),
    {.cls = RowClass::DisplayTwo, .id = ID_Multiband3_OutBar_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "", .args = {.meter = atEntry(kBandMeter1, 109, 118, 1)}, .active = bandInUse<PARAM_Multiband3_Bands>,
     .flags = kFollowBypass},
    multiband_detail::bandElement<&PS::multiband1, &MultibandSettings::monitor>(
        {.cls = RowClass::Bool, .id = PARAM_Multiband3_monitor_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Monitor", .label = "Monitor", .args = kSwitchArgs,
         .active = bandInUse<PARAM_Multiband3_Bands>, .flags = kNoSettingsEntry}),
    loopEnd(),
    heading(ID_OPEN_MULTIBAND3_BANDMIX, kMask8, "Band mix"),
};

constexpr ParameterRow kMultiband2MainHead[] = {
    sectionRow(SettingsSection::MultibandCompressor2),
    page(ID_SUBLEVEL_MULTIBAND5, kMask8, 2, "Multiband Compressor 2", "Multiband Compressor 2"),
    heading(ID_MULTIBAND5_MAIN, kMask8, "Main"),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_multiband5_on, .viewMask = kMask8, .caption = "Multiband 2",
         .label = "Enabled", .args = kSwitchArgs}),
    {.cls = RowClass::Bool, .id = PARAM_multiband5_Hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "Mb5Hear", .args = kCheck, .bound = constant(0)},
    {.cls = RowClass::Bool, .id = PARAM_multiband5_combine_with_previous_filter, .viewMask = kMask8,
     .caption = "Combine bands with Multiband 1", .label = "Combine with previous filter", .key = "Mb5Comb",
     .args = kCheck, .bound = processorField<&ProcessorFields::multibandCombined>(),
     .flags = kNoSettingsEntry | kNotFromPresets | kInactive},
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::engineKind>(
        {.cls = RowClass::Enum, .id = PARAM_Multiband55_Type12, .viewMask = kMask8, .caption = "Compressor type",
         .label = "Compressor Type", .args = {.scale = 20, .list = &multiband2TypeOptions, .hasDefault = 1, .defaultValue = 2}}),
    {.cls = RowClass::Bool, .id = PARAM_Multiband5A_parallel_with_mb1, .viewMask = kMask8,
     .caption = "Parallel with Multiband 1", .label = "Parallel with Multiband 1", .key = "Mb5PARA",
     .args = kCheck, .bound = processorField<&ProcessorFields::multibandParallel>(),
     .active = parallelActive},
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::parallelMix>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5A_parallel_mix, .viewMask = kMask8,
         .caption = "Mix MB1 (left) with MB2 (right)", .label = "Parallel mix factor", .args = {.decimals = 2, .scale = 1, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.2f"},
         .active = parallelActive}),
    {.cls = RowClass::Button, .id = ID_MULTIBAND5_COPY_FROM, .viewMask = kMask8,
     .caption = "Copy Multiband 1 settings to Multiband 2",
     .args = {.action = copyMultiband1To2Action, .context = ActionContext::ParSet}},
    heading(ID_OPEN_MULTIBAND5_BANDSETTINGS, kMask8, "Band settings"),
    heading(ID_OPEN_MULTIBAND5_BANDSETTINGS5, kMask8, "Band controls"),
    heading(ID_OPEN_MULTIBAND5_MAIN, kMask8, "Main"),
    heading(ID_OPEN_MULTIBAND5_MISC, kMask8, "Miscellaneous"),
    heading(ID_OPEN_MULTIBAND5_PARALLEL, kMask8, "Parallel multiband compression"),
    heading(ID_OPEN_MULTIBAND5_MISC_MORE, kMask8, "More miscellaneous settings"),
    heading(ID_OPEN_MULTIBAND5_QUICKADJUST, kMask8, "Speeds"),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::density>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband5_DensityDrive, .viewMask = kMask8, .caption = "Density",
         .label = "Density", .args = {.decimals = 1, .scale = 1024, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%+.1f dB"}, .after = densityDisplay}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::aggressiveness>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5_TotalMultiplier, .viewMask = kMask8, .caption = "Hotter",
         .label = "Aggressiveness", .args = {.decimals = 1, .scale = 100, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.1f", .reciprocal = 1}}),
    heading(ID_OPEN_Multiband5_SPEEDUP, kMask8, "Compatibility"),
    heading(ID_OPEN_Multiband5_COMPATIBILITY_MORE, kMask8, "Legacy modes"),
    {.cls = RowClass::Bool, .id = PARAM_Multiband5_allow_SPEEDUP, .viewMask = kMask8,
     .caption = "Heavy CPU (compatibility)", .label = "Low CPU", .key = "Mb5Fast",
     .args = {.style = kCheckBox, .inverted = 1, .hasDefault = 1, .defaultValue = 0}, .bound = constant(0),
     .active = notAdaptive2, .flags = kDeprecated},
    {.cls = RowClass::Bool, .id = PARAM_Multiband5_symmetric_release_threshold_autopow2, .viewMask = kMask8,
     .caption = "Legacy relative release distance", .label = "Fix symmetry behavior", .key = "Mb5SRTA",
     .args = {.style = kCheckBox, .inverted = 1, .hasDefault = 1, .defaultValue = 0}, .bound = constant(0),
     .active = notAdaptive2, .flags = kDeprecated},
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::speechLinkFirst>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5_voice_link_1_0, .viewMask = kMask8,
         .caption = "Link band 2->1 more for speech", .label = "Extra band coupling 2 -> 1 on speech",
         .args = rangeFromTableRow(kPercent)}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::speechLinkSecond>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5_voice_link_2_1, .viewMask = kMask8,
         .caption = "Link band 3->2 more for speech", .label = "Extra band coupling 3 -> 2 on speech",
         .args = rangeFromTableRow(kPercent)}),
    heading(ID_OPEN_MULTIBAND5_MAINLEVELS, kMask8, "Levels"),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::drive>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband5_Drive, .viewMask = kMask8, .caption = "Drive",
         .label = "Drive", .args = {.decimals = 1, .scale = 1024, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%+.1f dB"}}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::amplification>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband5_Amplification, .viewMask = kMask8,
         .caption = "Output level", .label = "Output level", .args = {.decimals = 1, .scale = 32, .curve = 1, .reference = 1,
                  .displayScale = kShownInPercent, .format = "%+.1f dB"}}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::attackMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5_AttackMultiplier, .viewMask = kMask8,
         .caption = "Master attack time", .label = "Attack multiplier", .args = {.decimals = 1, .scale = 100, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.1f", .reciprocal = 1}, .after = attackDisplay}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::releaseMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5_ReleaseMultiplier, .viewMask = kMask8,
         .caption = "Master release time", .label = "Release multiplier", .args = {.decimals = 1, .scale = 100, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.1f", .reciprocal = 1},
         .after = releaseDisplay<PARAM_Multiband5_TotalMultiplier>}),
    {.cls = RowClass::Bool, .id = PARAM_MULTIBAND5_HIDEMEDIAN, .viewMask = kMask8,
     .caption = "Show median display", .label = "Hide median", .key = "Mb5HiMed",
     .args = {.style = kCheckBox, .inverted = 1}, .bound = constant(0),
     .flags = kNoSettingsEntry | kNotFromPresets},
    heading(ID_OPEN_MULTIBAND5_CFBD, kMask8, "Band filters"),
    {.cls = RowClass::Bool, .id = PARAM_MULTIBAND5_compensate_for_band_distance, .viewMask = kMask8,
     .caption = "Compensate steepness for band distances", .label = "Compensate for band distance",
     .key = "Mb5CFBD", .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 1}, .bound = constant(0),
     .flags = kDeprecated},
    heading(ID_OPEN_Multiband5_Emphasis, kMask8, "Pre-emphasized compress"),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::emphasisTau>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5_Preemphasis, .viewMask = kMask8,
         .caption = "Pre-emphasis", .label = "MB pre-emphasis", .args = {.decimals = 0, .scale = 512, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f µs", .lowLabel = "off", .lowLabelAt = 0}}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::emphasisUpper>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5_Preemphasis_upto, .viewMask = kMask8,
         .caption = "Stop pre-emphasis curve above", .label = "MB pre-emphasis up to", .args = {.decimals = 0, .scale = 96000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"},
         .active = betweenLabels<PARAM_Multiband5_Preemphasis>}),
    heading(ID_OPEN_MULTIBAND5_NOFBANDS, kMask8, "Bands"),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::bandCount>(
        {.cls = RowClass::Enum, .id = PARAM_Multiband5_Bands, .viewMask = kMask8, .caption = "Bands",
         .label = "Number of bands", .args = {.scale = 32, .list = &bandCountOptions, .warningId = PARAM_WARNING_MB5BANDS}}),
    heading(ID_OPEN_MULTIBAND5_FLATNESS, kMask8, "Flat frequency response"),
    {.cls = RowClass::Float, .id = PARAM_Multiband5_flat_frequency_response, .viewMask = kMask8,
     .caption = "Flat frequency response", .label = "Flat frequency response", .key = "Mb5Flat",
     .args = kPercent, .bound = constant(0.0),
     .flags = kNoSettingsEntry | kNotFromPresets},
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::flatBandTops>(
        {.cls = RowClass::Bool, .id = PARAM_Multiband5_wavessquared, .viewMask = kMask8,
         .caption = "Flat band tops", .label = "Flat band tops", .args = kCheck}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::flatness>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5_flat_frequency_response_new, .viewMask = kMask8,
         .caption = "Flat frequency response", .label = "Flat frequency response new", .args = rangeFromTableRow(kPercent),
         .active = isOff<PARAM_Multiband5_wavessquared>}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::protectOddShapes>(
        {.cls = RowClass::Bool, .id = PARAM_Multiband5_protect_weird_shapes, .viewMask = kMask8,
         .caption = "Protect", .label = "Flat band tops - Protect weird shapes", .args = kCheck,
         .flags = kNoSettingsEntry | kNotFromPresets}),
    {.cls = RowClass::Bool, .id = PARAM_Multiband5__compatibility_skip_flat_frequency, .viewMask = kMask8,
     .caption = "Compatibility mode (bad)", .label = "Flat Frequency Response compatibility mode (bad)",
     .key = "Mb5FlatB", .args = kCheck, .bound = constant(0),
     .active = flatCompatibility<0, PARAM_Multiband5_flat_frequency_response_new, PARAM_Multiband5_wavessquared>,
     .flags = kDeprecated},
    heading(ID_OPEN_Multiband5_Compatibility, kMask8, "Compatibility settings"),
    heading(ID_OPEN_MULTIBAND5_WIDEBAND_GATE, kMask8, "Wideband gate & drops"),
    heading(ID_OPEN_MULTIBAND5_GATE_SPEED, kMask8, "More gate settings"),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::widebandGateFreeze>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband5_gate_threshold_hard, .viewMask = kMask8,
         .caption = "Gate freeze", .label = "Release Gate Stop",
         .args = {.decimals = 1, .scale = 33554432, .curve = 5, .reference = 32768, .displayScale = kShownAsIs,
                  .format = "%+.1f dB", .lowLabel = "off", .lowLabelAt = 0.3}}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::widebandGateSlowdown>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband5_gate, .viewMask = kMask8, .caption = "Gate slowdown",
         .label = "Gate level",
         .args = {.decimals = 1, .scale = 524288, .curve = 5, .reference = 32768, .displayScale = kShownAsIs,
                  .format = "%+.1f dB", .lowLabel = "off", .lowLabelAt = 0.3},
         .after = gateFloor<PARAM_Multiband5_gate_threshold_hard>}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::widebandGateSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5_gate_speed, .viewMask = kMask8, .caption = "Gate speed",
         .label = "Release Gate Speed",
         .args = {.decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "x %.1f"},
         .active = gateSpeedActive<0, PARAM_Multiband5_gate_threshold_hard, PARAM_Multiband5_gate>}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::dropIndependence>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5_ADAPTIVE_allow_bands_to_move_independently,
         .viewMask = kMask8, .caption = "Sudden Drop Protection band independence",
         .label = "Sudden drop protection independence", .args = {.decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%", .hasDefault = 1, .defaultValue = 1}, .active = adaptive2}),
    heading(ID_OPEN_MULTIBAND5_LINKING_COUPLING, kMask8, "Band interactions"),
    heading(ID_OPEN_MULTIBAND5_COUPLING, kMask8, "Band coupling"),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::gainCoupling>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5_band_coupling, .viewMask = kMask8,
         .caption = "Band coupling", .label = "Band coupling", .args = {.decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%", .lowLabel = "off", .lowLabelAt = 0}}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::gainCouplingPullsDownOnly>(
        {.cls = RowClass::Bool, .id = PARAM_Multiband5_band_coupling_only_pull_down, .viewMask = kMask8,
         .caption = "Only pull down", .label = "Band coupling - only pull down", .args = kCheck}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::lowestBandFreedom>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5_loosen_lowest, .viewMask = kMask8,
         .caption = "Lowest band freedom", .label = "Band coupling - First band freedom", .args = rangeFromTableRow(kPercent),
         .active = betweenLabels<PARAM_Multiband5_band_coupling>}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::highestBandFreedom>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5_loosen_highest, .viewMask = kMask8,
         .caption = "Highest band freedom", .label = "Band coupling - Last band freedom", .args = rangeFromTableRow(kPercent),
         .active = betweenLabels<PARAM_Multiband5_band_coupling>}),
    heading(ID_OPEN_MULTIBAND5_LINKING, kMask8, "Band linking"),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::gainLinkNonLinear>(
        {.cls = RowClass::Bool, .id = PARAM_Multiband5_link_method, .viewMask = kMask8,
         .caption = "Non-linear band linking", .label = "Band coupling - Non-linear",
         .args = kCheck, .active = notAdaptive2}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::gainLinkFirst>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5_link_1_0, .viewMask = kMask8, .caption = "Link band 2->1",
         .label = "Band coupling - 2 -> 1", .args = rangeFromTableRow(kPercent),
         .active = notAdaptive2}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::gainLinkSecond>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5_link_2_1, .viewMask = kMask8, .caption = "Link band 3->2",
         .label = "Band coupling - 3 -> 2", .args = rangeFromTableRow(kPercent),
         .active = notAdaptive2}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::gainLinkSecondToLast>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5_link_Nm2_Nm1, .viewMask = kMask8,
         .caption = "Link third to last -> second to last", .label = "Band coupling - N-2 -> N-1",
         .args = rangeFromTableRow(kPercent),
         .active = notAdaptive2}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::gainLinkLast>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5_link_Nm1_N, .viewMask = kMask8,
         .caption = "Link second to last -> last", .label = "Band coupling - N-1 -> N", .args = rangeFromTableRow(kPercent),
         .active = notAdaptive2}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::dbLinkSoft>(
        {.cls = RowClass::Enum, .id = PARAM_Multiband5A_dBlink_soft, .viewMask = kMask8,
         .caption = "Soft linking", .label = "Band coupling dB - soft linking",
         .args = {.scale = 16, .list = &softLinkingOptions, .hasDefault = 1, .defaultValue = 0}, .active = adaptive2}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::dbLinkSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Multiband5A_dBlink_slow, .viewMask = kMask8,
         .caption = "Response speed", .label = "Band coupling dB - slow soft linking",
         .args = {.decimals = 0, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%% / s", .highLabel = "immediate",
                  .highLabelValue = 0.999}, .flags = kActiveFollowsVisibility}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::dbLink2To1>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband5A_dBlink_1_0, .viewMask = kMask8, .caption = "Link 2->1",
         .label = "Band coupling dB - 2 -> 1",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32}, .active = adaptive2}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::dbLink3To2>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband5A_dBlink_2_1, .viewMask = kMask8, .caption = "Link 3->2",
         .label = "Band coupling dB - 3 -> 2",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32}, .active = adaptive2}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::dbLinkN4ToN3>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband5A_dBlink_Nm5_Nm5, .viewMask = kMask8,
         .caption = "Link fifth to last -> fourth to last", .label = "Band coupling dB - N-4 -> N-3",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32}, .active = adaptive2}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::dbLinkN3ToN2>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband5A_dBlink_Nm5_Nm2, .viewMask = kMask8,
         .caption = "Link fourth to last -> third to last", .label = "Band coupling dB - N-3 -> N-2",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32}, .active = adaptive2}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::dbLinkN2ToN1>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband5A_dBlink_Nm2_Nm1, .viewMask = kMask8,
         .caption = "Link third to last -> second to last", .label = "Band coupling dB - N-2 -> N-1",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32}, .active = adaptive2}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::dbLinkN1ToN>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband5A_dBlink_Nm1_N, .viewMask = kMask8,
         .caption = "Link second to last -> last", .label = "Band coupling dB - N-1 -> N",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32}, .active = adaptive2}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::dbLinkN3ToN1>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband5A_dBlink_Nm5_Nm1, .viewMask = kMask8,
         .caption = "Extra link forth to last -> second to last", .label = "Band coupling dB - N-3 -> N-1",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32}, .active = adaptive2}),
    multiband_detail::containerField<&PS::multiband2, kMultiband2Fields, &MultibandSettings::dbLinkN2ToN>(
        {.cls = RowClass::FloatDb, .id = PARAM_Multiband5A_dBlink_Nm2_N, .viewMask = kMask8,
         .caption = "Extra link third to last -> last", .label = "Band coupling dB - N-2 -> N",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32}, .active = adaptive2}),
    heading(ID_OPEN_MULTIBAND5_OVERVIEW, kMask8, "Overview"),
    heading(ID_OPEN_MULTIBAND5_BANDMIX, kMask8, "Band mix"),
    loopRow(kMultibandMaxBands),
    {.cls = RowClass::DisplayTwo, .id = ID_Multiband5_OutBar_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "", .args = {.meter = atEntry(kBandMeter2, 181, 190, 1)}, .active = bandInUse<PARAM_Multiband5_Bands>,
     .flags = kFollowBypass},
    multiband_detail::bandElement<&PS::multiband2, &MultibandSettings::monitor>(
        {.cls = RowClass::Bool, .id = PARAM_Multiband5_monitor_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Monitor", .label = "Monitor", .args = kSwitchArgs,
         .active = bandInUse<PARAM_Multiband5_Bands>, .flags = kNoSettingsEntry}),
    loopEnd(),
};

constexpr auto kMultiband2MainTail = std::array{
    heading(ID_MULTIBAND5_limiter, kMask8, "Limit"),
};

constexpr auto kMultiband2MainRows =
    multiband_detail::joinRows(std::to_array(kMultiband2MainHead),
                               multiband_detail::moreSettingsHeadings<multiband_detail::Multiband2>(),
                               kMultiband2MainTail);

}  // namespace

RowTable multiband1MainRows()
{
    return rowTable(kMultiband1MainRows);
}

RowTable multiband2MainRows()
{
    return {kMultiband2MainRows.data(), static_cast<int>(kMultiband2MainRows.size())};
}

}  // namespace velorin
