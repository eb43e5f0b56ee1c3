#include "dynamics/kernels/BandEngineKernelTable.h"

#include <atomic>

#include "dynamics/kernels/BandEngineKernel.h"

namespace velorin {

namespace {

std::atomic<bool> gainLoopTables{true};
std::atomic<bool> computerLoopsTogether{true};

int32_t familySlot(const BandKernelRow& row)
{
    const BandKernelOptions& o = row.options;
    return (o.deferGain ? 8 : 0) + (o.fastAttack ? 4 : 0) + (row.releaseBlend ? 2 : 0) +
           (o.limitBeforeCompress ? 1 : 0);
}

}  // namespace

namespace bandkernel {

bool useGainLoopTables(bool on)
{
    return gainLoopTables.exchange(on, std::memory_order_relaxed);
}

bool gainLoopTablesOn()
{
    return gainLoopTables.load(std::memory_order_relaxed);
}

bool fuseComputerLoops(bool on)
{
    return computerLoopsTogether.exchange(on, std::memory_order_relaxed);
}

bool computerLoopsFused()
{
    return computerLoopsTogether.load(std::memory_order_relaxed);
}

}  // namespace bandkernel

BandKernelMember bandKernelMember(const BandKernelRow& row)
{
    if (!row.built) return nullptr;
    const int32_t slot = familySlot(row);
    switch (row.options.family) {
    case ReleaseFamily::Curve: return curveFamilyMembers()[slot];
    case ReleaseFamily::Continuous: return continuousFamilyMembers()[slot];
    case ReleaseFamily::Blended: return blendedFamilyMembers()[slot];
    }
    return nullptr;
}

BandKernelPairMember bandKernelPairMember(const BandKernelRow& row)
{
    if (!row.built) return nullptr;
    const int32_t slot = familySlot(row);
    switch (row.options.family) {
    case ReleaseFamily::Curve: return curveFamilyPairMembers()[slot];
    case ReleaseFamily::Continuous: return continuousFamilyPairMembers()[slot];
    case ReleaseFamily::Blended: return blendedFamilyPairMembers()[slot];
    }
    return nullptr;
}

}  // namespace velorin
