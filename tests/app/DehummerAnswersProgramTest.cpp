// The dehummer in the program's own tree with music running: it keeps what
// it learns and answers, the blocks leave its settings block as the walks
// wrote it, and the repair section's walk carries the answers into the
// block for the status line and the model's checks. "Clear training data"
// goes through the store walk after the press; until the dehummer has
// taken it no walk brings the old answer back. The saved settings text is
// the same before learning, after it and after the clear (training data
// is not saved).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/Application.h"
#include "app/Processor.h"
#include "app/StaticSetup.h"
#include "chain/ProcessorSettings.h"
#include "engine/ProcessorTeardown.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "modules/spectral/Dehummer.h"
#include "pages/PageRules.h"
#include "pages/PageSources.h"
#include "pages/TreeBuilder.h"
#include "params/PButton.h"
#include "params/PString.h"
#include "settings/SettingsTree.h"
#include "support/MusicFiles.h"
#include "tests/app/OneLaneProgram.h"

namespace velorin {

namespace {

const char* const kNoData =
    "No filter data, please train based on silence with ONLY the disturbing tones present.";

SettingsTree::Section savedRepairSection(ParSet& tree)
{
    SettingsTree written;
    tree.writeSettingsTree(written, ID_SAVE_TOTALINI, 0, -1);
    const auto section = written.sections().find("PNR");
    return section == written.sections().end() ? SettingsTree::Section{} : section->second;
}

}  // namespace

TEST(DehummerAnswersProgram, TheWalkCarriesTheAnswersAndTheClearGoesThroughTheStore)
{
    const std::vector<float> music = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 2u * 44100u);
    Model* model = quietOneLaneProgram();
    Processor* p = model->processor();
    ASSERT_NE(p, nullptr);
    ParSet& tree = *model->parSet();
    const PageSources* sources = pageStateOf(tree)->sources;
    ASSERT_NE(sources->dehummerStatusRecord, nullptr);
    const DehummerStatus& answers = *sources->dehummerStatusRecord;
    DehummerSettings& block = p->settings->dehummer1;
    auto status = [&] {
        return std::string(dynamic_cast<PString*>(tree.parameterById(NOSAVEPARAM_dehummer_status))->text());
    };
    size_t at = 0;
    auto play = [&](double seconds) {
        const size_t frames = static_cast<size_t>(seconds * 44100.0);
        std::vector<float> audio(2 * frames);
        for (size_t i = 0; i < audio.size(); ++i) audio[i] = music[(at + i) % music.size()];
        at += audio.size();
        for (size_t f = 0; f < frames; f += 512)
            p->processFrames(audio.data() + 2 * f, static_cast<int32_t>(std::min<size_t>(512, frames - f)),
                             true, 44100.0f);
    };
    // Music until the lane's dehummer has answered (at most 20 s of it).
    auto playUntil = [&](const std::function<bool()>& answered) {
        for (int i = 0; i < 200 && !answered(); ++i) {
            play(0.1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return answered();
    };

    setParameterValue(tree.parameterById(PARAM_pnr_on), 1);
    model->updateModel();
    const SettingsTree::Section saved = savedRepairSection(tree);
    ASSERT_FALSE(saved.empty());

    // Continuous learning: the dehummer answers that its data is ready; the
    // blocks leave the block alone, the update carries the answer in.
    setParameterValue(tree.parameterById(PARAM_pnr_continuous_learning), 1);
    model->updateModel();
    std::vector<unsigned char> before(sizeof block);
    std::memcpy(before.data(), &block, sizeof block);
    ASSERT_TRUE(playUntil([&] { return readField(answers.dataReady) == 1; }));
    EXPECT_EQ(answers.valid, 1);
    EXPECT_EQ(std::memcmp(before.data(), &block, sizeof block), 0) << "the dehummer wrote its settings block";
    model->updateModel();
    EXPECT_EQ(block.dataReady, 1);
    EXPECT_EQ(block.instance[0].valid, 1);
    EXPECT_EQ(status(), "Filtering based on continuous learning.");

    // Learning off: the learned data stays and filters.
    setParameterValue(tree.parameterById(PARAM_pnr_continuous_learning), 0);
    model->updateModel();
    play(0.5);
    model->updateModel();
    EXPECT_EQ(answers.dataReady, 1);
    EXPECT_EQ(status(), "Filtering based on previous training.");
    EXPECT_EQ(savedRepairSection(tree), saved);

    // The press: the store walk after it raises the counts and clears the
    // ready flag; the walks before the next block keep that.
    auto* clear = dynamic_cast<PButton*>(tree.parameterById(PARAM_PNR_RESET));
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(clear->enabled);
    clear->setFromClientText(1, "1");
    EXPECT_EQ(block.clearRequest[0], 1);
    EXPECT_EQ(block.clearRequest[1], 1);
    EXPECT_EQ(block.dataReady, 0);
    model->updateModel();
    EXPECT_EQ(block.dataReady, 0);
    EXPECT_EQ(answers.dataReady, 1);  // not taken yet
    EXPECT_EQ(status(), kNoData);
    ASSERT_TRUE(playUntil([&] { return readField(answers.clearTaken) == 1; }));
    EXPECT_EQ(answers.dataReady, 0);
    EXPECT_EQ(block.clearRequest[0], 1);
    model->updateModel();
    EXPECT_EQ(block.dataReady, 0);
    EXPECT_EQ(status(), kNoData);
    EXPECT_FALSE(clear->enabled);
    EXPECT_EQ(savedRepairSection(tree), saved);

    stopFramePath(p->framework);
    model->stop();
    delete model;
    shutdownProcessing();
}

}  // namespace velorin
