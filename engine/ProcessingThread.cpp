#include "engine/ProcessingThread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "chain/ProcessingChain.h"
#include "core/AlignedAlloc.h"
#include "core/ScratchPool.h"
#include "core/ThreadControl.h"
#include "dsp/AnalysisTables.h"
#include "dsp/RateConverter.h"
#include "engine/FrameWork.h"

namespace velorin {

namespace {

constexpr int32_t kProcessingBufferBytes = 2 * kProcessingBlockStride * 4;  // 33,792
constexpr int32_t kIoBufferBytes = 2 * kIoBlockStride * 4;                  // 200,704
constexpr int32_t kIoChannelBytes = kIoBlockStride * 4;
constexpr int32_t kProcessingTableCapacity = 4096;

float* allocBuffer(int32_t bytes)
{
    return static_cast<float*>(allocAligned64Zeroed(bytes));
}

AnalysisTableSpec* createSpec(ScratchPool* pool)
{
    void* storage = allocAligned64(static_cast<int32_t>(sizeof(AnalysisTableSpec)));
    if (!storage) return nullptr;
    auto* spec = ::new (storage) AnalysisTableSpec();
    spec->scratchPool = pool;
    return spec;
}

void destroySpec(AnalysisTableSpec*& spec)
{
    if (!spec) return;
    AnalysisTables::destroy(spec->tables);
    CompactAnalysisTables::destroy(spec->compactTables);
    spec->tables = nullptr;
    spec->compactTables = nullptr;
    free(spec);
    spec = nullptr;
}

RateConverter* createConverter(const FftWorkMemory* memory)
{
    RateConverter* converter = nullptr;
    try {
        converter = new RateConverter(memory);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!converter->prepare(chainBlockSpec())) {
        delete converter;
        return nullptr;
    }
    return converter;
}

}  // namespace

std::atomic<ProcessingThread::BlockProbe> ProcessingThread::blockProbe{nullptr};
std::atomic<ProcessingThread::BlockProbe> ProcessingThread::blockStartProbe{nullptr};

ProcessingThread::ProcessingThread(FrameWork* frameworkIn, int32_t laneIn)
    : VN_Thread(
          0, "ProcessingThread", [this] { threadBody(); }, false, true, [this] { return onException(); })
{
    framework = frameworkIn;
    lane = laneIn;
    clock_gettime(CLOCK_MONOTONIC_RAW, &blockEnd);

    workMemory.allocate(false);

    snprintf(name, kThreadNameSize, "ProcessingThread<%s>[%d]", "Normal", lane);
    name[kThreadNameSize - 1] = 0;
    snprintf(systemName, sizeof systemName, "Lane %d", lane);

    const int64_t now = static_cast<int64_t>(clock());
    for (int64_t& t : exceptionTimes) t = now;

    sem_init(&inputFree, 0, 1);
    sem_init(&blockReady, 0, 0);
    sem_init(&collected, 0, 1);
    sem_init(&done, 0, lane == 0 ? 0 : 1);
    sem_init(&tablesLock, 0, 1);
    semaphoresReady = true;

    chainBlock = allocBuffer(kProcessingBufferBytes);
    chainOutput1 = allocBuffer(kProcessingBufferBytes);
    chainOutput2 = allocBuffer(kProcessingBufferBytes);
    ioInput = allocBuffer(kIoBufferBytes);
    ioSecondInput = allocBuffer(kIoBufferBytes);
    compositeOutput1 = allocBuffer(kIoBufferBytes);
    compositeOutput2 = allocBuffer(kIoBufferBytes);
    compositeMeter = allocBuffer(kIoChannelBytes);
    ioOutput1 = allocBuffer(kIoBufferBytes);
    ioOutput2 = allocBuffer(kIoBufferBytes);

    scratchPool = ScratchPool::create();

    processingSpec = createSpec(scratchPool);
    decimatedSpec = createSpec(scratchPool);
    ioSpec = createSpec(scratchPool);
    compositeProcessingSpec = createSpec(scratchPool);
    compositeSpec = createSpec(scratchPool);
    if (processingSpec) processingSpec->tables = AnalysisTables::create(kProcessingTableCapacity);
    if (decimatedSpec) decimatedSpec->compactTables = CompactAnalysisTables::create(6272);
    if (ioSpec) ioSpec->compactTables = CompactAnalysisTables::create(25088);
    if (compositeProcessingSpec)
        compositeProcessingSpec->compactTables = CompactAnalysisTables::create(16384);
    if (compositeSpec) compositeSpec->compactTables = CompactAnalysisTables::create(25088);

    workMemory.workBlock = allocBuffer(kWorkBlockFloats * 4);

    inputConverter = createConverter(&workMemory);
    compositeConverter = createConverter(&workMemory);
    output2Converter = createConverter(&workMemory);
    output1Converter = createConverter(&workMemory);
    auxConverter = createConverter(&workMemory);

    blockFailed = false;
    restartPending = false;
    // An incomplete lane is taken apart again by create() without running.
    if (!complete()) return;
    start();
    setPriority(kLanePriority);
}

bool ProcessingThread::complete() const
{
    const void* const members[] = {chainBlock,
                                   chainOutput1,
                                   chainOutput2,
                                   ioInput,
                                   ioSecondInput,
                                   compositeOutput1,
                                   compositeOutput2,
                                   ioOutput1,
                                   ioOutput2,
                                   scratchPool,
                                   processingSpec,
                                   decimatedSpec,
                                   ioSpec,
                                   compositeProcessingSpec,
                                   compositeSpec,
                                   workMemory.workBlock,
                                   workMemory.fftBuffer,
                                   inputConverter,
                                   compositeConverter,
                                   output2Converter,
                                   output1Converter,
                                   auxConverter};
    for (const void* member : members) {
        if (!member) return false;
    }
    if (!compositeMeter) return false;
    const AnalysisTableSpec* const compact[] = {decimatedSpec, ioSpec, compositeProcessingSpec,
                                                compositeSpec};
    for (const AnalysisTableSpec* spec : compact) {
        if (!spec->compactTables) return false;
    }
    return processingSpec->tables != nullptr;
}

ProcessingThread::~ProcessingThread()
{
    if (semaphoresReady) {
        sem_destroy(&done);
        sem_destroy(&inputFree);
        sem_destroy(&blockReady);
        sem_destroy(&collected);
        sem_destroy(&tablesLock);
        semaphoresReady = false;
    }

    for (RateConverter** converter :
         {&compositeConverter, &output2Converter, &output1Converter, &auxConverter, &inputConverter}) {
        delete *converter;
        *converter = nullptr;
    }

    destroySpec(processingSpec);
    destroySpec(decimatedSpec);
    destroySpec(ioSpec);
    destroySpec(compositeProcessingSpec);
    destroySpec(compositeSpec);

    ScratchPool::destroy(scratchPool);
    scratchPool = nullptr;
    for (float** buffer : {&chainBlock, &chainOutput1, &chainOutput2, &ioInput, &ioSecondInput,
                           &compositeOutput1, &compositeOutput2, &compositeMeter, &ioOutput1, &ioOutput2}) {
        free(*buffer);
        *buffer = nullptr;
    }

    workMemory.release();
}

ProcessingThread* ProcessingThread::create(FrameWork* framework, int32_t lane)
{
    void* storage = allocAligned64(static_cast<int32_t>(sizeof(ProcessingThread)));
    if (!storage) return nullptr;
    auto* thread = ::new (storage) ProcessingThread(framework, lane);
    if (!thread->complete()) {
        destroy(thread);
        return nullptr;
    }
    return thread;
}

void ProcessingThread::destroy(ProcessingThread* lane)
{
    if (!lane) return;
    lane->~ProcessingThread();
    free(lane);
}

void ProcessingThread::wake()
{
    sem_post(&done);
    sem_post(&inputFree);
    sem_post(&blockReady);
    sem_post(&collected);
    sem_post(&tablesLock);
}

void ProcessingThread::threadBody()
{
    run(true);
}

bool ProcessingThread::onException()
{
    return recordFailure(true);
}

bool ProcessingThread::recordFailure(bool threadMode)
{
    blockFailed = true;
    ProcessingChain* chain = framework->chain;
    if (chain) chain->postProgress(lane, ProcessingChain::kProgressFinished, 0);

    // The framework sees the restart request no later than the input below.
    if (threadMode) restartPending = true;
    const bool inputHeld = blockPending.exchange(false);
    busy = false;
    if (threadMode) {
        // A block that failed before releasing its input gives it back, so
        // that the framework's next wait on inputFree returns; a block that
        // had released it adds no count.
        if (inputHeld) sem_post(&inputFree);
        // The collect step posts `collected` for the failed block too; a
        // block that failed before taking it takes the count now, which is
        // there because the lane's previous block was collected before this
        // one was handed over.
        if (!collectedTaken) sem_trywait(&collected);
        collectedTaken = true;
        sem_post(&framework->laneCollectSemaphores[lane]);
    }

    const int64_t now = static_cast<int64_t>(clock());
    exceptionTimes[exceptionIndex] = now;
    ++exceptionCount;
    exceptionIndex = (exceptionIndex + 1) % kExceptionHistory;
    return exceptionCount >= kExceptionHistory &&
           now - exceptionTimes[exceptionIndex] <= kExceptionWindowTicks;
}

}  // namespace velorin
