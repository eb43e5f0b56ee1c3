// One processing lane: a thread together with everything one block needs
// while it is processed (buffers, rate converters, analysis tables, scratch
// pool, FFT work memory), so that up to seven blocks can be in flight without
// sharing writable memory. The framework creates a lane when the rotation
// first reaches its slot; the constructor starts the thread.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <ctime>

#include "chain/ChainControl.h"
#include "chain/ChainSnapshot.h"
#include "core/VN_Thread.h"
#include "dsp/BlockParameters.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

class FrameWork;
class ProcessingChain;
class ChainInstance;
class RateConverter;
struct AnalysisTableSpec;
struct ScratchPool;

constexpr int32_t kLanePriority = 7;  // SCHED_FIFO
constexpr int32_t kTimingHistory = 256;

// The lane's recent processing and idle times. The lane writes an entry after
// each block; the meter hop on the main thread copies the rings while the lane
// runs, so every entry and the write position are atomics (relaxed: a copy may
// mix two neighbouring blocks, which the load statistics do not mind).
class LaneTimingHistory {
public:
    void record(float processingSeconds, float idleSeconds)
    {
        const int32_t i = next.load(std::memory_order_relaxed);
        processing[i].store(processingSeconds, std::memory_order_relaxed);
        idle[i].store(idleSeconds, std::memory_order_relaxed);
        next.store((i + 1) % kTimingHistory, std::memory_order_release);
    }

    // Copies both rings (kTimingHistory entries each); returns where the next
    // entry goes.
    int32_t copy(float* processingOut, float* idleOut) const
    {
        const int32_t i = next.load(std::memory_order_acquire);
        for (int32_t k = 0; k < kTimingHistory; ++k) {
            processingOut[k] = processing[k].load(std::memory_order_relaxed);
            idleOut[k] = idle[k].load(std::memory_order_relaxed);
        }
        return i;
    }

private:
    std::atomic<float> processing[kTimingHistory] = {};
    std::atomic<float> idle[kTimingHistory] = {};
    std::atomic<int32_t> next{0};
};
constexpr int32_t kExceptionHistory = 10;
constexpr int64_t kExceptionWindowTicks = 599999999;  // processor-clock ticks (600 s)

// Progress values of the lane's own stages (the chain's checkpoints lie in
// between): the carrier synthesis runs after the chain front's last
// checkpoint and posts the main chain's first value when it is done; the
// composite output stage waits for its predecessor past 97 and posts 98
// once it no longer uses the shared output filters and test signals.
constexpr int32_t kProgressCarriers = 13;
constexpr int32_t kProgressMainChain = 14;
constexpr int32_t kProgressOutputStage = 97;
constexpr int32_t kProgressOutputDone = 98;

// The two composite-output flags of the lane record's parameter copy: the
// lane builds composite outputs and the collect step takes rings 0 and 1.
bool compositeOutputsRequested(const ChainInstance& record);
// Nothing reads rings 0 and 1 of the block about to be built, and building
// them changes nothing else: no viewer, neither the live loudness meter nor
// the level or RMS history, no multiplex file, no composite clipping in the
// multiplex, and none of the output stage's parts that carry state from
// block to block (the FM multiplex and its encoder, the output emphasis,
// the calibration's shaper). A decimated pass-through then leaves them out.
bool compositeOutputsUnread(const FrameWork& framework, const ChainInstance& record);
// Nothing reads ring 2 (the second output at the I/O rate): no display
// reader (quiet file processing) and neither the level nor the RMS history.
bool secondOutputUnread(const FrameWork& framework);
// Full deviation (75 kHz) in the multiplex's internal scale.
constexpr float kFullDeviation = 32768.0f;
// Both channels of `count` interleaved composite frames clamped to full
// deviation.
void holdWithinFullDeviation(float* frames, int32_t count);

class ProcessingThread : public VN_Thread {
public:
    // Builds and starts the lane. Use create(): the object is 64-byte aligned.
    ProcessingThread(FrameWork* framework, int32_t lane);
    // The thread must have been stopped.
    ~ProcessingThread() override;

    // A started lane on 64-byte aligned memory, or null when any of its
    // buffers, tables or converters can't be allocated (the allocation
    // message is printed).
    static ProcessingThread* create(FrameWork* framework, int32_t lane);
    static void destroy(ProcessingThread* lane);

    // Posts done, inputFree, blockReady, collected and tablesLock once each.
    void wake() override;
    // The thread's body: the run loop with the loop flag set.
    void threadBody();
    // After the body ended with an exception: releases the failed block to
    // the framework, the collect step and the chain's progress table; true
    // keeps the failure quiet (the ten latest exceptions came within 600 s
    // of processor time).
    bool onException();
    // The run loop (ProcessingThreadRun.cpp): loop true for the thread,
    // false for one inline block on the caller's thread.
    void run(bool loop);
    // The failure bookkeeping shared by both modes.
    bool recordFailure(bool threadMode);

    // Test hooks, null in normal operation. blockProbe is called by the run
    // loop at the numbered points (1: input converted, not yet released;
    // 2: after the main chain; 3: after the composite output stage) so
    // that tests can make a block fail or set its outputs there;
    // blockStartProbe (point 0) as the lane takes a block, before it reads
    // anything the framework handed over with it.
    using BlockProbe = void (*)(ProcessingThread* lane, int32_t point);
    static std::atomic<BlockProbe> blockProbe;
    static std::atomic<BlockProbe> blockStartProbe;

    FrameWork* framework = nullptr;
    int32_t lane = 0;
    float nanosecondScale = 1000000000.0f;
    timespec blockStart{};
    timespec blockEnd{};
    float idleTime = 0.0f;
    LaneTimingHistory timings;
    uint64_t runState[2] = {0, 0};
    bool loopStop = false;

    sem_t inputFree;   // lane -> framework: the block's input was taken
    sem_t blockReady;  // framework -> lane: a block was copied in
    sem_t collected;   // collect step -> lane: the outputs were taken
    sem_t done;        // collect step -> framework: outputReadPos is valid
    sem_t tablesLock;  // excludes table rebuilds from the collect step's reads
    bool semaphoresReady = false;

    std::atomic<bool> blockPending{false};  // handed over, input not yet taken
    std::atomic<bool> busy{false};          // the run loop is inside a block
    int32_t outputReadPos[4] = {0, 0, 0, 0};
    // Where the block's finished programme output begins and ends, counted
    // in frames written to the programme ring since the start (never
    // wrapping); -1 until the lane's first block was collected.
    int64_t programReadFrame = -1;
    int64_t programEndFrame = -1;

    RateConverter* inputConverter = nullptr;
    RateConverter* compositeConverter = nullptr;
    RateConverter* output2Converter = nullptr;
    RateConverter* output1Converter = nullptr;
    RateConverter* auxConverter = nullptr;

    // Processing-rate blocks, 2 x 4,224 floats; I/O- and composite-rate
    // blocks, 2 x 25,088 floats; channel 1 follows channel 0.
    float* chainBlock = nullptr;
    float* chainOutput1 = nullptr;
    float* chainOutput2 = nullptr;
    float* ioInput = nullptr;
    float* ioSecondInput = nullptr;
    bool secondInputSilent = true;  // ioSecondInput's rows hold +0 (zeroed at the start)
    float* compositeOutput1 = nullptr;
    float* compositeOutput2 = nullptr;
    // One composite-rate channel: the multiplex of compositeOutput1 without
    // pilot and RDS, for the BS.412 meter (while compositeMeterBuilt).
    float* compositeMeter = nullptr;
    float* ioOutput1 = nullptr;
    float* ioOutput2 = nullptr;

    int32_t progressRow = 0;
    bool compositeActive = false;
    // The block's composite outputs were built (from the record's flags at
    // the output stage, which runs after the previous block was collected);
    // the collect step takes rings 0 and 1 by it.
    bool compositeOutputsBuilt = false;
    // The chain asked for them, but they were left out as unread
    // (compositeOutputsUnread).
    bool compositeOutputsLeftOut = false;
    // ioOutput2 was left unconverted as unread (secondOutputUnread): the
    // collect step leaves ring 2 alone.
    bool secondOutputLeftOut = false;
    // compositeMeter holds the block's programme multiplex (the output
    // stage encoded the multiplex); the collect step writes it into the
    // framework's compositeMeterRing either way, silent when clear.
    bool compositeMeterBuilt = false;
    // compositeOutput1 holds the block's FM multiplex (the output stage
    // encoded it into channel 0, or the FM output carries the programme
    // alone); the collect step then holds the finished multiplex within
    // full deviation.
    bool compositeMultiplex = false;
    int32_t compositeActiveCount = 0;
    std::atomic<bool> blockFailed{false};
    int64_t exceptionTimes[kExceptionHistory] = {};
    int32_t exceptionIndex = 0;
    std::atomic<bool> restartPending{false};
    int32_t exceptionCount = 0;
    ScratchPool* scratchPool = nullptr;
    AnalysisTableSpec* processingSpec = nullptr;
    AnalysisTableSpec* decimatedSpec = nullptr;
    AnalysisTableSpec* ioSpec = nullptr;
    AnalysisTableSpec* compositeProcessingSpec = nullptr;
    AnalysisTableSpec* compositeSpec = nullptr;
    FftWorkMemory workMemory;
    int32_t outputPosition = 0;
    int32_t finishedOutputPosition = 0;
    std::atomic<bool> processed{false};
    BlockParameters params;
    int32_t rotationCount = 1;  // the framework's rotation when this block was handed over
    // The chain's snapshot and control record at the hand-over: the block's
    // stages read them (through the lane's chain record), so a block sees
    // the values of the frame it was handed over at, however late its lane
    // runs it.
    ChainSnapshot handedSnapshot;
    ChainControl handedControl;

    // Per block: the run loop has taken `collected` (thread mode).
    bool collectedTaken = false;
    uint8_t tableFlag = 0;  // flag of the last table rebuild
    // The composite geometries (compositeProcessingSpec, compositeSpec) took
    // a new geometry whose tables are built only when a block first uses
    // them (the carrier synthesis or the composite outputs): a pass-through
    // that leaves the composite outputs out never touches them.
    bool compositeTablesPending = false;
    bool tableThreadMode = false;  // the block's thread mode, for the deferred rebuild

    // Every member allocated.
    bool complete() const;

private:
    void processBlock(ProcessingChain* chain, bool threadMode, int32_t row);
    void updateTables(const BlockParameters& p, bool threadMode);
    // Builds the composite geometries' tables if their rebuild is pending
    // (with tablesLock, as updateTables does).
    void settleCompositeTables();
    // Between the chain front and the main chain: the block's carriers in
    // the framework's encoder and their copy in the lane's (CompositeOutputStage.cpp).
    void synthesizeCarriers(ProcessingChain* chain, ChainInstance* record);
    // After the main chain: the composite outputs of the block.
    void buildCompositeOutputs(ProcessingChain* chain, ChainInstance* record);
    // Its steps, in its order, on the values they share.
    struct CompositeOutputRun;
    void setUpCompositeOutputs(CompositeOutputRun& run);
    void applyCompositeGain(CompositeOutputRun& run);
    void raiseToCompositeOrder(CompositeOutputRun& run);
    void encodeMultiplex(CompositeOutputRun& run);
    void compositeEmphasis(CompositeOutputRun& run);
    void finalWeighting(CompositeOutputRun& run);
};

}  // namespace velorin
