// The factory presets built into the program: one text holding every preset
// text, one after the other, and a table with each preset's name, category,
// offset and length in it. The presets themselves are data: one settings file
// per preset in presets/<Category>/<Name>.vnx, which the build turns into the
// list FactoryPresetTexts.inc (settings/FactoryPresetTexts.cmake); the table
// is derived from that list when the program is compiled.
#pragma once

#include <cstdint>
#include <string_view>

namespace velorin {

struct FactoryPreset {
    const char* name;
    int32_t category;  // preset category 0..4 (see presetCategoryName)
    uint32_t offset;   // in factoryPresetText()
    uint32_t length;
};

int factoryPresetCount();
// The preset of index 0 .. factoryPresetCount() - 1.
const FactoryPreset& factoryPreset(int index);
// Every preset text, one after the other, NUL-terminated at the end.
const char* factoryPresetText();
// The text of one preset; empty for an index outside the table.
std::string_view factoryPresetTextOf(int index);
// The index of the preset of that name, -1 when there is none.
int findFactoryPreset(std::string_view name);
// Built-in settings lookup over the factory presets (see
// setBuiltInSettingsLookup): true and the text for a known name.
bool lookUpFactoryPreset(const char* name, std::string_view* text);

}  // namespace velorin
