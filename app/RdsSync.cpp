#include "app/RdsSync.h"

#include <cerrno>
#include <cstdio>

namespace velorin {

RdsSync::RdsSync(Processor* owner)
    : VN_Thread(
          0, "RdsSync", [this] { run(); }, true, false, [this] { return releaseProducer(); })
    , processor(owner)
{
    sem_init(&workSemaphore, 0, 0);
    sem_init(&doneSemaphore, 0, 0);
    // The first hand-over does not wait.
    sem_post(&doneSemaphore);
}

RdsSync::~RdsSync()
{
    stop();
    sem_destroy(&workSemaphore);
    sem_destroy(&doneSemaphore);
}

void RdsSync::wake()
{
    sem_post(&workSemaphore);
}

bool RdsSync::releaseProducer()
{
    sem_post(&doneSemaphore);
    return true;
}

int32_t RdsSync::halfBitPeriod(float rate)
{
    return static_cast<int32_t>(0.00042105262f * rate + 0.5f);
}

void RdsSync::processBatch(const float* samples, int32_t count, float rate)
{
    const int32_t previous = sampleCounter;
    sampleCounter += count;
    const int32_t p = halfBitPeriod(rate);
    if (previous == 0 || sampleCounter > kCounterLimit || p != period) {
        period = p;
        sampleCounter = 1;
        sinSum = 0.0f;
        cosSum = 0.0f;
        for (int32_t i = 0; i < p && i < kTableSize; ++i) {
            sinSum += sinTable[i];
            cosSum += cosTable[i];
        }
        tableIndex = 0;
    }
    for (int32_t done = 0; done < count; done += kBatchLimit) {
        const int32_t n = count - done < kBatchLimit ? count - done : kBatchLimit;
        ++batchesRun;
        if (loop != nullptr) loop(*this, samples + done, n, rate);
    }
}

void RdsSync::run()
{
    while (!stopRequested) {
        while (sem_wait(&workSemaphore) == -1) fprintf(stderr, "sem_wait returned -1, errno = %d\n", errno);
        applyAffinity();
        if (!stopRequested) {
            const int32_t n = batchCount < 0 ? 0 : batchCount;
            const int32_t maxSamples = kWorkAreaBytes / static_cast<int32_t>(sizeof(float));
            processBatch(reinterpret_cast<const float*>(workArea), n < maxSamples ? n : maxSamples,
                         batchRate);
        }
        sem_post(&doneSemaphore);
    }
}

RdsSync* startRdsSync(Processor* owner, const AffinitySetting* affinity)
{
    RdsSync* sync = new RdsSync(owner);
    sync->affinity = affinity;
    if (sync->start() != 0) {
        fprintf(stderr, "Could not start the RdsSync thread\n");
        delete sync;
        return nullptr;
    }
    sync->setPriority(RdsSync::kPriority);
    return sync;
}

void stopRdsSync(RdsSync*& sync)
{
    delete sync;
    sync = nullptr;
}

}  // namespace velorin
