// Parameter ids: every page, section, setting, display, button and dialog of
// the parameter tree has an integer id from 0 to 15,065.
//
// The table is data: model/ParameterIdList.inc holds one VELORIN_ID(name, number) line
// per id, in id order, expanded here into the enumeration and in
// ParameterIds.cpp into the id-name table. A numbered family (a band, a
// destination, a schedule item) takes base .. base + size - 1, members that no
// page creates included. Not every number from 0 to 15,065 has a name.
#pragma once

#include <cstdint>

namespace velorin {

// Number of ids (0 .. 15,065).
constexpr int32_t ID_IDCOUNT = 15066;
// The id of nothing.
constexpr int32_t ID_NONE = -1;

enum ParameterId : int32_t {
#define VELORIN_ID(name, number) name = (number),
#include "model/ParameterIdList.inc"
#undef VELORIN_ID
};

// The name of an id: "ID_NONE" for -1, "ID_IDCOUNT" for 15,066 and
// "Unknown ID" for anything outside -1 .. 15,066 and for numbers the table
// gives no name.
const char* parameterIdName(int id);
// Number of named ids in the table.
int parameterIdNameCount();
// The id of a name (a linear search, for tests and tools); ID_NONE for none.
int parameterIdByName(const char* name);

// The id of member `index` (0 first) of the numbered family whose first
// member has id `firstId`. Most families take consecutive ids; a family the
// table names at ids that are not consecutive has its members' ids listed
// (members the table does not name take ids no other parameter uses). Every
// place that needs a member's id asks here.
// Consecutive families may space their members `idStep` apart.
int32_t familyMemberId(int32_t firstId, int32_t index, int32_t idStep = 1);
// The index of `id` within the family of `count` members that starts at
// `firstId` (consecutive families: members `idStep` apart), or -1.
int32_t familyMemberIndex(int32_t firstId, int32_t id, int32_t count, int32_t idStep = 1);

}  // namespace velorin
