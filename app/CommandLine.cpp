#include "app/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/UsageText.h"

namespace velorin {

namespace {

struct OptionRow;

// Applies one option; value is null for options without one. Returns -1 to
// go on, else the exit code.
using OptionHandler = int (*)(ConsoleOptions& options, const CommandLineContext& context,
                              const OptionRow& row, const char* typed, const char* value);

struct OptionRow {
    const char* forms[3];  // the exact, case-sensitive spellings
    bool takesValue;
    const char* missingText;  // "%s" is the option as typed
    const char* invalidText;  // "%s" the option as typed, then "%s" the offending value
    OptionHandler handler;
};

// A whole decimal number, the whole text; false for junk, trailing
// characters or a value beyond 64 bits.
bool parseInteger(const char* text, long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == 0 && errno == 0;
}

// A finite decimal number, the whole text; false for junk, trailing
// characters, nan and infinities (also by overflow).
bool parseNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(value);
}

std::string formatted(const char* format, double value)
{
    std::string text(static_cast<size_t>(snprintf(nullptr, 0, format, value)), '\0');
    snprintf(text.data(), text.size() + 1, format, value);
    return text;
}

// The invalid-value error: the value as the texts show numbers, or as typed
// when it is no number at all.
int reportInvalid(const CommandLineContext& c, const OptionRow& row, const char* typed,
                  const std::string& value)
{
    return reportUsageError(c, row.invalidText, typed, value.c_str());
}

// A value in [low, high] or the invalid-value error; shown is what a
// number is printed as (the texts print some values negated).
int takeNumber(const CommandLineContext& c, const OptionRow& row, const char* typed, const char* v,
               double low, double high, double shownFactor, float& target, float storedFactor)
{
    double value = 0.0;
    if (!parseNumber(v, value)) return reportInvalid(c, row, typed, v);
    if (value < low || value > high)
        return reportInvalid(c, row, typed, formatted("%f", value * shownFactor));
    target = static_cast<float>(value * storedFactor);
    return -1;
}

// A file name value must not be empty.
int setSettingsFile(ConsoleOptions& o, const CommandLineContext& c, const OptionRow& s, const char* typed,
                    const char* v)
{
    if (v[0] == 0) return reportUsageError(c, s.missingText, typed);
    o.settingsName = v;
    o.settingsOption = typed;
    return -1;
}

int setExport(ConsoleOptions& o, const CommandLineContext& c, const OptionRow& s, const char* typed,
              const char* v)
{
    if (v[0] == 0) return reportUsageError(c, s.missingText, typed);
    o.exportName = v;
    o.exportOption = typed;
    o.exportWithConfiguration = false;
    return -1;
}

int setExportWithConfiguration(ConsoleOptions& o, const CommandLineContext& c, const OptionRow& s,
                               const char* typed, const char* v)
{
    const int code = setExport(o, c, s, typed, v);
    o.exportWithConfiguration = code < 0;
    return code;
}

int setCompositeFile(ConsoleOptions& o, const CommandLineContext& c, const OptionRow& s, const char* typed,
                     const char* v)
{
    if (v[0] == 0) return reportUsageError(c, s.missingText, typed);
    o.compositeName = v;
    return -1;
}

struct FormatName {
    const char* text;
    SampleFormat format;
};

constexpr FormatName kFormatNames[] = {
    {"16", {16, false}},
    {"24", {24, false}},
    {"32i", {32, false}},
    {"32f", {32, true}},
};

int setSampleFormat(ConsoleOptions& o, const CommandLineContext& c, const OptionRow& s, const char* typed,
                    const char* v)
{
    for (const FormatName& name : kFormatNames) {
        if (std::strcmp(v, name.text) == 0) {
            o.format = name.format;
            o.formatForced = true;
            return -1;
        }
    }
    return reportInvalid(c, s, typed, v);
}

int setLowLatency(ConsoleOptions& o, const CommandLineContext& c, const OptionRow& s, const char* typed,
                  const char* v)
{
    long long size = 0;
    if (!parseInteger(v, size)) return reportInvalid(c, s, typed, v);
    if (size < kMinIoWindowSize || size > kMaxIoWindowSize)
        return reportInvalid(c, s, typed, std::to_string(size));
    o.ioWindowSize = static_cast<int32_t>(size);
    o.flushEachWindow = true;
    return -1;
}

int setSampleRate(ConsoleOptions& o, const CommandLineContext& c, const OptionRow& s, const char* typed,
                  const char* v)
{
    long long rate = 0;
    if (!parseInteger(v, rate)) return reportInvalid(c, s, typed, v);
    if (rate < kMinSampleRate || rate > kMaxSampleRate)
        return reportInvalid(c, s, typed, formatted("%f", static_cast<double>(rate)));
    o.sampleRate = static_cast<float>(rate);
    o.rateForced = true;
    return -1;
}

int setR128(ConsoleOptions& o, const CommandLineContext&, const OptionRow&, const char*, const char*)
{
    o.r128 = true;
    return -1;
}

int setR128Target(ConsoleOptions& o, const CommandLineContext& c, const OptionRow& s, const char* typed,
                  const char* v)
{
    return takeNumber(c, s, typed, v, kMinR128Target, kMaxR128Target, -1.0, o.r128Target, -1.0f);
}

int setR128TruePeak(ConsoleOptions& o, const CommandLineContext& c, const OptionRow& s, const char* typed,
                    const char* v)
{
    return takeNumber(c, s, typed, v, kMinR128TruePeak, kMaxR128TruePeak, -1.0, o.r128TruePeak, -1.0f);
}

int setR128Precision(ConsoleOptions& o, const CommandLineContext& c, const OptionRow& s, const char* typed,
                     const char* v)
{
    return takeNumber(c, s, typed, v, kMinR128Precision, kMaxR128Precision, 1.0, o.r128Precision, 1.0f);
}

int setKeepClockTime(ConsoleOptions& o, const CommandLineContext&, const OptionRow&, const char*, const char*)
{
    o.keepClockTime = true;
    return -1;
}

int setVerbose(ConsoleOptions& o, const CommandLineContext&, const OptionRow&, const char*, const char*)
{
    o.verbose = true;
    return -1;
}

int setVeryVerbose(ConsoleOptions& o, const CommandLineContext&, const OptionRow&, const char*, const char*)
{
    o.verbose = true;
    o.veryVerbose = true;
    return -1;
}

int setQuiet(ConsoleOptions& o, const CommandLineContext&, const OptionRow&, const char*, const char*)
{
    o.quiet = true;
    return -1;
}

int showHelp(ConsoleOptions&, const CommandLineContext& c, const OptionRow&, const char*, const char*)
{
    printBannerAndEmptyLine(c.out);
    printLongUsage(c.programName, c.out);
    return 0;
}

int setWebPort(ConsoleOptions& o, const CommandLineContext& c, const OptionRow& s, const char* typed,
               const char* v)
{
    long long port = 0;
    if (!parseInteger(v, port)) return reportInvalid(c, s, typed, v);
    if (port < 1 || port > kMaxWebPort) return reportInvalid(c, s, typed, std::to_string(port));
    o.webPort = static_cast<int32_t>(port);
    return -1;
}

int setAllowList(ConsoleOptions& o, const CommandLineContext&, const OptionRow&, const char*, const char* v)
{
    o.allowList = v;
    return -1;
}

int requestPreset(ConsoleOptions&, const CommandLineContext& c, const OptionRow&, const char* typed,
                  const char* v)
{
    if (c.presetHandler == nullptr) return -1;
    return c.presetHandler(c.presetContext, typed, v);
}

// -p takes its value like any other option; a missing value lists the
// categories (the preset handler's texts), so it has no "Missing" text.
const OptionRow kOptions[] = {
    {{"-s", "--vnx", nullptr}, true, "Error: %s: Missing VNX file name\n\n", nullptr, setSettingsFile},
    {{"-x", "--export", nullptr}, true, "Error: %s: Missing VNX output file name\n\n", nullptr, setExport},
    {{"-X", "--EXPORT", nullptr},
     true,
     "Error: %s: Missing VNX output file name\n\n",
     nullptr,
     setExportWithConfiguration},
    {{"-b", "--bitspersample", nullptr},
     true,
     "Error: %s: Missing bits per sample value\n\n",
     "Error: %s: Invalid bits per sample value (%s).\n       Supported values are 16, 24, 32i, 32f.\n\n",
     setSampleFormat},
    {{"-l", "--lowlatency", nullptr},
     true,
     "Error: %s: Missing low latency value\n\n",
     "Error: %s: Invalid latency value (%s).\n       Supported values are 32-32768.\n\n",
     setLowLatency},
    {{"-r", "--samplerate", nullptr},
     true,
     "Error: %s: Missing sample rate value\n\n",
     "Error: %s: Invalid sample rate value (%s).\n       Try values like 44100, 48000, 192000, ...\n\n",
     setSampleRate},
    {{"--mpx", nullptr, nullptr},
     true,
     "Error: %s: Missing MPX output file name\n\n",
     nullptr,
     setCompositeFile},
    {{"-1", "--r128", nullptr}, false, nullptr, nullptr, setR128},
    {{"--r128-target", nullptr, nullptr},
     true,
     "Error: %s: Missing R128 target level (did you put a '-' before it? Remove it!)\n\n",
     "Error: %s: Invalid R128 target value (%s).\n       Try values like 23 (leave out the -!)\n\n",
     setR128Target},
    {{"--r128-true-peak", nullptr, nullptr},
     true,
     "Error: %s: Missing R128 True Peak level (did you put a '-' before it? Remove it!)\n\n",
     "Error: %s: Invalid R128 True Peak value (%s).\n       Try values like 1 (leave out the -!)\n\n",
     setR128TruePeak},
    {{"--r128-precision", nullptr, nullptr},
     true,
     "Error: %s: Missing R128 precision level\n\n",
     "Error: %s: Invalid R128 precision value (%s).\n       Try values like 0.1\n\n",
     setR128Precision},
    {{"--preset-do-not-disable-clocktime", nullptr, nullptr}, false, nullptr, nullptr, setKeepClockTime},
    {{"-v", "--verbose", nullptr}, false, nullptr, nullptr, setVerbose},
    {{"-V", "--VERBOSE", nullptr}, false, nullptr, nullptr, setVeryVerbose},
    {{"-q", "--quiet", "--silent"}, false, nullptr, nullptr, setQuiet},
    {{"-h", "--help", nullptr}, false, nullptr, nullptr, showHelp},
    {{"-w", "--web", nullptr},
     true,
     "Error: %s: Missing web interface port number\n\n",
     "Error: %s: Invalid web interface port value (%s).\n       Supported values are 1-65535.\n\n",
     setWebPort},
    {{"-W", "--whitelist", nullptr},
     true,
     "Error: %s: Missing web interface whitelist\n\n",
     nullptr,
     setAllowList},
    {{"-p", "--preset", nullptr}, true, nullptr, nullptr, requestPreset},
};

const OptionRow* findOption(const char* argument)
{
    for (const OptionRow& row : kOptions) {
        for (const char* form : row.forms) {
            if (form != nullptr && std::strcmp(form, argument) == 0) return &row;
        }
    }
    return nullptr;
}

bool isFileName(const char* argument)
{
    return argument[0] != '-' || std::strcmp(argument, "-") == 0;
}

}  // namespace

int reportUsageError(const CommandLineContext& context, const char* format, ...)
{
    printBannerAndEmptyLine(context.out);
    va_list args;
    va_start(args, format);
    vfprintf(context.out, format, args);
    va_end(args);
    printShortUsage(context.programName, context.out);
    return 1;
}

bool quietOnCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const OptionRow* row = argv[i] != nullptr ? findOption(argv[i]) : nullptr;
        if (row != nullptr && row->handler == setQuiet) return true;
    }
    return false;
}

int parseCommandLine(int argc, char** argv, ConsoleOptions& options, const CommandLineContext& context)
{
    bool emptyName = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (isFileName(argument)) {
            if (argument[0] == 0) {
                emptyName = true;  // names no file: the missing-name error
                break;
            }
            if (options.fileCount == 0) {
                options.inputName = argument;
            } else if (options.fileCount == 1) {
                options.outputName = argument;
            } else {
                printBannerAndEmptyLine(context.out);
                fprintf(context.out, "Error: Quandor Velorin takes only 2 file names as arguments.\n");
                fprintf(context.out, "Input file name:  %s\n", options.inputName);
                fprintf(context.out, "Output file name: %s\n", options.outputName);
                fprintf(context.out, "Don't know what to do with 3rd file name: %s\n\n", argument);
                printShortUsage(context.programName, context.out);
                return 1;
            }
            ++options.fileCount;
            continue;
        }

        const OptionRow* row = findOption(argument);
        if (row == nullptr)
            return reportUsageError(context, "Error: Unknown option %s specified\n\n", argument);

        const char* value = nullptr;
        if (row->takesValue) {
            if (i + 1 < argc && argv[i + 1][0] != '-')
                value = argv[++i];
            else if (row->missingText != nullptr)
                return reportUsageError(context, row->missingText, argument);
        }
        const int code = row->handler(options, context, *row, argument, value);
        if (code >= 0) return code;
    }

    if (!emptyName && (options.processingRun() || options.exportOnly())) return -1;
    printBannerAndEmptyLine(context.out);
    fprintf(context.out, "Error: Missing file name(s)\n");
    fprintf(context.out,
            "Quandor Velorin needs an input and an output file name. Use - for stdin or stdout.\n\n");
    printShortUsage(context.programName, context.out);
    return 1;
}

}  // namespace velorin
