// How the chain's stages call a spectral worker: the block in place, the
// lane's work records and channel thread, a scratch buffer as the channel
// work area, and what the caller sets on the worker before the call.
#pragma once

#include <cstdint>

namespace velorin {

class SpectralWorker;
class NoiseGate;
class ProgressTable;
struct StageFrame;
struct NoiseGateStageCall;
enum class StageModule : uint8_t;

struct WorkerCallSetup {
    bool difference = false;
    float upperLimitHz = 1000000.0f;
    float delossifierCutoffHz = -1.0f;
    float speechMeasure = 0.0f;
    ProgressTable* order = nullptr;  // the hole filler's ordering point
    int32_t progressValue = -1;
};

// Runs the worker on `samples` (the lane's planar block layout); false when
// it could not run (no worker, no block record, no scratch).
bool runSpectralWorker(StageFrame& f, SpectralWorker* worker, float* samples, const WorkerCallSetup& setup);

// The worker inside the highs stage frame (a copy of the input for the
// change's mirror, swap and gate, see NoiseGateStage): `stage` holds the
// switches, the block and the mirror buffer; the frame gives the rest. A
// stage observer stands in for the worker (as `module` at `placement`).
void runWorkerStage(StageFrame& f, SpectralWorker* worker, const WorkerCallSetup& setup,
                    NoiseGateStageCall stage, NoiseGate* gate, StageModule module, int32_t placement);

}  // namespace velorin
