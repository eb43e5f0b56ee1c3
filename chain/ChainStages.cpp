// The chain front and the main chain. Until their stages are in place both
// halves pass the block through unchanged.
#include "chain/ProcessingChain.h"

void ProcessingChain::processFront(int32_t lane, float* /*chainBlock*/, const char** stageLabel)
{
    if (!instance(lane))
        return;
    if (stageLabel)
        *stageLabel = "Chain_HQ PC IN";
}

void ProcessingChain::processMain(int32_t lane, float* /*chainBlock*/, float* /*out1*/, bool* out1Written,
                                  float* /*out2*/, bool* out2Written, const char** stageLabel)
{
    if (!instance(lane))
        return;
    if (out1Written)
        *out1Written = false;
    if (out2Written)
        *out2Written = false;
    if (stageLabel)
        *stageLabel = "Chain_HQ PC END";
}
