// Writing a SettingsTree as settings text.
#pragma once

#include <string>

#include "settings/SettingsTree.h"

namespace velorin {

// Replaces text with the settings text of tree: per section "[" name "]" on a
// line, then one line "key=value" per key; sections and keys in sorted order;
// every line ends in a line feed. A line break inside a name, key or value is
// written as a blank so that it cannot split or start a line.
void formatSettingsText(const SettingsTree& tree, std::string& text);

// formatSettingsText, then saveFileAtomically; false when the save failed.
bool writeSettingsFile(const char* path, const SettingsTree& tree);

}  // namespace velorin
