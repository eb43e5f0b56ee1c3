// The highs stage around one spectral worker (stages HIYF0 to HIYF2): runs
// the worker on the lane's block and, besides that run, can keep a copy of
// the input so that the worker's change is mirrored into a second buffer or
// swapped between the channels, and can pass that change alone through the
// highs noise gate before it is added back to the input.
//
// The stage owns nothing: the chain's step hands it the block, the switches
// and a host that runs the worker and the gate. Without a mirror, a swap or
// a gate level above 1 the worker runs directly on the block and no scratch
// buffer is claimed.
#pragma once

#include <cstdint>

namespace velorin {

struct ScratchPool;

// What the stage asks of the chain: one worker run on `samples` (the
// lane's planar layout, in place) and one gate run on the worker's change.
class NoiseGateStageHost {
public:
    virtual void runWorker(float* samples, bool differenceOutput) = 0;
    virtual void runGate(float* change) = 0;

protected:
    ~NoiseGateStageHost() = default;
};

struct NoiseGateStageCall {
    float* block = nullptr;  // 4,224 floats per channel, processed in place
    int32_t length = 0;      // samples per channel
    int32_t channels = 2;
    bool mirrorChange = false;  // also add the worker's change to mirrorBuffer
    float* mirrorBuffer = nullptr;
    uint8_t* orderToggle = nullptr;  // flipped before every per-channel pass
    float gateLevel = 0.0f;          // the highs gate's noise level; above 1 the gate runs
    bool swapChanges = false;        // the worker's change goes to the other channel
    bool difference = false;         // the worker's Difference switch
    bool laneDifference = false;     // the lane's difference flag
    ScratchPool* pool = nullptr;
};

// True when the run needs the copy of the input.
bool noiseGateStageNeedsCopy(const NoiseGateStageCall& call);

// One run. False when the copy had no scratch buffer ("claim_ss: result !=
// NULL" is logged by the pool): the block is then left unchanged.
bool runNoiseGateStage(const NoiseGateStageCall& call, NoiseGateStageHost& host);

}  // namespace velorin
