// The instances of the band engine's continuous-release family.
#include "dynamics/kernels/BandEngineKernelLoop.h"

namespace velorin {

const BandKernelMember* continuousFamilyMembers()
{
    static constexpr std::array<BandKernelMember, 16> kMembers =
        bandkernel::familyMembers<ReleaseFamily::Continuous>(std::make_index_sequence<16>());
    return kMembers.data();
}

const BandKernelPairMember* continuousFamilyPairMembers()
{
    static constexpr std::array<BandKernelPairMember, 16> kMembers =
        bandkernel::familyPairMembers<ReleaseFamily::Continuous>(std::make_index_sequence<16>());
    return kMembers.data();
}

}  // namespace velorin
