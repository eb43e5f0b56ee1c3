// The application's autosave thread writing the settings file while the
// main thread feeds the processor, sets the tree's values from the settings
// record, and two lanes run the blocks: built to run
// under ThreadSanitizer (scripts/tsan.sh), and in the normal build it checks
// that every save made during the run reads back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/Application.h"
#include "app/Processor.h"
#include "app/StaticSetup.h"
#include "engine/ProcessorTeardown.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/SettingsFileIo.h"
#include "support/MusicData.h"

namespace velorin {

TEST(AutoSaveThreads, SavesWhileTheLanesRunAndTheSavesReadBack)
{
    constexpr int32_t kSaves = 3;
    constexpr int32_t kBlock = 512;
    const std::vector<float> music = musicFrames();
    const int32_t frames = static_cast<int32_t>(music.size() / 2);
    ASSERT_GT(frames, kBlock);

    initProcessing();
    Model* model = new Model();
    // Before the thread starts: it reads the delay on every wait.
    model->autoSaveDelayMs = 5;
    createApplication(model, ApplicationOptions());
    Processor* p = model->processor();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(model->settingsFilePath(), nullptr);
    const std::string path = model->settingsFilePath();
    p->stagedLaneCount[0] = 2;
    p->copyStagedSettings();

    // A client change per save; the blocks go on until the thread has
    // written it (the first block of each round forces the frame update).
    std::vector<float> block(2 * kBlock);
    int32_t position = 0;
    bool finite = true;
    for (int32_t save = 1; save <= kSaves; ++save) {
        model->requestSave();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool first = true;
        while (model->autoSaveAttempts.load() < save && std::chrono::steady_clock::now() < limit) {
            if (position + kBlock > frames) position = 0;
            block.assign(music.begin() + 2 * position, music.begin() + 2 * (position + kBlock));
            p->processFrames(block.data(), kBlock, first, 44100.0f);
            for (float v : block) finite = finite && std::isfinite(v);
            first = false;
            position += kBlock;
            // The main thread sets the tree's values from the settings (as
            // the console driver's start-up does) while the save reads them.
            model->services().setParametersFromSettings(*model->parSet());
        }
    }
    stopFramePath(p->framework);
    // The count goes up as a save starts: the join lets the last one end
    // before the file is read back.
    model->stopAutoSave();
    EXPECT_EQ(model->autoSaveAttempts.load(), kSaves);
    EXPECT_TRUE(finite);

    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_GT(info.st_size, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadProcessorSettings(model, path.c_str(), 0, true), 1);
    testing::internal::GetCapturedStderr();

    model->stop();
    delete model;
    shutdownProcessing();
}

}  // namespace velorin
