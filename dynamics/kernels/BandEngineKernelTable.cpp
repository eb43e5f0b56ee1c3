#include "dynamics/kernels/BandEngineKernelTable.h"

namespace velorin {

namespace {

int32_t familySlot(const BandKernelRow& row)
{
    const BandKernelOptions& o = row.options;
    return (o.deferGain ? 8 : 0) + (o.fastAttack ? 4 : 0) + (row.releaseBlend ? 2 : 0) +
           (o.limitBeforeCompress ? 1 : 0);
}

}  // namespace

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
