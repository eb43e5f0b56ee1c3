// Application construction and shutdown: createApplication turns an empty
// Model into a working processing instance (processor, paths, parameter
// tree, preset folder, autosave thread, entry in the global model record);
// Model::stop takes it apart again. Parts of the program that do not exist
// in this build are skipped; the order of the rest is kept.
#pragma once

#include <cstdint>

#include "core/AffinitySetting.h"

namespace velorin {

class Model;
class Processor;
class SampleProcessor;
struct ProcessorSchedule;

// The caller's options; main passes the values in brackets.
struct ApplicationOptions {
    uint8_t codecAllowed = 1;            // the codec objects may be built [1]
    void* codecConfig = nullptr;         // stored into the codec settings when given [null]
    void* hostContext = nullptr;         // context of an embedding host [null]
    const char* optionText = nullptr;    // copied into the processor's option text [null]
    const char* homeOverride = nullptr;  // directory used instead of HOME [null]
    // Processors of a run that processes files: the lanes it will use
    // (fileLaneCount) are built while the parameter tree is built [0: none]
    int32_t fileProcessors = 0;
    // -q: the codec's log writes no lines to standard error (its files and
    // syslog still get them) [0]
    uint8_t quiet = 0;
};

// Lanes that file processing uses at most when it chooses them itself: the
// most a rotation takes.
constexpr int32_t kMaxFileLanes = 7;

// The lane count of file processing: where the CPU preference gives one
// lane, kMaxFileLanes; otherwise the configured count. A lane holds a
// processor only part of the time (it waits for its block, its channel
// worker, the blocks before it and the collect step), so more lanes than
// processors keep them busy. The count never follows the machine: a lane
// clipper keeps its drive memory per lane, so the output bytes follow the
// lane count, and one settings file must give one output on every machine.
int32_t fileLaneCount(int32_t configured);

// Name of the instance: the settings file under the home directory.
extern const char* const kInstanceName;  // "velo_rin"
extern const char* const kCodecKeyFile;  // ".Corvex.tls"

// The paths of one instance; texts hold at most 256 characters.
struct PathsRecord {
    static constexpr int kTextSize = 257;
    char settingsPath[kTextSize] = {};    // home + "/" + instance name: the autosave's file
    char logPath[kTextSize] = {};         // settingsPath + ".log"
    char homeDir[kTextSize] = {};         // empty when HOME is missing
    char executablePath[kTextSize] = {};  // the program, as the autostart entry starts it
    const char* instanceName = kInstanceName;
    const char* codecKeyFile = kCodecKeyFile;
    uint8_t pathFlag = 0;
    int32_t instanceNumber = 0;  // 0 for the primary instance
    const char* optionText = nullptr;
    const char* homeOverride = nullptr;
};

// Fills the paths record: the home directory from homeOverride, else from
// HOME (an error text on standard error when that is missing or empty), the
// settings and log paths and the executable path.
void buildPathsRecord(PathsRecord& paths, const ApplicationOptions& options, bool primary,
                      int32_t instanceIndex);

// The real path of the running program (from /proc/self/exe); empty when it
// cannot be read.
void readExecutablePath(char* path, int size);

// Base path of the instance's own files: the home directory, "/", then "."
// and the instance name (or "velo_rin" without a dot when the name is empty).
void instanceBasePath(const PathsRecord& paths, char* path, int size);
// The folder of the user presets ("<base path>.presets/", with the instance
// folder of a non-primary instance).
void presetFolderPath(const PathsRecord& paths, bool primary, int32_t instanceIndex, char* path, int size);

// CPU placement table entries: 2k is processing lane k, 2k + 1 its chain
// worker, 20 the web interface, 21 the web server, 22 the input side
// ("RdsSync"), 23 the collect thread.
constexpr int kCpuPlacementEntries = 25;
constexpr int kPlacementWebInterface = 20;
constexpr int kPlacementWebServer = 21;
constexpr int kPlacementInput = 22;
constexpr int kPlacementCollect = 23;

// The CPU settings of the processor: the preference, its two choices, the
// staged lane count and worker switch, and the staged and applied placement
// tables (the framework and the chain use the applied one).
struct CpuPreferenceState {
    int32_t cpuPreference = 2;  // 0 the CPU presets setting, 1 throughput, 2 latency, 3 none
    int32_t throughputChoice = 1;
    int32_t latencyChoice = 1;
    int32_t cpuPresetsCopy = 0;  // the processor's copy of the legacy CPU preset
    int32_t stagedLaneCount = 1;
    uint8_t stagedWorkers = 0;
    int32_t cpuMode = 1;
    AffinitySetting staged[kCpuPlacementEntries];
    AffinitySetting applied[kCpuPlacementEntries];
};

// Builds the instance in the model, which gets the application's services
// (ApplicationServices). Call once per Model, right after its construction.
void createApplication(Model* model, const ApplicationOptions& options);
// Takes a processor apart in the order of its teardown (frame path stopped,
// "RdsSync" stopped, chain, displays, framework, settings) and frees it; the
// model's processor destroyer.
void destroyApplicationProcessor(Processor* processor);
// Stops every thread of a processor in the order of its teardown (frame
// path, "RdsSync", the RDS generator with its text threads, the chains'
// workers) and frees nothing else; destroyApplicationProcessor may follow.
void stopApplicationProcessorThreads(Processor* processor);

// The threads that sleep until work comes ("RdsSync") take a changed CPU
// placement from here, after the staged settings were applied; the lanes,
// the collect thread and the web server follow it themselves.
void followThreadPlacement(Processor* processor);

// The paths of the model's instance (null before createApplication).
const PathsRecord* applicationPaths(const Model* model);
// The per-sample interface of the model's processor (null before
// createApplication).
SampleProcessor* applicationSampleProcessor(const Model* model);
// The processor's schedule and CPU settings (null before createApplication).
ProcessorSchedule* applicationSchedule(const Model* model);
CpuPreferenceState* applicationCpuState(const Model* model);

// Builds the model's codec runtime (its context, logger, sender with its
// threads, encoder loop and the MPX output stage's feed) when the codec is
// allowed, switched on in the settings and not built yet, and hands the
// feed to the lanes; called on a control thread after the settings changed
// (the parameter tree's store walk: a settings file, a reload, the web
// panel). A runtime once built stays until the teardown. True when the
// runtime exists afterwards.
bool startCodecWhenOn(const Model* model);

}  // namespace velorin
