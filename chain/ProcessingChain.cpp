#include "chain/ProcessingChain.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "chain/ChainChannelThread.h"
#include "chain/ChainInstance.h"
#include "chain/LongSampleRingModule.h"
#include "chain/SampleRingModule.h"
#include "clipping/AdvancedClipper.h"
#include "clipping/CompositeClipper.h"
#include "core/ChainJobSlot.h"
#include "core/CpuFeatures.h"
#include "core/LaneWaitProbe.h"
#include "dsp/DisplayHistory.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/EmphasisSettings.h"
#include "dsp/EndEmphasisFilter.h"
#include "dsp/FftProcessor.h"
#include "dsp/PhaseRotator.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/BandEngine.h"
#include "dynamics/MultibandDynamics.h"
#include "modules/bass/BassBoost.h"
#include "modules/bass/BassClipper.h"
#include "modules/bass/BassExciter.h"
#include "modules/bass/Basstardizer.h"
#include "modules/bs412/LevelHistory.h"
#include "modules/fftdynamics/NoiseGate.h"
#include "modules/fftdynamics/OldMultiband.h"
#include "modules/fftdynamics/WidebandCompressor.h"
#include "modules/input/AnalFmDeModule.h"
#include "modules/input/FmHissRemover.h"
#include "modules/phase/LowLatencyPhaseRotator.h"
#include "modules/phase/PhaseDelay.h"
#include "modules/restoration/Bandpass.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/Delossifier.h"
#include "modules/restoration/Dequantizer.h"
#include "modules/restoration/FftEqualizer.h"
#include "modules/restoration/TrueBass.h"
#include "modules/spectral/Dehummer.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "modules/spectral/SpectralWorker.h"
#include "modules/spectral/SpectrumHistoryRing.h"
#include "modules/spectral/StftLimiterModule.h"
#include "modules/stages/Agc.h"
#include "modules/stages/BassAgc.h"
#include "modules/stages/FinalLimiter.h"
#include "modules/stages/LimiterStage.h"
#include "modules/stages/PreemphasisLimiter.h"
#include "modules/stereo/BrillianceModule.h"
#include "modules/stereo/HighsExciter.h"
#include "modules/stereo/ReverbProtection.h"
#include "modules/stereo/StereoDelay.h"
#include "modules/stereo/StereoReverb.h"

namespace velorin {

ProcessingChain::ProcessingChain(const AffinitySetting* affinityTableIn, bool lowLatencyIn,
                                 ProcessorSettings* settingsIn, DisplayHistory* displayHistoryIn)
    : affinityTable(affinityTableIn)
    , lowLatency(lowLatencyIn)
    , settings(settingsIn)
    , displayHistory(displayHistoryIn)
{
    workMemory.allocate(false);
    jobTable = kChainJobs;
    jobTableSize = kChainJobCount;
    usableProcessors = usableProcessorCount();
    // The goniometer of the stereo after repair shows the block as the
    // phase repair left it (the stage writes its pair in block order).
    // The display taps (equaliser and band-graph spectra, the phase-rotation
    // waves) write the history's ring table, slot for slot.
    if (displayHistory) {
        for (int32_t c = 0; c < 2; ++c)
            displayLinks.pairedRings[kRepairedStereoPair * 2 + c] =
                displayHistory->rings().goniometerRings[1][c];
        displayLinks.displayTaps = displayHistory->rings().ringArray;
    }

    for (int32_t slot = 0; slot < kProgressSlots; ++slot) {
        for (int32_t row = 0; row < kProgressRows; ++row) progress[row][slot].value.store(-1);
        // The first block (row 0) finds its predecessor finished.
        progress[kProgressRows - 1][slot].value.store(kProgressFinished);
    }

    memset(encoderTables, 0, sizeof(encoderTables));
}

ProcessingChain::~ProcessingChain()
{
    stopLanes();
    workMemory.release();
}

namespace {

using ProgressCell = ProcessingChain::ProgressCell;

void futexWait(std::atomic<int32_t>& word, int32_t expected)
{
    // Returns at a wake-up, a signal or when the word no longer holds the
    // value; the caller reads the value again in every case.
    syscall(SYS_futex, reinterpret_cast<int32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWakeAll(std::atomic<int32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<int32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

// Stores the value and wakes the cell's sleepers when it lets one of them
// through. The store and the reads of the waiters' values are sequentially
// consistent, as are a waiter's entry of its value and its read of the cell
// (waitInCell): either the store sees the waiter's value, or the waiter sees
// the stored value before it sleeps. A slot that this store passes is marked
// woken by exchange, so that only the first passing store of a sleep calls
// the kernel; a slot that changed under the exchange is woken all the same.
void storeAndWake(ProgressCell& cell, int32_t value)
{
    cell.value.store(value, std::memory_order_seq_cst);
    bool wake = cell.unslotted.load(std::memory_order_seq_cst) > 0;
    for (int32_t k = 0; k < ProgressCell::kWaiterSlots; ++k) {
        int32_t waiting = cell.waitingFor[k].load(std::memory_order_seq_cst);
        if (waiting >= value) continue;  // free, woken already, or not passed
        if (cell.waitingFor[k].compare_exchange_strong(waiting, ProgressCell::kWokenWaiter,
                                                       std::memory_order_seq_cst) ||
            waiting < value)
            wake = true;
    }
    if (wake) {
        cell.wakeCalls.fetch_add(1, std::memory_order_relaxed);
        futexWakeAll(cell.value);
    }
}

// Waits until the cell's value exceeds after.
void waitInCell(ProgressCell& cell, int32_t after)
{
    if (cell.value.load(std::memory_order_acquire) > after) return;
    int32_t slot = -1;
    for (int32_t k = 0; k < ProgressCell::kWaiterSlots; ++k) {
        int32_t free = ProgressCell::kNoWaiter;
        if (cell.waitingFor[k].compare_exchange_strong(free, after, std::memory_order_seq_cst)) {
            slot = k;
            break;
        }
    }
    if (slot < 0) cell.unslotted.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
        const int32_t seen = cell.value.load(std::memory_order_seq_cst);
        if (seen > after) break;
        futexWait(cell.value, seen);
        if (cell.value.load(std::memory_order_seq_cst) > after) break;
        // Not through yet (a wake-up for the other waiter of the cell, or a
        // return without one): the slot may have been marked woken, so the
        // value goes back in before the cell is read again.
        if (slot >= 0) cell.waitingFor[slot].store(after, std::memory_order_seq_cst);
    }
    if (slot >= 0)
        cell.waitingFor[slot].store(ProgressCell::kNoWaiter, std::memory_order_release);
    else
        cell.unslotted.fetch_sub(1, std::memory_order_release);
}

}  // namespace

void ProcessingChain::postProgress(int32_t lane, int32_t value, int32_t slot)
{
    const int32_t row = laneRow[lane];
    if (value == kProgressFinished)
        progress[(row + kProgressRows - 1) % kProgressRows][slot].value.store(0, std::memory_order_release);
    storeAndWake(progress[row][slot], value);
    if (LaneWaitProbe::enabled()) LaneWaitProbe::recordPost(lane, slot, value);
}

void ProcessingChain::waitProgress(int32_t lane, int32_t after, int32_t then, int32_t slot)
{
    const int32_t previous = (laneRow[lane] + kProgressRows - 1) % kProgressRows;
    const bool probed = LaneWaitProbe::enabled();
    const int64_t waitStart = probed ? LaneWaitProbe::now() : 0;
    waitInCell(progress[previous][slot], after);
    if (probed) LaneWaitProbe::recordProgressWait(lane, slot, after, LaneWaitProbe::now() - waitStart);
    if (then != kWaitOnly) postProgress(lane, then, slot);
}

void ProcessingChain::copyProgress(int32_t lane, int32_t from, int32_t to)
{
    const int32_t row = laneRow[lane];
    storeAndWake(progress[row][to], progress[row][from].value.load(std::memory_order_acquire));
}

void ProcessingChain::openProgressRow(int32_t row)
{
    if (row < 0 || row >= kProgressRows) return;
    for (int32_t slot = 0; slot < kProgressSlots; ++slot)
        progress[row][slot].value.store(-1, std::memory_order_release);
}

void ProcessingChain::releaseProgressWaits()
{
    for (int32_t row = 0; row < kProgressRows; ++row) {
        for (int32_t slot = 0; slot < kProgressSlots; ++slot) {
            progress[row][slot].value.store(kProgressFinished, std::memory_order_seq_cst);
            futexWakeAll(progress[row][slot].value);
        }
    }
}

void ProcessingChain::buildPendingLaneModules(uint8_t modules)
{
    constexpr uint8_t kAll = ChainInstance::kLateDequantizer | ChainInstance::kLateDeclipper |
                             ChainInstance::kLateClips;
    if ((modules & kAll) == kAll) lateLaneModules = false;
    for (AlignedPtr<ChainInstance>& record : lanes) {
        const uint8_t due = record ? static_cast<uint8_t>(record->lateModulesPending & modules) : 0;
        if (due != 0) record->buildLateModules(due);
    }
}

void ProcessingChain::stopLanes()
{
    if (lanesStopped) return;
    lanesStopped = true;

    releaseProgressWaits();

    // A worker whose thread never started can't answer; it is not waited for.
    auto runningWorker = [this](int32_t lane) -> ChainChannelThread* {
        ChainInstance* record = lanes[lane].get();
        if (!record || !record->workers[1] || record->workers[1]->handle.load() == 0) return nullptr;
        return record->workers[1].get();
    };

    for (int32_t lane = 0; lane < kLanes; ++lane) {
        if (ChainChannelThread* worker = runningWorker(lane)) worker->stopRequested.exchange(true);
    }
    stopping.store(true);
    for (int32_t lane = 0; lane < kLanes; ++lane) {
        if (ChainChannelThread* worker = runningWorker(lane)) sem_post(&worker->slot().jobPosted);
    }
    for (int32_t lane = 0; lane < kLanes; ++lane) {
        if (ChainChannelThread* worker = runningWorker(lane)) semWaitReporting(&worker->slot().jobDone);
    }

    currentHardLimiter = nullptr;
    currentClipper = nullptr;
    publishedHoleFiller = nullptr;

    for (AlignedPtr<ChainInstance>& record : lanes) {
        if (!record) continue;
        if (record->workers[1]) record->workers[1]->stop();
        record.reset();  // the slot is cleared before the record goes
    }
}

}  // namespace velorin
