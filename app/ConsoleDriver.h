// The console program: builds the application, reads the command line,
// applies presets, the settings file and the web options in their order,
// prints the settings summary or exports the settings when asked, runs the
// processing passes and takes everything down again. Every message goes to
// standard error.
#pragma once

#include <cstdint>

#include "app/CommandLine.h"

class Model;

// One preset named by -p, loaded after the command line was read.
struct PresetRequest {
    int16_t category = 0;      // 0 to 4
    uint8_t kind = 0;          // the preset entry's kind byte, passed to the loader
    char path[256] = {};       // the preset's file
    char name[256] = {};       // its display name, for messages
};

constexpr int kMaxPresetRequests = 32;

struct PresetRequests {
    PresetRequest entries[kMaxPresetRequests];
    int32_t count = 0;
};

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
    PresetRequests& presetRequests() { return requests_; }
    Model* model() const { return model_; }

private:
    void startUp();
    // Applies presets, clock time, settings file and web options; -1 to go
    // on, else the exit code.
    int configure();
    void printSummary();
    // -1 to go on, else the exit code.
    int exportSettings();
    void shutDown();

    static int handlePresetOption(void* context, const char* optionAsTyped, const char* value);

    ConsoleOptions options_;
    PresetRequests requests_;
    Model* model_ = nullptr;
    const char* programName_ = "velorin";
};
