// Rules of the AGC pages. Which rows of the "General", "Pre-AGC", legacy
// "Bands" and "Band links" pages the visibility walk shows: all of them only
// with the AGC switched on; the legacy band groups and band links by the
// legacy band count, the stereo rows and BS412 preparation not in matrix
// mode, the pre-AGC's values with its own switch. Which of the main page's
// gate speed and symmetry rows the greying walk makes active.
#include <gtest/gtest.h>

#include <vector>

#include "WalkersTestSupport.h"
#include "pages/PageRules.h"

namespace velorin {

namespace {

struct AgcTree : WalkedTree {
    void set(int32_t id, double value) { setParameterValue(byId(id), value); }
    void settle()
    {
        update();
        update();
    }
    bool shown(int32_t id) { return byId(id)->enabled != 0; }
};

struct AgcSwitches {
    bool agcOn;
    int type;
    int legacyBands;
    bool matrix;
    bool preAgcOn;
    bool bs412On;
};

struct Shown {
    int32_t id;
    bool shown;
};

}  // namespace

TEST(AgcLegacyPagesVisibility, RowsFollowTheSwitchTypeAndBandCount)
{
    struct Case {
        const char* what;
        AgcSwitches setup;
        std::vector<Shown> rows;
    } cases[] = {
        {"AGC off",
         {false, 1, 3, false, true, true},
         {{ID_OPEN_AGCGATE, false},
          {PARAM_Dualband_GatingLevel, false},
          {PARAM_agc_startup_input_level, false},
          {PARAM_DualbandAtt1, false},
          {PARAM_DualbandAtt2, false},
          {PARAM_Dualband_ChannelSeparation, false},
          {PARAM_Dualband_HighsRelativeVolume, false},
          {PARAM_Dualband_VeryHighsMaxRelativeVolume, false},
          {PARAM_AgcBlockLatencySize, false},
          {PARAM_agc_bs412_prepare_on, false},
          {ID_OPEN_AGC_PRE, false}}},
        {"legacy, two bands",
         {true, 1, 2, false, false, false},
         {{ID_OPEN_AGCGATE, true},
          {PARAM_Dualband_GatingLevel, true},
          {PARAM_agc_startup_input_level, true},
          {PARAM_DualbandAtt1, true},
          {PARAM_DualbandDec1, true},
          {PARAM_Dualband_RemoveRemainingPeaksAbove, true},
          {PARAM_DUALBAND_BANDLABEL12, true},
          {PARAM_DualbandAtt2, false},
          {PARAM_DualbandDec2, false},
          {PARAM_Dualband_RemoveRemainingPeaksAbove2, false},
          {PARAM_DUALBAND_BANDLABEL3, false},
          {PARAM_Dualband_ChannelSeparation, true},
          {PARAM_Dualband_RemoveRemainingPeaksMono, true},
          {ID_OPEN_AGCMISC, true},
          {PARAM_Dualband_HighsRelativeVolume, true},
          {PARAM_Agc_Dualband_LockBassToBand2Strength, true},
          {PARAM_Dualband_VeryHighsMaxRelativeVolume, false},
          {PARAM_agc_bs412_prepare_on, false},
          {PARAM_DualbandVol1_PRE, false}}},
        {"legacy, one band",
         {true, 1, 1, false, false, false},
         {{PARAM_DualbandAtt1, true},
          {ID_OPEN_AGCMISC, false},
          {PARAM_Dualband_HighsMaxRelativeVolume, false}}},
        {"legacy, three bands, matrix, BS412",
         {true, 1, 3, true, false, true},
         {{PARAM_DualbandAtt2, true},
          {PARAM_DUALBAND_BANDLABEL3, true},
          {PARAM_Dualband_VeryHighsMaxRelativeVolume, true},
          {PARAM_Dualband_ChannelSeparation, false},
          {PARAM_Dualband_RemoveRemainingPeaksMono, false},
          {PARAM_agc_bs412_prepare_on, false}}},
        {"legacy, BS412 without matrix",
         {true, 1, 2, false, false, true},
         {{PARAM_agc_bs412_prepare_on, true}}},
        {"current AGC with the pre-AGC",
         {true, 2, 3, false, true, false},
         {{ID_OPEN_AGCGATE, true},
          {PARAM_DualbandAtt1, false},
          {PARAM_DualbandAtt2, false},
          {PARAM_Dualband_VeryHighsMaxRelativeVolume, true},
          {ID_OPEN_AGC_PRE, true},
          {ID_OPEN_AGC2_SPEEDS3_PRE, true},
          {PARAM_DualbandVol1_PRE, true},
          {PARAM_AGC2_downspeed_PRE, true},
          {PARAM_AGC2_upspeed_PRE, true}}},
        {"current AGC, pre-AGC off",
         {true, 2, 3, false, false, false},
         {{ID_OPEN_AGC_PRE, true},
          {ID_OPEN_AGC2_SPEEDS3_PRE, false},
          {PARAM_DualbandVol1_PRE, false},
          {ID_OPEN_AGC2_RELEASE3_PRE, false},
          {PARAM_AGC2_upspeed_PRE, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AgcTree t;
        t.set(PARAM_DualbandEnabled, c.setup.agcOn);
        t.set(PARAM_Agc_Type12, c.setup.type);
        t.set(PARAM_Dualband_UseTwoBands, c.setup.legacyBands);
        t.set(PARAM_multibandAgc_matrix, c.setup.matrix);
        t.set(PARAM_DualbandEnabled_PRE, c.setup.preAgcOn);
        // The BS412 limiter's switch is offered with the FM output.
        t.set(PARAM_FM_Enabled, c.setup.bs412On);
        t.set(PARAM_bs412_on, c.setup.bs412On);
        t.settle();
        for (const Shown& r : c.rows) EXPECT_EQ(t.shown(r.id), r.shown) << parameterIdName(r.id);
    }
}

// The deprecated "Compatibility & behavior" heading stays in use while
// improved release is off or the block size follows the latency.
TEST(AgcLegacyPagesVisibility, TheCompatibilityHeadingIsInUseWhileALegacyValueIsSet)
{
    struct Case {
        int improvedRelease;
        int blockSize;
        bool inUse;
    } cases[] = {
        {1, 512, false}, {0, 512, true}, {1, 16384, true}, {0, 2048, true}, {1, 2048, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.improvedRelease << " " << c.blockSize);
        AgcTree t;
        t.set(PARAM_DualbandEnabled, 1);
        t.set(PARAM_Agc_Type12, 1);
        t.set(PARAM_AGC_improved_release, c.improvedRelease);
        t.set(PARAM_AgcBlockLatencySize, c.blockSize);
        t.settle();
        EXPECT_EQ(t.byId(ID_OPEN_AGC_NEWSTYLE)->showDeprecated != 0, c.inUse);
    }
}

// The gate speeds and the symmetry rows start greyed and become active with
// the current AGC (the gate speeds also with the adaptive one) by the gate,
// the RMS size and the legacy mode.
TEST(AgcGreying, GateSpeedAndSymmetryRowsFollowTheTypeGateRmsAndLegacyMode)
{
    struct Case {
        const char* what;
        int type;
        double gateStop;
        int rmsSize;
        int followRms;
        int legacyMode;
        bool maxGateSpeed;
        bool gateSpeed;
        bool releaseDistance;
        bool rmsCompensation;
    } cases[] = {
        {"current, gate, no RMS size", 2, 64, 0, 0, 0, false, true, true, false},
        {"current, gate, RMS size, fixed speed", 2, 64, 20, 0, 0, true, true, true, false},
        {"current, gate, RMS size, speed follows", 2, 64, 20, 1, 0, true, false, true, false},
        {"current, legacy mode", 2, 64, 0, 0, 1, false, true, false, true},
        {"current, no gate", 2, 0, 20, 0, 0, false, false, true, false},
        {"adaptive", 3, 64, 20, 0, 1, true, true, false, false},
        {"legacy AGC", 1, 64, 20, 0, 1, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AgcTree t;
        t.set(PARAM_DualbandEnabled, 1);
        t.set(PARAM_Agc_Type12, c.type);
        t.set(PARAM_AGC2_gate_threshold_hard, c.gateStop);
        t.set(PARAM_AGC2_gate, c.gateStop);
        t.set(PARAM_AGC2_rms_size, c.rmsSize);
        t.set(PARAM_AGC2_max_gate_speed, c.followRms);
        t.set(PARAM_AGC2_no_symmetry, c.legacyMode);
        t.settle();
        t.walkers.updateGreying(true);
        auto active = [&](int32_t id) { return t.byId(id)->active != 0; };
        EXPECT_EQ(active(PARAM_AGC2_max_gate_speed), c.maxGateSpeed);
        EXPECT_EQ(active(PARAM_AGC2_gate_speed), c.gateSpeed);
        EXPECT_EQ(active(PARAM_AGC2_max_release_speedup), c.releaseDistance);
        EXPECT_EQ(active(PARAM_AGC2_covfefe), c.rmsCompensation);
        EXPECT_EQ(active(PARAM_AGC2_rms_allow_fast_s_db), c.rmsCompensation);
    }
}

}  // namespace velorin
