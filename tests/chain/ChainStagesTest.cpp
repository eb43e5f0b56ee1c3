// The chain front and the main chain with recording stand-in modules: stage
// labels, call order for the hear selections and placements, the gates, the
// difference taps, the progress hand-over and the block arithmetic of the
// chain itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "StageTestSupport.h"
#include "chain/MainChain.h"
#include "clipping/AdvancedClipper.h"
#include "core/AssertLog.h"
#include "dsp/AnalysisTables.h"
#include "dsp/DisplayRing.h"
#include "dsp/PhaseRotator.h"
#include "dynamics/BandEngine.h"
#include "dynamics/MultibandDynamics.h"
#include "modules/fftdynamics/NoiseGate.h"
#include "modules/fftdynamics/OldMultiband.h"
#include "modules/fftdynamics/WidebandCompressor.h"
#include "modules/input/FmHissRemover.h"
#include "modules/phase/LowLatencyPhaseRotator.h"
#include "modules/phase/PhaseDelay.h"
#include "modules/restoration/Bandpass.h"
#include "modules/restoration/FftEqualizer.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "modules/spectral/StftLimiterModule.h"
#include "modules/stages/Agc.h"
#include "modules/stages/BassAgc.h"
#include "modules/stages/FinalLimiter.h"
#include "modules/stages/HardLimiter.h"
#include "modules/stages/LimiterStage.h"
#include "modules/stages/PreemphasisLimiter.h"
#include "modules/stereo/HighsExciter.h"
#include "modules/stereo/ReverbProtection.h"
#include "modules/stereo/StereoDelay.h"
#include "modules/stereo/StereoReverb.h"

namespace velorin {

using namespace stagetest;
using M = StageModule;

namespace {

// ---------------------------------------------------------------------
// The reference: the stage order of the main chain and what each stage
// runs, with the hear index of every module step, written out per stage.
// ---------------------------------------------------------------------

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

struct Expected {
    std::string stage;
    M module;
    int placement;
    int hear;  // -1: no hear gate
};

int immersiveHear(int p)
{
    static const int k[6] = {17, 21, 30, 40, 45, 53};
    return k[p];
}

std::vector<Expected> expectedMain(const Placements& p)
{
    std::vector<Expected> e;
    auto add = [&](const char* stage, M m, int placement, int hear) {
        e.push_back({std::string(kPrefix) + stage, m, placement, hear});
    };
    const int eqStage = std::max(p.equalizer, 1);
    const int tbHear[3] = {32, 46, 54};
    const int sbHear[3] = {34, 47, 55};
    auto bassGroup = [&](const char* stage, int k) {
        if (p.bassGroup != k) return;
        add(stage, M::TrueBass, k, tbHear[k]);
        add(stage, M::TrueBass, k, tbHear[k]);
        add(stage, M::SubBassBoost, k, sbHear[k]);
        add(stage, M::SubBassAgc, k, sbHear[k]);
    };
    auto highs = [&](const char* stage, int k) {
        static const int crossoverHear[3] = {37, 48, 56};
        if (p.highs == k) add(stage, M::HighsGroup, k, 35);
        if (p.crossover == k) add(stage, M::HighsCrossover, k, crossoverHear[k]);
    };
    auto immersive = [&](const char* stage, int k) {
        if (p.immersive == k) add(stage, M::ImmersiveBass, k, immersiveHear(k));
    };
    auto bassBoost = [&](const char* stage, int k) {
        static const int bbHear[3] = {49, 50, 57};
        if (p.bassBoost == k) {
            add(stage, M::BassBoost, k, bbHear[k]);
            add(stage, M::LegacyBassBoost, k, bbHear[k]);
        }
    };
    const int eqHear[5] = {27, 27, 43, 51, 63};
    const int bassEqHear[2] = {29, 44};
    const int bcHear[2] = {65, 61};

    add("II", M::InputBandpass, -1, 59);
    add("II", M::LowLatencyRotator, -1, 18);
    add("PR ETC", M::PhaseRotator, -1, 18);
    add("PR ETC", M::PreLowPass, -1, 59);
    add("ST", M::PhaseRepair, -1, 6);
    add("ST", M::ReverbProtection, -1, 8);
    add("ST", M::StereoImage, -1, 9);
    add("SD", M::StereoDelay, -1, 11);
    add("SD", M::StereoReverb, -1, 12);
    add("DL", M::FakeStereo, -1, 13);
    add("ND", M::NaturalDynamics, -1, 15);
    immersive("ND", 0);
    add("PE", M::PhaseDelay, -1, 19);
    add("PE", M::AutoEq, -1, 20);
    immersive("PE", 1);
    add("PE", M::LowLevelBoost, -1, 22);
    add("PE", M::PreAgc, -1, 24);
    add("AG", M::MainAgc, -1, 25);
    add("AG2", M::BassAgc, -1, 25);
    add("AG-C", M::AgcBandEngine, -1, 26);
    add("AG-C2", M::PostAgcCompressor, -1, 26);
    // Stage EQ, and under its label (or AG-C2's) the Bass EQ and Immersive Bass.
    const char* afterAgc = eqStage == 1 ? "EQ" : "AG-C2";
    if (eqStage == 1) add("EQ", M::MainEqualizer, 1, 27);
    if (p.bassEq == 0) add(afterAgc, M::BassEq, 0, bassEqHear[0]);
    immersive(afterAgc, 2);
    bassGroup("BIYF0", 0);
    highs("HIYF0", 0);
    add("HIYF0", M::StereoClip1, -1, 38);
    add("HIYF0", M::StereoClip2, -1, 39);
    immersive("HIYF0", 3);
    add("MB2", M::OldMultiband, -1, 42);
    add("MB3", M::Multiband1, -1, 41);
    if (p.parallel) add("MB3", M::Multiband2, 0, 41);
    if (eqStage == 2) add("EQ 2", M::MainEqualizer, 2, eqHear[2]);
    if (p.bassEq == 1) add("EQ 2", M::BassEq, 1, bassEqHear[1]);
    immersive("EQ 2", 4);
    bassGroup("BIYF1", 1);
    highs("HIYF1", 1);
    bassBoost("HIYF1", 1);
    if (eqStage == 3) add("EQ 3", M::MainEqualizer, 3, eqHear[3]);
    if (!p.parallel) add("EQ 3", M::Multiband2, 1, 52);
    immersive("EQ 3", 5);
    bassGroup("BIYF2", 2);
    highs("HIYF2", 2);
    bassBoost("HIYF2", 2);
    add("HIYF2", M::LaneSpectralWorker, -1, 58);
    add("LP ETC", M::LowPassEarly, -1, 59);
    add("LP ETC", M::LowPassLate, -1, 59);
    if (p.bassClipper == 1) add("LP ETC", M::BassClipper, 1, bcHear[1]);
    add("SB1", M::WidebandLimiter, -1, 62);
    add("SB2", M::WidebandBandEngine, -1, 62);
    add("ICN2", M::CleanupClip, -1, 64);
    add("ICN2", M::WidebandAgc, -1, 62);
    if (eqStage == 4) add("EQ 4", M::MainEqualizer, 4, eqHear[4]);
    if (p.levelHistory == 0) add("412-1", M::LevelHistory, 0, -1);
    add("ILDP", M::BassExciter, -1, 66);
    if (p.bassClipper == 0) add("LP2 ETC", M::BassClipper, 0, bcHear[0]);
    add("ES", M::LimiterStageSplit, -1, 66);
    add("ES", M::LimiterStage, -1, 66);
    add("FC", M::FinalLimiter, -1, 66);
    if (p.levelHistory != 0) add("412-1B", M::LevelHistory, 1, -1);
    add("412-2", M::LevelReadout, -1, -1);
    e.push_back({"Streaming Stereo", M::LaneClipper, 0, 66});
    return e;
}

std::vector<std::string> expectedMainLabels(const Placements& p)
{
    std::vector<std::string> l;
    for (const char* s : {"II", "PR ETC", "ST", "SD", "DL", "ND", "PE", "AG", "ICN1", "AG2", "AG-C", "AG-C2"})
        l.push_back(std::string(kPrefix) + s);
    if (p.equalizer <= 1) l.push_back(std::string(kPrefix) + "EQ");
    for (const char* s :
         {"BIYF0", "HIYF0", "MB2",  "MB3",  "EQ 2",  "BIYF1", "HIYF1",   "EQ 3", "BIYF2", "HIYF2", "LP ETC",
          "SB1",   "SB2",   "ICN2", "EQ 4", "412-1", "ILDP",  "LP2 ETC", "ES",   "FC",    "412-1B"})
        l.push_back(std::string(kPrefix) + s);
    if (p.levelHistory != 0) l.push_back(std::string(kPrefix) + "C/L");
    l.push_back(std::string(kPrefix) + "412-2");
    l.push_back("Streaming Stereo");
    l.push_back(std::string(kPrefix) + "END");
    return l;
}

const char* const kFrontLabels[] = {"IN", "ANAL FM DE", "PN", "DC", "DQ", "PN2", "DL", "FH", "NG ETC"};

// Every run flag of the front and of the main chain's steps on.
void switchEverythingOn(ChainHarness& h, const Placements& p)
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

std::vector<RecordedCall> mainCalls(const Recorder& r)
{
    std::vector<RecordedCall> out;
    for (size_t i = r.mainStart < 0 ? r.calls.size() : static_cast<size_t>(r.mainStart); i < r.calls.size();
         ++i) {
        const RecordedCall& c = r.calls[i];
        if (c.buffer != StageBuffer::Side && c.buffer != StageBuffer::Aux) out.push_back(c);
    }
    return out;
}

std::string describe(const std::string& stage, M m, int placement)
{
    return stage + " / " + stageModuleName(m) + " @" + std::to_string(placement);
}

// Equal lists, or the first difference.
void expectSame(const std::vector<std::string>& want, const std::vector<std::string>& have)
{
    for (size_t i = 0; i < std::min(want.size(), have.size()); ++i) {
        if (want[i] != have[i]) {
            ADD_FAILURE() << "entry " << i << ": want \"" << want[i] << "\", have \"" << have[i] << "\"";
            return;
        }
    }
    if (want.size() != have.size())
        ADD_FAILURE() << "want " << want.size() << " entries, have " << have.size()
                      << "; next: " << (want.size() > have.size() ? want[have.size()] : have[want.size()]);
}

void expectCalls(const std::vector<Expected>& expected, const std::vector<RecordedCall>& got)
{
    std::vector<std::string> want;
    for (const Expected& e : expected) want.push_back(describe(e.stage, e.module, e.placement));
    std::vector<std::string> have;
    for (const RecordedCall& c : got) have.push_back(describe(c.stage, c.module, c.placement));
    expectSame(want, have);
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

}  // namespace

// ---------------------------------------------------------------------
// Labels and call order
// ---------------------------------------------------------------------

TEST_F(ChainStages, LabelsAndCallOrderOfEveryPlacement)
{
    std::vector<Placements> cases;
    for (int i = 0; i < 6; ++i) {
        Placements p;
        p.immersive = i;
        p.bassGroup = i % 3;
        p.highs = (i + 1) % 3;
        p.crossover = (i + 2) % 3;
        p.equalizer = i % 5;
        p.bassEq = i % 2;
        p.bassBoost = 1 + i % 2;
        p.bassClipper = (i + 1) % 2;
        p.levelHistory = i % 2;
        p.parallel = i % 2 == 1;
        cases.push_back(p);
    }
    Placements eq4;
    eq4.equalizer = 4;
    cases.push_back(eq4);
    for (const Placements& p : cases) {
        SCOPED_TRACE(testing::Message() << "immersive " << p.immersive << " bass " << p.bassGroup << " eq "
                                        << p.equalizer << " parallel " << p.parallel);
        switchEverythingOn(h, p);
        run();
        std::vector<std::string> labels;
        for (const char* s : kFrontLabels) labels.push_back(std::string(kPrefix) + s);
        for (const std::string& l : expectedMainLabels(p)) labels.push_back(l);
        expectSame(labels, recorder.labels);
        expectCalls(expectedMain(p), mainCalls(recorder));
    }
}

TEST_F(ChainStages, FrontRunsItsStagesInOrder)
{
    Placements p;
    switchEverythingOn(h, p);
    for (int after = 0; after < 2; ++after) {
        h.chain->snapshot.dehummerAfterDequantizer = static_cast<uint8_t>(after);
        run();
        std::vector<std::string> have;
        for (const RecordedCall& c : recorder.calls) {
            if (c.stage == std::string(kPrefix) + "II") break;
            have.push_back(describe(c.stage, c.module, c.placement));
        }
        const std::string dehummerStage = std::string(kPrefix) + (after ? "PN2" : "PN");
        std::vector<std::string> want = {
            describe(std::string(kPrefix) + "ANAL FM DE", M::AnalFmDe, -1),
        };
        if (!after) {
            want.push_back(describe(dehummerStage, M::Dehummer, 0));
            want.push_back(describe(dehummerStage, M::DehummerGuard, 0));
        }
        want.push_back(describe(std::string(kPrefix) + "DC", M::Declipper, -1));
        want.push_back(describe(std::string(kPrefix) + "DQ", M::Dequantizer, -1));
        if (after) {
            want.push_back(describe(dehummerStage, M::Dehummer, 1));
            want.push_back(describe(dehummerStage, M::DehummerGuard, 1));
        }
        want.push_back(describe(std::string(kPrefix) + "DL", M::Delossifier, -1));
        want.push_back(describe(std::string(kPrefix) + "DL", M::HoleFiller, -1));
        want.push_back(describe(std::string(kPrefix) + "FH", M::FmHissRemover, -1));
        want.push_back(describe(std::string(kPrefix) + "NG ETC", M::NoiseGate, -1));
        EXPECT_EQ(want, have);
    }
}

// With hearing on and the hear index on stage k, every step whose own index
// is above k is skipped; labels and waits stay.
TEST_F(ChainStages, HearSelectionSkipsEveryStepAboveIt)
{
    Placements p;
    p.immersive = 3;
    p.bassGroup = 1;
    p.equalizer = 2;
    p.bassEq = 1;
    switchEverythingOn(h, p);
    h.settings->hear.hearButtonsEnabled = 1;
    const std::vector<Expected> all = expectedMain(p);
    const size_t progressAll = [&] {
        h.settings->hear.hearIndex = 99;
        run();
        return recorder.progressCalls.size();
    }();
    for (int k = 0; k <= 66; ++k) {
        SCOPED_TRACE(k);
        h.settings->hear.hearIndex = k;
        run();
        std::vector<Expected> want;
        for (const Expected& e : all)
            if (e.hear <= k) want.push_back(e);
        expectCalls(want, mainCalls(recorder));
        EXPECT_EQ(expectedMainLabels(p).size() + std::size(kFrontLabels),
                  recorder.labels.size() + (k < 66 ? 1 : 0));
        EXPECT_EQ(progressAll, recorder.progressCalls.size());

        // Front stages: dehummer 0, declipper 1, dequantizer 2, delossifier 3, FH and NG 7.
        EXPECT_EQ(!recorder.callsOf(M::Dehummer).empty(), k >= 0);
        EXPECT_EQ(!recorder.callsOf(M::Declipper).empty(), k >= 1);
        EXPECT_EQ(!recorder.callsOf(M::Dequantizer).empty(), k >= 2);
        EXPECT_EQ(!recorder.callsOf(M::Delossifier).empty(), k >= 3);
        EXPECT_EQ(!recorder.callsOf(M::NoiseGate).empty(), k >= 7);
    }
}

// The hear index of a movable module comes from its hear position, not from
// the chain point it runs at.
TEST_F(ChainStages, HearIndexOfMovableModulesFollowsTheHearPosition)
{
    EXPECT_EQ(immersiveBassHearIndex(0), 17);
    EXPECT_EQ(immersiveBassHearIndex(5), 53);
    EXPECT_EQ(immersiveBassHearIndex(6), 16);
    EXPECT_EQ(immersiveBassHearIndex(-1), 16);
    EXPECT_EQ(trueBassHearIndex(2), 54);
    EXPECT_EQ(trueBassHearIndex(3), 31);
    EXPECT_EQ(subBassBoostHearIndex(7), 33);
    EXPECT_EQ(bassEqHearIndex(2), 28);
    EXPECT_EQ(bassBoostHearIndex(4), 49);
    EXPECT_EQ(bassClipperHearIndex(0), 65);
    EXPECT_EQ(bassClipperHearIndex(9), 60);
    EXPECT_EQ(mainEqualizerHearIndex(3), 51);
    EXPECT_EQ(highsCrossoverHearIndex(2), 56);

    Placements p;
    p.immersive = 1;
    switchEverythingOn(h, p);
    h.settings->hear.immersiveBassSelector = 7;  // index 16
    h.settings->hear.hearButtonsEnabled = 1;
    h.settings->hear.hearIndex = 16;
    run();
    ASSERT_EQ(recorder.callsOf(M::ImmersiveBass).size(), 1u);
    EXPECT_EQ(recorder.callsOf(M::ImmersiveBass)[0].stage, std::string(kPrefix) + "PE");
    h.settings->hear.hearIndex = 15;
    run();
    EXPECT_TRUE(recorder.callsOf(M::ImmersiveBass).empty());
}

// A Bass EQ hear gate closed at AG-C2 also keeps it from placement 1.
TEST_F(ChainStages, ClosedBassEqHearGateHoldsForTheWholeBlock)
{
    Placements p;
    p.bassEq = 1;
    switchEverythingOn(h, p);
    h.settings->hear.bassEqSelector = 0;  // index 29 everywhere
    h.settings->hear.hearButtonsEnabled = 1;
    h.settings->hear.hearIndex = 30;
    run();
    EXPECT_EQ(recorder.callsOf(M::BassEq).size(), 1u);
    h.settings->hear.hearIndex = 28;
    run();
    EXPECT_TRUE(recorder.callsOf(M::BassEq).empty());
}

TEST_F(ChainStages, PlacementsOutsideTheirRangeRunNowhere)
{
    Placements p;
    switchEverythingOn(h, p);
    h.settings->bassBoost.location = 0;
    h.settings->immersiveBass.placement = 6;
    h.settings->mainEqualizer.placement = 5;
    h.chain->snapshot.trueBassValue = 3;
    run();
    EXPECT_TRUE(recorder.callsOf(M::BassBoost, StageBuffer::Interleaved).empty());
    EXPECT_TRUE(recorder.callsOf(M::LegacyBassBoost).empty());
    EXPECT_TRUE(recorder.callsOf(M::ImmersiveBass).empty());
    EXPECT_TRUE(recorder.callsOf(M::MainEqualizer).empty());
    EXPECT_TRUE(recorder.callsOf(M::TrueBass, StageBuffer::Output).empty());
    EXPECT_FALSE(recorder.hasLabel(std::string(kPrefix) + "EQ"));
}

// Placements 3 to 5 of the Immersive Bass, the crossovers, the stereo clips
// and the legacy Bass Boost also process the bass side buffer.
TEST_F(ChainStages, BandSplittingStepsAlsoProcessTheSideBuffer)
{
    for (int placement = 0; placement < 6; ++placement) {
        Placements p;
        p.immersive = placement;
        switchEverythingOn(h, p);
        run();
        EXPECT_EQ(recorder.callsOf(M::ImmersiveBass, StageBuffer::Side).size(), placement >= 3 ? 1u : 0u);
    }
    EXPECT_EQ(recorder.callsOf(M::HighsCrossover, StageBuffer::Side).size(), 1u);
    EXPECT_EQ(recorder.callsOf(M::StereoClip2, StageBuffer::Side).size(), 1u);
    EXPECT_EQ(recorder.callsOf(M::LegacyBassBoost, StageBuffer::Side).size(), 1u);

    // Without a band-splitting stage there is no side buffer (the AGC
    // splits off the bass with more than one band).
    ChainControl& c = h.controls();
    c.runOldMultiband = c.runAutoEq = c.runBassEq = c.runBassExciter = c.runBassBoost = 0;
    h.settings->agc.bandCount = 1;
    h.chain->snapshot.multiband1On = h.chain->snapshot.multiband2On = 0;
    run();
    EXPECT_TRUE(recorder.callsOf(M::HighsCrossover, StageBuffer::Side).empty());
    EXPECT_TRUE(recorder.callsOf(M::CleanupClip).empty());
}

// ---------------------------------------------------------------------
// Bypass, run mode, passing through
// ---------------------------------------------------------------------

TEST_F(ChainStages, BypassRunsOnlyTheNoiseFloor)
{
    Placements p;
    switchEverythingOn(h, p);
    // The stages without a bypass gate (BS.412, ES, FC's clean copy) stay off here.
    h.chain->snapshot.bs412On = 0;
    h.controls().runPreemphasisLimiting = 0;
    h.chain->snapshot.bypass = 1;
    recorder.act = [](const ModuleCall& c) {
        if (c.module != M::AnalFmDe) scaleCall(c, 3.0f);
    };
    const std::vector<float> in = h.testBlock();
    std::vector<float> b = run();
    // Only the FM detector, which has no bypass gate and does not change the block.
    for (const RecordedCall& c : recorder.calls)
        if (c.module != M::AnalFmDe)
            ADD_FAILURE() << "ran while bypassed: " << describe(c.stage, c.module, c.placement);
    EXPECT_EQ(recorder.callsOf(M::AnalFmDe).size(), 1u);
    for (int32_t ch = 0; ch < 2; ++ch)
        for (int32_t i = 0; i < h.length; ++i) ASSERT_EQ(b[ch * kStride + i], in[ch * kStride + i]);
    // Labels and progress as without bypass.
    EXPECT_TRUE(recorder.hasLabel(std::string(kPrefix) + "END"));
    EXPECT_EQ(h.chain->bypassMarker, 1);
    EXPECT_TRUE(h.reportByte);
}

TEST_F(ChainStages, RunModeWithoutMainStagesGoesFromTheFrontToTheFinalStages)
{
    Placements p;
    switchEverythingOn(h, p);
    h.chain->snapshot.runMode = 2;
    run();
    ASSERT_GE(recorder.labels.size(), 2u);
    EXPECT_EQ(recorder.labels[0], std::string(kPrefix) + "IN");
    EXPECT_EQ(recorder.labels[1], std::string(kPrefix) + "412-1");
    for (const RecordedProgress& r : recorder.progressCalls)
        EXPECT_TRUE(r.then == 4 || r.then >= 30) << r.then;
    EXPECT_TRUE(recorder.callsOf(M::NaturalDynamics).empty());
    EXPECT_FALSE(recorder.callsOf(M::FinalLimiter).empty());
}

TEST(ChainPassThrough, EveryStageOffReturnsTheInputExactly)
{
    ChainHarness h;
    for (int32_t channels : {1, 2}) {
        for (int32_t runMode : {1, 2}) {
            h.setGeometry(2048, 512, 11, channels);
            h.chain->snapshot.runMode = runMode;
            const std::vector<float> in = h.testBlock();
            std::vector<float> b = in;
            h.runBlock(b.data());
            EXPECT_EQ(0, std::memcmp(b.data(), in.data(), sizeof(float) * b.size()));
            EXPECT_FALSE(h.auxReady);
            EXPECT_FALSE(h.reportByte);
        }
    }
}

// With no module in its slot every step passes the audio, whatever its flags
// (the clippers that the chain and lane 0 build are taken out first).
TEST(ChainPassThrough, MissingModulesPassTheAudio)
{
    ChainHarness h;
    // The slots of the classes that are part of the program are emptied.
    ProcessingChain& c = *h.chain;
    c.agc.reset();
    c.bassAgc.reset();
    c.stftLimiterModule.reset();
    c.widebandCompressor.reset();
    c.limiterStage.reset();
    c.preemphasisLimiter.reset();
    c.finalLimiter.reset();
    for (AlignedPtr<HardLimiter>& limiter : c.instance(0)->hardLimiters) limiter.reset();
    h.setGeometry(2048, 512, 11, 2);
    for (auto* group : {&c.bandpass[0], &c.bandpass[1], &c.bandpass[2], &c.bandpass[3]}) group->reset();
    for (auto& eq : c.mainEq) eq.reset();
    for (auto& eq : c.subBassEq) eq.reset();
    for (auto& sp : c.stereoProcessors) sp.reset();
    c.lowLatencyPhaseRotator.reset();
    c.phaseRotator.reset();
    c.reverbProtection.reset();
    c.phaseDelay.reset();
    c.stereoDelay.reset();
    c.stereoReverb.reset();
    c.highsExciter.reset();
    c.fmHissRemover.reset();
    c.noiseGate1.reset();
    c.noiseGate2.reset();
    c.oldMultiband.reset();
    for (auto* container :
         {&c.naturalDynamics, &c.multiband110, &c.multiband1, &c.multiband2, &c.autoEq, &c.bassEq})
        container->reset();
    c.bandEngine1.reset();
    c.widebandBandEngine.reset();
    for (auto& sp : c.instance(0)->stereoProcessors) sp.reset();
    c.instance(0)->laneStereoProcessor.reset();
    h.chain->currentClipper = nullptr;
    h.chain->finalClipper.reset();
    for (AlignedPtr<AdvancedClipper>& clipper : h.chain->laneClippers) clipper.reset();
    h.chain->instance(0)->clipper40.reset();
    h.chain->instance(0)->clipper45.reset();
    Placements p;
    switchEverythingOn(h, p);
    h.controls().runBandpass = 0;
    h.stage().latePassEnable[0] = 0;
    h.controls().runPreLowPass = 0;
    // The AGC engines and the BS.412 level history are in the program: they
    // stay off here.
    h.controls().runLowLevelBoost = 0;
    h.controls().runPostAgcCompressor = 0;
    h.controls().runWidebandEngine2 = 0;
    h.chain->snapshot.bs412On = 0;
    h.settings->stereo[0].difference = 1;
    h.settings->naturalDynamics.difference = 1;
    const std::vector<float> in = h.testBlock();
    std::vector<float> b = in;
    h.runBlock(b.data());
    EXPECT_EQ(0, std::memcmp(b.data(), in.data(), sizeof(float) * b.size()));
}

TEST(ChainPassThrough, NoiseFloorIsTinyAndTheSameOnBothChannels)
{
    ChainHarness h;
    h.setGeometry(1024, 256, 10, 2);
    std::vector<float> b(2 * kStride, 0.0f);
    h.runBlock(b.data());
    float largest = 0.0f;
    bool any = false;
    for (int32_t i = 0; i < h.length; ++i) {
        EXPECT_EQ(b[i], b[kStride + i]);
        EXPECT_GE(b[i], 0.0f);
        largest = std::max(largest, b[i]);
        any = any || b[i] > 0.0f;
    }
    EXPECT_TRUE(any);
    EXPECT_LT(largest, 1e-9f);
}

// ---------------------------------------------------------------------
// Difference taps
// ---------------------------------------------------------------------

TEST_F(ChainStages, DifferenceTapLeavesInputTimesGainMinusOutput)
{
    struct Case {
        const char* name;
        M module;
        float gain;
    };
    h.controls().runNaturalDynamics = 1;
    h.settings->naturalDynamics.difference = 1;
    h.controls().runAgcBandEngine = 1;
    h.settings->postAgcSub.difference = 0;
    h.settings->postAgcSub.levelScale = 0.5f;
    h.settings->postAgcSub.bandOutputLevel = 4.0f;
    recorder.act = [](const ModuleCall& c) {
        if (c.module == M::NaturalDynamics || c.module == M::AgcBandEngine) scaleCall(c, 0.25f);
    };
    const std::vector<float> in = h.testBlock();
    std::vector<float> b = run();
    // Natural Dynamics: x - 0.25x; the band engine without its difference byte: 0.25 of that.
    for (int32_t i = 0; i < h.length; ++i) ASSERT_FLOAT_EQ(b[i], 0.25f * (in[i] - 0.25f * in[i]));

    // The band engine's tap uses the product of its two gain factors: 2x - 0.25x.
    h.controls().runNaturalDynamics = 0;
    h.settings->postAgcSub.difference = 1;
    b = run();
    for (int32_t i = 0; i < h.length; ++i) ASSERT_FLOAT_EQ(b[i], 2.0f * in[i] - 0.25f * in[i]);

    // With the Hear buttons off the lane's tap is disabled: the stage is heard itself.
    h.chain->snapshot.hearButtons = 0;
    b = run();
    for (int32_t i = 0; i < h.length; ++i) ASSERT_FLOAT_EQ(b[i], 0.25f * in[i]);
}

TEST_F(ChainStages, StereoStepOnAMonoBlockWithDifferenceIsSilence)
{
    h.setGeometry(2048, 512, 11, 1);
    h.controls().runStereoDelay = 1;
    h.settings->stereoDelay.difference = 1;
    std::vector<float> b = run();
    EXPECT_TRUE(recorder.callsOf(M::StereoDelay).empty());
    for (int32_t i = 0; i < h.length; ++i) ASSERT_EQ(b[i], 0.0f);
}

// ---------------------------------------------------------------------
// Progress hand-over
// ---------------------------------------------------------------------

TEST_F(ChainStages, ProgressValuesOfOneBlock)
{
    Placements p;
    switchEverythingOn(h, p);
    run();
    std::vector<std::string> have;
    for (const RecordedProgress& r : recorder.progressCalls)
        have.push_back((r.wait ? "w" : "p") + std::to_string(r.then) + (r.slot ? "/1" : ""));
    // The level history before the final stages (412-1) waits for the
    // previous lane's power limit: the first "w30". The highs group lets
    // the next block in ("p21") before Multiband 1's split ahead of MB3,
    // the DL group ("p15") before Natural Dynamics' split, MB3 ("p22")
    // before Multiband 1's synthesis from that split.
    const std::vector<std::string> want = {"w4",  "w5",  "w6",  "w7",  "w8",  "w10", "w11",  "w12",
                                           "w14", "p15", "w15", "w16", "w17", "w20", "p21",  "w21",
                                           "p22", "w22", "w23", "w24", "w25", "w26", "p27",  "w28",
                                           "w29", "w30", "w30", "p31", "w42", "w43", "p99/1"};
    EXPECT_EQ(want, have);
    // The lane's row ends finished in both slots.
    EXPECT_EQ(h.chain->progressValue(0, 0), 99);
    EXPECT_EQ(h.chain->progressValue(0, 1), 99);
}

// The final clipper runs in block order: the lane waits for 40 and posts 37,
// posts 41 after it, and the next block waits for 31 instead of posting it.
// Processing mode 3 makes END copy the block as the clean copy, unless
// endSelect1 picks another path; other modes make none.
TEST_F(ChainStages, ModeThreeCleanCopyFollowsEndSelect1)
{
    struct Case {
        int32_t mode;
        uint8_t select1;
        bool copied;
    };
    for (const Case& c : {Case{3, 0, true}, Case{3, 1, false}, Case{1, 0, false}}) {
        h.stage().processingMode = c.mode;
        h.stage().endSelect1 = c.select1;
        std::fill(h.auxA.begin(), h.auxA.end(), -3.0f);
        const std::vector<float> b = run();
        EXPECT_EQ(h.reportByte, c.copied || c.select1) << "mode " << c.mode << ", select " << int(c.select1);
        for (int32_t i = 0; i < h.length; ++i)
            ASSERT_EQ(h.auxA[static_cast<size_t>(i)], c.copied ? b[static_cast<size_t>(i)] : -3.0f)
                << "mode " << c.mode << ", select " << int(c.select1) << ", " << i;
    }
}

TEST_F(ChainStages, FinalClipperOrdersTheNextBlock)
{
    h.controls().runPreemphasisLimiting = 1;
    h.settings->laneClipper.streamingUsesFinalClipper = 1;
    run();
    EXPECT_EQ(recorder.callsOf(M::FinalClipper).size(), 1u);
    EXPECT_TRUE(recorder.callsOf(M::LaneClipper).empty());
    EXPECT_EQ(h.chain->progress31Wait, 1);
    std::vector<int32_t> thens;
    for (const RecordedProgress& r : recorder.progressCalls)
        if (r.then >= 31 && r.then <= 41) thens.push_back(r.wait ? r.then : -r.then);
    EXPECT_EQ((std::vector<int32_t>{-31, 37, -41}), thens);
    EXPECT_EQ(h.chain->currentClipper, h.chain->finalClipper);

    run();
    ASSERT_FALSE(recorder.progressCalls.empty());
    bool waited31 = false;
    for (const RecordedProgress& r : recorder.progressCalls) waited31 = waited31 || (r.wait && r.then == 31);
    EXPECT_TRUE(waited31);
}

// Consecutive blocks on two lanes at once finish, with the shared modules
// seeing the blocks in order.
TEST(ChainLanes, TwoLanesKeepBlockOrder)
{
    ChainHarness h;
    h.setGeometry(1024, 256, 10, 2);
    h.chain->lanes[1] = ChainInstance::create(h.chain, 1);
    ChainInstance* second = h.chain->instance(1);
    ASSERT_NE(second, nullptr);
    Recorder recorder;
    ObserverScope scope(&recorder);
    h.controls().runNaturalDynamics = 1;
    h.controls().runAgcBandEngine = 1;
    ScratchPool* pool2 = ScratchPool::create();

    std::vector<int32_t> order;
    std::mutex orderMutex;
    int32_t nextTag = 0;
    recorder.act = [&](const ModuleCall& c) {
        if (c.module == M::NaturalDynamics) {
            std::lock_guard<std::mutex> lock(orderMutex);
            order.push_back(static_cast<int32_t>(c.samples[0]));
        }
    };
    constexpr int kBlocks = 24;
    std::vector<std::vector<float>> blocks(kBlocks, std::vector<float>(2 * kStride, 0.0f));
    for (int i = 0; i < kBlocks; ++i) blocks[i][0] = static_cast<float>(i + 1);

    // The harness prepares a lane like the processing thread; each lane uses its own pool.
    auto laneRun = [&](int32_t lane, int32_t block) {
        ChainInstance* in = h.chain->instance(lane);
        h.chain->laneRow[lane] = block % ProcessingChain::kProgressRows;
        in->snapshot.copyFrom(h.chain->snapshot);
        in->fftOrder = h.fftOrder;
        in->length = h.length;
        in->overlap = h.overlap;
        in->blockInfo = &h.info;
        ScratchPool* pool = lane == 0 ? h.pool : pool2;
        in->scratchPool = pool;
        pool->reset();
        in->difference->setBlock(pool, h.length, 2, in->difference->enabled());
        h.chain->postProgress(lane, 1, 0);
        const char* label = nullptr;
        h.chain->processFront(lane, blocks[block].data(), &label);
        bool r = false, a = false;
        h.chain->processMain(lane, blocks[block].data(), nullptr, &r, nullptr, &a, &label);
        h.chain->postProgress(lane, 99, 0);
    };
    for (int i = 0; i < kBlocks; i += 2) {
        std::thread t0(laneRun, 0, i);
        std::thread t1(laneRun, 1, i + 1);
        t0.join();
        t1.join();
    }
    (void)nextTag;
    ASSERT_EQ(order.size(), static_cast<size_t>(kBlocks));
    for (int i = 0; i < kBlocks; ++i) EXPECT_EQ(order[i], i + 1);
    setStageObserver(nullptr);
    ScratchPool::destroy(pool2);
}

// ---------------------------------------------------------------------
// Multiband stages
// ---------------------------------------------------------------------

TEST_F(ChainStages, ParallelMultibandMix)
{
    h.chain->snapshot.multiband1On = 1;
    h.chain->snapshot.multiband2On = 1;
    h.chain->snapshot.multibandParallel = 1;
    recorder.act = [](const ModuleCall& c) {
        if (c.module == M::Multiband1) scaleCall(c, 2.0f);
        if (c.module == M::Multiband2) scaleCall(c, 3.0f);
    };
    const std::vector<float> in = h.testBlock();
    for (float m : {1.0f, 0.0f, 0.25f}) {
        SCOPED_TRACE(m);
        h.settings->multiband2.parallelMix = m;
        std::vector<float> b = run();
        for (int32_t ch = 0; ch < 2; ++ch)
            for (int32_t i = 0; i < h.length; ++i) {
                const float x = in[ch * kStride + i];
                ASSERT_FLOAT_EQ(b[ch * kStride + i], 3.0f * x * m + 2.0f * x * (1.0f - m));
            }
    }
    // Multiband 2 not running: the unprocessed input, Multiband 1's output dropped.
    h.chain->snapshot.multiband2On = 0;
    std::vector<float> b = run();
    EXPECT_EQ(0, std::memcmp(b.data(), in.data(), sizeof(float) * b.size()));
    // Serial: one after the other, Multiband 2 in EQ 3.
    h.chain->snapshot.multiband2On = 1;
    h.chain->snapshot.multibandParallel = 0;
    b = run();
    for (int32_t i = 0; i < h.length; ++i) ASSERT_FLOAT_EQ(b[i], 6.0f * in[i]);
    ASSERT_EQ(recorder.callsOf(M::Multiband2).size(), 1u);
    EXPECT_EQ(recorder.callsOf(M::Multiband2)[0].stage, std::string(kPrefix) + "EQ 3");
}

// ---------------------------------------------------------------------
// The chain's own arithmetic
// ---------------------------------------------------------------------

TEST_F(ChainStages, LrEffectsScaleTheSideSignal)
{
    h.controls().runStereoImage = 0;
    ProcessorSettings& s = *h.settings;
    s.stereo[1].lminREnabled = 1;
    s.stereo[1].lminRPhase = 0.03f;  // not above 0.05: no transform
    s.stereo[1].lminRBoost = 2.0f;
    const std::vector<float> in = h.testBlock();
    std::vector<float> b = run();
    for (int32_t i = 0; i < h.length; ++i) {
        const float l = in[i];
        const float r = in[kStride + i];
        const float m = (l + r) * 0.5f;
        ASSERT_FLOAT_EQ(b[i], m + (l - r));
        ASSERT_FLOAT_EQ(b[kStride + i], m - (l - r));
    }
    // Phase 0 and width 1 with the stereo image off: not run.
    s.stereo[1].lminRPhase = 0.0f;
    s.stereo[1].lminRBoost = 1.0f;
    b = run();
    EXPECT_EQ(0, std::memcmp(b.data(), in.data(), sizeof(float) * b.size()));
    // A half turn inverts the side signal (every bin times -1).
    s.stereo[1].lminRPhase = 1.0f;
    h.setGeometry(2048, 0, 11, 2);
    const std::vector<float> in2 = h.testBlock();
    b = run();
    for (int32_t i = 0; i < h.length; ++i) {
        const float m = (in2[i] + in2[kStride + i]) * 0.5f;
        ASSERT_NEAR(b[i], m - 0.5f * (in2[i] - in2[kStride + i]), 2e-2f);
    }
}

TEST_F(ChainStages, SubBassBoostBoostsAtLeastTheFixedShare)
{
    h.setGeometry(2048, 512, 11, 1);
    h.controls().subBassBoostOn = 1;
    EqualizerSettings& eq = h.settings->subBassBoostEq;
    eq.scale[0] = 2.0f;  // used as 0.99
    eq.scale[1] = 1.0f;
    eq.scale[2] = 1.0f;
    // The equaliser doubles the block; its AGC leaves the change as it is.
    recorder.act = [](const ModuleCall& c) {
        if (c.module == M::SubBassBoost) scaleCall(c, 2.0f);
    };
    const std::vector<float> in = h.testBlock();
    std::vector<float> b = run();
    // D = x; G = 0.99; result x - 0.99 D + max(0.99 D, 0.99 D) = x (positive); negative: min.
    for (int32_t i = 0; i < h.length; ++i) ASSERT_FLOAT_EQ(b[i], in[i] - 0.99f * in[i] + 0.99f * in[i]);
    EXPECT_EQ(h.chain->subBassPlacementRan, 0);
    EXPECT_FLOAT_EQ(h.chain->subBassMeter[0], 1.0f);
}

TEST_F(ChainStages, TrueBassIsMixedIntoBlockAndSideBuffer)
{
    h.controls().trueBass1On = 1;
    h.controls().trueBass2On = 1;
    h.controls().runAutoEq = 1;  // a side buffer
    float sideSeen = 0.0f;
    recorder.act = [&](const ModuleCall& c) {
        if (c.module == M::TrueBass)
            for (int32_t ch = 0; ch < c.channels; ++ch)
                for (int32_t i = 0; i < c.length; ++i) c.samples[ch * c.stride + i] = 1.0f;
        if (c.module == M::CleanupClip) sideSeen = c.input[0];
    };
    const std::vector<float> in = h.testBlock();
    std::vector<float> b = run();
    // Both stages summed; scale flag clear: the block gets the unscaled sum,
    // the side buffer (1.125 times the AGC input) the sum times the bass mix gain 1.
    for (int32_t i = 0; i < h.length; ++i) ASSERT_FLOAT_EQ(b[i], in[i] + 2.0f);
    EXPECT_FLOAT_EQ(sideSeen, 1.125f * in[0] + 2.0f);
    EXPECT_EQ(recorder.callsOf(M::TrueBass, StageBuffer::Output).size(), 2u);
}

TEST_F(ChainStages, SampleGuardAndClipperLaneScaling)
{
    h.setGeometry(1024, 256, 10, 1);
    h.controls().runPreemphasisLimiting = 1;
    std::vector<float> seen;
    recorder.act = [&](const ModuleCall& c) {
        if (c.module == M::LaneClipper) seen.assign(c.samples, c.samples + c.length);
    };
    std::vector<float> b = h.testBlock();
    b[0] = std::nanf("");
    b[1] = 5e27f;
    b[2] = -3.95e27f;
    b[3] = -4e27f;
    b[4] = 3.95e27f;
    h.runBlock(b.data());
    EXPECT_EQ(b[0], 0.0f);
    EXPECT_EQ(b[1], 0.0f);
    EXPECT_EQ(b[2], -3.9e27f);
    EXPECT_EQ(b[3], 0.0f);
    EXPECT_EQ(b[4], 3.95e27f);

    // Without BS.412 the block is driven into the clipper by 1 + the drive
    // and not scaled back (r = 1).
    h.controls().finalLimitScale = 1.0f;
    b = h.testBlock();
    const std::vector<float> in = b;
    h.runBlock(b.data());
    ASSERT_EQ(seen.size(), static_cast<size_t>(h.length));
    EXPECT_FLOAT_EQ(seen[10], 2.0f * in[10]);
    EXPECT_FLOAT_EQ(b[10], 2.0f * in[10]);

    // BS.412 on: the level ratio r before the clipper, min(1, 1/r) after.
    h.chain->snapshot.bs412On = 1;
    h.settings->levelHistory.maxDeviationKhz = 70.0f;
    h.stage().inverseOutputLevel = 1.0f;
    std::vector<float> c = h.testBlock();
    const std::vector<float> in2 = c;
    h.runBlock(c.data());
    const float r = 75.0f / 70.0f;
    EXPECT_FLOAT_EQ(seen[10], in2[10] * r);
    EXPECT_FLOAT_EQ(c[10], in2[10] * r * (1.0f / r));
}

// ---------------------------------------------------------------------
// Mends
// ---------------------------------------------------------------------

// An empty scratch pool: the steps that need a buffer are skipped and the
// assertion is logged; nothing is written through a null buffer.
TEST_F(ChainStages, EmptyScratchPoolSkipsTheStepAndLogs)
{
    h.controls().runDehummer = 1;
    h.settings->dehummer1.difference = 1;
    h.controls().runStereoReverb = 1;
    h.settings->stereoReverb.difference = 1;
    h.controls().runAgc = 1;
    recorder.act = [](const ModuleCall& c) {
        if (c.module == M::Dehummer || c.module == M::StereoReverb || c.module == M::MainAgc)
            scaleCall(c, 5.0f);
    };
    const std::vector<float> in = h.testBlock();
    std::vector<float> b = in;
    h.prepare(0);
    // The lane's pool is reset by prepare(); exhaust it afterwards.
    for (int i = 0; i < max_ss; ++i) claim_ss(h.pool);
    lastMessage[0] = 0;
    h.chain->postProgress(0, 1, 0);
    const char* label = nullptr;
    recorder.clear();
    h.chain->processFront(0, b.data(), &label);
    bool report = false, ready = false;
    h.chain->processMain(0, b.data(), h.auxA.data(), &report, h.auxB.data(), &ready, &label);
    h.chain->postProgress(0, 99, 0);
    EXPECT_STREQ(lastMessage, "claim_ss: result != NULL");
    EXPECT_TRUE(recorder.callsOf(M::Dehummer).empty());
    EXPECT_TRUE(recorder.callsOf(M::StereoReverb, StageBuffer::Output).empty());
    EXPECT_TRUE(recorder.callsOf(M::MainAgc, StageBuffer::Interleaved).empty());
    EXPECT_EQ(0, std::memcmp(b.data(), in.data(), sizeof(float) * b.size()));
    EXPECT_STREQ(label, "Chain_HQ PC END");
}

// ES splits the interleaved block at the band edge, limits the highs and adds
// the lows back over the same 2L values; with L = 2^order no value outside
// the split reaches the audio.
TEST_F(ChainStages, LimiterStageRecombinesOverTheSameValues)
{
    h.setGeometry(4096, 0, 12, 2);
    h.controls().runPreemphasisLimiting = 1;
    h.settings->limiterStage.level = 8000.0f;
    recorder.act = [](const ModuleCall& c) {
        if (c.module == M::LimiterStageSplit)
            for (int32_t i = 0; i < 2 * c.length; ++i) c.samples[i] = 0.5f * c.input[i];
    };
    const std::vector<float> in = h.testBlock();
    std::vector<float> b = run();
    EXPECT_EQ(recorder.callsOf(M::LimiterStage, StageBuffer::Interleaved).size(), 1u);
    // x - x/2 and x/2 + x/2 are exact.
    EXPECT_EQ(0, std::memcmp(b.data(), in.data(), sizeof(float) * b.size()));

    std::vector<float> pairs = {4.0f, 8.0f, 12.0f, 16.0f};
    std::vector<float> lows = {1.0f, 2.0f, 3.0f, 4.0f};
    recombineLimitedHighs(
        pairs.data(), lows.data(), 4, [](float* highs, void*) { highs[0] = 0.0f; }, nullptr);
    EXPECT_EQ(lows, (std::vector<float>{1.0f, 8.0f, 12.0f, 16.0f}));
}

// A Bass EQ on without bands is left out of the budget: the side buffer and
// with it the clean-up clipping's reference keep the signal.
TEST_F(ChainStages, BandlessBassEqKeepsTheSideBuffer)
{
    h.controls().runBassEq = 1;
    h.settings->bassEq.bandCount = 0;
    std::vector<float> reference;
    recorder.act = [&](const ModuleCall& c) {
        if (c.module == M::CleanupClip) reference.assign(c.input, c.input + c.length);
    };
    const std::vector<float> in = h.testBlock();
    run();
    ASSERT_EQ(reference.size(), static_cast<size_t>(h.length));
    // Budget 1.125 (nothing else on): the reference is the block times 1.125.
    for (int32_t i = 0; i < h.length; ++i) ASSERT_FLOAT_EQ(reference[i], 1.125f * in[i]);
}

// ---------------------------------------------------------------------
// Display taps
// ---------------------------------------------------------------------

// The block's head crossfades into the tail the previous block wrote ahead
// of the write position; the new samples follow; the mark of the block's row
// is the write position after them.
TEST(ChainDisplayTaps, CrossfadeIntoThePreviousTail)
{
    ChainHarness h;
    h.setGeometry(1024, 256, 10, 2);
    AnalysisTables* tables = AnalysisTables::create(4096);
    ASSERT_NE(tables, nullptr);
    h.info.tables = tables;
    h.pool->reset();
    AnalysisTables::rebuild(tables, h.info, 0);
    DisplayRing* ring = new DisplayRing(nullptr, 19200, 1, false);
    DisplayRing* taps[24] = {};
    taps[4] = ring;  // written by stage ND
    h.chain->displayLinks.displayTaps = taps;

    const int32_t l = 1024, o = 256, a = l - o;
    const float* w = tables->reciprocal;
    ASSERT_NE(w[100], 0.0f);
    ASSERT_NE(w[a + 10], 0.0f);
    std::vector<float> x1 = h.testBlock();
    const std::vector<float> first = x1;
    h.runBlock(x1.data());
    std::vector<float> x2 = h.testBlock();
    for (float& v : x2) v *= -0.5f;
    const std::vector<float> second = x2;
    h.runBlock(x2.data());

    const float* r = ring->buffer.load()->storage;
    // First block: the head fades in from the empty ring.
    for (int32_t i : {0, 100, 255}) {
        const float t = (static_cast<float>(i) + 0.5f) / 256.0f;
        EXPECT_FLOAT_EQ(r[i], w[i] * first[i] * t) << i;
    }
    EXPECT_FLOAT_EQ(r[500], first[500]);
    // Second block: its head at a, crossfading into the first block's tail.
    for (int32_t i : {0, 128, 255}) {
        const float t = (static_cast<float>(i) + 0.5f) / 256.0f;
        const float tail = w[a + i] * first[a + i];
        EXPECT_NEAR(r[a + i], tail * (1.0f - t) + w[i] * second[i] * t, 1e-3f) << i;
    }
    EXPECT_FLOAT_EQ(r[a + 400], second[400]);
    // The second block's tail written ahead of the position.
    EXPECT_FLOAT_EQ(r[2 * a + 10], w[a + 10] * second[a + 10]);
    EXPECT_EQ(ring->writePos.load(), 2 * a);
    EXPECT_EQ(ring->slotPos[1].load(), 2 * a);
    EXPECT_EQ(ring->slotPos[0].load(), a);
    (void)o;

    h.chain->displayLinks.displayTaps = nullptr;
    delete ring;
    h.info.tables = nullptr;
    AnalysisTables::destroy(tables);
}

}  // namespace velorin
