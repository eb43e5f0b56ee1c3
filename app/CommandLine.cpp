#include "app/CommandLine.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "app/UsageText.h"

namespace velorin {

namespace {

struct OptionRow;

// Applies one option; value is null for options without one. Returns -1 to
// go on, else the exit code.
using OptionHandler = int (*)(ConsoleOptions& options, const CommandLineContext& context, const OptionRow& row,
                              const char* typed, const char* value);

struct OptionRow {
    const char* forms[3];       // the exact, case-sensitive spellings
    bool takesValue;
    const char* missingText;    // "%s" is the option as typed
    const char* invalidText;    // printed with the option and the offending value
    OptionHandler handler;
};

long long parseInteger(const char* text)
{
    return std::strtoll(text, nullptr, 10);
}

double parseNumber(const char* text)
{
    return std::strtod(text, nullptr);
}

int setSettingsFile(ConsoleOptions& o, const CommandLineContext&, const OptionRow&, const char*, const char* v)
{
    o.settingsName = v;
    return -1;
}

int setExport(ConsoleOptions& o, const CommandLineContext&, const OptionRow&, const char*, const char* v)
{
    o.exportName = v;
    o.exportWithConfiguration = false;
    return -1;
}

int setExportWithConfiguration(ConsoleOptions& o, const CommandLineContext&, const OptionRow&, const char*,
                               const char* v)
{
    o.exportName = v;
    o.exportWithConfiguration = true;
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
    return reportUsageError(c, s.invalidText, typed, o.format.bits);
}

int setLowLatency(ConsoleOptions& o, const CommandLineContext& c, const OptionRow& s, const char* typed,
                  const char* v)
{
    const long long size = parseInteger(v);
    if (size < 32 || size > 32768)
        return reportUsageError(c, s.invalidText, typed, size);
    o.ioWindowSize = static_cast<int32_t>(size);
    o.flushEachWindow = true;
    return -1;
}

int setSampleRate(ConsoleOptions& o, const CommandLineContext& c, const OptionRow& s, const char* typed,
                  const char* v)
{
    const float rate = static_cast<float>(parseInteger(v));
    if (rate < 200.0f)
        return reportUsageError(c, s.invalidText, typed, static_cast<double>(rate));
    o.sampleRate = rate;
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
    const double level = parseNumber(v);
    if (level < 1.0)
        return reportUsageError(c, s.invalidText, typed, -level);
    o.r128Target = static_cast<float>(-level);
    return -1;
}

int setR128TruePeak(ConsoleOptions& o, const CommandLineContext&, const OptionRow&, const char*, const char* v)
{
    o.r128TruePeak = static_cast<float>(-parseNumber(v));
    return -1;
}

int setR128Precision(ConsoleOptions& o, const CommandLineContext&, const OptionRow&, const char*, const char* v)
{
    o.r128Precision = static_cast<float>(parseNumber(v));
    return -1;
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
    const long long port = parseInteger(v);
    if (port > kMaxWebPort)
        return reportUsageError(c, s.invalidText, typed, port);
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
    if (c.presetHandler == nullptr)
        return -1;
    return c.presetHandler(c.presetContext, typed, v);
}

// -p takes its value like any other option; a missing value lists the
// categories (the preset handler's texts), so it has no "Missing" text.
const OptionRow kOptions[] = {
    {{"-s", "--vnx", nullptr}, true, "Error: %s: Missing VNX file name\n\n", nullptr, setSettingsFile},
    {{"-x", "--export", nullptr}, true, "Error: %s: Missing VNX output file name\n\n", nullptr, setExport},
    {{"-X", "--EXPORT", nullptr}, true, "Error: %s: Missing VNX output file name\n\n", nullptr,
     setExportWithConfiguration},
    {{"-b", "--bitspersample", nullptr}, true, "Error: %s: Missing bits per sample value\n\n",
     "Error: %s: Invalid bits per sample value (%d).\n       Supported values are 16, 24, 32i, 32f.\n\n",
     setSampleFormat},
    {{"-l", "--lowlatency", nullptr}, true, "Error: %s: Missing low latency value\n\n",
     "Error: %s: Invalid latency value (%lld).\n       Supported values are 32-32768.\n\n", setLowLatency},
    {{"-r", "--samplerate", nullptr}, true, "Error: %s: Missing sample rate value\n\n",
     "Error: %s: Invalid sample rate value (%f).\n       Try values like 44100, 48000, 192000, ...\n\n",
     setSampleRate},
    {{"-1", "--r128", nullptr}, false, nullptr, nullptr, setR128},
    {{"--r128-target", nullptr, nullptr}, true,
     "Error: %s: Missing R128 target level (did you put a '-' before it? Remove it!)\n\n",
     "Error: %s: Invalid R128 target value (%f).\n       Try values like 23 (leave out the -!)\n\n",
     setR128Target},
    {{"--r128-true-peak", nullptr, nullptr}, true,
     "Error: %s: Missing R128 True Peak level (did you put a '-' before it? Remove it!)\n\n", nullptr,
     setR128TruePeak},
    {{"--r128-precision", nullptr, nullptr}, true, "Error: %s: Missing R128 precision level\n\n", nullptr,
     setR128Precision},
    {{"--preset-do-not-disable-clocktime", nullptr, nullptr}, false, nullptr, nullptr, setKeepClockTime},
    {{"-v", "--verbose", nullptr}, false, nullptr, nullptr, setVerbose},
    {{"-V", "--VERBOSE", nullptr}, false, nullptr, nullptr, setVeryVerbose},
    {{"-q", "--quiet", "--silent"}, false, nullptr, nullptr, setQuiet},
    {{"-h", "--help", nullptr}, false, nullptr, nullptr, showHelp},
    {{"-w", "--web", nullptr}, true, "Error: %s: Missing web interface port number\n\n",
     "Error: %s: Invalid web interface port number (%lld).\n       Supported values are 1-65535.\n\n",
     setWebPort},
    {{"-W", "--whitelist", nullptr}, true, "Error: %s: Missing web interface whitelist\n\n", nullptr,
     setAllowList},
    {{"-p", "--preset", nullptr}, true, nullptr, nullptr, requestPreset},
};

const OptionRow* findOption(const char* argument)
{
    for (const OptionRow& row : kOptions) {
        for (const char* form : row.forms) {
            if (form != nullptr && std::strcmp(form, argument) == 0)
                return &row;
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

int parseCommandLine(int argc, char** argv, ConsoleOptions& options, const CommandLineContext& context)
{
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (isFileName(argument)) {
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
        if (code >= 0)
            return code;
    }

    if (options.processingRun() || options.exportOnly())
        return -1;
    printBannerAndEmptyLine(context.out);
    fprintf(context.out, "Error: Missing file name(s)\n");
    fprintf(context.out, "Quandor Velorin needs an input and an output file name. Use - for stdin or stdout.\n\n");
    printShortUsage(context.programName, context.out);
    return 1;
}

}  // namespace velorin
