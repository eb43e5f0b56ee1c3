#include "model/ParameterIds.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace velorin {

namespace {

struct IdName {
    int32_t id;
    const char* name;
};

// In id order, as the list is written.
constexpr IdName kIdNames[] = {
#define VELORIN_ID(name, number) {number, #name},
#include "model/ParameterIdList.inc"
#undef VELORIN_ID
};

constexpr bool idsAscending() {
    for (size_t i = 1; i < std::size(kIdNames); ++i) {
        if (kIdNames[i - 1].id >= kIdNames[i].id) return false;
    }
    return true;
}
static_assert(idsAscending(), "the id list must be in strictly ascending id order");
static_assert(kIdNames[0].id >= 0 && kIdNames[std::size(kIdNames) - 1].id < ID_IDCOUNT,
              "ids run from 0 to ID_IDCOUNT - 1");

}  // namespace

int parameterIdNameCount() { return static_cast<int>(std::size(kIdNames)); }

int parameterIdByName(const char* name) {
    if (name == nullptr) return ID_NONE;
    for (const IdName& entry : kIdNames) {
        if (std::strcmp(entry.name, name) == 0) return entry.id;
    }
    return ID_NONE;
}

const char* parameterIdName(int id) {
    // The table is indexed by id + 1: entry 0 names id -1, the last entry
    // (15,067) names ID_IDCOUNT.
    const unsigned index = static_cast<unsigned>(id) + 1u;
    if (index == 0u) return "ID_NONE";
    if (index == static_cast<unsigned>(ID_IDCOUNT) + 1u) return "ID_IDCOUNT";
    if (index > static_cast<unsigned>(ID_IDCOUNT) + 1u) return "Unknown ID";
    const auto* end = std::end(kIdNames);
    const auto* it = std::lower_bound(std::begin(kIdNames), end, id,
                                      [](const IdName& entry, int value) { return entry.id < value; });
    if (it != end && it->id == id) return it->name;
    return "Unknown ID";
}

}  // namespace velorin
