#include "engine/FrameWork.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "chain/ChainInstance.h"
#include "chain/ProcessingChain.h"
#include "core/AlignedAlloc.h"
#include "core/AssertLog.h"
#include "core/ChainJobSlot.h"
#include "core/ThreadControl.h"
#include "dsp/DisplayHistory.h"
#include "dsp/DisplayRing.h"
#include "dsp/OutputEmphasisFilter.h"
#include "dsp/RateConverter.h"
#include "dsp/SpectrumShaper.h"
#include "engine/CollectMeters.h"
#include "engine/ProcessingThread.h"

namespace velorin {

namespace {

constexpr int32_t kCollectPriority = 9;      // SCHED_FIFO
constexpr int32_t kAffinityHandOvers = 100;  // from the next hand-over on, the caller's affinity is set
// The stop waits for the lanes' last blocks in short steps: a lane ends its
// block some milliseconds after the output is written, and a 10 ms step made
// the exit wait up to that long after the last one finished.
constexpr useconds_t kStopPollUs = 200;
constexpr useconds_t kSettlePollUs = 1000;

// Empties a semaphore and posts it `count` times. Only for semaphores that
// no other thread can touch at that moment.
void resetSemaphore(sem_t* sem, int32_t count)
{
    while (sem_trywait(sem) == 0) {}
    for (int32_t i = 0; i < count; ++i) sem_post(sem);
}

// Interleaved two-channel frames into two channel rows; the rows and the
// frames do not overlap, so the loop vectorises without a check.
void splitFrames(const float* __restrict frames, int32_t count, float* __restrict left,
                 float* __restrict right)
{
    for (int32_t k = 0; k < count; ++k) {
        left[k] = frames[2 * k];
        right[k] = frames[2 * k + 1];
    }
}

// True when all count floats are +0 (the bits, so -0 and NaN are not).
bool allPositiveZero(const float* values, int32_t count)
{
    uint32_t bits = 0;
    for (int32_t k = 0; k < count; ++k) bits |= std::bit_cast<uint32_t>(values[k]);
    return bits == 0;
}

// The first channel of interleaved frames into a row.
void firstChannelOfFrames(const float* __restrict frames, int32_t count, float* __restrict row)
{
    for (int32_t k = 0; k < count; ++k) row[k] = frames[2 * k];
}

}  // namespace

std::atomic<FrameWork::CompositeTap> FrameWork::compositeTap{nullptr};
thread_local FrameWork::CompositePlace FrameWork::compositePlace;

FrameWork::FrameWork(const AffinitySetting* affinitySetting)
    : collectThread(
          0, "CollectThread<Normal>", [this] { CollectThread(true); }, false, true, false)
{
    // The rings and the collect scratch lie in the zeroed storage of
    // createFrameWork: their pages are cleared as they are first used.

    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&collectMutex, &attributes);
    pthread_mutexattr_destroy(&attributes);

    affinity = affinitySetting;
    collectThread.affinity = affinitySetting;
    blockCounter = 0;

    laneCount = 1;
    blockParams = BlockParameters();
    inFlightParams = blockParams;
    outputMode = 2;

    for (sem_t& sem : laneCollectSemaphores) sem_init(&sem, 0, 0);

    loudnessMeter = LiveLoudnessMeter::create();
    lanes[0] = ProcessingThread::create(this, 0);

    collectThread.start();
    collectThread.setPriority(kCollectPriority);

    switches = FrameSwitches();
}

FrameWork::~FrameWork()
{
    finishLaneBuilds();
    for (ProcessingThread*& lane : lanes) {
        ProcessingThread::destroy(lane);
        lane = nullptr;
    }
    for (sem_t& sem : laneCollectSemaphores) sem_destroy(&sem);

    delete spectrumShaper;
    spectrumShaper = nullptr;
    for (OutputEmphasisFilter*& filter : outputEmphasis) {
        delete filter;
        filter = nullptr;
    }
    free(outputEmphasisSettings);
    outputEmphasisSettings = nullptr;
    LiveLoudnessMeter::destroy(loudnessMeter);
    loudnessMeter = nullptr;

    pthread_mutex_destroy(&collectMutex);
    // The collect thread object goes with the members.
}

FrameWork* createFrameWork(const AffinitySetting* affinity)
{
    void* storage = allocAligned64Zeroed(static_cast<int32_t>(sizeof(FrameWork)));
    if (!storage) return nullptr;
    return ::new (storage) FrameWork(affinity);
}

void destroyFrameWork(FrameWork* framework)
{
    if (!framework) return;
    if (!framework->stopped) framework->stop();
    framework->~FrameWork();
    free(framework);
}

ProcessingThread* FrameWork::createLane(int32_t index)
{
    lanes[index] = ProcessingThread::create(this, index);
    return lanes[index];
}

void FrameWork::createMissingLanes(int32_t count)
{
    // A lane's buffers and scratch pool are large: built one after the other
    // by the frame loop they would hold it up for each lane in turn, so every
    // missing lane is built on a helper thread at once (only when the lane
    // count grows, never per block). A lane that cannot be built here is
    // tried again when its turn comes, as before.
    std::thread helpers[kMaxLanes];
    const int32_t n = std::min(count, kMaxLanes);
    for (int32_t i = 1; i < n; ++i) {
        if (lanes[i]) continue;
        try {
            helpers[i] = std::thread([this, i] { lanes[i] = ProcessingThread::create(this, i); });
        } catch (const std::system_error&) {
            break;
        }
    }
    for (std::thread& helper : helpers) {
        if (helper.joinable()) helper.join();
    }
}

namespace {

// Maps the pages of a block that starts zeroed, keeping its contents: in
// one call where the kernel can, else by writing the zeros once.
void mapZeroedPages(float* block, size_t floats)
{
    const size_t bytes = floats * sizeof(float);
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    if (page != 0 && (page & (page - 1)) == 0) {
        const uintptr_t first = (start + page - 1) & ~(page - 1);
        const uintptr_t last = (start + bytes) & ~(page - 1);
        if (last > first && madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0) {
            memset(block, 0, first - start);
            memset(reinterpret_cast<void*>(last), 0, start + bytes - last);
            return;
        }
    }
    memset(block, 0, bytes);
}

}  // namespace

void FrameWork::useNormalPriorities()
{
    setRealtimePriorities(false);
    setNormalPriority(collectThread.handle.load());
    for (ProcessingThread* lane : lanes) {
        if (lane) setNormalPriority(lane->handle.load());
    }
}

void FrameWork::buildLanesAhead(int32_t count)
{
    if (!chain) return;
    if (!ringMapper.joinable() && programFramesWritten == 0 && inputWritePos == 0) {
        try {
            // The second input ring is left out: the block form of the
            // frame loop (file processing) never writes it while the
            // second input is silent, and its untouched pages read as the
            // zeros it holds.
            ringMapper = std::thread([this] {
                mapZeroedPages(inputRing, 2 * kRingFrames);
                for (int32_t ring = 2; ring < kOutputRingCount; ++ring)
                    mapZeroedPages(outputRings[ring], 2 * kRingFrames);
            });
        } catch (const std::system_error&) {
            // The pages are mapped as the blocks first reach them.
        }
    }
    const int32_t n = std::min(count, kMaxLanes);
    for (int32_t i = 1; i < n; ++i) {
        if (lanes[i] || laneBuilders[i].joinable()) continue;
        try {
            laneBuilders[i] = std::thread([this, i] {
                builtLanes[i] = ProcessingThread::create(this, i);
                if (!builtLanes[i]) return;
                try {
                    builtRecords[i] = ChainInstance::create(chain, i);
                } catch (const std::exception&) {
                    // The lane builds its record at its first block, as it
                    // does when it was not built ahead.
                }
            });
        } catch (const std::system_error&) {
            // No thread: this lane is built when the first blocks need it.
            break;
        }
    }
}

void FrameWork::finishLaneBuilds()
{
    if (ringMapper.joinable()) ringMapper.join();
    for (int32_t i = 0; i < kMaxLanes; ++i) {
        if (laneBuilders[i].joinable()) laneBuilders[i].join();
        if (ProcessingThread* built = builtLanes[i]) {
            builtLanes[i] = nullptr;
            if (lanes[i])
                ProcessingThread::destroy(built);
            else
                lanes[i] = built;
        }
        if (builtRecords[i] && chain && !chain->lanes[i]) chain->lanes[i] = std::move(builtRecords[i]);
        builtRecords[i].reset();
    }
}

void FrameWork::restartLane(ProcessingThread* lane)
{
    lane->restartPending = false;
    lane->blockFailed = false;
    // The ended thread is joined before its handle is replaced.
    const pthread_t ended = lane->handle.load();
    if (ended != 0) pthread_join(ended, nullptr);
    lane->handle = 0;
    lane->start();
    lane->setPriority(kLanePriority);
}

void FrameWork::processFrame(float* frame, const float* second)
{
    // Stopped: no block is handed over (the lanes' semaphores are no longer
    // served) and the frame is left as it is.
    if (frameworkStop.load(std::memory_order_relaxed)) return;
    const int32_t n = blockParams.channels;
    float* in = inputRing + 2 * inputWritePos;
    float* in2 = secondInputRing + 2 * inputWritePos;
    const bool secondSilent = n >= 2 && allPositiveZero(second, 2);
    // A silent second input is not written into a ring that holds nothing
    // else: its pages stay untouched, as in the block form.
    const bool writeSecond = !secondSilent || silentSecondFrames < kRingFrames;
    if (n >= 1) {
        in[0] = frame[0];
        if (writeSecond) in2[0] = second[0];
    }
    if (n >= 2) {
        in[1] = frame[1];
        if (writeSecond) in2[1] = second[1];
    }
    if (secondSilent)
        silentSecondFrames = std::min(silentSecondFrames + 1, kRingFrames);
    else
        silentSecondFrames = 0;
    if (++inputWritePos >= kRingFrames) inputWritePos = 0;
    if (framesUntilEnd > 0) --framesUntilEnd;

    if (++framesSinceBlock >= inFlightParams.ioLength - inFlightParams.ioOverlap) handOverBlock();

    if (frameworkStop.load(std::memory_order_relaxed)) return;

    readOutputFrames(frame, 1, n);
}

void FrameWork::processFrames(float* frames, int32_t count)
{
    int32_t f = 0;
    while (f < count) {
        if (frameworkStop.load(std::memory_order_relaxed)) return;
        const int32_t n = blockParams.channels;
        const int32_t toHandOver = framesToHandOver();
        const int32_t run = std::min({count - f, toHandOver, kRingFrames - inputWritePos});
        float* src = frames + 2 * f;
        float* in = inputRing + 2 * inputWritePos;
        float* in2 = secondInputRing + 2 * inputWritePos;
        if (n >= 2) {
            memcpy(in, src, static_cast<size_t>(run) * 2 * sizeof(float));
            // The second input is silent here: a ring that holds nothing else
            // is not written again.
            if (silentSecondFrames < kRingFrames) {
                memset(in2, 0, static_cast<size_t>(run) * 2 * sizeof(float));
                silentSecondFrames = std::min(silentSecondFrames + run, kRingFrames);
            }
        } else if (n == 1) {
            for (int32_t k = 0; k < run; ++k) {
                in[2 * k] = src[2 * k];
                in2[2 * k] = 0.0f;
            }
            silentSecondFrames = 0;
        }
        inputWritePos += run;
        if (inputWritePos >= kRingFrames) inputWritePos = 0;
        if (framesUntilEnd >= 0) framesUntilEnd = std::max<int64_t>(framesUntilEnd - run, 0);
        framesSinceBlock += run;
        if (run < toHandOver) {
            readOutputFrames(src, run, n);
        } else {
            // The last frame of the run completes a block: the frames before
            // it read the output as it stands, the last one after the hand-over.
            readOutputFrames(src, run - 1, n);
            handOverBlock();
            if (frameworkStop.load(std::memory_order_relaxed)) return;
            readOutputFrames(src + 2 * (run - 1), 1, n);
        }
        f += run;
    }
}

void FrameWork::readOutputFrames(float* frames, int32_t count, int32_t n)
{
    switch (outputMode) {
    case 1:
        if (n == 2) {
            std::fill(frames, frames + 2 * static_cast<ptrdiff_t>(count), 0.0f);
        } else if (n >= 1) {
            for (int32_t k = 0; k < count; ++k) frames[2 * k] = 0.0f;
        }
        break;
    case 2: {
        int32_t k = 0;
        while (k < count) {
            if (readHeld && programReadFrame >= programEndFrame) {
                if (n >= 1) frames[2 * k] = outputGain * 0.0f;
                if (n >= 2) frames[2 * k + 1] = outputGain * 0.0f;
                ++k;
                continue;
            }
            int32_t run = std::min(count - k, kRingFrames - outputReadPos[kProgramOutputRing]);
            if (readHeld)
                run = static_cast<int32_t>(std::min<int64_t>(run, programEndFrame - programReadFrame));
            const float* out = outputRings[kProgramOutputRing] + 2 * outputReadPos[kProgramOutputRing];
            const float g = outputGain;
            float* to = frames + 2 * k;
            if (n >= 2) {
                // Both channels: one flat loop over the run's floats.
                for (int32_t i = 0; i < 2 * run; ++i) to[i] = g * out[i];
            } else if (n == 1) {
                for (int32_t i = 0; i < run; ++i) to[2 * i] = g * out[2 * i];
            }
            outputReadPos[kProgramOutputRing] += run;
            if (outputReadPos[kProgramOutputRing] >= kRingFrames) outputReadPos[kProgramOutputRing] = 0;
            programReadFrame += run;
            k += run;
        }
        finishOutputFrames(frames, count, n);
        break;
    }
    default: break;
    }
}

void FrameWork::finishOutputFrames(float* frames, int32_t count, int32_t n)
{
    if (n < 1 || count <= 0) return;
    const int32_t unheard = static_cast<int32_t>(std::min<int64_t>(droppedLimiterFrames, count));
    droppedLimiterFrames -= unheard;
    const int32_t heard =
        heardLimiterFrames < 0 ? count : static_cast<int32_t>(std::min<int64_t>(heardLimiterFrames, count));
    if (heardLimiterFrames >= 0) heardLimiterFrames -= heard;
    const bool limit = truePeakLimitOn != 0;
    const bool dc = outputDcRemoval != 0;
    if (!limit && !dc) {
        truePeakLimiterRunning = false;
        return;
    }
    truePeakLimiter.setSampleRate(outputRate);
    if (dc) {
        truePeakLimiter.setDcCorner(outputDcCornerHz);
        truePeakLimiter.removeDc(frames, count, n);
    }
    if (limit) {
        // Switched on: the delay starts from silence.
        if (!truePeakLimiterRunning) truePeakLimiter.reset();
        // Frames whose own output is dropped reach the limiter as silence:
        // only the look-ahead of the first frames kept reads them.
        if (unheard > 0) std::fill(frames, frames + 2 * static_cast<ptrdiff_t>(unheard), 0.0f);
        // So do the frames after the last one kept: only the look-ahead of
        // the last frames kept reads them.
        if (heard < count)
            std::fill(frames + 2 * static_cast<ptrdiff_t>(heard), frames + 2 * static_cast<ptrdiff_t>(count), 0.0f);
        truePeakLimiter.process(frames, count, n, truePeakCeilingDb);
    }
    truePeakLimiterRunning = limit;
}

int64_t FrameWork::limiterFramesFor(int64_t outputFrames) const
{
    // Of the frames the true-peak limit takes in from now on, those that
    // come out within the run's next `outputFrames`: the per-sample entry
    // puts out each frame one frame late, and the limit delays it by its
    // look-ahead.
    return std::max<int64_t>(outputFrames - TruePeakLimiter::latencyFor(outputRate) - 1, 0);
}

void FrameWork::dropLeadingOutput(int64_t frames)
{
    droppedLimiterFrames = limiterFramesFor(frames);
    // A run starts: its end is not known yet.
    heardLimiterFrames = -1;
}

void FrameWork::keepOutputFrames(int64_t frames)
{
    heardLimiterFrames = limiterFramesFor(frames);
}

void FrameWork::endAfterFrames(int64_t frames)
{
    framesUntilEnd = std::max<int64_t>(frames, 0);
}

bool FrameWork::blockUnread() const
{
    if (framesUntilEnd < 0 || laneCount < 2 || laneCount != rotationLaneCount) return false;
    // A block handed now is read from the hand-over (lanes - 1) later on.
    // framesUntilEnd counts the frames after this one: with an unchanged hop
    // that many frames bring framesUntilEnd / hop more hand-overs.
    const int32_t hop = inFlightParams.ioLength - inFlightParams.ioOverlap;
    if (hop <= 0 || blockParams.ioLength - blockParams.ioOverlap != hop) return false;
    return framesUntilEnd / hop < rotationLaneCount - 1;
}

void FrameWork::handOverBlock()
{
    blockStartPos = inputWritePos - inFlightParams.ioLength;
    while (blockStartPos < 0) blockStartPos += kRingFrames;

    // Blocks flow only once the chain exists: a lane or the collect step
    // that met a block without a chain could not release it.
    if (!chain) {
        framesSinceBlock = 0;
        return;
    }

    if (blockUnread()) {
        // No one reads this block: the lane gets none, the rotation moves
        // on, and the read goes on from the next lane's collected block.
        ++blocksLeftOut;
        framesSinceBlock = 0;
        currentLane = currentLane + 1 < rotationLaneCount ? currentLane + 1 : 0;
        readFromNextLane();
        return;
    }

    if (currentLane == 0 && laneCount > 1 && !lanes[std::min(laneCount, kMaxLanes) - 1])
        createMissingLanes(laneCount);
    ProcessingThread* lane = lanes[currentLane];
    if (!lane) lane = createLane(currentLane);
    if (!lane) {
        // No memory for the lane: the block is dropped and the slot tried
        // again at the next hop.
        framesSinceBlock = 0;
        return;
    }

    if (lane->restartPending.load()) restartLane(lane);

    const bool inlineMode = currentLane == 0 && laneCount == 0;
    if (currentLane == 0) settleLaneZero(inlineMode);
    if (!inlineMode) {
        semWaitReporting(&lane->inputFree);
        // A block that failed while this wait was under way has set
        // restartPending before releasing its input.
        if (lane->restartPending.load()) restartLane(lane);
    }

    if (!frameworkStop.load()) {
        lane->params = inFlightParams;
        lane->handedSnapshot.copyFrom(chain->snapshot);
        readRecord(lane->handedControl, chain->control);
        if (currentLane == 0) rotationLaneCount = laneCount;
        lane->rotationCount = rotationLaneCount;
        copyBlockInto(lane);
        lane->outputPosition = blockStartPos;
        lane->progressRow = blockCounter;
        chain->openProgressRow(blockCounter);
        stampDisplayRings();
        blockCounter = (blockCounter + 1) % kBlockRows;
        lane->blockPending = true;
        if (inlineMode) {
            runInline(lane);
        } else {
            doneOwed[currentLane] = true;
            ++threadedBlocksHanded;
            sem_post(&lane->blockReady);
        }
        framesSinceBlock = 0;
        currentLane = currentLane + 1 < rotationLaneCount ? currentLane + 1 : 0;
        if (!lanes[currentLane]) createLane(currentLane);
    }

    if (++handOverCount > kAffinityHandOvers) {
        handOverCount = kAffinityHandOvers + 1;
        // Re-applied only when the setting changed: the hand-over path makes
        // no system call per block otherwise.
        if (affinity) applyAffinitySetting(pthread_self(), *affinity, &callerAffinity);
    }

    readFromNextLane();
}

void FrameWork::readFromNextLane()
{
    // The lane that gets the next block must have had its previous block
    // collected. In inline mode nothing is owed, except by a threaded block
    // of lane 0 still in flight at the switch.
    ProcessingThread* next = lanes[currentLane];
    if (next && doneOwed[currentLane]) {
        semWaitReporting(&next->done);
        doneOwed[currentLane] = false;
    }

    if (frameworkStop.load()) return;
    if (next) {
        // A lane without a collected block of this rotation (it joined the
        // rotation, or its positions are older than the ones in use) would
        // send the read back to output already played: the positions are
        // kept and only finished output is read on.
        if (next->programReadFrame >= programReadFrame) {
            memcpy(outputReadPos, next->outputReadPos, sizeof outputReadPos);
            programReadFrame = next->programReadFrame;
            programEndFrame = next->programEndFrame;
            readHeld = false;
        } else {
            readHeld = true;
        }
    }
    inFlightParams = blockParams;
}

void FrameWork::copyBlockInto(ProcessingThread* lane)
{
    // A block longer than the lane's input buffers is cut to them (the
    // lane's conversions refuse such a block).
    const int32_t length = std::min(inFlightParams.ioLength, kIoBlockStride);
    const int32_t channels = inFlightParams.channels;
    if (channels <= 0 || length <= 0) return;
    float* left = lane->ioInput;
    float* right = lane->ioInput + kIoBlockStride;
    float* left2 = lane->ioSecondInput;
    float* right2 = lane->ioSecondInput + kIoBlockStride;
    // A block whose second input is known silent, for a lane whose second
    // rows are silent already, moves only its first input.
    const bool silentBlock = channels >= 2 && silentSecondFrames >= length;
    const bool keepSecondRows = silentBlock && lane->secondInputSilent;
    bool secondSilent = true;
    int32_t pos = blockStartPos;
    int32_t i = 0;
    while (i < length) {
        const int32_t run = std::min(length - i, kRingFrames - pos);
        const float* src = inputRing + 2 * pos;
        const float* src2 = secondInputRing + 2 * pos;
        if (channels >= 2) {
            splitFrames(src, run, left + i, right + i);
            // The second input is mostly silence: rows that hold it already
            // (from the lane's last block) are left as they are, so that the
            // lane's cached copies stay valid; other rows are cleared.
            if (keepSecondRows) {
            } else if (silentBlock || allPositiveZero(src2, 2 * run)) {
                if (!allPositiveZero(left2 + i, run)) std::fill(left2 + i, left2 + i + run, 0.0f);
                if (!allPositiveZero(right2 + i, run)) std::fill(right2 + i, right2 + i + run, 0.0f);
            } else {
                splitFrames(src2, run, left2 + i, right2 + i);
                secondSilent = false;
            }
        } else {
            firstChannelOfFrames(src, run, left + i);
            firstChannelOfFrames(src2, run, left2 + i);
            secondSilent = false;
        }
        i += run;
        pos += run;
        if (pos >= kRingFrames) pos = 0;
    }
    // Rows beyond this block's length keep what they held: only a whole
    // silent block of full length leaves the lane's rows known silent.
    lane->secondInputSilent = secondSilent && (lane->secondInputSilent || length == kIoBlockStride);
}

void FrameWork::stampDisplayRings()
{
    DisplayHistory* history = displayHistory;
    if (!history || displayReaders != DisplayReaders::Viewers) return;
    DisplayRing* const rings[] = {history->rings().entryTilt[2], history->rings().entryTilt[0],
                                  history->rings().inputRaw[0],  history->rings().inputA[0],
                                  history->rings().inputB[0],    history->rings().inputRaw[1],
                                  history->rings().inputA[1],    history->rings().inputB[1]};
    for (DisplayRing* ring : rings) {
        if (ring) ring->markSlot(blockCounter);
    }
}

void FrameWork::runInline(ProcessingThread* lane)
{
    try {
        lane->run(false);
    } catch (const std::exception&) {
        // As a lane thread would: the block is released, the failure noted,
        // and the block is still collected so that the output positions move on.
        setLastMessage(lane->name, false);
        if (!lane->recordFailure(false)) lastMessageCount.fetch_add(1);
        try {
            CollectThread(false);
        } catch (const std::exception&) {}
    }
}

void FrameWork::settleLaneZero(bool inlineMode)
{
    if (inlineMode == laneZeroInline) return;
    ProcessingThread* lane = lanes[0];
    if (inlineMode) {
        // Into inline operation: the inline collection must not overtake a
        // threaded block, so every threaded block (lane 0's last one too) is
        // collected first and the collect thread is back waiting for lane 0.
        if (doneOwed[0]) {
            semWaitReporting(&lane->done);
            doneOwed[0] = false;
        }
        while (threadedBlocksCollected.load() < threadedBlocksHanded && !frameworkStop.load())
            usleep(kSettlePollUs);
        while ((lane->busy.load() || lane->blockPending.load()) && !frameworkStop.load())
            usleep(kSettlePollUs);
    } else {
        // Back to the lane's thread: inline blocks posted inputFree without a
        // wait and left done alone; both go back to their starting values.
        resetSemaphore(&lane->inputFree, 1);
        resetSemaphore(&lane->done, 0);
        doneOwed[0] = false;
    }
    laneZeroInline = inlineMode;
}

void FrameWork::stop()
{
    finishLaneBuilds();
    stopped = true;
    for (ProcessingThread* lane : lanes) {
        if (!lane) continue;
        while (lane->blockPending.load() || lane->busy.load()) usleep(kStopPollUs);
    }
    for (ProcessingThread* lane : lanes) {
        if (lane) lane->stopRequested.exchange(true);
    }
    collectThread.stopRequested.exchange(true);
    frameworkStop = true;
    for (sem_t& sem : laneCollectSemaphores) sem_post(&sem);
    for (ProcessingThread* lane : lanes) {
        if (lane) lane->stop();
    }
    collectThread.stop();
}

}  // namespace velorin
