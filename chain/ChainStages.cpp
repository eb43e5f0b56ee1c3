// The two halves of a lane's block: the chain front and the main chain.
#include "chain/ChainFront.h"
#include "chain/MainChain.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "core/RelaxedValue.h"
#include "dynamics/MultibandDynamics.h"

namespace velorin {

void ProcessingChain::processFront(int32_t lane, float* chainBlock, const char** stageLabel)
{
    runChainFront(this, lane, chainBlock, stageLabel);
}

void ProcessingChain::processMain(int32_t lane, float* chainBlock, float* out1, bool* out1Written,
                                  float* out2, bool* out2Written, const char** stageLabel)
{
    // Before the AGC's container runs: whether a band of it uses wideband
    // linking.
    if (MultibandDynamics* agc = multiband110.get(); agc && settings)
        publishField(agc->widebandLinkField(), static_cast<uint8_t>(settings->agcMultiband.widebandLinked()));
    runMainChain(this, lane, chainBlock, out1, out1Written, out2, out2Written, stageLabel);
}

}  // namespace velorin
