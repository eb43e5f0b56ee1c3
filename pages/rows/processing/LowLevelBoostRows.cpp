// The "Low Level Boost" page.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/LowLevelBoostRowKit.h"

namespace velorin {

namespace {

using namespace low_level_boost_rows;

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_LLB, kMask8, 2, "Low Level Boost", "Low Level Boost"),
    heading(ID_OPEN_SINGLE_GEN2_LLB, kMask8, "General"),
    recordField<&PS::lowLevelBoostSub, kLowLevelBoostDetectorRows, &AgcEngineSubSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_Llb_on, .viewMask = kMask8, .caption = "Low Level Boost",
         .label = "Enabled", .args = kSwitchArgs}),
    withFlags(kActiveFollowsVisibility, heading(ID_OPEN_LLB_METERBAR, kMask8, "LLB")),
    heading(ID_OPEN_LLB_MORE_RELEASE, kMask8, "More release settings"),
    heading(ID_OPEN_LLB_RATIO3, kMask8, "Behavior"),
    heading(ID_OPEN_LLB_MORE_COMPATIBILITY, kMask8, "Compatibility settings"),
    heading(ID_OPEN_LLB_MORE_BEHAVIOR, kMask8, "More behavior settings"),
    recordField<&PS::lowLevelBoostSub, kLowLevelBoostDetectorRows, &AgcEngineSubSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_Llb_diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .args = kCheck,
         .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Bool, .id = PARAM_Llb_hear, .viewMask = kMask8, .caption = "Hear", .label = "Hear",
     .key = "LLBHear", .args = kCheck, .bound = constant(0)},
    {.cls = RowClass::DisplayTwo, .id = ID_Llb_OutBar, .viewMask = kMask8, .caption = "",
     .args = {.meter = {.style = 1, .range = 24, .offset = 0, .grid = 6, .subStep = 1, .byteA = 0, .byteB = 0,
                        .colour = 29}}, .flags = kFollowBypass},
    {.cls = RowClass::DisplayDbs, .id = PARAM_LLB_Display_DBS, .viewMask = kMask8,
     .args = {.meter = {.range = 24, .offset = 0, .grid = 6, .subStep = 1, .flag = 0}},
     .flags = kFollowBypass},
    heading(ID_OPEN_LLB_SPEEDS, kMask8, "Levels"),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::thresholdStop>(
        {.cls = RowClass::FloatDb, .id = PARAM_Llb_threshold_stop, .viewMask = kMask8,
         .caption = "Boost audio below", .label = "Threshold stop level", .args = {.decimals = 1, .scale = 524288, .curve = 5,
                  .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB"}}),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::boostMaxGain>(
        {.cls = RowClass::FloatDb, .id = PARAM_Llb_threshold_max_boost, .viewMask = kMask8,
         .caption = "Max boost", .label = "Boost audio max gain", .args = {.decimals = 1, .scale = 96, .curve = 1, .reference = 1,
                  .displayScale = kShownInPercent, .format = "%+.1f dB"}}),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::jumpProtection>(
        {.cls = RowClass::FloatDb, .id = PARAM_Llb_jump_protection_threshold, .viewMask = kMask8,
         .caption = "Sudden jump protection threshold", .label = "Jump protection threshold", .args = {.decimals = 1, .scale = 96, .curve = 1, .reference = 1,
                  .displayScale = kShownInPercent, .format = "%+.1f dB"}}),
    heading(ID_OPEN_LLB_SPEEDUP, kMask8, "Compatibility"),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::legacyMode>(
        {.cls = RowClass::Bool, .id = PARAM_LLB_no_symmetry, .viewMask = kMask8, .caption = "Legacy mode",
         .label = "Legacy mode", .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 1}, .flags = kDeprecated}),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::fixSymmetry>(
        {.cls = RowClass::Bool, .id = PARAM_LLB_symmetric_release_threshold_autopow2, .viewMask = kMask8,
         .caption = "Legacy relative release distance", .label = "Fix symmetry behavior", .args = {.style = kCheckBox, .inverted = 1, .hasDefault = 1, .defaultValue = 0}, .flags = kDeprecated}),
    heading(ID_OPEN_LLB_ATTACK, kMask8, "Attack"),
    heading(ID_OPEN_LLB_ATTACKRELEASE, kMask8, "Speeds"),
    recordField<&PS::lowLevelBoostSub, kLowLevelBoostDetectorRows, &AgcEngineSubSettings::attackMs>(
        {.cls = RowClass::Float, .id = PARAM_Llb_downspeed, .viewMask = kMask8, .caption = "Attack time",
         .label = "Attack (time to drop 86%% in ms)", .args = {.decimals = 0x12000000 + (-1), .scale = 10000, .curve = 3,
                  .displayScale = kShownAsIs, .format = "%.1f$ ms"},
         .after = fixedDisplay<kAttackTimeFactor>}),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::maxAttackSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Llb_attackSpeedThreshold, .viewMask = kMask8,
         .caption = "Max attack speed", .label = "Max Attack Speed", .args = {.decimals = 1, .scale = 32768, .curve = 5,
                  .displayScale = kShownAsIs, .format = "%.3f dB/s", .highLabel = "unlimited",
                  .highLabelValue = 49},
         .after = speedDisplay<PARAM_Llb_downspeed, kAttackNumerator, kAttackMinimum>}),
    heading(ID_OPEN_LLB_RELEASE, kMask8, "Release"),
    recordField<&PS::lowLevelBoostSub, kLowLevelBoostDetectorRows, &AgcEngineSubSettings::releaseMs>(
        {.cls = RowClass::Float, .id = PARAM_Llb_upspeed, .viewMask = kMask8, .caption = "Release time",
         .label = "Release (time to rise 10 dB in ms)", .args = {.decimals = 0x12000000 + (-1), .scale = 1000000,
                  .curve = 8, .displayScale = kShownAsIs, .format = "%.1f$ ms"},
         .after = fixedDisplay<kReleaseTimeFactor>}),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::maxReleaseSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Llb_releaseSpeedThreshold, .viewMask = kMask8,
         .caption = "Max release speed", .label = "Max Release Speed", .args = {.decimals = 1, .scale = 32768, .curve = 5,
                  .displayScale = kShownAsIs, .format = "%.3f dB/s", .highLabel = "unlimited",
                  .highLabelValue = 49},
         .after = speedDisplay<PARAM_Llb_upspeed, kReleaseNumerator, kReleaseMinimum>}),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::exponentialRelease>(
        {.cls = RowClass::Float, .id = PARAM_Llb_nonlinearRelease, .viewMask = kMask8,
         .caption = "Exponential Release", .label = "Exponential Release", .args = {.decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f %%"}}),
    heading(ID_OPEN_LLB_GATE, kMask8, "Release gate"),
    heading(ID_OPEN_LLB_GATE_SPEED, kMask8, "More release gate settings"),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::gateSpeedFollowsRms>(
        {.cls = RowClass::Bool, .id = PARAM_Llb_max_gate_speed, .viewMask = kMask8, .caption = "Auto gate speed",
         .label = "Release Gate Speed follow RMS", .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 0},
         .flags = kInactive}),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::gateFreeze>(
        {.cls = RowClass::FloatDb, .id = PARAM_Llb_gate_threshold_hard, .viewMask = kMask8,
         .caption = "Gate freeze", .label = "Release Gate Stop", .args = {.decimals = 1, .scale = 33554432, .curve = 5,
                  .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB", .lowLabel = "off",
                  .lowLabelAt = 0.3}}),
    recordField<&PS::lowLevelBoostSub, kLowLevelBoostDetectorRows, &AgcEngineSubSettings::gateLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_Llb_gate, .viewMask = kMask8, .caption = "Gate slowdown",
         .label = "Gate level", .args = {.decimals = 1, .scale = 33554432, .curve = 5,
                  .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB", .lowLabel = "off",
                  .lowLabelAt = 0.3},
         .after = gateFloor<PARAM_Llb_gate_threshold_hard>}),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::gateSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Llb_gate_speed, .viewMask = kMask8, .caption = "Gate speed",
         .label = "Release Gate Speed", .args = {.decimals = 1, .scale = 100, .curve = 1,
                  .displayScale = kShownAsIs, .format = "x %.1f"}, .flags = kInactive}),
    heading(ID_OPEN_LLB_FEEDBACK, kMask8, "Detection"),
    heading(ID_OPEN_LLB_OTHER, kMask8, "Other settings"),
    heading(ID_OPEN_LLB_SIDECHAIN2, kMask8, "Side chain settings"),
    recordField<&PS::lowLevelBoostSub, kLowLevelBoostDetectorRows, &AgcEngineSubSettings::bs1770Bass>(
        {.cls = RowClass::Bool, .id = PARAM_Llb_itu1770_bass, .viewMask = kMask8, .caption = "ITU-BS.1770 Bass",
         .label = "ITU-BS.1770 Bass", .args = kCheck}),
    recordField<&PS::lowLevelBoostSub, kLowLevelBoostDetectorRows, &AgcEngineSubSettings::bs1770Head>(
        {.cls = RowClass::Bool, .id = PARAM_Llb_itu1770_head, .viewMask = kMask8, .caption = "ITU-BS.1770 Head",
         .label = "ITU-BS.1770 Head", .args = kCheck}),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::lookaheadMs>(
        {.cls = RowClass::Float, .id = PARAM_Llb_lookahead, .viewMask = kMask8, .caption = "Lookahead",
         .label = "Lookahead (ms)", .args = {.decimals = 1, .scale = 100, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.1f ms"}}),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::rmsSizeMs>(
        {.cls = RowClass::Int, .id = PARAM_Llb_rms_size, .viewMask = kMask8, .caption = "RMS size",
         .label = "RMS size (ms)", .args = {.scale = 500, .format = "%d ms"}}),
    heading(ID_OPEN_LLB_RATIO, kMask8, "Behavior"),
    heading(ID_OPEN_LLB_RATIO4, kMask8, "Ratio"),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::relativeReleaseDistance>(
        {.cls = RowClass::FloatDb, .id = PARAM_Llb_max_release_speedup, .viewMask = kMask8,
         .caption = "Relative release distance", .label = "Symmetry: Relative release distance", .args = {.decimals = 1, .scale = 1, .curve = 1, .reference = 1,
                  .displayScale = kShownInPercent, .format = "%.1f dB (%.1f %%)"},
         .active = isOff<PARAM_LLB_no_symmetry>}),
    recordField<&PS::lowLevelBoostSub, kLowLevelBoostDetectorRows, &AgcEngineSubSettings::ratio>(
        {.cls = RowClass::FloatRev, .id = PARAM_Llb_ratio, .viewMask = kMask8, .caption = "Ratio",
         .label = "Ratio", .args = {.decimals = 0x11000000 + (0), .scale = 10000, .curve = 5,
                  .displayScale = kShownAsIs, .format = "%.1f$ : 1", .highLabel = "INF", .highLabelValue = 1000}}),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::releaseCompensation>(
        {.cls = RowClass::Float, .id = PARAM_Llb_covfefe, .viewMask = kMask8,
         .caption = "Big release acceleration", .label = "RMS^2 release compensation", .args = {.decimals = 2, .scale = 10, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.2f"},
         .active = isOn<PARAM_LLB_no_symmetry>}),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::attackSlowdownAbove>(
        {.cls = RowClass::Float, .id = PARAM_Llb_rms_allow_fast_s_db_band0, .viewMask = kMask8,
         .caption = "Sudden attack slowdown threshold", .label = "RMS^2 attack slowdown above", .args = {.decimals = 1, .scale = 96, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dB"},
         .active = isOn<PARAM_LLB_no_symmetry>}),
    recordField<&PS::lowLevelBoostSub, kLowLevelBoostDetectorRows, &AgcEngineSubSettings::window>(
        {.cls = RowClass::Float, .id = PARAM_Llb_window, .viewMask = kMask8, .caption = "Window",
         .label = "Window", .args = {.decimals = 1, .scale = 20, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dB", .lowLabel = "off", .lowLabelAt = 0}}),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::channelLinking>(
        {.cls = RowClass::Float, .id = PARAM_Llb_channel_linking, .viewMask = kMask8,
         .caption = "Channel linking", .label = "Channel linking", .args = {.decimals = 1, .scale = 100, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32}}),
    recordField<&PS::lowLevelBoost, kLowLevelBoostEngineRows, &AgcEngineSettings::lowpassBelowHz>(
        {.cls = RowClass::Float, .id = PARAM_Llb_lowpass_filter_start, .viewMask = kMask8,
         .caption = "Lowpass below", .label = "Lowpass Filter frequency", .args = {.decimals = -1, .scale = 65536, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.0f"}}),
    stepRow(startCurvePage),
};

}  // namespace

RowTable lowLevelBoostRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
