#include "app/Application.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/PassThroughProcessor.h"
#include "model/GlobalModelRecord.h"
#include "model/Model.h"
#include "model/ParSet.h"

const char* const kInstanceName = "velo_rin";
const char* const kCodecKeyFile = ".Corvex.tls";

namespace {

// What the application keeps per instance beside the model.
struct ApplicationRecord {
    const Model* model = nullptr;
    PathsRecord paths;
    std::unique_ptr<SampleProcessor> sampleProcessor;
};

ApplicationRecord* records[kModelSlots] = {};

void copyText(char* destination, int size, const char* source)
{
    snprintf(destination, static_cast<size_t>(size), "%s", source != nullptr ? source : "");
}

void appendText(char* destination, int size, const char* source)
{
    const size_t used = strnlen(destination, static_cast<size_t>(size));
    if (used + 1 >= static_cast<size_t>(size))
        return;
    snprintf(destination + used, static_cast<size_t>(size) - used, "%s", source);
}

ApplicationRecord* recordOf(const Model* model)
{
    for (ApplicationRecord* record : records) {
        if (record != nullptr && record->model == model)
            return record;
    }
    return nullptr;
}

}  // namespace

void readExecutablePath(char* path, int size)
{
    path[0] = 0;
    if (size <= 1)
        return;
    const ssize_t length = readlink("/proc/self/exe", path, static_cast<size_t>(size - 1));
    // A path that does not fit is not given cut short: it would name
    // another file.
    if (length <= 0 || length >= size - 1) {
        path[0] = 0;
        return;
    }
    path[length] = 0;
}

void buildPathsRecord(PathsRecord& paths, const ApplicationOptions& options, bool primary, int32_t instanceIndex)
{
    paths = PathsRecord();
    paths.instanceNumber = primary ? 0 : instanceIndex;
    paths.optionText = options.optionText;
    paths.homeOverride = options.homeOverride;

    const char* home = options.homeOverride != nullptr ? options.homeOverride : getenv("HOME");
    if (home == nullptr || home[0] == 0)
        fputs("Error: Environment variable HOME is not set. Storing and loading settings may fail.\n", stderr);
    if (home != nullptr && home[0] != 0) {
        copyText(paths.homeDir, PathsRecord::kTextSize, home);
        copyText(paths.settingsPath, PathsRecord::kTextSize, home);
        appendText(paths.settingsPath, PathsRecord::kTextSize, "/");
    } else if (options.homeOverride != nullptr) {
        // An empty override names the root folder; an empty or missing HOME
        // leaves the settings in the working directory.
        copyText(paths.settingsPath, PathsRecord::kTextSize, "/");
    }
    appendText(paths.settingsPath, PathsRecord::kTextSize, kInstanceName);
    copyText(paths.logPath, PathsRecord::kTextSize, paths.settingsPath);
    appendText(paths.logPath, PathsRecord::kTextSize, ".log");
    readExecutablePath(paths.executablePath, PathsRecord::kTextSize);
    paths.codecKeyFile = kCodecKeyFile;
    paths.pathFlag = 1;
}

void instanceBasePath(const PathsRecord& paths, char* path, int size)
{
    path[0] = 0;
    if (paths.homeDir[0] != 0) {
        copyText(path, size, paths.homeDir);
        appendText(path, size, "/");
    }
    if (paths.instanceName != nullptr && paths.instanceName[0] != 0) {
        appendText(path, size, ".");
        appendText(path, size, paths.instanceName);
    } else {
        appendText(path, size, kInstanceName);
    }
}

void presetFolderPath(const PathsRecord& paths, bool primary, int32_t instanceIndex, char* path, int size)
{
    instanceBasePath(paths, path, size);
    if (!primary) {
        char instance[64];
        snprintf(instance, sizeof instance, ".instances/instance_%03d", instanceIndex + 1);
        appendText(path, size, instance);
    }
    appendText(path, size, ".presets/");
}

void createApplication(Model* model, const ApplicationOptions& options)
{
    if (model == nullptr)
        return;
    model->reset();
    model->buttonContext = nullptr;

    const int32_t slot = model->instanceIndex >= 0 && model->instanceIndex < kModelSlots ? model->instanceIndex : 0;
    delete records[slot];
    ApplicationRecord* record = new ApplicationRecord();
    records[slot] = record;
    record->model = model;

    const bool primary = model->isPrimaryInstance != 0;
    buildPathsRecord(record->paths, options, primary, model->instanceIndex);
    if (model->instanceIndex == 0)
        setInstanceName(1);

    // The per-sample path: every sample passes unchanged while the instance
    // has no processing chain.
    record->sampleProcessor = std::make_unique<PassThroughProcessor>();

    // User preset folder (an existing folder is fine).
    char presetFolder[PathsRecord::kTextSize];
    presetFolderPath(record->paths, primary, model->instanceIndex, presetFolder, sizeof presetFolder);
    mkdir(presetFolder, 0770);

    // Parameter tree.
    model->attachParSet(new ParSet(model));
    model->started = 1;

    model->mirrorProcessorState();
    model->startAutoSave();
    setModelForInstance(model->instanceIndex, model);
}

const PathsRecord* applicationPaths(const Model* model)
{
    const ApplicationRecord* record = recordOf(model);
    return record != nullptr ? &record->paths : nullptr;
}

SampleProcessor* applicationSampleProcessor(const Model* model)
{
    ApplicationRecord* record = recordOf(model);
    return record != nullptr ? record->sampleProcessor.get() : nullptr;
}
