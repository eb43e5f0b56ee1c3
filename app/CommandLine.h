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
    const char* settingsName = nullptr;    // -s, --vnx
    const char* settingsOption = "-s";     // the form typed, for messages
    const char* exportName = nullptr;      // -x, --export, -X, --EXPORT
    const char* exportOption = "-x";       // the form typed, for messages
    bool exportWithConfiguration = false;  // -X, --EXPORT
    SampleFormat format;                   // -b, or the WAV header
    bool formatForced = false;
    float sampleRate = 44100.0f;          // -r, --samplerate, else a WAV file's own rate
    bool rateForced = false;              // -r was given
    bool r128 = false;                    // -1, --r128
    float r128Target = -23.0f;            // LUFS; --r128-target (stored negated)
    float r128TruePeak = -1.0f;           // dB; --r128-true-peak (stored negated)
    float r128Precision = 0.1f;           // dB; --r128-precision
    bool keepClockTime = false;           // --preset-do-not-disable-clocktime
    bool verbose = false;                 // -v, --verbose, -V, --VERBOSE
    bool veryVerbose = false;             // -V, --VERBOSE
    bool quiet = false;                   // -q, --quiet, --silent
    int32_t webPort = -1;                 // -w, --web
    const char* allowList = nullptr;      // -W, --whitelist
    int32_t ioWindowSize = 32768;         // -l, --lowlatency
    bool flushEachWindow = false;         // -l, --lowlatency
    const char* compositeName = nullptr;  // --mpx: the FM multiplex signal to a file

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

// Ranges of the option values; a value outside (or not a number, or with
// trailing characters) is refused with the option's invalid-value error.
constexpr int32_t kMaxWebPort = 65535;    // -w: 1 to 65535, never cut to 16 bits
constexpr int32_t kMinIoWindowSize = 32;  // -l: 32 to 32768 bytes
constexpr int32_t kMaxIoWindowSize = 32768;
constexpr int32_t kMinSampleRate = 8000;  // -r: whole numbers, Hz
constexpr int32_t kMaxSampleRate = 384000;
// The R128 values are typed without their minus sign. Targets reach from
// -1 LUFS down to the absolute gate at -70 LUFS (quieter blocks are not
// measured at all); the true-peak ceiling from 0 to -70 dB; the precision
// from 0.01 dB (finer than the level measurement resolves) to 10 dB.
constexpr double kMinR128Target = 1.0;
constexpr double kMaxR128Target = 70.0;
constexpr double kMinR128TruePeak = 0.0;
constexpr double kMaxR128TruePeak = 70.0;
constexpr double kMinR128Precision = 0.01;
constexpr double kMaxR128Precision = 10.0;

// Scans argv[1..argc-1] into options. Returns -1 when the program goes on
// (a processing run or an export-only run), else the exit code: 0 after -h,
// 1 after an error (texts printed to context.out).
int parseCommandLine(int argc, char** argv, ConsoleOptions& options, const CommandLineContext& context);

// True when one of argv[1..argc-1] is -q, --quiet or --silent (no option
// takes a value that begins with "-", so each of them is the option
// wherever it stands): the start-up, before the scan, prints nothing then.
bool quietOnCommandLine(int argc, char** argv);

// Prints the banner line, an empty line, the formatted error text and the
// short usage text; returns 1, the exit code of every command-line error.
int reportUsageError(const CommandLineContext& context, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace velorin
