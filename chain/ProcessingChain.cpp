#include "chain/ProcessingChain.h"

#include <cstring>

#include "chain/ChainChannelThread.h"
#include "chain/ChainInstance.h"
#include "chain/LongSampleRingModule.h"
#include "chain/SampleRingModule.h"
#include "clipping/AdvancedClipper.h"
#include "clipping/CompositeClipper.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/EmphasisSettings.h"
#include "dsp/EndEmphasisFilter.h"
#include "dsp/FftProcessor.h"
#include "modules/bs412/LevelHistory.h"
#include "modules/fftdynamics/WidebandCompressor.h"
#include "modules/input/AnalFmDeModule.h"
#include "modules/input/FmHissRemover.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/BandEngine.h"
#include "dynamics/MultibandDynamics.h"
#include "modules/spectral/StftLimiterModule.h"
#include "modules/stages/Agc.h"
#include "modules/stages/BassAgc.h"
#include "modules/stages/FinalLimiter.h"
#include "modules/stages/LimiterStage.h"
#include "modules/stages/PreemphasisLimiter.h"
#include "framework/base/ChainJobSlot.h"
#include "framework/base/LaneWaitProbe.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/Delossifier.h"
#include "modules/restoration/Dequantizer.h"
#include "modules/spectral/Dehummer.h"
#include "modules/spectral/SpectralWorker.h"
#include "modules/spectral/SpectrumHistoryRing.h"
#include "dsp/PhaseRotator.h"
#include "modules/fftdynamics/NoiseGate.h"
#include "modules/fftdynamics/OldMultiband.h"
#include "modules/bass/BassBoost.h"
#include "modules/bass/BassClipper.h"
#include "modules/bass/Basstardizer.h"
#include "modules/stereo/BrillianceModule.h"
#include "modules/bass/BassExciter.h"
#include "modules/phase/LowLatencyPhaseRotator.h"
#include "modules/phase/PhaseDelay.h"
#include "modules/restoration/Bandpass.h"
#include "modules/restoration/FftEqualizer.h"
#include "modules/restoration/TrueBass.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "modules/stereo/ReverbProtection.h"
#include "modules/stereo/HighsExciter.h"
#include "modules/stereo/StereoDelay.h"
#include "modules/stereo/StereoReverb.h"

namespace velorin {

ProcessingChain::ProcessingChain(const AffinitySetting* affinityTableIn, bool lowLatencyIn,
                                 ProcessorSettings* settingsIn, DisplayHistory* displayHistoryIn)
    : affinityTable(affinityTableIn), lowLatency(lowLatencyIn), settings(settingsIn), displayHistory(displayHistoryIn)
{
    workMemory.allocate(false);
    jobTable = kChainJobs;
    jobTableSize = kChainJobCount;

    for (int32_t slot = 0; slot < kProgressSlots; ++slot) {
        for (int32_t row = 0; row < kProgressRows; ++row) {
            sem_init(&progressSignal[row][slot], 0, 0);
            progress[row][slot].store(-1);
        }
        // The first block (row 0) finds its predecessor finished.
        progress[kProgressRows - 1][slot].store(kProgressFinished);
        sem_post(&progressSignal[kProgressRows - 1][slot]);
    }

    memset(encoderTables, 0, sizeof(encoderTables));
}

ProcessingChain::~ProcessingChain()
{
    stopLanes();
    for (int32_t row = 0; row < kProgressRows; ++row) {
        for (int32_t slot = 0; slot < kProgressSlots; ++slot)
            sem_destroy(&progressSignal[row][slot]);
    }
    workMemory.release();
}

void ProcessingChain::postProgress(int32_t lane, int32_t value, int32_t slot)
{
    const int32_t row = laneRow[lane];
    if (value == kProgressFinished)
        progress[(row + kProgressRows - 1) % kProgressRows][slot].store(0, std::memory_order_release);
    progress[row][slot].store(value, std::memory_order_release);
    sem_post(&progressSignal[row][slot]);
    if (LaneWaitProbe::enabled())
        LaneWaitProbe::recordPost(lane, slot, value);
}

void ProcessingChain::waitProgress(int32_t lane, int32_t after, int32_t then, int32_t slot)
{
    const int32_t previous = (laneRow[lane] + kProgressRows - 1) % kProgressRows;
    const bool probed = LaneWaitProbe::enabled();
    const int64_t waitStart = probed ? LaneWaitProbe::now() : 0;
    // Surplus posts only wake the waiter early; it reads the value again.
    while (progress[previous][slot].load(std::memory_order_acquire) <= after)
        semWaitReporting(&progressSignal[previous][slot]);
    if (probed)
        LaneWaitProbe::recordProgressWait(lane, slot, after, LaneWaitProbe::now() - waitStart);
    if (then != kWaitOnly)
        postProgress(lane, then, slot);
}

void ProcessingChain::copyProgress(int32_t lane, int32_t from, int32_t to)
{
    const int32_t row = laneRow[lane];
    progress[row][to].store(progress[row][from].load(std::memory_order_acquire), std::memory_order_release);
}

void ProcessingChain::openProgressRow(int32_t row)
{
    if (row < 0 || row >= kProgressRows)
        return;
    for (int32_t slot = 0; slot < kProgressSlots; ++slot)
        progress[row][slot].store(-1, std::memory_order_release);
}

void ProcessingChain::releaseProgressWaits()
{
    for (int32_t row = 0; row < kProgressRows; ++row) {
        for (int32_t slot = 0; slot < kProgressSlots; ++slot) {
            progress[row][slot].store(kProgressFinished, std::memory_order_release);
            sem_post(&progressSignal[row][slot]);
        }
    }
}

void ProcessingChain::stopLanes()
{
    if (lanesStopped)
        return;
    lanesStopped = true;

    releaseProgressWaits();

    // A worker whose thread never started can't answer; it is not waited for.
    auto runningWorker = [this](int32_t lane) -> ChainChannelThread* {
        ChainInstance* record = lanes[lane].get();
        if (!record || !record->workers[1] || record->workers[1]->handle.load() == 0)
            return nullptr;
        return record->workers[1].get();
    };

    for (int32_t lane = 0; lane < kLanes; ++lane) {
        if (ChainChannelThread* worker = runningWorker(lane))
            worker->stopRequested.exchange(true);
    }
    stopping.store(true);
    for (int32_t lane = 0; lane < kLanes; ++lane) {
        if (ChainChannelThread* worker = runningWorker(lane))
            sem_post(&worker->slot().jobPosted);
    }
    for (int32_t lane = 0; lane < kLanes; ++lane) {
        if (ChainChannelThread* worker = runningWorker(lane))
            semWaitReporting(&worker->slot().jobDone);
    }

    currentHardLimiter = nullptr;
    currentClipper = nullptr;
    publishedHoleFiller = nullptr;

    for (AlignedPtr<ChainInstance>& record : lanes) {
        if (!record)
            continue;
        if (record->workers[1])
            record->workers[1]->stop();
        record.reset();  // the slot is cleared before the record goes
    }
}

}  // namespace velorin
