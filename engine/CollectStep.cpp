// The collect step: the one place where a finished block leaves its lane.
// Blocks are taken strictly in lane order; each of the lane's four output
// blocks is overlap-added into its output ring, the lane learns where the
// finished samples now begin, and the lane and the frame loop are released
// before the block's metering and display feeds run.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "chain/ChainInstance.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "core/ChainJobSlot.h"
#include "core/ThreadControl.h"
#include "core/TimedLocks.h"
#include "dsp/AnalysisTables.h"
#include "dsp/RateConverter.h"
#include "engine/FrameWork.h"
#include "engine/ProcessingThread.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

constexpr int32_t kCollectMutexWaitMs = 1002;
constexpr int32_t kTablesWaitMs = 1003;

const bool wideRingAdds = wideRegistersAvailable();

}  // namespace

// Eight frames a step: the two channels interleaved by unpacking (lanes
// l0 r0 l1 r1 l4 r4 l5 r5 and l2 r2 l3 r3 l6 r6 l7 r7), the halves put in
// frame order, and each added to the ring's values with them first, as the
// one-by-one sums have them (where both are NaN the sum is the first's).
__attribute__((target("avx"))) int32_t addFramesToRingWide(float* frames, const float* left,
                                                           const float* right, int32_t count)
{
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256 l = _mm256_loadu_ps(left + k);
        const __m256 r = _mm256_loadu_ps(right + k);
        const __m256 low = _mm256_unpacklo_ps(l, r);
        const __m256 high = _mm256_unpackhi_ps(l, r);
        float* out = frames + 2 * k;
        const __m256 first = _mm256_permute2f128_ps(low, high, 0x20);
        const __m256 second = _mm256_permute2f128_ps(low, high, 0x31);
        _mm256_storeu_ps(out, addKeepingFirstWide(_mm256_loadu_ps(out), first));
        _mm256_storeu_ps(out + 8, addKeepingFirstWide(_mm256_loadu_ps(out + 8), second));
    }
    return k;
}

bool compositeOutputsRequested(const ChainInstance& record)
{
    const ChainSnapshot& s = record.snapshot;
    // A multiplex file is written (the tap is installed): the multiplex (the
    // programme alone without the stereo and RDS encoders) is formed
    // whatever route the clipping takes and at every input rate.
    const bool multiplexTapped = s.compositeMpxOn &&
                                 FrameWork::compositeTap.load(std::memory_order_relaxed) != nullptr;
    return s.compositeClipperInMpx != 0 || s.compositeDecimated != 0 || multiplexTapped;
}

bool compositeOutputsUnread(const FrameWork& fw, const ChainInstance& record)
{
    const ChainSnapshot& s = record.snapshot;
    const FrameSwitches& sw = fw.switches;
    const MeterSwitches& m = fw.metering;
    const ProcessorSettings* settings = fw.settings;
    return fw.displayReaders != DisplayReaders::Viewers && !m.liveLoudness && !m.rmsHistory &&
           !m.levelHistory && FrameWork::compositeTap.load(std::memory_order_relaxed) == nullptr &&
           s.compositeClipperInMpx == 0 && !(settings && settings->fm.enabled) && !sw.emphasis &&
           !sw.calibration && !sw.compositeGeneration;
}

bool secondOutputUnread(const FrameWork& fw)
{
    return fw.displayReaders == DisplayReaders::None && !fw.metering.levelHistory && !fw.metering.rmsHistory;
}

void holdWithinFullDeviation(float* frames, int32_t count)
{
    for (int32_t i = 0; i < 2 * count; ++i)
        frames[i] = std::clamp(frames[i], -kFullDeviation, kFullDeviation);
}

void FrameWork::CollectThread(bool threadMode)
{
    int32_t passes = 0;
    for (;;) {
        if (frameworkStop.load()) return;
        if (passes != 0 && !threadMode) return;

        if (threadMode) {
            for (;;) {
                semWaitReporting(&laneCollectSemaphores[0]);
                if (chain) break;
                if (frameworkStop.load()) return;
            }
        } else {
            while (!chain) {
                if (frameworkStop.load()) return;
            }
        }

        if (collectThread.affinity && collectThread.handle.load() != 0)
            applyAffinitySetting(collectThread.handle.load(), *collectThread.affinity,
                                 &collectThread.affinityState);
        if (frameworkStop.load()) return;

        collectLaneCount.store(laneCountInEffect.load());
        for (int32_t lane = 0; lane < std::max(collectLaneCount.load(), 1); ++lane) {
            if (!collectLane(lane, threadMode)) return;
        }
        ++passes;
    }
}

bool FrameWork::lockCollectMutex()
{
    if (tryLockMutex(&collectMutex)) return true;
    if (frameworkStop.load()) return false;
    if (lockMutexTimed(&collectMutex, kCollectMutexWaitMs)) return true;
    fputs("FrameWork::CollectThread timed out\n", stderr);
    return tryLockMutex(&collectMutex);
}

bool FrameWork::collectLane(int32_t index, bool threadMode)
{
    if (index != 0) {
        semWaitReporting(&laneCollectSemaphores[index]);
        if (frameworkStop.load()) return false;
    }

    ProcessingThread* lane = lanes[index];
    ChainInstance* record = lane ? chain->instance(index) : nullptr;
    if (!lane || !record) {
        if (threadMode) threadedBlocksCollected.fetch_add(1);
        return true;
    }

    // Held only while this lane's block is collected; released only by the
    // thread that holds it.
    const bool owned = lockCollectMutex();

    ringSpec[0] = nullptr;
    const int32_t firstRing = lane->compositeOutputsBuilt ? 0 : 2;
    const float* const sources[kOutputRingCount] = {lane->compositeOutput1, lane->compositeOutput2,
                                                    lane->ioOutput2, lane->ioOutput1};
    const AnalysisTableSpec* const geometry[kOutputRingCount] = {lane->compositeSpec, lane->compositeSpec,
                                                                 lane->ioSpec, lane->ioSpec};
    // The programme frame the block's finished output begins at (the ring
    // 3 pass below advances programFramesWritten to its end).
    const AnalysisTableSpec& programmeSpec = *geometry[kProgramOutputRing];
    const int64_t programmeFrame = programFramesWritten +
                                   (programmeSpec.frameLength - programmeSpec.overlap) - programmeSpec.hop;
    if (lane->compositeOutputsLeftOut) {
        compositeRingsStale = true;
    } else if (firstRing == 0 && compositeRingsStale) {
        clearCompositeOverlap(*geometry[0]);
        compositeRingsStale = false;
    }
    if (lane->secondOutputLeftOut) {
        secondRingStale = true;
    } else if (secondRingStale) {
        clearRingOverlap(2, *geometry[2]);
        secondRingStale = false;
    }
    for (int32_t ring = firstRing; ring < kOutputRingCount; ++ring) {
        if (ring == 2 && lane->secondOutputLeftOut) continue;
        const AnalysisTableSpec& spec = *geometry[ring];
        writeRing(ring, sources[ring], spec, lane->params.channels);
        if (ring == 0) writeMeterRing(lane->compositeMeterBuilt ? lane->compositeMeter : nullptr, spec);
        int32_t write = (outputWritePos[ring] + spec.frameLength - spec.overlap) % kRingFrames;
        if (write < 0) write += kRingFrames;
        outputWritePos[ring] = write;
        int32_t read = write - spec.hop;
        if (read < 0) read += kRingFrames;
        // The finished hop of the multiplex: the last safety that holds it
        // within full deviation, whatever the stages before could promise.
        if (ring == 0 && lane->compositeMultiplex) {
            const int32_t first = std::min(spec.hop, kRingFrames - read);
            holdWithinFullDeviation(outputRings[0] + 2 * read, first);
            holdWithinFullDeviation(outputRings[0], spec.hop - first);
        }
        lane->outputReadPos[ring] = read;
        if (ring == kProgramOutputRing) {
            programFramesWritten += spec.frameLength - spec.overlap;
            lane->programEndFrame = programFramesWritten;
            lane->programReadFrame = programFramesWritten - spec.hop;
        }
        ringHop[ring] = spec.hop;
        ringSpec[ring] = &spec;
        if (ring < 2) tapCompositeRing(ring, read, spec, programmeFrame, programmeSpec.hop);
    }

    captureCollectedBlock(lane);

    bool tablesTaken = false;
    if (threadMode) {
        bool timedOut = false;
        semWaitTimedMs(&lane->tablesLock, kTablesWaitMs, &timedOut);
        tablesTaken = !timedOut;
        sem_post(&lane->collected);
        sem_post(&lane->done);
    }

    feedCollectedBlock(lane);

    if (tablesTaken) sem_post(&lane->tablesLock);
    if (owned) pthread_mutex_unlock(&collectMutex);

    publishCollectedBlock();

    if (threadMode) threadedBlocksCollected.fetch_add(1);
    return true;
}

void FrameWork::tapCompositeRing(int32_t ring, int32_t read, const AnalysisTableSpec& spec,
                                 int64_t programmeFrame, int32_t programmeHop)
{
    const CompositeTap tap = compositeTap.load(std::memory_order_relaxed);
    if (!tap) return;
    const int32_t first = std::min(spec.hop, kRingFrames - read);
    compositePlace = {programmeFrame, programmeHop, 0, spec.hop};
    tap(ring, outputRings[ring] + 2 * read, first, spec.sampleRate);
    if (first < spec.hop) {
        compositePlace.offset = first;
        tap(ring, outputRings[ring], spec.hop - first, spec.sampleRate);
    }
}

void FrameWork::writeRing(int32_t ring, const float* source, const AnalysisTableSpec& spec, int32_t channels)
{
    // Never more than a lane's output buffer holds.
    const int32_t length = std::min(spec.frameLength, kIoBlockStride);
    const int32_t overlap = std::clamp(spec.overlap, 0, std::max(length, 0));
    if (length <= 0 || channels <= 0 || !source) return;
    float* frames = outputRings[ring];
    const float* left = source;
    const float* right = source + kIoBlockStride;
    const bool stereo = channels >= 2;

    int32_t pos = outputWritePos[ring];
    if (pos < 0 || pos >= kRingFrames) pos = 0;
    // Add phase over the overlap, store phase over the rest, both in
    // segments that end at the ring's end.
    int32_t i = 0;
    while (i < length) {
        const int32_t phaseEnd = i < overlap ? overlap : length;
        const int32_t run = std::min(phaseEnd - i, kRingFrames - pos);
        float* out = frames + 2 * pos;
        // Both channels in one pass over the interleaved ring.
        const float* l = left + i;
        const float* r = right + i;
        if (i < overlap && stereo) {
            for (int32_t k = wideRingAdds ? addFramesToRingWide(out, l, r, run) : 0; k < run; ++k) {
                out[2 * k] += l[k];
                out[2 * k + 1] += r[k];
            }
        } else if (i < overlap) {
            for (int32_t k = 0; k < run; ++k) out[2 * k] += l[k];
        } else if (stereo) {
            for (int32_t k = 0; k < run; ++k) {
                out[2 * k] = l[k];
                out[2 * k + 1] = r[k];
            }
        } else {
            for (int32_t k = 0; k < run; ++k) out[2 * k] = l[k];
        }
        i += run;
        pos += run;
        if (pos >= kRingFrames) pos = 0;
    }
}

void FrameWork::clearCompositeOverlap(const AnalysisTableSpec& spec)
{
    const int32_t length = std::min(spec.frameLength, kIoBlockStride);
    const int32_t overlap = std::clamp(spec.overlap, 0, std::max(length, 0));
    int32_t pos = outputWritePos[0];
    if (pos < 0 || pos >= kRingFrames) pos = 0;
    for (int32_t i = 0; i < overlap;) {
        const int32_t run = std::min(overlap - i, kRingFrames - pos);
        const size_t frames = static_cast<size_t>(run);
        std::memset(compositeMeterRing + pos, 0, frames * sizeof(float));
        std::memset(outputRings[0] + 2 * pos, 0, 2 * frames * sizeof(float));
        i += run;
        pos = pos + run >= kRingFrames ? 0 : pos + run;
    }
    clearRingOverlap(1, spec);
}

void FrameWork::clearRingOverlap(int32_t ring, const AnalysisTableSpec& spec)
{
    const int32_t length = std::min(spec.frameLength, kIoBlockStride);
    const int32_t overlap = std::clamp(spec.overlap, 0, std::max(length, 0));
    int32_t pos = outputWritePos[ring];
    if (pos < 0 || pos >= kRingFrames) pos = 0;
    for (int32_t i = 0; i < overlap;) {
        const int32_t run = std::min(overlap - i, kRingFrames - pos);
        std::memset(outputRings[ring] + 2 * pos, 0, 2 * static_cast<size_t>(run) * sizeof(float));
        i += run;
        pos = pos + run >= kRingFrames ? 0 : pos + run;
    }
}

void FrameWork::writeMeterRing(const float* source, const AnalysisTableSpec& spec)
{
    // As writeRing: the overlap added, the rest stored.
    const int32_t length = std::min(spec.frameLength, kIoBlockStride);
    const int32_t overlap = std::clamp(spec.overlap, 0, std::max(length, 0));
    if (length <= 0) return;
    int32_t pos = outputWritePos[0];
    if (pos < 0 || pos >= kRingFrames) pos = 0;
    int32_t i = 0;
    while (i < length) {
        const int32_t phaseEnd = i < overlap ? overlap : length;
        const int32_t run = std::min(phaseEnd - i, kRingFrames - pos);
        float* out = compositeMeterRing + pos;
        if (i < overlap) {
            if (source)
                for (int32_t k = 0; k < run; ++k) out[k] += source[i + k];
        } else if (source) {
            std::memcpy(out, source + i, static_cast<size_t>(run) * sizeof(float));
        } else {
            std::memset(out, 0, static_cast<size_t>(run) * sizeof(float));
        }
        i += run;
        pos += run;
        if (pos >= kRingFrames) pos = 0;
    }
}

// The metering and display feeds of the collected block (feedCollectedBlock,
// with the collect mutex and the lane's tables held) and the display record,
// delays and publication of the block's row (publishCollectedBlock, after the
// mutex) are in CollectFeeds.cpp.

}  // namespace velorin
