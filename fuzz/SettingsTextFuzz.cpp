// The settings and preset text reader on arbitrary text.
//
// Properties: parse(format(t)) == t for every tree t the reader makes;
// keeping one section gives exactly that section of the whole tree; the
// preset scan's reading up to the end of "[Preset info]" agrees with the
// whole text when the text names that section once.
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "settings/PresetEntry.h"
#include "settings/SettingsReader.h"
#include "settings/SettingsTree.h"
#include "settings/SettingsWriter.h"

using namespace velorin;

namespace {

// The text as a file the reader can open by name.
struct TextFile {
    int fd = -1;
    std::string path;
    explicit TextFile(std::string_view text)
    {
        fd = memfd_create("settings", 0);
        if (fd < 0) return;
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    ~TextFile()
    {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    SettingsTree tree;
    const bool parsed = parseSettingsText(text, tree);
    FUZZ_CHECK(parsed || tree.empty());

    std::string formatted;
    formatSettingsText(tree, formatted);
    SettingsTree again;
    FUZZ_CHECK(parseSettingsText(formatted, again));
    FUZZ_CHECK(again == tree);
    std::string formattedAgain;
    formatSettingsText(again, formattedAgain);
    FUZZ_CHECK(formattedAgain == formatted);

    SettingsTree info;
    FUZZ_CHECK(parseSettingsText(text, info, nullptr, kPresetInfoSection) == parsed);
    const SettingsTree::Section* whole = tree.findSection(kPresetInfoSection);
    const SettingsTree::Section* kept = info.findSection(kPresetInfoSection);
    FUZZ_CHECK((whole == nullptr) == (kept == nullptr));
    FUZZ_CHECK(whole == nullptr || *whole == *kept);
    FUZZ_CHECK(info.sections().size() <= 1);

    TextFile file(text);
    FUZZ_CHECK(!file.path.empty());
    SettingsTree scanned;
    const bool read = readSettingsSection(file.path.c_str(), kPresetInfoSection, false, "Preset", scanned);
    FUZZ_CHECK(read == parsed);
    FUZZ_CHECK(scanned.sections().size() <= 1);
    if (text.find("[Preset info") == text.rfind("[Preset info")) FUZZ_CHECK(scanned == info);
    return 0;
}
