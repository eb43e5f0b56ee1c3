// The console program's command line: the options record with its defaults
// and the scan that fills it. Options are one table of data (name forms,
// whether a value follows, error texts, handler); every error prints the
// banner line, an empty line, the error text and the short usage text, and
// ends the program with exit code 1.
#pragma once

#include <cstdint>
#include <cstdio>

#include "app/SampleFormat.h"

namespace velorin {

struct ConsoleOptions {
    const char* inputName = nullptr;
    const char* outputName = nullptr;
    int32_t fileCount = 0;
    const char* settingsName = nullptr;     // -s, --vnx
    const char* exportName = nullptr;       // -x, --export, -X, --EXPORT
    bool exportWithConfiguration = false;   // -X, --EXPORT
    SampleFormat format;                    // -b, or the WAV header
    bool formatForced = false;
    float sampleRate = 44100.0f;            // -r, --samplerate
    bool r128 = false;                      // -1, --r128
    float r128Target = -23.0f;              // LUFS; --r128-target (stored negated)
    float r128TruePeak = -1.0f;             // dB; --r128-true-peak (stored negated)
    float r128Precision = 0.1f;             // dB; --r128-precision
    bool keepClockTime = false;             // --preset-do-not-disable-clocktime
    bool verbose = false;                   // -v, --verbose, -V, --VERBOSE
    bool veryVerbose = false;               // -V, --VERBOSE
    bool quiet = false;                     // -q, --quiet, --silent
    int32_t webPort = -1;                   // -w, --web
    const char* allowList = nullptr;        // -W, --whitelist
    int32_t ioWindowSize = 32768;           // -l, --lowlatency
    bool flushEachWindow = false;           // -l, --lowlatency

    bool processingRun() const { return fileCount == 2; }
    bool exportOnly() const { return fileCount == 0 && exportName != nullptr; }
};

// Handles -p/--preset as it is met: value is null when the option has no
// value. Returns -1 when the request was taken, else the exit code that ends
// the program (the handler has printed its texts).
using PresetOptionHandler = int (*)(void* context, const char* optionAsTyped, const char* value);

struct CommandLineContext {
    const char* programName = "velorin";
    PresetOptionHandler presetHandler = nullptr;
    void* presetContext = nullptr;
    FILE* out = stderr;
};

// Largest web port; a larger value is rejected, never cut to 16 bits.
constexpr int32_t kMaxWebPort = 65535;

// Scans argv[1..argc-1] into options. Returns -1 when the program goes on
// (a processing run or an export-only run), else the exit code: 0 after -h,
// 1 after an error (texts printed to context.out).
int parseCommandLine(int argc, char** argv, ConsoleOptions& options, const CommandLineContext& context);

// Prints the banner line, an empty line, the formatted error text and the
// short usage text; returns 1, the exit code of every command-line error.
int reportUsageError(const CommandLineContext& context, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace velorin
