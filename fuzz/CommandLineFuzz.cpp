// The command-line scan on arbitrary arguments (the input split at NUL
// bytes; "-p" goes to a handler that takes every value).
//
// Properties: a scan that lets the program go on leaves every value within
// its documented range, two non-empty file names or an export-only run,
// and at most 32 preset requests; a scan that ends it returns 0 (help) or 1.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "app/CommandLine.h"

using namespace velorin;

namespace {

struct Presets {
    int requests = 0;
};

// Takes a value as a request, as the library would for a match; the 33rd
// ends the program.
int takePreset(void* context, const char*, const char* value)
{
    Presets& presets = *static_cast<Presets*>(context);
    if (value == nullptr) return 1;
    if (presets.requests == 32) return 1;
    ++presets.requests;
    return -1;
}

bool within(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FILE* out = fopen("/dev/null", "w");
    std::vector<std::string> arguments{"velorin"};
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty() && arguments.size() < 200) {
        const size_t end = rest.find('\0');
        arguments.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    Presets presets;
    CommandLineContext context;
    context.presetHandler = takePreset;
    context.presetContext = &presets;
    context.out = out;
    ConsoleOptions o;
    const int code = parseCommandLine(static_cast<int>(arguments.size()), argv.data(), o, context);
    FUZZ_CHECK(code == -1 || code == 0 || code == 1);
    FUZZ_CHECK(presets.requests <= 32);
    if (code != -1) return 0;

    FUZZ_CHECK(o.processingRun() || o.exportOnly());
    if (o.processingRun())
        FUZZ_CHECK(o.inputName != nullptr && o.inputName[0] != 0 && o.outputName != nullptr &&
                   o.outputName[0] != 0);
    FUZZ_CHECK(o.settingsName == nullptr || o.settingsName[0] != 0);
    FUZZ_CHECK(o.exportName == nullptr || o.exportName[0] != 0);
    FUZZ_CHECK(o.format.bits == 16 || o.format.bits == 24 || o.format.bits == 32);
    FUZZ_CHECK(!o.format.isFloat || o.format.bits == 32);
    FUZZ_CHECK(o.sampleRate == std::floor(o.sampleRate) &&
               within(o.sampleRate, kMinSampleRate, kMaxSampleRate));
    FUZZ_CHECK(within(-o.r128Target, kMinR128Target, kMaxR128Target));
    FUZZ_CHECK(within(-o.r128TruePeak, kMinR128TruePeak, kMaxR128TruePeak));
    // Stored as a float: the smallest precision may round just below.
    FUZZ_CHECK(within(o.r128Precision, static_cast<float>(kMinR128Precision), kMaxR128Precision));
    FUZZ_CHECK(o.ioWindowSize >= kMinIoWindowSize && o.ioWindowSize <= kMaxIoWindowSize);
    FUZZ_CHECK(o.webPort == -1 || (o.webPort >= 1 && o.webPort <= kMaxWebPort));
    return 0;
}
