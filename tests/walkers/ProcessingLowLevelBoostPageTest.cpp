// The Low Level Boost page's greying through the real walkers: the gate
// speeds are in use only while a gate is, the fixed gate speed is greyed
// while the gate speed follows the RMS detector, and the release rows follow
// the symmetry switch.
#include <gtest/gtest.h>

#include <vector>

#include "WalkersTestSupport.h"
#include "model/ParameterIds.h"
#include "pages/PageRules.h"

namespace velorin {

TEST(ProcessingLowLevelBoostPage, GateAndReleaseRowsGreyAsTheirSettingsAllow)
{
    struct Case {
        const char* name;
        double gateFreeze;  // 0: off
        double rmsSize;
        double followRms;
        double noSymmetry;
        bool maxGateSpeed;  // the rows' active states
        bool gateSpeed;
        bool releaseSpeedup;
        bool fastRelease;
    };
    const std::vector<Case> cases = {
        {"no gate", 0, 10, 1, 0, false, false, true, false},
        {"gate without RMS size", 1000, 0, 1, 0, false, true, true, false},
        {"gate following the RMS", 1000, 10, 1, 0, true, false, true, false},
        {"gate at its own speed", 1000, 10, 0, 1, true, true, false, true},
    };
    WalkedTree t;
    setParameterValue(t.byId(PARAM_Llb_on), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setParameterValue(t.byId(PARAM_Llb_gate_threshold_hard), c.gateFreeze);
        setParameterValue(t.byId(PARAM_Llb_gate), 0);
        setParameterValue(t.byId(PARAM_Llb_rms_size), c.rmsSize);
        setParameterValue(t.byId(PARAM_Llb_max_gate_speed), c.followRms);
        setParameterValue(t.byId(PARAM_LLB_no_symmetry), c.noSymmetry);
        t.update();
        t.update();
        EXPECT_EQ(t.byId(PARAM_Llb_max_gate_speed)->active != 0, c.maxGateSpeed);
        EXPECT_EQ(t.byId(PARAM_Llb_gate_speed)->active != 0, c.gateSpeed);
        EXPECT_EQ(t.byId(PARAM_Llb_max_release_speedup)->active != 0, c.releaseSpeedup);
        EXPECT_EQ(t.byId(PARAM_Llb_covfefe)->active != 0, c.fastRelease);
        EXPECT_EQ(t.byId(PARAM_Llb_rms_allow_fast_s_db_band0)->active != 0, c.fastRelease);
    }
}

}  // namespace velorin
