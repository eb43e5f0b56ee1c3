#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "app/CommandLine.h"
#include "app/UsageText.h"
#include "support/TestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

struct Parsed {
    int code;
    ConsoleOptions options;
    std::string text;
    // The arguments the option pointers point into; kept apart so that
    // moving a Parsed leaves them where they are.
    std::unique_ptr<std::vector<std::string>> arguments;
};

// Parses in this process; the texts go to a temporary file.
Parsed parse(std::vector<std::string> args, PresetOptionHandler presets = nullptr,
             void* presetContext = nullptr)
{
    Parsed p;
    p.arguments = std::make_unique<std::vector<std::string>>(std::move(args));
    std::vector<std::string>& kept = *p.arguments;
    kept.insert(kept.begin(), "velorin");
    std::vector<char*> argv;
    for (std::string& a : kept) argv.push_back(a.data());
    CommandLineContext context;
    context.programName = "velorin";
    context.presetHandler = presets;
    context.presetContext = presetContext;
    p.text = printedBy([&](FILE* out) {
        context.out = out;
        p.code = parseCommandLine(static_cast<int>(argv.size()), argv.data(), p.options, context);
    });
    return p;
}

std::string shortUsageOf(const char* name)
{
    return printedBy([name](FILE* out) { printShortUsage(name, out); });
}

std::string banner()
{
    FILE* out = tmpfile();
    printBanner(out);
    rewind(out);
    char buffer[256] = {};
    fgets(buffer, sizeof buffer, out);
    fclose(out);
    return buffer;
}

}  // namespace

TEST(CommandLine, ValuesAndDefaults)
{
    const Parsed d = parse({"in.wav", "out.wav"});
    EXPECT_EQ(d.code, -1);
    EXPECT_STREQ(d.options.inputName, "in.wav");
    EXPECT_STREQ(d.options.outputName, "out.wav");
    EXPECT_TRUE(d.options.processingRun());
    EXPECT_EQ(d.options.format, (SampleFormat{16, false}));
    EXPECT_FALSE(d.options.formatForced);
    EXPECT_EQ(d.options.sampleRate, 44100.0f);
    EXPECT_EQ(d.options.r128Target, -23.0f);
    EXPECT_EQ(d.options.r128TruePeak, -1.0f);
    EXPECT_FLOAT_EQ(d.options.r128Precision, 0.1f);
    EXPECT_EQ(d.options.webPort, -1);
    EXPECT_EQ(d.options.ioWindowSize, 32768);
    EXPECT_FALSE(d.options.flushEachWindow);
    EXPECT_TRUE(d.text.empty());

    const Parsed p = parse({"-s",
                            "a.vnx",
                            "-",
                            "-b",
                            "24",
                            "-r",
                            "48000",
                            "-1",
                            "--r128-target",
                            "18",
                            "--r128-true-peak",
                            "2",
                            "--r128-precision",
                            "0.5",
                            "-l",
                            "64",
                            "-w",
                            "8081",
                            "-W",
                            "10.0.0.0/8",
                            "-V",
                            "--preset-do-not-disable-clocktime",
                            "-"});
    ASSERT_EQ(p.code, -1) << p.text;
    EXPECT_STREQ(p.options.settingsName, "a.vnx");
    EXPECT_STREQ(p.options.inputName, "-");
    EXPECT_STREQ(p.options.outputName, "-");
    EXPECT_EQ(p.options.format, (SampleFormat{24, false}));
    EXPECT_TRUE(p.options.formatForced);
    EXPECT_EQ(p.options.sampleRate, 48000.0f);
    EXPECT_TRUE(p.options.r128);
    EXPECT_EQ(p.options.r128Target, -18.0f);
    EXPECT_EQ(p.options.r128TruePeak, -2.0f);
    EXPECT_EQ(p.options.r128Precision, 0.5f);
    EXPECT_EQ(p.options.ioWindowSize, 64);
    EXPECT_TRUE(p.options.flushEachWindow);
    EXPECT_EQ(p.options.webPort, 8081);
    EXPECT_STREQ(p.options.allowList, "10.0.0.0/8");
    EXPECT_TRUE(p.options.verbose);
    EXPECT_TRUE(p.options.veryVerbose);
    EXPECT_TRUE(p.options.keepClockTime);

    // Sample formats; a later -b wins.
    struct {
        const char* value;
        SampleFormat format;
    } formats[] = {{"16", {16, false}}, {"24", {24, false}}, {"32i", {32, false}}, {"32f", {32, true}}};
    for (const auto& f : formats) {
        const Parsed q = parse({"-b", "32f", "--bitspersample", f.value, "a", "b"});
        EXPECT_EQ(q.options.format, f.format) << f.value;
    }

    // Long forms and the quiet spellings.
    EXPECT_TRUE(parse({"--quiet", "a", "b"}).options.quiet);
    EXPECT_TRUE(parse({"--silent", "a", "b"}).options.quiet);
    EXPECT_TRUE(parse({"-q", "a", "b"}).options.quiet);
    const Parsed x = parse({"--EXPORT", "cfg.vnx"});
    EXPECT_EQ(x.code, -1);
    EXPECT_TRUE(x.options.exportOnly());
    EXPECT_TRUE(x.options.exportWithConfiguration);
    EXPECT_FALSE(parse({"-X", "c.vnx", "--export", "d.vnx"}).options.exportWithConfiguration);
}

// Values are whole numbers within their ranges, without trailing characters;
// anything else is refused with the option's invalid-value error.
TEST(CommandLine, ValuesOutsideTheirRangesAreRefused)
{
    EXPECT_EQ(parse({"-w", "1", "a", "b"}).options.webPort, 1);
    EXPECT_EQ(parse({"-w", "65535", "a", "b"}).options.webPort, 65535);
    EXPECT_EQ(parse({"-r", "8000", "a", "b"}).options.sampleRate, 8000.0f);
    EXPECT_EQ(parse({"-r", "384000", "a", "b"}).options.sampleRate, 384000.0f);
    EXPECT_EQ(parse({"--r128-target", "70", "a", "b"}).options.r128Target, -70.0f);
    EXPECT_EQ(parse({"--r128-true-peak", "0", "a", "b"}).options.r128TruePeak, 0.0f);
    EXPECT_FLOAT_EQ(parse({"--r128-precision", "0.01", "a", "b"}).options.r128Precision, 0.01f);

    const char* const port = "Error: %s: Invalid web interface port value (%s).\n       Supported values are "
                             "1-65535.\n\n";
    const char* const rate =
        "Error: %s: Invalid sample rate value (%s).\n       Try values like 44100, 48000, "
        "192000, ...\n\n";
    const char* const target =
        "Error: %s: Invalid R128 target value (%s).\n       Try values like 23 (leave out "
        "the -!)\n\n";
    const char* const peak =
        "Error: %s: Invalid R128 True Peak value (%s).\n       Try values like 1 (leave out "
        "the -!)\n\n";
    const char* const precision =
        "Error: %s: Invalid R128 precision value (%s).\n       Try values like 0.1\n\n";
    const char* const latency =
        "Error: %s: Invalid latency value (%s).\n       Supported values are 32-32768.\n\n";
    struct Case {
        const char* option;
        const char* value;
        const char* text;
        const char* shown;  // the value as the message shows it
    };
    const Case cases[] = {
        {"-w", "0", port, "0"},
        {"-w", "web", port, "web"},
        {"--web", "65536", port, "65536"},
        {"-w", "8080x", port, "8080x"},
        {"-w", "99999999999999999999", port, "99999999999999999999"},
        {"-r", "48000abc", rate, "48000abc"},
        {"-r", "9200000000000000000", rate, "9200000000000000000.000000"},
        {"-r", "7999", rate, "7999.000000"},
        {"--samplerate", "384001", rate, "384001.000000"},
        {"-r", "44100.5", rate, "44100.5"},
        {"--r128-target", "nan", target, "nan"},
        {"--r128-target", "inf", target, "inf"},
        {"--r128-target", "1e30", target, "-1000000000000000019884624838656.000000"},
        {"--r128-target", "71", target, "-71.000000"},
        {"--r128-target", "23dB", target, "23dB"},
        {"--r128-true-peak", "nan", peak, "nan"},
        {"--r128-true-peak", "1e30", peak, "-1000000000000000019884624838656.000000"},
        {"--r128-true-peak", "+inf", peak, "+inf"},
        {"--r128-precision", "nan", precision, "nan"},
        {"--r128-precision", "0", precision, "0.000000"},
        {"--r128-precision", "1e30", precision, "1000000000000000019884624838656.000000"},
        {"-l", "64k", latency, "64k"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse({c.option, c.value, "a", "b"});
        EXPECT_EQ(p.code, 1) << c.option << " " << c.value;
        char expected[1024];
        snprintf(expected, sizeof expected, c.text, c.option, c.shown);
        EXPECT_NE(p.text.find(expected), std::string::npos) << p.text;
    }
}

// Empty file names and empty settings or export names name no file.
TEST(CommandLine, EmptyFileNamesAreRefused)
{
    const char* const missing = "Error: Missing file name(s)\n";
    EXPECT_NE(parse({"", "out.wav"}).text.find(missing), std::string::npos);
    EXPECT_EQ(parse({"", "out.wav"}).code, 1);
    EXPECT_EQ(parse({"in.wav", ""}).code, 1);
    const Parsed s = parse({"-s", "", "a", "b"});
    EXPECT_EQ(s.code, 1);
    EXPECT_NE(s.text.find("Error: -s: Missing VNX file name\n\n"), std::string::npos) << s.text;
    EXPECT_EQ(parse({"-x", ""}).code, 1);
    EXPECT_EQ(parse({"-X", "", "a", "b"}).code, 1);
}

TEST(CommandLine, ValueStartingWithDashIsNeverTaken)
{
    const Parsed p = parse({"--r128-target", "-23", "a", "b"});
    EXPECT_EQ(p.code, 1);
    EXPECT_NE(
        p.text.find(
            "Error: --r128-target: Missing R128 target level (did you put a '-' before it? Remove it!)"),
        std::string::npos);
    // "-" is a file name, never a value.
    EXPECT_EQ(parse({"a", "-s", "-"}).code, 1);
}

TEST(CommandLine, ErrorsPrintBannerErrorAndShortUsage)
{
    const std::string usage = shortUsageOf("velorin");
    const std::string head = banner() + "\n";
    struct Case {
        std::vector<std::string> args;
        std::string text;
    };
    const Case cases[] = {
        {{"-s"}, "Error: -s: Missing VNX file name\n\n"},
        {{"a", "b", "--vnx"}, "Error: --vnx: Missing VNX file name\n\n"},
        {{"-x"}, "Error: -x: Missing VNX output file name\n\n"},
        {{"--EXPORT", "-q"}, "Error: --EXPORT: Missing VNX output file name\n\n"},
        {{"-b"}, "Error: -b: Missing bits per sample value\n\n"},
        {{"-b", "24", "-b", "8"},
         "Error: -b: Invalid bits per sample value (8).\n       Supported values are 16, 24, 32i, 32f.\n\n"},
        {{"--bitspersample", "32"},
         "Error: --bitspersample: Invalid bits per sample value (32).\n       Supported values are 16, 24, "
         "32i, "
         "32f.\n\n"},
        {{"-b", "64"},
         "Error: -b: Invalid bits per sample value (64).\n       Supported values are 16, 24, 32i, 32f.\n\n"},
        {{"-b", "32x"},
         "Error: -b: Invalid bits per sample value (32x).\n       Supported values are 16, 24, 32i, "
         "32f.\n\n"},
        {{"-b", ""},
         "Error: -b: Invalid bits per sample value ().\n       Supported values are 16, 24, 32i, 32f.\n\n"},
        {{"-l"}, "Error: -l: Missing low latency value\n\n"},
        {{"-l", "31"}, "Error: -l: Invalid latency value (31).\n       Supported values are 32-32768.\n\n"},
        {{"--lowlatency", "32769"},
         "Error: --lowlatency: Invalid latency value (32769).\n       Supported values are 32-32768.\n\n"},
        {{"-r"}, "Error: -r: Missing sample rate value\n\n"},
        {{"--samplerate", "199"},
         "Error: --samplerate: Invalid sample rate value (199.000000).\n       Try values like 44100, 48000, "
         "192000, "
         "...\n\n"},
        {{"--r128-target", "0.5"},
         "Error: --r128-target: Invalid R128 target value (-0.500000).\n       Try values like 23 (leave out "
         "the "
         "-!)\n\n"},
        {{"--r128-true-peak"},
         "Error: --r128-true-peak: Missing R128 True Peak level (did you put a '-' before it? Remove "
         "it!)\n\n"},
        {{"--r128-precision"}, "Error: --r128-precision: Missing R128 precision level\n\n"},
        {{"-w"}, "Error: -w: Missing web interface port number\n\n"},
        {{"-W"}, "Error: -W: Missing web interface whitelist\n\n"},
        {{"--whitelist", "-"}, "Error: --whitelist: Missing web interface whitelist\n\n"},
        {{"-Q"}, "Error: Unknown option -Q specified\n\n"},
        {{"--Help"}, "Error: Unknown option --Help specified\n\n"},
        {{"a", "b", "-silent"}, "Error: Unknown option -silent specified\n\n"},
        {{},
         "Error: Missing file name(s)\nQuandor Velorin needs an input and an output file name. Use - for "
         "stdin "
         "or stdout.\n\n"},
        {{"in.wav"}, "Error: Missing file name(s)\n"},
        {{"in.wav", "-x", "e.vnx"}, "Error: Missing file name(s)\n"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.code, 1) << c.text;
        EXPECT_EQ(p.text.rfind(head + c.text, 0), 0u) << p.text;
        EXPECT_EQ(p.text.substr(p.text.size() - usage.size()), usage) << c.text;
    }
}

TEST(CommandLine, ThirdFileNameIsReportedWhereItIsMet)
{
    // The later unknown option is never looked at.
    const Parsed p = parse({"one.wav", "-q", "two.wav", "three.wav", "--bogus"});
    EXPECT_EQ(p.code, 1);
    EXPECT_NE(p.text.find("Error: Quandor Velorin takes only 2 file names as arguments.\n"
                          "Input file name:  one.wav\n"
                          "Output file name: two.wav\n"
                          "Don't know what to do with 3rd file name: three.wav\n\nUsage:\n"),
              std::string::npos)
        << p.text;
    EXPECT_EQ(p.text.find("bogus"), std::string::npos);
}

TEST(CommandLine, HelpEndsWithZero)
{
    const Parsed p = parse({"a", "-h", "--bogus"});
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.text.rfind(banner() + "\nUsage:\n  velorin [-h|--help]", 0), 0u) << p.text;
    EXPECT_NE(p.text.find("    lame --silent --decode in.mp3 - | velo_rin --quiet - - | aplay --quiet\n\n"),
              std::string::npos);
    EXPECT_EQ(parse({"--help"}).code, 0);
}

TEST(CommandLine, PresetOptionGoesToItsHandler)
{
    struct Seen {
        std::vector<std::string> calls;
        int answer = -1;
    } seen;
    auto handler = [](void* context, const char* typed, const char* value) {
        Seen& s = *static_cast<Seen*>(context);
        s.calls.push_back(std::string(typed) + "=" + (value ? value : "(none)"));
        return s.answer;
    };
    const Parsed p = parse({"-p", "proc/dense", "a", "--preset", "b", "-p"}, handler, &seen);
    EXPECT_EQ(p.code, 1);  // "b" became the value, so only one file name is left
    ASSERT_EQ(seen.calls.size(), 3u);
    EXPECT_EQ(seen.calls[0], "-p=proc/dense");
    EXPECT_EQ(seen.calls[1], "--preset=b");
    EXPECT_EQ(seen.calls[2], "-p=(none)");
    seen.calls.clear();
    seen.answer = 1;
    EXPECT_EQ(parse({"-p", "x", "a", "b"}, handler, &seen).code, 1);
}

namespace {

struct ProgramCase {
    std::vector<std::string> args;
    std::string text;
};

// Every case ends with 1, the banner, the text and the short usage, and
// nothing on standard output.
void expectUsageErrors(const std::vector<ProgramCase>& cases)
{
    const std::string binary = VELORIN_BINARY;
    for (const ProgramCase& c : cases) {
        const RunResult r = velorin(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.text;
        EXPECT_TRUE(contains(r.err, banner() + "\n")) << r.err;
        EXPECT_TRUE(contains(r.err, c.text + "Usage:\n  " + binary + " [-h|--help]")) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

}  // namespace

// The same texts from the program itself, with its exit codes.
TEST(CommandLineProgram, MissingValues)
{
    const std::string binary = VELORIN_BINARY;
    const RunResult none = velorin({});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(contains(none.err, "Error: Missing file name(s)\n"));
    EXPECT_TRUE(
        contains(none.err, "Use " + binary + " -h or " + binary + " --help for detailed information.\n"));

    expectUsageErrors({
        {{"-s"}, "Error: -s: Missing VNX file name\n\n"},
        {{"--vnx"}, "Error: --vnx: Missing VNX file name\n\n"},
        {{"-x"}, "Error: -x: Missing VNX output file name\n\n"},
        {{"--export"}, "Error: --export: Missing VNX output file name\n\n"},
        {{"-X"}, "Error: -X: Missing VNX output file name\n\n"},
        {{"--EXPORT"}, "Error: --EXPORT: Missing VNX output file name\n\n"},
        {{"-b"}, "Error: -b: Missing bits per sample value\n\n"},
        {{"-l"}, "Error: -l: Missing low latency value\n\n"},
        {{"-r"}, "Error: -r: Missing sample rate value\n\n"},
        {{"--r128-target"},
         "Error: --r128-target: Missing R128 target level (did you put a '-' before it? Remove "
         "it!)\n\n"},
        {{"--r128-true-peak", "-1"},
         "Error: --r128-true-peak: Missing R128 True Peak level (did you put a '-' before it? Remove "
         "it!)\n\n"},
        {{"--r128-precision"}, "Error: --r128-precision: Missing R128 precision level\n\n"},
        {{"-w"}, "Error: -w: Missing web interface port number\n\n"},
        {{"-W"}, "Error: -W: Missing web interface whitelist\n\n"},
        {{"a"},
         "Error: Missing file name(s)\nQuandor Velorin needs an input and an output file name. Use - for "
         "stdin or stdout.\n\n"},
    });
}

TEST(CommandLineProgram, InvalidValuesAndHelp)
{
    const std::string binary = VELORIN_BINARY;
    expectUsageErrors({
        {{"-b", "12"},
         "Error: -b: Invalid bits per sample value (12).\n       Supported values are 16, 24, 32i, 32f.\n\n"},
        {{"-l", "40000"},
         "Error: -l: Invalid latency value (40000).\n       Supported values are 32-32768.\n\n"},
        {{"-r", "100"},
         "Error: -r: Invalid sample rate value (100.000000).\n       Try values like 44100, 48000, 192000, "
         "...\n\n"},
        {{"--r128-target", "0"},
         "Error: --r128-target: Invalid R128 target value (-0.000000).\n       Try values like 23 (leave out "
         "the "
         "-!)\n\n"},
        {{"-w", "70000"},
         "Error: -w: Invalid web interface port value (70000).\n       Supported values are "
         "1-65535.\n\n"},
        {{"--r128-true-peak", "nan"},
         "Error: --r128-true-peak: Invalid R128 True Peak value (nan).\n       Try values like 1 (leave out "
         "the "
         "-!)\n\n"},
        {{"-z"}, "Error: Unknown option -z specified\n\n"},
        {{"a", "b", "c"}, "Don't know what to do with 3rd file name: c\n\n"},
    });

    const RunResult help = velorin({"-h"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(contains(help.err, banner() + "\nUsage:\n  " + binary + " [-h|--help] [-q|--quiet]"));
    EXPECT_TRUE(contains(help.err, "Options can be used in random order.\n"));
    EXPECT_TRUE(help.out.empty());
    EXPECT_EQ(velorin({"--help", "in", "out"}).exitCode, 0);
}

// -p resolves against the preset library; listings, no match, an ambiguous
// name and more than 32 requests end the program with 1.
TEST(CommandLineProgram, PresetSelection)
{
    const RunResult categories = velorin({"a.wav", "-p"});
    EXPECT_EQ(categories.exitCode, 1);
    EXPECT_TRUE(contains(categories.err,
                         banner() + "\n-p: No preset name specified, listing all preset categories.\n\n"
                                    "Category: All\nCategory: BIMP\nCategory: Repair\n"
                                    "Category: Processing\nCategory: Broadcasting\n\n"
                                    "To select a preset, specify the category name"))
        << categories.err;
    const RunResult all = velorin({"--preset", "all"});
    EXPECT_EQ(all.exitCode, 1);
    EXPECT_TRUE(contains(all.err, "Preset name not specified; listing all presets in category.\n  All/"))
        << all.err;
    // The first listed preset, for the requests below.
    const size_t at = all.err.find("  All/");
    ASSERT_NE(at, std::string::npos);
    const std::string first = all.err.substr(at + 6, all.err.find('\n', at) - at - 6);
    ASSERT_FALSE(first.empty());

    // No category before the "/" lists the categories, as the message
    // says, not the presets.
    const RunResult slash = velorin({"-p", "/"});
    EXPECT_EQ(slash.exitCode, 1);
    EXPECT_TRUE(contains(slash.err, "-p: No preset name specified, listing all preset categories.\n\n"
                                    "Category: All\nCategory: BIMP\n"))
        << slash.err;
    EXPECT_FALSE(contains(slash.err, "  " + first + "/\n")) << slash.err;

    const RunResult none = velorin({"-p", "All/no preset is called like this", "a", "b"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(contains(none.err, "No preset found matching no preset is called like this. Aborting.\n"));
    EXPECT_FALSE(contains(none.err, "Converting"));

    // A single letter names several presets.
    const RunResult ambiguous = velorin({"-p", "All/e", "a", "b"});
    EXPECT_EQ(ambiguous.exitCode, 1);
    EXPECT_TRUE(contains(ambiguous.err,
                         "Preset name is ambiguous. Use -p without arguments to get a list of allowed "
                         "presets. Aborting.\nMatch 1: All/"))
        << ambiguous.err;

    std::vector<std::string> args;
    for (int i = 0; i < 33; ++i) {
        args.push_back("-p");
        args.push_back("All/" + first);
    }
    args.push_back("in.raw");
    args.push_back("out.raw");
    const RunResult many = velorin(args);
    EXPECT_EQ(many.exitCode, 1);
    EXPECT_TRUE(contains(many.err, "Too many presets given, maximum is 32. Aborting.\n")) << many.err;
    EXPECT_FALSE(fileExists("out.raw"));
}

}  // namespace velorin
