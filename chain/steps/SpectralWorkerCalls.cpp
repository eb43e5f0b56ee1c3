#include "chain/steps/SpectralWorkerCalls.h"

#include "chain/ChainInstance.h"
#include "chain/StageFrame.h"
#include "chain/StageTable.h"
#include "modules/spectral/SpectralWorker.h"

namespace velorin {

bool runSpectralWorker(StageFrame& f, SpectralWorker* worker, float* samples, const WorkerCallSetup& setup)
{
    if (!worker || !f.blockInfo || !f.instance || !samples)
        return false;
    float* channelWork = claimScratch(f);
    if (!channelWork)
        return false;
    ChainJobSlot& slot = f.instance->jobs[1];
    worker->useChannelThread = slot.worker != nullptr;
    worker->upperLimitHz = setup.upperLimitHz;
    worker->delossifierCutoffHz = setup.delossifierCutoffHz;
    worker->speechMeasure = setup.speechMeasure;
    SpectralCall call;
    call.workMemory[0] = &f.instance->fftWork;
    call.workMemory[1] = &f.instance->fftWork2;
    call.channelWork = channelWork;
    call.jobSlot = slot.worker ? &slot : nullptr;
    call.block = f.blockInfo;
    call.input = samples;
    call.output = samples;
    call.differenceOutput = setup.difference;
    call.channels = f.channels;
    call.orderToggle = &f.channelOrderToggle;
    call.chain = setup.order;
    call.lane = f.lane;
    call.progressValue = setup.progressValue;
    worker->process(call);
    releaseScratch(f, channelWork);
    return true;
}

}  // namespace velorin
