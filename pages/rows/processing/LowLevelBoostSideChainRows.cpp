// The "Side chain" page of Low Level Boost.
#include "pages/PageBuilders.h"
#include "pages/PeqFieldRow.h"
#include "pages/rows/processing/LowLevelBoostRowKit.h"

namespace velorin {

namespace {

using namespace low_level_boost_rows;

// The side chain's equalizer in the detector record of the first engine.
ParametricEq* sideChainCurve(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->lowLevelBoostSub.sidechainEq : nullptr;
}

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_LLB_SIDECHAIN, kMask8, 3, nullptr, "Side chain"),
    {.cls = RowClass::Peq, .id = PARAM_Llb_peq, .viewMask = kMask8, .caption = "PEQ", .label = "PEQ",
     .key = "LLBPEQ", .args = {.curveRecord = &sideChainCurve}, .flags = kFollowBypass},
    heading(ID_OPEN_LLB_SIDECHAIN, kMask8, "Side chain"),
    recordField<&PS::lowLevelBoostSub, kLowLevelBoostDetectorRows, &AgcEngineSubSettings::sidechainEqOn>(
        {.cls = RowClass::Bool, .id = PARAM_Llb_peq_on, .viewMask = kMask8, .caption = "Configurable sidechain",
         .label = "Peq On", .args = kSwitchArgs}),
    peqField<kLowLevelBoostDetectorRows, &PeqBandSettings::enabled, -1, &AgcEngineSubSettings::sidechainEq>(
        {.cls = RowClass::Enum, .id = PARAM_Llb_PEQ_on, .viewMask = kMask8, .caption = "Parametric EQ",
         .label = "Use parametric equalizer", .args = {.scale = 10, .list = &parametricEqOptions},
         .bound = constant(0), .after = parametricModeSet<PARAM_Llb_peq>}),
    withActive(parametricHeading<PARAM_Llb_peq_on, PARAM_Llb_PEQ_on>, heading(ID_Llb_PEQ, kMask8, "Parametric settings")),
    peqField<kLowLevelBoostDetectorRows, &PeqBandSettings::shape, -1, &AgcEngineSubSettings::sidechainEq>(
        {.cls = RowClass::Bool, .id = PARAM_Llb_PEQ_legacy, .viewMask = kMask8, .caption = "Legacy PEQ (broken)",
         .label = "Legacy parametric equalizer",
         .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 1}, .bound = constant(0),
         .flags = kDeprecated | kActiveFollowsVisibility, .after = collectCurveChange}),
    peqLoopRow(),
    peqGainRow(PARAM_Llb_PEQ_Gain_0, "SLPGain%d"),
    peqFrequencyRow(PARAM_Llb_PEQ_Frequency_0, "SLPFrq%d"),
    peqQRow(PARAM_Llb_PEQ_Q_0, "SLPQ%d"),
    loopEnd(),
    {.cls = RowClass::Float, .id = PARAM_Llb_PEQ_Gain_LF, .viewMask = kMask8, .caption = "LF Gain",
     .label = "Parametric equalizer LF gain", .key = "SLLGain",
     .args = {.decimals = 2, .minimum = -12, .maximum = 12, .scale = 100, .curve = 1,
              .displayScale = kShownAsIs, .format = "%.2f dB"}, .bound = constant(0.0),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_Llb_PEQ_Frequency_LF, .viewMask = kMask8, .caption = "LF Frequency",
     .label = "Parametric equalizer LF frequency", .key = "SLLFrq",
     .args = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 100000, .curve = 2,
              .displayScale = kShownAsIs, .format = "%.0f Hz"}, .bound = constant(16.0),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_Llb_PEQ_Q_LF, .viewMask = kMask8, .caption = "LF Q",
     .label = "Parametric equalizer LF Q", .key = "SLLQ",
     .args = {.decimals = 2, .minimum = 0.125, .maximum = 8, .scale = 100, .curve = 2,
              .displayScale = kShownAsIs, .format = "%.2f"}, .bound = constant(0.5),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_Llb_PEQ_Gain_HF, .viewMask = kMask8, .caption = "HF Gain",
     .label = "Parametric equalizer HF gain", .key = "SLHGain",
     .args = {.decimals = 2, .minimum = -12, .maximum = 12, .scale = 100, .curve = 1,
              .displayScale = kShownAsIs, .format = "%.2f dB"}, .bound = constant(0.0),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_Llb_PEQ_Frequency_HF, .viewMask = kMask8, .caption = "HF Frequency",
     .label = "Parametric equalizer HF frequency", .key = "SLHFrq",
     .args = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 100000, .curve = 2,
              .displayScale = kShownAsIs, .format = "%.0f Hz"}, .bound = constant(16000.0),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_Llb_PEQ_Q_HF, .viewMask = kMask8, .caption = "HF Q",
     .label = "Parametric equalizer HF Q", .key = "SLHQ",
     .args = {.decimals = 2, .minimum = 0.125, .maximum = 8, .scale = 100, .curve = 2,
              .displayScale = kShownAsIs, .format = "%.2f"}, .bound = constant(0.5),
     .after = finishCurvePage<PARAM_Llb_peq>},
    sectionRow(SettingsSection::Agc),
};

}  // namespace

RowTable lowLevelBoostSideChainRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
