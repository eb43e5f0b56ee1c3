// The lane's run loop: takes a block the framework handed over, brings the
// frame geometry and analysis tables up to date, converts the input to the
// processing rate, runs the chain front, the carrier synthesis and the main
// chain, builds the composite outputs when the chain asks for them, converts
// the two chain outputs back to the I/O rate and hands the block to the
// collect step.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "chain/ChainInstance.h"
#include "chain/ChainSnapshot.h"
#include "chain/ProcessingChain.h"
#include "core/ChainJobSlot.h"
#include "core/LaneWaitProbe.h"
#include "core/ScratchPool.h"
#include "core/TimedLocks.h"
#include "dsp/AnalysisTables.h"
#include "dsp/DifferenceTap.h"
#include "dsp/RateConverter.h"
#include "engine/FrameWork.h"
#include "engine/ProcessingThread.h"
#include "fm/StereoEncoder.h"

namespace velorin {

namespace {

constexpr int32_t kTablesWaitMs = 1001;

int32_t log2Factor(int32_t factor)
{
    return factor >= 4 ? 2 : (factor >= 2 ? 1 : 0);
}

// The geometry the run loop gives one spec; compared with what the spec
// holds, so that tables are only locked and rebuilt when something changed.
struct SpecGeometry {
    int32_t frameLength;
    int32_t overlap;
    float overlapRatio;
    int32_t fftOrder;
    float sampleRate;
};

bool sameGeometry(const AnalysisTableSpec& spec, const SpecGeometry& g)
{
    return spec.frameLength == g.frameLength && spec.overlap == g.overlap && spec.tailOverlap == g.overlap &&
           spec.overlapRatio == g.overlapRatio && spec.fftOrder == g.fftOrder &&
           spec.sampleRate == g.sampleRate;
}

void applyGeometry(AnalysisTableSpec& spec, const SpecGeometry& g)
{
    spec.frameLength = g.frameLength;
    spec.overlap = g.overlap;
    spec.tailOverlap = g.overlap;
    spec.overlapRatio = g.overlapRatio;
    spec.fftOrder = g.fftOrder;
    spec.sampleRate = g.sampleRate;
    spec.overlapsHalf = g.frameLength / 2 < g.overlap;
    spec.hop = g.frameLength - g.overlap;
}

// Whether RateConverter::convertBlock from source to target writes its
// destination: its own checks of the channel count, the target's analysis
// ratio and the lengths and order (else it leaves the destination as it is).
bool convertedBlockWritten(const AnalysisTableSpec& source, const AnalysisTableSpec& target, int32_t channels)
{
    const float* ratio = target.compactTables ? target.compactTables->analysisRatio
                                              : (target.tables ? target.tables->analysisRatio : nullptr);
    return channels > 0 && ratio != nullptr && source.fftOrder >= kFkMinOrder &&
           source.fftOrder <= kFkMaxOrder && source.frameLength > 0 &&
           source.frameLength <= kProcessingBlockStride && target.frameLength > 0 &&
           target.frameLength <= kIoBlockStride;
}

// The first `length` samples of each channel (at most two, I/O-rate stride):
// what convertBlock writes and the collect step reads.
void copyConvertedBlock(const float* from, float* to, int32_t channels, int32_t length)
{
    const int32_t c = std::min(channels, 2);
    for (int32_t ch = 0; ch < c; ++ch)
        std::memcpy(to + ch * kIoBlockStride, from + ch * kIoBlockStride,
                    static_cast<size_t>(length) * sizeof(float));
}

float secondsBetween(const timespec& from, const timespec& to)
{
    const float nanos = static_cast<float>(to.tv_nsec - from.tv_nsec) * 1e-9f;
    return nanos + static_cast<float>(to.tv_sec - from.tv_sec);
}

}  // namespace

void ProcessingThread::run(bool loop)
{
    FrameWork* fw = framework;
    if (fw->frameworkStop.load()) return;
    bool passMade = false;
    for (;;) {
        if (stopRequested.load()) return;
        if (!loop && passMade) return;
        if (loop) {
            if (LaneWaitProbe::enabled()) {
                const int64_t start = LaneWaitProbe::now();
                semWaitReporting(&blockReady);
                LaneWaitProbe::record(lane, LaneWaitProbe::kNextBlock, LaneWaitProbe::now() - start);
            } else {
                semWaitReporting(&blockReady);
            }
        }
        ProcessingChain* chain = fw->chain;
        if (!chain) {
            if (fw->frameworkStop.load()) return;
            continue;
        }
        const int32_t row = progressRow;
        if (fw->frameworkStop.load() || stopRequested.load()) continue;
        passMade = true;
        if (LaneWaitProbe::enabled()) {
            LaneWaitProbe::setThreadLane(lane);
            const int64_t start = LaneWaitProbe::now();
            processBlock(chain, loop, row);
            LaneWaitProbe::record(lane, LaneWaitProbe::kBlock, LaneWaitProbe::now() - start);
        } else {
            processBlock(chain, loop, row);
        }
        if (fw->frameworkStop.load()) return;
    }
}

void ProcessingThread::updateTables(const BlockParameters& p, bool threadMode)
{
    const int32_t ioOrder = p.fftOrder + log2Factor(p.ioFactor);
    const int32_t compositeOrder = p.fftOrder + log2Factor(p.compositeFactor);
    const float ratio = 2.0f * static_cast<float>(p.processingOverlap) /
                        static_cast<float>(p.processingLength);
    const int32_t cf = p.compositeFactor;
    const SpecGeometry geometry[5] = {
        {p.processingLength, p.processingOverlap, ratio, p.fftOrder, p.processingRate},
        {p.decimatedLength, p.decimatedOverlap, ratio, p.fftOrder, p.decimatedRate},
        {p.ioLength, p.ioOverlap, ratio, ioOrder, p.ioRate},
        {p.processingLength * cf, p.processingOverlap * cf, ratio, compositeOrder,
         p.processingRate * static_cast<float>(cf)},
        {p.decimatedLength * cf, p.decimatedOverlap * cf, ratio, compositeOrder,
         p.decimatedRate * static_cast<float>(cf)},
    };
    AnalysisTableSpec* const specs[5] = {processingSpec, decimatedSpec, ioSpec, compositeProcessingSpec,
                                         compositeSpec};
    const uint8_t flag = framework->longCrossfade;

    bool due = flag != tableFlag;
    for (int32_t i = 0; i < 5 && !due; ++i) due = !sameGeometry(*specs[i], geometry[i]);
    if (!due) return;

    // The collect step reads the specs and tables of a collected block while
    // holding tablesLock; a rebuild waits for it (thread mode), and posts it
    // only when it was taken.
    bool taken = false;
    if (threadMode) {
        bool timedOut = false;
        semWaitTimedMs(&tablesLock, kTablesWaitMs, &timedOut);
        taken = !timedOut;
    }
    for (int32_t i = 0; i < 5; ++i) applyGeometry(*specs[i], geometry[i]);
    AnalysisTables::rebuild(processingSpec->tables, *processingSpec, flag);
    for (int32_t i = 1; i < 3; ++i) AnalysisTables::rebuild(specs[i]->compactTables, *specs[i], flag);
    compositeTablesPending = true;
    tableFlag = flag;
    if (taken) sem_post(&tablesLock);
}

void ProcessingThread::settleCompositeTables()
{
    if (!compositeTablesPending) return;
    bool taken = false;
    if (tableThreadMode) {
        bool timedOut = false;
        semWaitTimedMs(&tablesLock, kTablesWaitMs, &timedOut);
        taken = !timedOut;
    }
    // The flag of the rebuild that left them pending: tableFlag changes only
    // with a rebuild, which leaves them pending again.
    for (AnalysisTableSpec* spec : {compositeProcessingSpec, compositeSpec})
        AnalysisTables::rebuild(spec->compactTables, *spec, tableFlag);
    compositeTablesPending = false;
    if (taken) sem_post(&tablesLock);
}

void ProcessingThread::processBlock(ProcessingChain* chain, bool threadMode, int32_t row)
{
    FrameWork* fwk = framework;
    collectedTaken = false;
    busy = true;
    if (BlockProbe probe = blockStartProbe.load()) probe(this, 0);
    // The rotation the framework latched when it handed this block over; the
    // collect step follows it from this block on. (The configured count may
    // have changed since, and a collect pass over another count would wait
    // for lanes out of turn.)
    if (lane == 0) fwk->laneCountInEffect.store(rotationCount);

    const BlockParameters p = params;
    tableThreadMode = threadMode;
    updateTables(p, threadMode);

    chain->laneRow[lane] = row;
    chain->postProgress(lane, 1, 0);

    inputConverter->convertInput(*ioSpec, *processingSpec, p, ioInput, chainBlock);
    if (BlockProbe probe = blockProbe.load()) probe(this, 1);

    bool output1Written = false;
    bool output2Written = false;
    clock_gettime(CLOCK_MONOTONIC_RAW, &blockStart);
    idleTime = secondsBetween(blockEnd, blockStart);

    // Chain-wide per-block fields that every lane writes: each store whole.
    publishField<uint8_t>(chain->markDisplayOff,
                          decimatedSpec->tailOverlap != processingSpec->tailOverlap ? 1 : 0);

    ChainInstance* record = chain->instance(lane);
    if (!record) {
        // A record of the lane's own; if its constructor throws, its storage
        // is freed before the exception leaves the loop.
        chain->lanes[lane] = ChainInstance::create(chain, lane);
        record = chain->instance(lane);
    }
    if (record) {
        // A module switched on for the first time in a run that left the
        // lane's own out: it is built once, before the block's steps.
        if (record->lateModulesPending != 0) record->buildLateModulesFor(handedControl);
        record->snapshot.copyFrom(handedSnapshot);
        record->handedControl = &handedControl;
        record->fftOrder = processingSpec->fftOrder;
        record->advance = processingSpec->hop;
        record->length = processingSpec->frameLength;
        record->overlap = processingSpec->overlap;
        record->overlapCopy = processingSpec->tailOverlap;
        record->updateAffinity();
        record->shareJobsOnLane(chain->sharesJobsOnLane(rotationCount));

        record->blockInfo = processingSpec;
        record->scratchPool = scratchPool;
        // Once the lane's encoder has framed a block on the composite
        // geometry, the chain's FM path reads its tables: they are kept
        // current from the block's start on, as the other geometries are.
        if (record->laneEncoder && record->laneEncoder->frame()) settleCompositeTables();
    }
    publishField<int32_t>(chain->channelCount, p.channels);
    if (record) record->releaseHeldTapCopy();
    scratchPool->reset();
    if (record && record->difference) {
        DifferenceTap* tap = record->difference.get();
        tap->setBlock(scratchPool, p.processingLength, p.channels, record->snapshot.hearButtons != 0);
    }

    // The input is released: from here on the framework may write the next
    // block into this lane.
    const int32_t position = outputPosition;
    blockPending = false;
    sem_post(&inputFree);

    const char* stageLabel = "Framework";
    chain->processFront(lane, chainBlock, &stageLabel);
    synthesizeCarriers(chain, record);
    compositeActive = false;
    chain->processMain(lane, chainBlock, chainOutput1, &output1Written, chainOutput2, &output2Written,
                       &stageLabel);
    if (BlockProbe probe = blockProbe.load()) probe(this, 2);

    processed = true;
    fwk->lastLane.store(lane);
    clock_gettime(CLOCK_MONOTONIC_RAW, &blockEnd);
    const float t = secondsBetween(blockStart, blockEnd);
    if (t >= 0.0f && idleTime >= 0.0f) {
        timings.record(t, idleTime);
    }

    busy = false;
    if (threadMode) {
        if (LaneWaitProbe::enabled()) {
            const int64_t start = LaneWaitProbe::now();
            semWaitReporting(&collected);
            LaneWaitProbe::record(lane, LaneWaitProbe::kCollected, LaneWaitProbe::now() - start);
        } else {
            semWaitReporting(&collected);
        }
        collectedTaken = true;
    }
    if (fwk->frameworkStop.load()) return;

    const bool requested = record && compositeOutputsRequested(*record);
    compositeOutputsLeftOut = requested && compositeOutputsUnread(*fwk, *record);
    compositeOutputsBuilt = requested && !compositeOutputsLeftOut;
    if (compositeOutputsBuilt) buildCompositeOutputs(chain, record);
    if (BlockProbe probe = blockProbe.load()) probe(this, 3);
    chain->postProgress(lane, ProcessingChain::kProgressFinished, 0);

    const float* const source1 = output1Written ? chainOutput1 : chainBlock;
    const float* const source2 = output2Written ? chainOutput2 : chainBlock;
    output1Converter->convertBlock(*processingSpec, *decimatedSpec, *ioSpec, source1, ioOutput1, p.channels);
    // Where the chain left both outputs in the same buffer (no stage wrote
    // either), the second conversion would repeat the first bit for bit: the
    // two converters are made alike, share the lane's work memory and the
    // fixed plans, and keep no state that changes a result.
    secondOutputLeftOut = secondOutputUnread(*fwk);
    if (secondOutputLeftOut) {
        // Nothing reads it: neither converted nor copied.
    } else if (source2 == source1 && convertedBlockWritten(*processingSpec, *ioSpec, p.channels))
        copyConvertedBlock(ioOutput1, ioOutput2, p.channels, ioSpec->frameLength);
    else
        output2Converter->convertBlock(*processingSpec, *decimatedSpec, *ioSpec, source2, ioOutput2,
                                       p.channels);

    finishedOutputPosition = position;

    if (threadMode)
        sem_post(&fwk->laneCollectSemaphores[lane]);
    else
        fwk->CollectThread(false);
}

}  // namespace velorin
