#include "chain/ChainInstance.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>

#include "chain/ChainChannelThread.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "chain/SettingsBlocks.h"
#include "clipping/AdvancedClipper.h"
#include "clipping/CompositeClipperStage.h"
#include "core/AlignedAlloc.h"
#include "core/ThreadControl.h"
#include "dsp/DifferenceTap.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/FftProcessor.h"
#include "fm/StereoEncoder.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/Dequantizer.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "modules/spectral/SpectralWorker.h"
#include "modules/stages/HardLimiter.h"
#include "modules/stereo/BrillianceModule.h"

namespace velorin {

ChainInstance::ChainInstance(ProcessingChain* chainIn, int32_t laneIn) : chain(chainIn), lane(laneIn)
{
    fftWork.allocate(false);
    fftWork2.allocate(false);
    blockWork.allocate(false);
    bankWork.allocate(false);
    for (ChainJobSlot& slot : jobs) slot.initSemaphores();

    try {
        // Zeroed storage: pages the lane never uses are never touched.
        blockWork.workBlock = static_cast<float*>(allocAligned64Zeroed(kBlockOfMemoryBytes));

        for (int32_t channel = 0; channel < 2; ++channel)
            workers[channel] = makeAligned<ChainChannelThread>(this, channel);

        commonComp = static_cast<float*>(
            allocAligned64Zeroed(kCommonCompFloats * static_cast<int32_t>(sizeof(float))));
        if (commonComp) commonComp[kCommonCompFloats - 1] = kCommonCompLast;
        staticBuffer = static_cast<float*>(allocAligned64Zeroed(kStaticBufferBytes));

        difference = makeAligned<DifferenceTap>();
        for (AlignedPtr<FftProcessor>& processor : fftProcessors)
            processor = makeAligned<FftProcessor>(0, 0, 0, nullptr, false);
        sharedEmphasisFilters[0] = EmphasisFilter::create(true, chain->sharedEmphasis.get());
        sharedEmphasisFilters[1] = EmphasisFilter::create(false, chain->sharedEmphasis.get());
        if (ProcessorSettings* settings = chain->settings) {
            stereoProcessors[0] = makeAligned<FftStereoProcessor>(&settings->stereo[2]);
            stereoProcessors[1] = makeAligned<FftStereoProcessor>(&settings->stereo[3]);
            for (AlignedPtr<FftStereoProcessor>& output : stereoProcessors) {
                if (output) output->prepare(chainBlockSpec());
                if (output) output->setWideEnvelope(true);  // the output processors' short-time envelope
            }
        }
        if (chain->laneStereoSettings)
            laneStereoProcessor = makeAligned<FftStereoProcessor>(chain->laneStereoSettings.get());
        if (laneStereoProcessor) laneStereoProcessor->prepare(chainBlockSpec());
        blockFftProcessor = makeAligned<FftProcessor>(-14, 0, 2, nullptr, false);
        // The lane's spectral workers: the hole filler on the chain's front
        // ring, the bass exciter without one.
        if (ProcessorSettings* settings = chain->settings) {
            holeFiller = SpectralWorker::create(&settings->holeFillerWorker, 75, chain->frontRing.get());
            worker120 = SpectralWorker::create(&settings->bassExciterWorker, 120, nullptr);
            for (SpectralWorker* worker : {holeFiller.get(), worker120.get()})
                if (worker) worker->prepare(chainBlockSpec());
        }
        // The lane's dequantizer, declipper and brilliance modules; with the
        // chain's lateLaneModules those its settings have off are left for
        // later.
        if (ProcessorSettings* settings = chain->settings) {
            const bool clipOn = settings->stereoClip[0].enabled != 0 || settings->stereoClip[1].enabled != 0;
            const uint8_t on = (settings->dequantizer.enabled != 0 ? kLateDequantizer : 0) |
                               (settings->declipper.enabled != 0 ? kLateDeclipper : 0) |
                               (clipOn ? kLateClips : 0);
            const uint8_t all = kLateDequantizer | kLateDeclipper | kLateClips;
            lateModulesPending = chain->lateLaneModules ? static_cast<uint8_t>(all & ~on) : 0;
            buildLateModules(static_cast<uint8_t>(all & ~lateModulesPending));
        }
        laneEncoder = StereoEncoder::create(blockWork, bankWork);
        if (laneEncoder) {
            for (int32_t k = 0; k < 3; ++k) laneEncoder->setSharedArray(k, chain->encoderTables[k]);
        }
        for (AlignedPtr<EmphasisFilter>& filter : deemphasisFilters)
            filter = EmphasisFilter::create(false, chain->endEmphasisRecord.get());
        amOutputPreemphasis = EmphasisFilter::create(true, chain->endEmphasisRecord.get());
        if (!chain->lowLatency) {
            const HardLimitSettings* hardLimit = SettingsBlock<&ProcessorSettings::hardLimit>::in(
                chain->settings);
            for (AlignedPtr<HardLimiter>& limiter : hardLimiters) {
                limiter = makeAligned<HardLimiter>(hardLimit);
                if (limiter) limiter->prepare(chainBlockSpec());
            }
        }
        // The two lane clippers share the chain's clip histories.
        ClipperSettings* clipperBlock = SettingsBlock<&ProcessorSettings::laneClipper>::in(chain->settings);
        if (clipperBlock) {
            clipper40 = makeAligned<AdvancedClipper>(clipperBlock, 40, true, false, chain->laneClipperPairs,
                                                     0);
            clipper45 = makeAligned<AdvancedClipper>(clipperBlock, 45, false, false, chain->laneClipperPairs,
                                                     1);
            if (!clipper40 || !clipper45 || !clipper40->prepare(chainBlockSpec()) ||
                !clipper45->prepare(chainBlockSpec()))
                throw std::bad_alloc();
            // The first lane clipper's composite (MPX) part; without it the
            // lane clips without one.
            if (!chain->lowLatency && clipper40->wantsComposite())
                clipper40->setComposite(CompositeClipperStage::create(clipperBlock));
        }
        // The lane's filters and clippers of the one module shape are
        // prepared here; one that could not get what it needs is not kept.
        const auto prepareFilter = [](auto& module) {
            if (module && !module->prepare(chainBlockSpec())) module.reset();
        };
        for (AlignedPtr<FftProcessor>& processor : fftProcessors) prepareFilter(processor);
        prepareFilter(blockFftProcessor);
        for (AlignedPtr<EmphasisFilter>& filter : sharedEmphasisFilters) prepareFilter(filter);
        for (AlignedPtr<EmphasisFilter>& filter : deemphasisFilters) prepareFilter(filter);
        prepareFilter(amOutputPreemphasis);
        prepareFilter(clipper40);
        prepareFilter(clipper45);
    } catch (...) {
        releaseAll();
        throw;
    }

    if (workers[1]) workers[1]->start();
}

ChainInstance::~ChainInstance()
{
    releaseAll();
}

void ChainInstance::releaseAll()
{
    for (int32_t channel = 0; channel < 2; ++channel) {
        jobs[channel].worker = nullptr;
        if (workers[channel])
            workers[channel].reset();  // also destroys the slot's semaphores
        else if (!slotsReleased[channel])
            jobs[channel].destroySemaphores();
        slotsReleased[channel] = true;
    }

    free(commonComp);
    commonComp = nullptr;
    free(staticBuffer);
    staticBuffer = nullptr;

    // The lane's scratch pool may be gone already; a copy still held goes with it.
    if (difference) difference->dropPool();
    difference.reset();
    for (AlignedPtr<FftProcessor>& processor : fftProcessors) processor.reset();
    for (AlignedPtr<EmphasisFilter>& filter : sharedEmphasisFilters) filter.reset();
    for (AlignedPtr<FftStereoProcessor>& processor : stereoProcessors) processor.reset();
    laneStereoProcessor.reset();
    for (AlignedPtr<HardLimiter>& limiter : hardLimiters) limiter.reset();
    blockFftProcessor.reset();
    holeFiller.reset();
    dequantizerStage.reset();
    dequantizer.reset();
    declipperStage.reset();
    declipper.reset();
    for (AlignedPtr<BrillianceModule>& module : stereoClips) module.reset();
    worker120.reset();
    laneEncoder.reset();
    for (AlignedPtr<EmphasisFilter>& filter : deemphasisFilters) filter.reset();
    amOutputPreemphasis.reset();
    clipper45.reset();
    clipper40.reset();

    bankWork.release();
    blockWork.release();
    fftWork2.release();
    fftWork.release();
}

void ChainInstance::buildLateModules(uint8_t modules)
{
    lateModulesPending = static_cast<uint8_t>(lateModulesPending & ~modules);
    ProcessorSettings* settings = chain->settings;
    if (!settings) return;
    try {
        // The dequantizer: both parts or neither (the lane then takes the
        // chain's, in block order).
        if ((modules & kLateDequantizer) != 0) {
            dequantizer = Dequantizer::create(&settings->dequantizer, 50);
            if (dequantizer) dequantizerStage = makeAligned<DequantizerStage>(dequantizer.get());
            if (!dequantizerStage) dequantizer.reset();
        }
        // The declipper, for the restoration of the lane's blocks: both
        // parts or neither (the lane then runs the chain's whole).
        if ((modules & kLateDeclipper) != 0) {
            declipper = Declipper::create(&settings->declipper, 11);
            if (declipper) declipperStage = DeclipperStage::create(declipper.get());
            if (!declipperStage) declipper.reset();
        }
    } catch (const std::bad_alloc&) {
        // What could not be had is left null, as a failed create leaves it.
    }
    if ((modules & kLateClips) != 0) {
        bool allClips = true;
        try {
            for (int32_t k = 0; k < 2; ++k) {
                if (!chain->stereoClip[k]) continue;
                stereoClips[k] = makeAligned<BrillianceModule>(&settings->stereoClip[k]);
                if (stereoClips[k] && !stereoClips[k]->prepare(chainBlockSpec())) stereoClips[k].reset();
                allClips = allClips && stereoClips[k];
            }
        } catch (const std::bad_alloc&) {
            allClips = false;
        }
        if (!allClips)
            for (AlignedPtr<BrillianceModule>& module : stereoClips) module.reset();
    }
}

void ChainInstance::buildLateModulesFor(const ChainControl& control)
{
    uint8_t due = 0;
    if (control.runDequantizer != 0) due |= kLateDequantizer;
    if (control.runDeclipper != 0) due |= kLateDeclipper;
    if (control.runStereoClip1 != 0 || control.runStereoClip2 != 0) due |= kLateClips;
    due = static_cast<uint8_t>(due & lateModulesPending);
    if (due != 0) buildLateModules(due);
}

AlignedPtr<ChainInstance> ChainInstance::create(ProcessingChain* chain, int32_t lane)
{
    return makeAligned<ChainInstance>(chain, lane);
}

void ChainInstance::updateAffinity()
{
    if (ChainChannelThread* own = workers[0].get()) {
        if (own->affinity)
            applyAffinitySetting(pthread_self(), *own->affinity, &own->affinityState,
                                 kAffinityCallerChainWorker);
    }
    if (workers[1]) workers[1]->applyAffinity();
}

void ChainInstance::shareJobsOnLane(bool onLane)
{
    ChainJobSlot& slot = jobs[1];
    slot.runInline = &ChainChannelThread::runInlineShare;
    slot.inlineShare = onLane && slot.worker != nullptr;
}

void ChainInstance::releaseHeldTapCopy()
{
    if (difference) difference->releaseHeldCopy();
}

}  // namespace velorin
