#include "dynamics/BandEdgeDefaults.h"

namespace velorin {

namespace {

// Common rows, indexed by band count.
constexpr float kCommonRows[kBandEdgeMaxBands + 1][kBandEdgeMaxBands] = {
    {50},
    {50},
    {50, 860},
    {50, 335, 2240},
    {50, 208, 864, 3600},
    {51, 158, 492, 1536, 4800},
    {50, 129, 334, 864, 2237, 5792},
    {50, 113, 255, 575, 1300, 2937, 6538},
    {49, 99, 203, 415, 850, 1742, 3570, 7318},
    {40, 90, 190, 375, 750, 1500, 3000, 6000, 11000},
};

struct ModuleRow {
    int module;
    int bandCount;
    float frequencies[kBandEdgeMaxBands];
};

constexpr ModuleRow kModuleRows[] = {
    {3, 8, {26, 59, 131, 296, 677, 1575, 3471, 7388}},
    {4, 4, {68, 350, 1410, 4530}},
    {5, 2, {60, 100}},
    {5, 4, {68, 350, 1410, 4530}},
};

}  // namespace

const float* factoryLowerEdges(int module, int bandCount)
{
    if (bandCount < 1 || bandCount > kBandEdgeMaxBands) return nullptr;
    for (const ModuleRow& row : kModuleRows) {
        if (row.module == module && row.bandCount == bandCount) return row.frequencies;
    }
    return kCommonRows[bandCount];
}

}  // namespace velorin
