#include "dynamics/kernels/BandEngineKernelTable.h"

namespace velorin {

BandKernelMember bandKernelMember(const BandKernelRow& row)
{
    if (!row.built)
        return nullptr;
    const BandKernelOptions& o = row.options;
    const int32_t slot = (o.deferGain ? 8 : 0) + (o.fastAttack ? 4 : 0) + (row.releaseBlend ? 2 : 0)
        + (o.limitBeforeCompress ? 1 : 0);
    switch (o.family) {
    case ReleaseFamily::Curve:
        return curveFamilyMembers()[slot];
    case ReleaseFamily::Continuous:
        return continuousFamilyMembers()[slot];
    case ReleaseFamily::Blended:
        return blendedFamilyMembers()[slot];
    }
    return nullptr;
}

}  // namespace velorin
