// An automatic band coupling row in the program's own tree with music
// running through Multiband 1: the container measures its bands' overlaps
// and keeps them; the blocks leave the settings' multiband record as the
// walkers wrote it, and the update after them carries the automatic row
// into the matrix, the row's sliders (value and default) and the saved
// settings text. A manual row keeps its own cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Processor.h"
#include "app/StaticSetup.h"
#include "chain/ProcessorSettings.h"
#include "dynamics/MultibandDynamics.h"
#include "engine/ProcessorTeardown.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "pages/PageRules.h"
#include "pages/PageSources.h"
#include "pages/TreeBuilder.h"
#include "params/PFloat.h"
#include "settings/SettingsTree.h"
#include "support/MusicFiles.h"
#include "tests/app/OneLaneProgram.h"

namespace velorin {

namespace {

constexpr int32_t kBands = 5;
constexpr int32_t kRowStep = 10;  // a row's cells follow one by one, rows ten apart

// The saved value of a key of the "Multiband Compressor 3" section.
double savedValue(const SettingsTree& written, const std::string& key)
{
    const auto section = written.sections().find("Multiband Compressor 3");
    if (section == written.sections().end()) return -1.0;
    const auto value = section->second.find(key);
    return value == section->second.end() ? -1.0 : std::stod(value->second);
}

}  // namespace

TEST(AutomaticCouplingProgram, TheUpdateAfterTheBlocksCarriesTheMeasuredRowIntoTheSettings)
{
    const std::vector<float> music = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 2u * 44100u);
    Model* model = quietOneLaneProgram();
    Processor* p = model->processor();
    ASSERT_NE(p, nullptr);
    ParSet& tree = *model->parSet();
    const PageSources* sources = pageStateOf(tree)->sources;
    ASSERT_NE(sources->multiband1Coupling, nullptr);
    MultibandSettings& block = p->settings->multiband1;
    auto cell = [&](int32_t row, int32_t column) {
        return dynamic_cast<PFloat*>(
            tree.parameterById(PARAM_Multiband3_BandCouplingMatrix_1_1 + row * kRowStep + column));
    };

    // Multiband 1 on with five bands; band 2's row automatic, band 3's a
    // manual row of the client's.
    setParameterValue(tree.parameterById(PARAM_multiband3_on), 1);
    setParameterValue(tree.parameterById(PARAM_Multiband3_Bands), kBands);
    setParameterValue(tree.parameterById(PARAM_Multiband3_BandCouplingMatrix_Auto_1 + 1), 1);
    ASSERT_NE(cell(2, 4), nullptr);
    setParameterValue(cell(2, 4), 0.375);
    model->updateModel();
    ASSERT_EQ(block.couplingAuto[1], 1);
    ASSERT_FLOAT_EQ(block.couplingMatrix[2][4], 0.375f);
    std::vector<unsigned char> before(sizeof block);
    std::memcpy(before.data(), &block, sizeof block);

    // Two seconds of music: the container measures, the record stays.
    std::vector<float> audio(music.begin(), music.begin() + 2 * 2 * 44100);
    const int32_t frames = static_cast<int32_t>(audio.size() / 2);
    for (int32_t f = 0; f < frames; f += 512)
        p->processFrames(audio.data() + 2 * f, std::min(512, frames - f), true, 44100.0f);
    stopFramePath(p->framework);
    const AutomaticCouplingRows& measured = *sources->multiband1Coupling;
    ASSERT_EQ(measured.rows, kBands);
    EXPECT_FLOAT_EQ(measured.cell[1][1], 1.0f);
    EXPECT_GT(measured.cell[1][0], 0.0f);
    EXPECT_GT(measured.cell[1][2], 0.0f);
    EXPECT_EQ(std::memcmp(before.data(), &block, sizeof block), 0) << "the blocks wrote the multiband record";

    // The update: the automatic row in the matrix, its sliders and the
    // saved text; the manual row as the client set it.
    model->updateModel();
    SettingsTree written;
    tree.writeSettingsTree(written, ID_SAVE_TOTALINI, 0, -1);
    for (int32_t column = 0; column < kMultibandMaxBands; ++column) {
        SCOPED_TRACE(column);
        const float shown = measured.cell[1][column];
        EXPECT_FLOAT_EQ(block.couplingMatrix[1][column], shown);
        ASSERT_NE(cell(1, column), nullptr);
        EXPECT_FLOAT_EQ(static_cast<float>(parameterValue(cell(1, column))), shown);
        EXPECT_FLOAT_EQ(cell(1, column)->defaultValue(), shown);
        EXPECT_NEAR(savedValue(written, "Band 2 coupling to band " + std::to_string(column + 1)), shown,
                    1e-6);
    }
    EXPECT_EQ(savedValue(written, "Band 2 coupling automatic"), 1.0);
    EXPECT_FLOAT_EQ(block.couplingMatrix[2][4], 0.375f);
    EXPECT_NEAR(savedValue(written, "Band 3 coupling to band 5"), 0.375, 1e-6);

    model->stop();
    delete model;
    shutdownProcessing();
}

}  // namespace velorin
