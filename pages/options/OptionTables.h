// The rows the static option lists are made of: a hand table of (value, key,
// text) rows, or a rule the compiler runs for the option at a position.
#pragma once

#include <cstdint>

#include "pages/options/OptionLists.h"

namespace velorin {

struct OptionRow {
    int32_t value;
    const char* key;
    const char* text;
};

// Every static list by name, in the order of OptionLists.h.
extern const NamedOptionList kStaticOptionLists[];
extern const int kStaticOptionListCount;

}  // namespace velorin
