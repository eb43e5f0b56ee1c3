// The rows the static option lists are built from: a hand table of (value,
// key, text) rows, or a rule that makes the option at a position.
#pragma once

#include <cstdint>

#include "params/OptionList.h"

namespace velorin {

struct OptionRow {
    int32_t value;
    const char* key;
    const char* text;
};

// One option made by a rule (keys are at most 38 characters, texts at most
// 101 bytes).
struct OptionFields {
    int32_t value = 0;
    char key[40] = {};
    char text[104] = {};
};
using OptionRule = void (*)(int position, OptionFields& out);

struct OptionListDefinition {
    const char* name;
    StaticOptionList* list;
    int count;
    const OptionRow* rows;  // null for a rule-made list
    OptionRule rule;
};

// Every static list, in building order.
extern const OptionListDefinition kOptionListDefinitions[];
extern const int kOptionListDefinitionCount;

}  // namespace velorin
