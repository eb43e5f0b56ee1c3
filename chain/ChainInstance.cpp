#include "chain/ChainInstance.h"

#include <cstdlib>
#include <cstring>
#include <pthread.h>

#include "chain/AlignedConstruct.h"
#include "chain/ChainChannelThread.h"
#include "chain/ProcessingChain.h"
#include "chain/SettingsBlocks.h"
#include "chain/Stft4096Bank.h"
#include "dsp/DifferenceTap.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/FftProcessor.h"
#include "framework/base/AlignedAlloc.h"
#include "framework/base/ThreadControl.h"

namespace velorin {

namespace {

constexpr const char* kBlockOfMemoryLabel = "ProcessingChain<false>::am[0].block_of_memory";
constexpr const char* kCommonCompLabel = "ProcessingChain::common_comp";
constexpr const char* kStaticBufferLabel = "ProcessingChain::staticBuffer";

}  // namespace

ChainInstance::ChainInstance(ProcessingChain* chainIn, int32_t laneIn) : chain(chainIn), lane(laneIn)
{
    fftWork.allocate(false);
    fftWork2.allocate(false);
    blockWork.allocate(false);
    bankWork.allocate(false);
    for (ChainJobSlot& slot : jobs)
        slot.initSemaphores();

    try {
        blockWork.workBlock = static_cast<float*>(allocAlignedBy(kBlockOfMemoryBytes, 64, kBlockOfMemoryLabel));
        if (blockWork.workBlock)
            memset(blockWork.workBlock, 0, kBlockOfMemoryBytes);

        for (int32_t channel = 0; channel < 2; ++channel)
            workers[channel] = constructAligned<ChainChannelThread>("CLASS", this, channel);

        commonComp = static_cast<float*>(
            allocAlignedBy(kCommonCompFloats * static_cast<int32_t>(sizeof(float)), 64, kCommonCompLabel));
        if (commonComp) {
            memset(commonComp, 0, (kCommonCompFloats - 1) * sizeof(float));
            commonComp[kCommonCompFloats - 1] = kCommonCompLast;
        }
        staticBuffer = static_cast<float*>(allocAlignedBy(kStaticBufferBytes, 64, kStaticBufferLabel));
        if (staticBuffer)
            memset(staticBuffer, 0, kStaticBufferBytes);

        difference = constructAligned<DifferenceTap>("CLASS");
        for (FftProcessor*& processor : fftProcessors)
            processor = constructAligned<FftProcessor>("CLASS", 0, 0, 0, nullptr, false);
        sharedEmphasisFilters[0] = constructAligned<EmphasisFilter>("CLASS", true, chain->sharedEmphasis);
        sharedEmphasisFilters[1] = constructAligned<EmphasisFilter>("CLASS", false, chain->sharedEmphasis);
        blockFftProcessor = constructAligned<FftProcessor>("CLASS", -14, 0, 2, nullptr, false);
        laneEncoder = constructAligned<Stft4096Bank>("CLASS", blockWork, bankWork);
        if (laneEncoder) {
            for (int32_t k = 0; k < 3; ++k)
                laneEncoder->sharedArrays[k] = chain->encoderTables[k];
        }
        EmphasisSettings* endBlock = settingsBlockAs<EmphasisSettings>(chain->settings, SettingsBlock::EmphasisB);
        for (EmphasisFilter*& filter : deemphasisFilters)
            filter = constructAligned<EmphasisFilter>("CLASS", false, endBlock);
    } catch (...) {
        releaseAll();
        throw;
    }

    if (workers[1])
        workers[1]->start();
}

ChainInstance::~ChainInstance()
{
    releaseAll();
}

void ChainInstance::releaseAll()
{
    for (int32_t channel = 0; channel < 2; ++channel) {
        jobs[channel].worker = nullptr;
        ChainChannelThread* worker = workers[channel];
        workers[channel] = nullptr;
        if (worker)
            destroyAligned(worker);  // also destroys the slot's semaphores
        else if (!slotsReleased[channel])
            jobs[channel].destroySemaphores();
        slotsReleased[channel] = true;
    }

    free(commonComp);
    commonComp = nullptr;
    free(staticBuffer);
    staticBuffer = nullptr;

    // The lane's scratch pool may be gone already; a copy still held goes with it.
    if (difference) {
        difference->scratchPool = nullptr;
        difference->heldCopy = nullptr;
    }
    destroySlot(difference);
    for (FftProcessor*& processor : fftProcessors)
        destroySlot(processor);
    for (EmphasisFilter*& filter : sharedEmphasisFilters)
        destroySlot(filter);
    destroySlot(blockFftProcessor);
    destroySlot(laneEncoder);
    for (EmphasisFilter*& filter : deemphasisFilters)
        destroySlot(filter);

    bankWork.release();
    blockWork.release();
    fftWork2.release();
    fftWork.release();
}

ChainInstance* ChainInstance::create(ProcessingChain* chain, int32_t lane, const char* label)
{
    return constructAligned<ChainInstance>(label, chain, lane);
}

void ChainInstance::destroy(ChainInstance* instance)
{
    destroyAligned(instance);
}

void ChainInstance::updateAffinity()
{
    if (ChainChannelThread* own = workers[0]) {
        if (own->affinity)
            applyAffinitySetting(pthread_self(), *own->affinity, &own->affinityApplied, kAffinityCallerChainWorker);
    }
    if (workers[1])
        workers[1]->applyAffinity("ProcessingChain<Normal> update chx");
}

void ChainInstance::releaseHeldTapCopy()
{
    if (difference)
        difference->releaseHeldCopy();
}

}  // namespace velorin
