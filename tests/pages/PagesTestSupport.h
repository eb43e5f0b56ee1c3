// Shared set-up of the pages tests: the static option lists, the settings
// sections and the help texts, built once per test process.
#pragma once

#include "pages/HelpTexts.h"
#include "pages/options/OptionLists.h"

namespace velorin {

inline void ensurePageStatics() {
    initOptionLists();
    initHelpTexts();
}

}  // namespace velorin
