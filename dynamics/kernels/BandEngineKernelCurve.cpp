// The instances of the band engine's curve-release family.
#include "dynamics/kernels/BandEngineKernelLoop.h"

namespace velorin {

const BandKernelMember* curveFamilyMembers()
{
    static constexpr std::array<BandKernelMember, 16> kMembers =
        bandkernel::familyMembers<ReleaseFamily::Curve>(std::make_index_sequence<16>());
    return kMembers.data();
}

const BandKernelPairMember* curveFamilyPairMembers()
{
    static constexpr std::array<BandKernelPairMember, 16> kMembers =
        bandkernel::familyPairMembers<ReleaseFamily::Curve>(std::make_index_sequence<16>());
    return kMembers.data();
}

}  // namespace velorin
