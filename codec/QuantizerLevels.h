// The quantizer level tables of the codec encoders. A quantizer holds eight
// tables; table t (t = 0 to 7) has count = 2^(t + 5) levels of index width
// bits = t + 5. Below its start index a level is the index itself; from the
// start on the levels grow geometrically (levels[start] = start, each further
// level the one below times the table's ratio, as a sequential double
// product), and every level stays below 65,536. The single-precision levels
// are the double levels rounded once. The geometric levels come from constant
// arrays made at build time (tools/QuantizerLevelGenerator.cpp).
#pragma once

#include <cstdint>

namespace velorin {

inline constexpr int kLevelTableCount = 8;
inline constexpr int kLevelSlots = 4096;
inline constexpr int32_t kLevelTableStart[kLevelTableCount] = {3, 6, 13, 29, 65, 144, 325, 748};
inline constexpr double kLevelTableRatio[kLevelTableCount] = {1.42,   1.175,   1.0775,   1.03475,
                                                              1.0156, 1.00698, 1.003085, 1.00133725};

// One level table: 4,096 level slots, then count, bits and start.
template <typename T>
struct alignas(64) LevelTable {
    T levels[kLevelSlots];
    int32_t count;
    int32_t bits;
    int32_t start;
};

static_assert(sizeof(LevelTable<double>) == 4104 * sizeof(double));
static_assert(sizeof(LevelTable<float>) == 4112 * sizeof(float));

template <typename T>
inline LevelTable<T>* levelTableRow(LevelTable<T>* firstTable, uint64_t t)
{
    return firstTable + t;
}

template <typename T>
inline T* levelTableEntry(LevelTable<T>* table, uint64_t i)
{
    return table->levels + i;
}

// Writes the geometric levels (start to count - 1) and the header of all
// eight tables; leaves every other slot as it is.
void fillQuantizerLevels(LevelTable<double>* firstTable);
void fillQuantizerLevels(LevelTable<float>* firstTable);

}  // namespace velorin
