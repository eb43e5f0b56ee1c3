// Shared set-up of the pages tests: the static option lists, the settings
// sections and the help texts, built once per test process; reading a value
// out of a settings text.
#pragma once

#include <sstream>
#include <string>

#include "pages/HelpTexts.h"
#include "pages/options/OptionLists.h"

namespace velorin {

inline void ensurePageStatics()
{
    initOptionLists();
    initHelpTexts();
}

// The value of "key" in "[section]" of a settings text ("" when absent).
inline std::string valueIn(const std::string& text, const std::string& section, const std::string& key)
{
    std::istringstream in(text);
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') {
            inSection = line == "[" + section + "]";
            continue;
        }
        if (inSection && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "";
}

}  // namespace velorin
