#include "codec/QuantizerLevels.h"

namespace velorin {

namespace {

#include "codec/QuantizerLevels.inc"

constexpr int geometricLevelCount()
{
    int total = 0;
    for (int t = 0; t < kLevelTableCount; ++t) total += (1 << (t + 5)) - kLevelTableStart[t];
    return total;
}

static_assert(sizeof(kGeometricLevelsDouble) / sizeof(double) == geometricLevelCount());
static_assert(sizeof(kGeometricLevelsFloat) / sizeof(float) == geometricLevelCount());

template <typename T>
void fill(LevelTable<T>* firstTable, const T* geometric)
{
    for (uint64_t t = 0; t < kLevelTableCount; ++t) {
        const int32_t bits = static_cast<int32_t>(t) + 5;
        const int32_t count = int32_t{1} << bits;
        const int32_t start = kLevelTableStart[t];
        LevelTable<T>* table = levelTableRow(firstTable, t);
        for (int32_t i = start; i < count; ++i)
            *levelTableEntry(table, static_cast<uint64_t>(i)) = *geometric++;
        table->count = count;
        table->bits = bits;
        table->start = start;
    }
}

}  // namespace

void fillQuantizerLevels(LevelTable<double>* firstTable)
{
    fill(firstTable, kGeometricLevelsDouble);
}

void fillQuantizerLevels(LevelTable<float>* firstTable)
{
    fill(firstTable, kGeometricLevelsFloat);
}

}  // namespace velorin
