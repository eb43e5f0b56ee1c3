// The chain front and the main chain with recording stand-in modules: stage
// labels, call order for the hear selections and placements, and the gates
// (bypass and passing through, the difference taps, the progress hand-over
// and the block arithmetic are in the Chain*Test.cpp files beside this one).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ChainStagesFixture.h"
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

}  // namespace velorin
