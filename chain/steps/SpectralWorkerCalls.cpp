#include "chain/steps/SpectralWorkerCalls.h"

#include "chain/ChainInstance.h"
#include "chain/StageFrame.h"
#include "chain/StageTable.h"
#include "dsp/DifferenceTap.h"
#include "modules/fftdynamics/NoiseGate.h"
#include "modules/input/NoiseGateStage.h"
#include "modules/spectral/SpectralWorker.h"

namespace velorin {

bool runSpectralWorker(StageFrame& f, SpectralWorker* worker, float* samples, const WorkerCallSetup& setup)
{
    if (!worker || !f.blockInfo || !f.instance || !samples) return false;
    float* channelWork = claimScratch(f);
    if (!channelWork) return false;
    ChainJobSlot& slot = f.instance->jobs[1];
    worker->setCallInputs(slot.worker != nullptr, setup.upperLimitHz, setup.delossifierCutoffHz,
                          setup.speechMeasure);
    worker->setCallOutput(setup.difference, true);
    BlockContext c = blockContext(f);
    c.block = samples;
    c.output = samples;
    c.work = &f.instance->fftWork;
    c.secondWork = &f.instance->fftWork2;
    c.scratch = channelWork;
    c.worker = slot.worker ? &slot : nullptr;
    c.progress = setup.order;
    c.lane = f.lane;
    c.progressValue = setup.progressValue;
    worker->process(c);
    releaseScratch(f, channelWork);
    return true;
}

namespace {

// The chain's side of one stage run: the worker through the lane's records
// (or the stage observer in its place), the gate on the lane's gate record.
class WorkerStageHost final : public NoiseGateStageHost {
public:
    WorkerStageHost(StageFrame& f, SpectralWorker* worker, const WorkerCallSetup& setup, NoiseGate* gate,
                    StageModule module, int32_t placement)
        : f_(f)
        , worker_(worker)
        , setup_(setup)
        , gate_(gate)
        , module_(module)
        , placement_(placement)
    {}

    void runWorker(float* samples, bool differenceOutput) override
    {
        if (standIn(f_, module_, placement_, StageBuffer::Block, samples)) return;
        WorkerCallSetup setup = setup_;
        setup.difference = differenceOutput;
        runSpectralWorker(f_, worker_, samples, setup);
    }

    void runGate(float* change) override
    {
        if (!gate_ || !f_.workC || !f_.blockInfo) return;
        BlockContext c = blockContext(f_);
        c.block = change;
        c.work = f_.workC;
        gate_->setDifference(false);
        gate_->process(c);
    }

private:
    StageFrame& f_;
    SpectralWorker* worker_;
    const WorkerCallSetup& setup_;
    NoiseGate* gate_;
    StageModule module_;
    int32_t placement_;
};

}  // namespace

void runWorkerStage(StageFrame& f, SpectralWorker* worker, const WorkerCallSetup& setup,
                    NoiseGateStageCall stage, NoiseGate* gate, StageModule module, int32_t placement)
{
    stage.length = f.length;
    stage.channels = f.channels;
    stage.orderToggle = &f.channelOrderToggle;
    stage.laneDifference = f.tap && f.tap->enabled();
    stage.pool = f.pool;
    WorkerStageHost host(f, worker, setup, gate, module, placement);
    runNoiseGateStage(stage, host);
}

}  // namespace velorin
