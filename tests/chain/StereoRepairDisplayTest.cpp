// The goniometer of the stereo after repair: a chain built with a display
// history writes the second goniometer's rings itself, with the block as
// the phase repair left it and before the stereo image changes it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "StageTestSupport.h"
#include "dsp/AnalysisTables.h"
#include "dsp/DisplayHistory.h"
#include "dsp/DisplayRing.h"
#include "dsp/DisplayRingState.h"
#include "dsp/PhaseRotator.h"

namespace velorin {

using namespace stagetest;

TEST(StereoRepairDisplay, ChainWithHistoryLinksTheRepairedStereoRings)
{
    initFftSpecs();
    FftWorkMemory records[7];
    PhaseRotatorSettings phaseSettings;
    auto history = std::make_unique<DisplayHistory>(records, &phaseSettings);
    ProcessorSettings* settings = ProcessorSettings::create();
    settings->setDefaults();
    ProcessingChain* chain = createProcessingChain(nullptr, false, settings, history.get());
    ASSERT_NE(chain, nullptr);
    const ChainDisplayLinks& links = chain->displayLinks;
    EXPECT_EQ(links.pairedRings[2 * kRepairedStereoPair], history->rings().goniometerRings[1][0]);
    EXPECT_EQ(links.pairedRings[2 * kRepairedStereoPair + 1], history->rings().goniometerRings[1][1]);
    // The stages' display taps write the history's ring table.
    ASSERT_NE(history->rings().ringArray, nullptr);
    EXPECT_EQ(links.displayTaps, history->rings().ringArray);
    // The original and the processed stereo are the collect step's.
    for (int32_t pair : {0, 2}) {
        EXPECT_EQ(links.pairedRings[2 * pair], nullptr);
        EXPECT_EQ(links.pairedRings[2 * pair + 1], nullptr);
    }
    destroyProcessingChain(chain);
    ProcessorSettings::destroy(settings);
    releaseFftSpecs();
}

// The repair (a stand-in that turns the second channel over) shows in the
// rings; the stereo image after it (a stand-in that triples the block) does
// not.
TEST(StereoRepairDisplay, RingsHoldTheBlockAfterTheRepair)
{
    ChainHarness h;
    AnalysisTables* tables = AnalysisTables::create(4096);
    ASSERT_NE(tables, nullptr);
    h.info.tables = tables;
    AnalysisTables::rebuild(tables, h.info, 0);
    auto left = std::make_unique<DisplayRing>(nullptr, 19200, 1, false);
    auto right = std::make_unique<DisplayRing>(nullptr, 19200, 1, false);
    h.chain->displayLinks.pairedRings[2 * kRepairedStereoPair] = left.get();
    h.chain->displayLinks.pairedRings[2 * kRepairedStereoPair + 1] = right.get();
    h.controls().runPhaseRepair = 1;
    h.controls().runStereoImage = 1;
    Recorder recorder;
    recorder.act = [](const ModuleCall& c) {
        if (c.module == StageModule::PhaseRepair) {
            for (int32_t i = 0; i < c.length; ++i) c.samples[c.stride + i] = -c.samples[c.stride + i];
        } else if (c.module == StageModule::StereoImage) {
            scaleCall(c, 3.0f);
        }
    };
    ObserverScope scope(&recorder);

    std::vector<float> block = h.testBlock();
    const std::vector<float> input = block;
    h.runBlock(block.data());
    ASSERT_EQ(recorder.callsOf(StageModule::PhaseRepair).size(), 1u);
    ASSERT_EQ(recorder.callsOf(StageModule::StereoImage).size(), 1u);

    // Past the block's crossfaded head the rings hold the samples as written.
    const int32_t hop = h.length - h.overlap;
    EXPECT_EQ(left->writePos().load(), hop);
    EXPECT_EQ(right->writePos().load(), hop);
    const float* l = RingState::buffer(*left).load()->storage;
    const float* r = RingState::buffer(*right).load()->storage;
    for (int32_t i : {h.overlap, h.overlap + 100, hop - 1}) {
        EXPECT_FLOAT_EQ(l[i], input[i]) << i;
        EXPECT_FLOAT_EQ(r[i], -input[kStride + i]) << i;
    }

    h.chain->displayLinks.pairedRings[2 * kRepairedStereoPair] = nullptr;
    h.chain->displayLinks.pairedRings[2 * kRepairedStereoPair + 1] = nullptr;
    h.info.tables = nullptr;
    AnalysisTables::destroy(tables);
}

}  // namespace velorin
