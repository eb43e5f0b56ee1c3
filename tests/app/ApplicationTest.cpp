#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/Application.h"
#include "app/BackgroundThreads.h"
#include "app/Processor.h"
#include "app/SampleProcessor.h"
#include "app/StaticSetup.h"
#include "chain/ProcessorSettings.h"
#include "core/AssertLog.h"
#include "engine/FrameWork.h"
#include "model/GlobalModelRecord.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "model/SettingsFileIo.h"
#include "pages/PageRules.h"
#include "params/BandParameters.h"
#include "settings/PresetLibrary.h"

namespace velorin {

namespace {

// Sets or removes HOME for the life of the object.
class HomeSetting {
public:
    explicit HomeSetting(const char* value)
    {
        const char* old = getenv("HOME");
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value != nullptr)
            setenv("HOME", value, 1);
        else
            unsetenv("HOME");
    }
    ~HomeSetting()
    {
        if (had_)
            setenv("HOME", old_.c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    bool had_ = false;
    std::string old_;
};

}  // namespace

TEST(Application, PathsFromHome)
{
    HomeSetting home("/home/studio");
    PathsRecord paths;
    buildPathsRecord(paths, ApplicationOptions(), true, 0);
    EXPECT_STREQ(paths.homeDir, "/home/studio");
    EXPECT_STREQ(paths.settingsPath, "/home/studio/velo_rin");
    EXPECT_STREQ(paths.logPath, "/home/studio/velo_rin.log");
    EXPECT_STREQ(paths.codecKeyFile, ".Corvex.tls");
    EXPECT_STREQ(paths.instanceName, "velo_rin");
    EXPECT_EQ(paths.pathFlag, 1);
    EXPECT_EQ(paths.instanceNumber, 0);

    // The autostart entry needs the real program, not an empty text.
    char self[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_STREQ(paths.executablePath, self);

    char base[PathsRecord::kTextSize];
    instanceBasePath(paths, base, sizeof base);
    EXPECT_STREQ(base, "/home/studio/.velo_rin");
    presetFolderPath(paths, true, 0, base, sizeof base);
    EXPECT_STREQ(base, "/home/studio/.velo_rin.presets/");
    presetFolderPath(paths, false, 2, base, sizeof base);
    EXPECT_STREQ(base, "/home/studio/.velo_rin.instances/instance_003.presets/");
    paths.instanceName = "";
    instanceBasePath(paths, base, sizeof base);
    EXPECT_STREQ(base, "/home/studio/velo_rin");
}

TEST(Application, PathsWithoutHome)
{
    HomeSetting home(nullptr);
    PathsRecord paths;
    testing::internal::CaptureStderr();
    buildPathsRecord(paths, ApplicationOptions(), true, 0);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "Error: Environment variable HOME is not set. Storing and loading settings may fail: no settings "
        "file and no user presets are used (-s still loads settings).\n");
    // No settings file and no preset folder: nothing in the working directory.
    EXPECT_STREQ(paths.homeDir, "");
    EXPECT_STREQ(paths.settingsPath, "");
    EXPECT_STREQ(paths.logPath, "");
    char folder[PathsRecord::kTextSize];
    presetFolderPath(paths, true, 0, folder, sizeof folder);
    EXPECT_STREQ(folder, "");

    // An empty override names the root folder.
    ApplicationOptions options;
    options.homeOverride = "";
    testing::internal::CaptureStderr();
    buildPathsRecord(paths, options, true, 0);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(paths.settingsPath, "/velo_rin");

    options.homeOverride = "/srv/velorin";
    buildPathsRecord(paths, options, false, 4);
    EXPECT_STREQ(paths.settingsPath, "/srv/velorin/velo_rin");
    EXPECT_EQ(paths.instanceNumber, 4);
    EXPECT_EQ(paths.homeOverride, options.homeOverride);
}

// With HOME unset or empty the application says so once and writes nothing
// into the working directory: no preset folder, no settings file, also
// when settings changed before the final save.
TEST(Application, WithoutHomeNothingLandsInTheWorkingDirectory)
{
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(value == nullptr ? "unset" : "empty");
        char folder[] = "no-home-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        char previous[PATH_MAX];
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(folder), 0);
        {
            HomeSetting home(value);
            initProcessing();
            Model* model = new Model();
            testing::internal::CaptureStderr();
            createApplication(model, ApplicationOptions());
            const std::string messages = testing::internal::GetCapturedStderr();
            size_t count = 0;
            for (size_t at = messages.find("HOME is not set"); at != std::string::npos;
                 at = messages.find("HOME is not set", at + 1))
                ++count;
            EXPECT_EQ(count, 1u) << messages;
            EXPECT_EQ(model->settingsFilePath(), nullptr);
            ASSERT_NE(model->presetLibrary, nullptr);
            EXPECT_STREQ(model->presetLibrary->folder(), "");
            model->markSettingsChanged();
            model->stop();
            delete model;
            shutdownProcessing();
        }
        ASSERT_EQ(chdir(previous), 0);
        DIR* dir = opendir(folder);
        ASSERT_NE(dir, nullptr);
        std::vector<std::string> names;
        while (struct dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
        EXPECT_TRUE(names.empty()) << names.front();
        rmdir(folder);
    }
}

// The codec runtime (its ring, sender and threads) is built only when the
// codec is switched on: not at start-up, but on the settings load that
// switches it on later (the same store walk as the web panel's changes),
// and never where the codec is not allowed. The lanes then get its feed.
TEST(Application, TheCodecRuntimeIsBuiltWhenTheCodecIsSwitchedOn)
{
    char folder[] = "/tmp/velorin-codec-on-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    HomeSetting home(folder);
    const std::string settings = std::string(folder) + "/codec-on.vnx";
    {
        FILE* f = fopen(settings.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("[Quandor Corvex]\nQuandor Corvex Enabled=1\n", f);
        fclose(f);
    }
    for (const uint8_t allowed : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(allowed ? "codec allowed" : "codec not allowed");
        initProcessing();
        Model* model = new Model();
        ApplicationOptions options;
        options.codecAllowed = allowed;
        options.quiet = 1;
        createApplication(model, options);
        Processor* processor = model->processor();
        ASSERT_NE(processor, nullptr);
        ASSERT_NE(processor->framework, nullptr);
        EXPECT_EQ(processor->framework->codecFeed.load(), nullptr) << "built with the codec off";
        EXPECT_FALSE(startCodecWhenOn(model));

        // Without the codec its keys are unknown: the load says so.
        EXPECT_EQ(loadProcessorSettings(model, settings.c_str(), 0, false), allowed != 0 ? 1 : 0);
        EXPECT_EQ(processor->settings->codec.enabled != 0, allowed != 0);
        EXPECT_EQ(processor->framework->codecFeed.load() != nullptr, allowed != 0);
        EXPECT_EQ(startCodecWhenOn(model), allowed != 0);

        model->stop();
        delete model;
        shutdownProcessing();
    }
    EXPECT_EQ(system((std::string("rm -rf ") + folder).c_str()), 0);
}

// The web panel's switch takes the same store walk: a client that turns the
// codec on during a run gets the runtime and its feed, and a second walk
// keeps the one runtime.
TEST(Application, ThePanelsCodecSwitchBuildsTheRuntimeOnce)
{
    char folder[] = "/tmp/velorin-codec-panel-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    HomeSetting home(folder);
    initProcessing();
    Model* model = new Model();
    ApplicationOptions options;
    options.quiet = 1;
    createApplication(model, options);
    Processor* processor = model->processor();
    ASSERT_NE(processor, nullptr);
    ASSERT_NE(processor->framework, nullptr);
    Parameter* on = model->parSet()->parameterById(PARAM_CRVX_Encoder_Enabled);
    ASSERT_NE(on, nullptr);
    model->updateModel();
    EXPECT_EQ(processor->framework->codecFeed.load(), nullptr);

    setParameterValue(on, 1);
    model->updateModel();
    EXPECT_NE(processor->settings->codec.enabled, 0);
    MpxCodecFeed* feed = processor->framework->codecFeed.load();
    EXPECT_NE(feed, nullptr);
    model->updateModel();
    EXPECT_EQ(processor->framework->codecFeed.load(), feed);

    model->stop();
    delete model;
    shutdownProcessing();
    EXPECT_EQ(system((std::string("rm -rf ") + folder).c_str()), 0);
}

// A built application is registered in the global record, runs its
// autosave thread, has made its preset folder, and stops cleanly.
TEST(Application, CreateAndStop)
{
    initProcessing();
    Model* model = new Model();
    createApplication(model, ApplicationOptions());
    EXPECT_EQ(model->started, 1);
    EXPECT_NE(model->parSet(), nullptr);
    EXPECT_NE(applicationSampleProcessor(model), nullptr);
    const PathsRecord* paths = applicationPaths(model);
    ASSERT_NE(paths, nullptr);
    struct stat info;
    EXPECT_EQ(stat((std::string(paths->homeDir) + "/.velo_rin.presets").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(globalModelRecord().models[0], model);
    EXPECT_STREQ(globalModelRecord().instanceName, "Instance 1");
    EXPECT_NE(model->autoSaveThread.handle.load(), pthread_t{0});

    model->stop();
    EXPECT_EQ(globalModelRecord().models[0], nullptr);
    EXPECT_EQ(model->parSet(), nullptr);
    EXPECT_EQ(model->autoSaveThread.handle.load(), pthread_t{0});
    delete model;
    shutdownProcessing();
    EXPECT_EQ(processingInitCount(), 0);
}

// The model of a built application reaches its processor through the
// application's services, and its stop takes the processor apart.
TEST(Application, TheModelReachesItsProcessorThroughTheServices)
{
    initProcessing();
    Model* model = new Model();
    createApplication(model, ApplicationOptions());
    Processor* processor = model->processor();
    ParSet* parSet = model->parSet();
    ASSERT_NE(processor, nullptr);
    ASSERT_NE(parSet, nullptr);

    EXPECT_FALSE(parSet->processorBypassed());
    processor->bypass = 1;
    EXPECT_TRUE(parSet->processorBypassed());

    // The parameter tree's higher-level-action lock is the processor's.
    auto takenByAnotherThread = [processor] {
        int result = -1;
        std::thread other([&] {
            result = pthread_mutex_trylock(&processor->actionLock.mutex);
            if (result == 0) pthread_mutex_unlock(&processor->actionLock.mutex);
        });
        other.join();
        return result == 0;
    };
    ASSERT_TRUE(parSet->lockHigherLevelAction());
    EXPECT_FALSE(takenByAnotherThread());
    parSet->unlockHigherLevelAction();
    EXPECT_TRUE(takenByAnotherThread());

    // Resetting every band default restarts the processor's start-up count.
    processor->lastSampleRate = 44100.0f;
    processor->framesSinceStart = 500;
    resetAllBandFrequencies(*parSet, true);
    EXPECT_EQ(processor->framesSinceStart, 0);
    EXPECT_EQ(processor->framesSinceStartLimit, 176400);

    processor->webEnabled = 1;
    model->mirrorProcessorState();
    EXPECT_EQ(model->lastWebInterface, 1);

    model->stop();
    EXPECT_EQ(applicationPaths(model), nullptr) << "the processor and its record are gone";
    delete model;
    shutdownProcessing();
}

TEST(StaticSetup, HelpersAndStatics)
{
    ASSERT_NE(programStatics(), nullptr);
    EXPECT_EQ(programStatics()->staticModel.started, 0);
    EXPECT_EQ(programStatics()->staticModel.processor(), nullptr);

    const std::string longText(2000, 'x');
    setActivityText(longText.c_str());
    EXPECT_EQ(std::string(lastMessage), longText.substr(0, 1023));
    setActivityText("reading");
    EXPECT_STREQ(lastMessage, "reading");

    EXPECT_EQ(openFile("no-such-file", "rb"), nullptr);
    FILE* f = openFile("opened.txt", "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);

    pthread_mutex_t mutex;
    ASSERT_EQ(initRecursiveMutex(&mutex), &mutex);
    EXPECT_EQ(pthread_mutex_lock(&mutex), 0);
    EXPECT_EQ(pthread_mutex_lock(&mutex), 0);  // a second lock by the holder
    pthread_mutex_unlock(&mutex);
    pthread_mutex_unlock(&mutex);
    pthread_mutex_destroy(&mutex);
}

}  // namespace velorin
