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

constexpr bool idsAscending()
{
    for (size_t i = 1; i < std::size(kIdNames); ++i) {
        if (kIdNames[i - 1].id >= kIdNames[i].id) return false;
    }
    return true;
}
static_assert(idsAscending(), "the id list must be in strictly ascending id order");
static_assert(kIdNames[0].id >= 0 && kIdNames[std::size(kIdNames) - 1].id < ID_IDCOUNT,
              "ids run from 0 to ID_IDCOUNT - 1");

// ---- families whose members' ids are not consecutive ----

// The id table names the first member of some numbered families (and a few
// others) at ids that are not consecutive, so such a family cannot number its
// members from the first one's id: the members the table does not name take
// ids from a block no other parameter uses (1608 .. 1803).
constexpr int32_t kFamilyBlock = 1608;
constexpr int32_t kFamilyBlockEnd = 1804;
constexpr int32_t kMostMembers = 9;

struct FamilyIds {
    int32_t count = 0;
    int32_t id[kMostMembers] = {};
    // The id the family is named by: its first member's, or for a family
    // whose first members no page makes, its first made member's.
    int32_t key = ID_NONE;
    constexpr int32_t name() const { return key != ID_NONE ? key : id[0]; }
};

// The ids of family `slot` of a run of families of n members each (their
// unnamed members at kFamilyBlock + base + slot * (n - 1)), with the named
// first, second and last members.
constexpr FamilyIds familyIds(int32_t n, int32_t base, int32_t slot, int32_t first, int32_t last = -1,
                              int32_t second = -1)
{
    FamilyIds ids{};
    ids.count = n;
    ids.id[0] = first;
    for (int32_t i = 1; i < n; ++i) ids.id[i] = kFamilyBlock + base + slot * (n - 1) + i - 1;
    if (second >= 0) ids.id[1] = second;
    if (last >= 0) ids.id[n - 1] = last;
    return ids;
}

constexpr int32_t kBassEqBands = 9;
constexpr int32_t kBassEqFamilies = 17;
constexpr int32_t kImmersiveHarmonics = 9;
constexpr int32_t kBs412Intervals = 8;
constexpr FamilyIds bassEqBandIds(int32_t slot, int32_t band0, int32_t band8 = -1, int32_t band1 = -1)
{
    return familyIds(kBassEqBands, 0, slot, band0, band8, band1);
}
constexpr int32_t kImmersiveBase = kBassEqFamilies * (kBassEqBands - 1);
constexpr int32_t kIntervalBase = kImmersiveBase + kImmersiveHarmonics - 1;

constexpr FamilyIds kIrregularFamilies[] = {
    // Bass EQ bands 1 to 9.
    bassEqBandIds(0, ID_NCME_BASS_OutBar_band0),
    bassEqBandIds(1, PARAM_NCME_BASS_monitor_band0),
    bassEqBandIds(2, PARAM_NCME_BASS_threshold_band0),
    bassEqBandIds(3, PARAM_NCME_BASS_effect_strength_band0),
    bassEqBandIds(4, PARAM_NCME_BASS_minimum_level_band0),
    bassEqBandIds(5, PARAM_NCME_BASS_maximum_level_band0),
    bassEqBandIds(6, PARAM_NCME_BASS_amplification_out_band0, PARAM_NCME_BASS_amplification_out_band8),
    bassEqBandIds(7, PARAM_NCME_BASS_channel_linking_band0),
    bassEqBandIds(8, PARAM_NCME_BASS_itu1770_bass_band0),
    bassEqBandIds(9, PARAM_NCME_BASS_gate_threshold_hard_band0, PARAM_NCME_BASS_gate_threshold_hard_band8),
    bassEqBandIds(10, PARAM_NCME_BASS_gate_target_max_speed_db_per_second_band0),
    bassEqBandIds(11, PARAM_NCME_BASS_gate_recovery_max_speed_db_per_second_band0),
    bassEqBandIds(12, PARAM_NCME_BASS_Freq_band0),
    bassEqBandIds(13, PARAM_NCME_BASS_Label_band0, PARAM_NCME_BASS_Label_band8),
    bassEqBandIds(14, PARAM_NCME_BASS_steepness_left_band0, -1, PARAM_NCME_BASS_steepness_left_band1),
    bassEqBandIds(15, PARAM_NCME_BASS_steepness_right_band0),
    bassEqBandIds(16, PARAM_NCME_BASS_wavessquaredvalue_band0),
    // Immersive Bass harmonics x2, x4 .. x18.
    familyIds(kImmersiveHarmonics, kImmersiveBase, 0, PARAM_IMMERSIVEBASS_remove_specific_harmonic_x2,
              PARAM_IMMERSIVEBASS_remove_specific_harmonic_x18),
    // BS412 intervals 1 to 8.
    familyIds(kBs412Intervals, kIntervalBase, 0, ID_bs412_interval_level_band0,
              ID_bs412_interval_level_band7),
    familyIds(kBs412Intervals, kIntervalBase, 1, PARAM_bs412_interval_level_band0,
              PARAM_bs412_interval_level_band7),
    familyIds(kBs412Intervals, kIntervalBase, 2, ID_bs412_interval_level_multiplied_band0,
              ID_bs412_interval_level_multiplied_band7),
    // The current AGC's monitor switches of bands 0 to 3.
    {4,
     {PARAM_AGC2_monitor_band0, PARAM_AGC2_monitor_band1, PARAM_AGC2_monitor_band2,
      PARAM_AGC2_monitor_band3}},
    // The legacy AGC's remaining-peak levels of its two band passes.
    {2, {PARAM_Dualband_RemoveRemainingPeaksAbove, PARAM_Dualband_RemoveRemainingPeaksAbove2}},
    // The current AGC's band layout: band 3's members are out of line.
    {4, {PARAM_AGC2_Freq_band0, PARAM_AGC2_Freq_band1, PARAM_AGC2_Freq_band2, PARAM_AGC2_Freq_band3}},
    {4,
     {ID_NONE, PARAM_AGC2_steepness_left_band1, PARAM_AGC2_steepness_left_band2,
      PARAM_AGC2_steepness_left_band3},
     PARAM_AGC2_steepness_left_band1},
    {4,
     {PARAM_AGC2_wavessquaredvalue_band0, PARAM_AGC2_wavessquaredvalue_band1,
      PARAM_AGC2_wavessquaredvalue_band2, PARAM_AGC2_wavessquaredvalue_band3}},
    // Bass Clipper harmonics x3, x5 .. x19: all named.
    {9,
     {PARAM_BASSCLIPPER_remove_specific_harmonic_x3, PARAM_BASSCLIPPER_remove_specific_harmonic_x5,
      PARAM_BASSCLIPPER_remove_specific_harmonic_x7, PARAM_BASSCLIPPER_remove_specific_harmonic_x9,
      PARAM_BASSCLIPPER_remove_specific_harmonic_x11, PARAM_BASSCLIPPER_remove_specific_harmonic_x13,
      PARAM_BASSCLIPPER_remove_specific_harmonic_x15, PARAM_BASSCLIPPER_remove_specific_harmonic_x17,
      PARAM_BASSCLIPPER_remove_specific_harmonic_x19}},
};
static_assert(kFamilyBlock + kIntervalBase + 3 * (kBs412Intervals - 1) <= kFamilyBlockEnd,
              "the free id block ends at 1803");

// The block ids are free in the id table.
constexpr bool blockIsFree()
{
    for (const IdName& entry : kIdNames) {
        if (entry.id >= kFamilyBlock && entry.id < kFamilyBlockEnd) return false;
    }
    return true;
}
static_assert(blockIsFree(), "the family block holds no named id");

// Every id's irregular family (its index in kIrregularFamilies, the first
// one where two share a name), -1 for an id that names none: the builders
// and walkers number the members of every row by it.
struct FamilyIndex {
    int8_t of[ID_IDCOUNT];
};

constexpr FamilyIndex familyIndex()
{
    FamilyIndex index{};
    for (int8_t& entry : index.of) entry = -1;
    for (size_t f = std::size(kIrregularFamilies); f-- > 0;)
        index.of[kIrregularFamilies[f].name()] = static_cast<int8_t>(f);
    return index;
}

constexpr bool familyNamesAreIds()
{
    for (const FamilyIds& family : kIrregularFamilies) {
        if (family.name() < 0 || family.name() >= ID_IDCOUNT) return false;
    }
    return std::size(kIrregularFamilies) < 128;
}
static_assert(familyNamesAreIds(), "every irregular family is named by an id of the table");

constexpr FamilyIndex kFamilyIndex = familyIndex();

const FamilyIds* irregularFamily(int32_t firstId)
{
    if (firstId < 0 || firstId >= ID_IDCOUNT) return nullptr;
    const int8_t family = kFamilyIndex.of[firstId];
    return family >= 0 ? &kIrregularFamilies[family] : nullptr;
}

}  // namespace

int parameterIdNameCount()
{
    return static_cast<int>(std::size(kIdNames));
}

int parameterIdByName(const char* name)
{
    if (name == nullptr) return ID_NONE;
    for (const IdName& entry : kIdNames) {
        if (std::strcmp(entry.name, name) == 0) return entry.id;
    }
    return ID_NONE;
}

const char* parameterIdName(int id)
{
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

int32_t familyMemberId(int32_t firstId, int32_t index, int32_t idStep)
{
    if (index < 0 || firstId < 0) return firstId;
    const FamilyIds* family = irregularFamily(firstId);
    if (family == nullptr) return firstId + index * idStep;
    return index < family->count ? family->id[index] : ID_NONE;
}

int32_t familyMemberIndex(int32_t firstId, int32_t id, int32_t count, int32_t idStep)
{
    if (firstId < 0 || id < 0) return -1;
    if (const FamilyIds* family = irregularFamily(firstId)) {
        for (int32_t i = 0; i < std::min(count, family->count); ++i) {
            if (family->id[i] == id) return i;
        }
        return -1;
    }
    const int32_t offset = id - firstId;
    if (idStep <= 0) return offset == 0 ? 0 : -1;
    if (offset < 0 || offset >= count * idStep || offset % idStep != 0) return -1;
    return offset / idStep;
}

}  // namespace velorin
