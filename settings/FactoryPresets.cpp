#include "settings/FactoryPresets.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace velorin {

namespace {

struct Source {
    int32_t category;
    const char* name;
    std::string_view text;
};

constexpr Source kSources[] = {
#define VELORIN_FACTORY_PRESET(category, name, text) {category, name, text},
#include "settings/FactoryPresetTexts.inc"
#undef VELORIN_FACTORY_PRESET
};

constexpr size_t kCount = std::size(kSources);

constexpr size_t totalTextSize()
{
    size_t n = 0;
    for (const Source& s : kSources) n += s.text.size();
    return n;
}

// One literal of every text in table order: the offsets below point into
// it. (Built by the preprocessor, not copied character by character in a
// constant expression, which runs into clang's default step limit.)
constexpr char kText[] =
#define VELORIN_FACTORY_PRESET(category, name, text) text
#include "settings/FactoryPresetTexts.inc"
#undef VELORIN_FACTORY_PRESET
    ;
static_assert(sizeof kText == totalTextSize() + 1);

constexpr auto kTable = [] {
    std::array<FactoryPreset, kCount> table{};
    uint32_t offset = 0;
    for (size_t i = 0; i < kCount; ++i) {
        table[i] = {kSources[i].name, kSources[i].category, offset,
                    static_cast<uint32_t>(kSources[i].text.size())};
        offset += static_cast<uint32_t>(kSources[i].text.size());
    }
    return table;
}();

}  // namespace

int factoryPresetCount()
{
    return static_cast<int>(kCount);
}

const FactoryPreset& factoryPreset(int index)
{
    return kTable[static_cast<size_t>(index)];
}

const char* factoryPresetText()
{
    return kText;
}

std::string_view factoryPresetTextOf(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= kCount) return {};
    return std::string_view(kText + kTable[static_cast<size_t>(index)].offset,
                            kTable[static_cast<size_t>(index)].length);
}

int findFactoryPreset(std::string_view name)
{
    for (size_t i = 0; i < kCount; ++i)
        if (name == kTable[i].name) return static_cast<int>(i);
    return -1;
}

bool lookUpFactoryPreset(const char* name, std::string_view* text)
{
    if (!name) return false;
    int index = findFactoryPreset(name);
    if (index < 0) return false;
    if (text) *text = factoryPresetTextOf(index);
    return true;
}

}  // namespace velorin
