// The fixture of the chain stage tests (ChainStagesTest.cpp and the files
// beside it): a harness with recording stand-in modules, the placements of
// the movable modules, the switch that turns every stage on and the text of
// a recorded call.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StageTestSupport.h"

namespace velorin::stagetest {

struct Placements {
    int immersive = 0;      // 0..5
    int bassGroup = 0;      // 0..2
    int highs = 0;          // 0..2
    int crossover = 0;      // 0..2
    int equalizer = 1;      // 0..4 (0 and 1: stage EQ)
    int bassEq = 0;         // 0..1
    int bassBoost = 1;      // 1..2, other: none
    int bassClipper = 1;    // 0 late, 1 LP ETC
    int levelHistory = 0;   // 0: 412-1, other: 412-1B
    bool parallel = false;  // Multiband 1 and 2 side by side
};

// Every run flag of the front and of the main chain's steps on.
inline void switchEverythingOn(ChainHarness& h, const Placements& p)
{
    ChainControl& c = h.controls();
    StageControls& x = h.stage();
    ProcessorSettings& s = *h.settings;
    c.runHoleFiller = 1;
    c.runDehummer = c.runDeclipper = c.runDequantizer = c.runDelossifier = 1;
    c.runFmHissRemover = c.runNoiseGate = 1;
    s.analFmDe.on = 1;
    s.holeFillerWorker.on = 1;
    s.highsWorker.on = 1;
    c.runInputBandpass = c.runLowLatencyRotator = c.runPhaseRotator = c.runPreLowPass = 1;
    c.runPhaseRepair = c.runReverbProtection = c.runStereoImage = c.runStereoDelay = c.runStereoReverb = 1;
    c.runFakeStereo = c.runNaturalDynamics = c.runPhaseDelay = c.runAutoEq = c.runImmersiveBass = 1;
    c.runLowLevelBoost = c.runPreAgc = c.runAgc = c.runBassAgc = c.runAgcBandEngine = 1;
    c.runPostAgcCompressor = c.runEqualizer = c.runBassEq = 1;
    c.trueBass1On = c.trueBass2On = c.subBassBoostOn = 1;
    c.runHighsCrossover = c.runStereoClip1 = c.runStereoClip2 = c.runOldMultiband = 1;
    c.runBassBoost = c.runBassBoostLegacy = 1;
    s.bassExciterWorker.on = 1;
    c.runBandpass = 1;
    x.latePassEnable[0] = x.latePassEnable[1] = 1;
    c.runWidebandCompressor = c.runBassClipper = c.runWidebandEngine1 = c.runWidebandEngine2 = 1;
    c.runBassExciter = c.runPreemphasisLimiting = 1;
    s.finalLimiter.enabled = 1;
    s.limiterStage.level = 8000.0f;
    h.chain->snapshot.multiband1On = h.chain->snapshot.multiband2On = 1;
    h.chain->snapshot.bs412On = 1;

    h.chain->snapshot.bs412Placement = p.levelHistory;
    h.chain->snapshot.trueBassValue = p.bassGroup;
    h.chain->snapshot.spectralWorkerValue = p.highs;
    h.chain->snapshot.crossoverValue = p.crossover;
    h.chain->snapshot.multibandParallel = p.parallel ? 1 : 0;
    s.immersiveBass.placement = p.immersive;
    s.mainEqualizer.placement = p.equalizer;
    s.bassEq.placement = p.bassEq;
    s.bassBoost.location = p.bassBoost;
    s.bassClipper.location = p.bassClipper;
    // The hear positions follow the placements.
    s.hear.immersiveBassSelector = p.immersive;
    s.hear.trueBassSelector = p.bassGroup;
    s.hear.bassEqSelector = p.bassEq;
    s.hear.bassBoostSelector = p.bassBoost;
    s.hear.bassClipperSelector = p.bassClipper;
}

inline std::string describe(const std::string& stage, StageModule m, int placement)
{
    return stage + " / " + stageModuleName(m) + " @" + std::to_string(placement);
}

class ChainStages : public ::testing::Test {
protected:
    ChainStages() : scope(&recorder) { h.setGeometry(2048, 512, 11, 2); }

    std::vector<float> run()
    {
        std::vector<float> b = h.testBlock();
        recorder.clear();
        h.runBlock(b.data());
        return b;
    }

    ChainHarness h;
    Recorder recorder;
    ObserverScope scope;
};

}  // namespace velorin::stagetest
