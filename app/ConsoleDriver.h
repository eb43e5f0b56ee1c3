// The console program: builds the application, reads the command line,
// applies presets, the settings file and the web options in their order,
// prints the settings summary or exports the settings when asked, runs the
// processing passes and takes everything down again. Every message goes to
// standard error.
#pragma once

#include <cstdint>
#include <string>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/WebInterface.h"
#include "settings/PresetSelection.h"

namespace velorin {

class Model;
class Processor;

// The processor of the console program's model, set right after the
// application was built (null before and after).
extern Processor* consoleProcessor;

// Parameter whose value 0 turns the RDS clock time off.
constexpr int kRdsClockTimeParameterId = 126;  // PARAM_FM_RDS_ClockTimeEnabled

class ConsoleDriver {
public:
    ConsoleDriver();
    ~ConsoleDriver();
    ConsoleDriver(const ConsoleDriver&) = delete;
    ConsoleDriver& operator=(const ConsoleDriver&) = delete;

    // The whole program; returns the exit code.
    int run(int argc, char** argv);

    const ConsoleOptions& options() const { return options_; }
    PresetRequestList& presetRequests() { return requests_; }
    Model* model() const { return model_; }

private:
    // quiet: -q is on the command line; nothing is printed but errors.
    void startUp(bool quiet);
    // The command line read once before the start-up: the exit code when
    // it is answered without the processor (help, a usage error; printed as
    // after a start-up), else -1 (a run, or a -p that needs the presets).
    int answerWithoutProcessor(int argc, char** argv) const;
    // Applies presets, clock time, settings file and web options; -1 to go
    // on, else the exit code.
    int configure();
    void printSummary();
    // The lane count of file processing (fileLaneCount), said in the
    // verbose output when it differs from the configured one.
    void useFileLanes();
    // Without the web interface nothing but the console's level meters reads
    // the displays, and in quiet mode not even they: the framework skips the
    // feeds nobody reads.
    void useFileDisplays();
    // The lanes' own modules left out at start-up (dequantizer, declipper,
    // brilliance) are built before the first block for a live run (the web
    // interface, standard input or output: its lanes never build on the
    // audio path) and for settings that switch one on. A file run that has
    // them off leaves them out; its lanes would build one at the first
    // block that runs it.
    void useFileLaneModules();
    // A run that reads a file (or makes the R128 passes) processes it as fast
    // as it can: its threads run at normal priority (FrameWork::
    // useNormalPriorities), said in the verbose output. Standard input may be
    // a live stream and keeps the real-time priorities.
    void useFilePriorities();
    // Every file the run writes compared with every file it reads and with
    // each other, before anything is loaded or opened: -1 to go on, else
    // the exit code (1, the clash printed).
    int refuseClashingFiles() const;
    // -1 to go on, else the exit code.
    int exportSettings();
    // Why the run's settings and input rate cannot form the multiplex that
    // --mpx writes; empty when they can.
    std::string multiplexRefusal(const Processor* processor) const;
    // Joins every thread and makes the final settings save (Model::
    // stopThreads); the model is freed only in sanitizer builds, otherwise
    // the process exit takes its memory back.
    void shutDown();

    static int handlePresetOption(void* context, const char* optionAsTyped, const char* value);

    ConsoleOptions options_;
    PresetRequestList requests_;
    Model* model_ = nullptr;
    const char* programName_ = "velorin";
    bool settingsFailed_ = false;   // the -s file could not be loaded
    int32_t usableProcessors_ = 1;  // the processors the file lanes may use
    WebInterface web_;              // stopped before the model
};

}  // namespace velorin
