// The greying walk of the phase, bandpass, equaliser, Auto EQ and Natural
// Dynamics pages reads the values anew at every walk: one tree through a
// sequence of client changes, each followed by a model update, and after
// each the active bytes the new values give (a rule that kept an earlier
// value, or read a row's state from the build, fails a later step).
#include <gtest/gtest.h>

#include <vector>

#include "WalkersTestSupport.h"
#include "pages/PageRules.h"

namespace velorin {

namespace {

struct Step {
    const char* name;
    std::vector<RowValue> changes;
    std::vector<RowState> active;
};

void runSteps(std::initializer_list<RowValue> start, const std::vector<Step>& steps)
{
    WalkedTree t;
    for (const RowValue& s : start) setParameterValue(t.byId(bandMemberId(s.firstId, s.band)), s.value);
    t.update();
    t.update();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (const RowValue& s : step.changes)
            setParameterValue(t.byId(bandMemberId(s.firstId, s.band)), s.value);
        t.update();
        for (const RowState& e : step.active) {
            const Parameter* p = t.byId(bandMemberId(e.firstId, e.band));
            ASSERT_NE(p, nullptr) << parameterIdName(e.firstId) << " band " << e.band;
            EXPECT_EQ(p->active != 0, e.expected) << parameterIdName(bandMemberId(e.firstId, e.band));
        }
    }
}

}  // namespace

TEST(FilterPagesGreying, PhaseBandpassAndEqualizerFollowEachChange)
{
    runSteps(
        {{PARAM_AllPhase_Enabled, -1, 1}, {PARAM_LowpassFilterEnabled, -1, 1}, {PARAM_equalizer_on, -1, 1}},
        {
            {"phase rotator on", {{PARAM_PhaseRotator_Enabled, -1, 1}}, {{OUTPUT_PHASEROTATOR, -1, true}}},
            {"phase rotator off", {{PARAM_PhaseRotator_Enabled, -1, 0}}, {{OUTPUT_PHASEROTATOR, -1, false}}},
            {"linear high-pass in the side chains",
             {{PARAM_HighpassFilterPhaseLinearMode, -1, 2}, {PARAM_highpass_in_side_chains, -1, 1}},
             {{PARAM_HighpassFilter_non_phase_linear_order, -1, true},
              {PARAM_highpass_in_side_chains, -1, false},
              {PARAM_highpass_sidechain_offset, -1, false},
              {PARAM_highpass_sidechain_offset_bigstep, -1, false}}},
            {"minimum-phase high-pass",
             {{PARAM_HighpassFilterPhaseLinearMode, -1, 1}},
             {{PARAM_HighpassFilter_non_phase_linear_order, -1, false},
              {PARAM_highpass_in_side_chains, -1, true},
              {PARAM_highpass_sidechain_offset, -1, true},
              {PARAM_highpass_sidechain_offset_bigstep, -1, true}}},
            {"side chains unfiltered",
             {{PARAM_highpass_in_side_chains, -1, 0}},
             {{PARAM_highpass_sidechain_offset, -1, false},
              {PARAM_highpass_sidechain_offset_bigstep, -1, false}}},
            {"post filter on",
             {{PARAM_highpass_force_post_filter, -1, 1}},
             {{PARAM_highpass_force_post_filter_avoid_artifacts, -1, true}}},
            {"post filter off",
             {{PARAM_highpass_force_post_filter, -1, 0}},
             {{PARAM_highpass_force_post_filter_avoid_artifacts, -1, false}}},
            {"parametric equaliser", {{PARAM_EQ_PEQ_on, -1, 1}}, {{ID_EQ_PEQ, -1, true}}},
            {"graphic equaliser", {{PARAM_EQ_PEQ_on, -1, 0}}, {{ID_EQ_PEQ, -1, false}}},
        });
}

TEST(BandPagesGreying, AutoEqAndNaturalDynamicsFollowEachChange)
{
    runSteps(
        {{PARAM_NCME_on, -1, 1}, {PARAM_NATURALDYNAMICS_On, -1, 1}},
        {
            {"Auto EQ five bands, flat tops",
             {{PARAM_NCME_Bands, -1, 5}, {PARAM_NCME_wavessquared, -1, 1}},
             {{PARAM_NCME_threshold_band0, 4, true},
              {PARAM_NCME_threshold_band0, 5, false},
              {ID_NCME_OutBar_band0, 4, true},
              {PARAM_NCME_gate_threshold_hard_band0, 5, false},
              {PARAM_NCME_steepness_right_band0, 3, true},
              {PARAM_NCME_steepness_right_band0, 4, false},
              {PARAM_NCME_wavessquaredvalue_band0, 4, true},
              {PARAM_NCME_wavessquaredvalue_band0, 5, false},
              {PARAM_NCME_flat_frequency_response_new, -1, false},
              {ID_NCME_GRAPH, -1, true}}},
            {"Auto EQ two bands, round tops",
             {{PARAM_NCME_Bands, -1, 2}, {PARAM_NCME_wavessquared, -1, 0}},
             {{PARAM_NCME_threshold_band0, 1, true},
              {PARAM_NCME_threshold_band0, 2, false},
              {PARAM_NCME_steepness_right_band0, 0, true},
              {PARAM_NCME_steepness_right_band0, 1, false},
              {PARAM_NCME_wavessquaredvalue_band0, 0, false},
              {PARAM_NCME_flat_frequency_response_new, -1, true}}},
            {"Auto EQ one band", {{PARAM_NCME_Bands, -1, 1}}, {{ID_NCME_GRAPH, -1, false}}},
            {"Natural Dynamics three bands, coupling off",
             {{PARAM_NATURALDYNAMICS_Bands, -1, 3}, {PARAM_NATURALDYNAMICS_band_coupling, -1, 0}},
             {{PARAM_Expander_PunchOn_band0, 2, true},
              {PARAM_Expander_PunchOn_band0, 3, false},
              {PARAM_Expander_SmoothLeft_band0, 3, false},
              {PARAM_NATURALDYNAMICS_lookahead_band0, 2, true},
              {PARAM_NATURALDYNAMICS_steepness_right_band0, 1, true},
              {PARAM_NATURALDYNAMICS_steepness_right_band0, 2, false},
              {ID_NATURALDYNAMICS_GRAPH, -1, true},
              {PARAM_NATURALDYNAMICS_loosen_lowest, -1, false},
              {PARAM_NATURALDYNAMICS_loosen_highest, -1, false}}},
            {"Natural Dynamics coupling, flat tops",
             {{PARAM_NATURALDYNAMICS_band_coupling, -1, 0.5}, {PARAM_NATURALDYNAMICS_wavessquared, -1, 1}},
             {{PARAM_NATURALDYNAMICS_loosen_lowest, -1, true},
              {PARAM_NATURALDYNAMICS_loosen_highest, -1, true},
              {PARAM_NATURALDYNAMICS_flat_frequency_response, -1, false},
              {PARAM_NATURALDYNAMICS_wavessquaredvalue_band0, 2, true},
              {PARAM_NATURALDYNAMICS_wavessquaredvalue_band0, 3, false}}},
            {"Natural Dynamics one band, round tops",
             {{PARAM_NATURALDYNAMICS_Bands, -1, 1}, {PARAM_NATURALDYNAMICS_wavessquared, -1, 0}},
             {{PARAM_Expander_PunchOn_band0, 0, true},
              {PARAM_Expander_PunchOn_band0, 1, false},
              {ID_NATURALDYNAMICS_GRAPH, -1, false},
              {PARAM_NATURALDYNAMICS_flat_frequency_response, -1, true},
              {PARAM_NATURALDYNAMICS_wavessquaredvalue_band0, 0, false}}},
        });
}

}  // namespace velorin
