// "-p" matching on arbitrary option values against the factory presets.
// The input is a list of values, one per line; a line "-" stands for an
// option without a value. They are resolved in order, as the command line
// does, until one ends the program.
//
// Properties: at most 32 requests are ever taken; each names a preset of
// the library with its kind byte and a category 0 to 4; a value that is
// taken adds at least one.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "settings/PresetEntry.h"
#include "settings/PresetLibrary.h"
#include "settings/PresetSelection.h"
#include "settings/SublevelTree.h"
#include "tests/support/PresetCategoryTree.h"

using namespace velorin;

namespace {

struct Presets {
    PresetLibrary library{nullptr, nullptr};
    SublevelTree tree;
    FILE* out = fopen("/dev/null", "w");

    Presets()
    {
        testsupport::buildCategoryTree(tree);
        library.registerFactoryPresets();
    }
};

bool inLibrary(PresetLibrary& library, const PresetRequest& request)
{
    for (const PresetEntry* entry : library.entries())
        if (std::strcmp(entry->path, request.path) == 0 && entry->kind() == request.kind) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Presets presets;
    std::vector<std::string> values;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty() && values.size() < 64) {
        const size_t end = rest.find('\n');
        values.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }

    PresetRequestList requests;
    for (const std::string& value : values) {
        const int before = requests.count;
        const bool taken = resolvePresetOption("-p", value == "-" ? nullptr : value.c_str(), presets.library,
                                               presets.tree, requests, "banner", presets.out);
        FUZZ_CHECK(requests.count <= kMaxPresetRequests);
        FUZZ_CHECK(requests.count >= before);
        if (!taken) break;  // the program ends here
        FUZZ_CHECK(requests.count > before);
    }
    presets.library.lock();
    for (int i = 0; i < requests.count; ++i) {
        const PresetRequest& request = requests.requests[i];
        FUZZ_CHECK(request.category >= 0 && request.category < kPresetCategoryCount);
        FUZZ_CHECK(inLibrary(presets.library, request));
    }
    presets.library.unlock();
    return 0;
}
