// The instances of the band engine's blended-release family.
#include "dynamics/kernels/BandEngineKernelLoop.h"

namespace velorin {

const BandKernelMember* blendedFamilyMembers()
{
    static constexpr std::array<BandKernelMember, 16> kMembers =
        bandkernel::familyMembers<ReleaseFamily::Blended>(std::make_index_sequence<16>());
    return kMembers.data();
}

const BandKernelPairMember* blendedFamilyPairMembers()
{
    static constexpr std::array<BandKernelPairMember, 16> kMembers =
        bandkernel::familyPairMembers<ReleaseFamily::Blended>(std::make_index_sequence<16>());
    return kMembers.data();
}

}  // namespace velorin
