// The "RdsSync" thread of the processor: for each batch of input samples
// handed to it, it locks onto the pilot of an external multiplex and writes
// pilot-synchronous carriers for the RDS generator. Nothing in this program
// hands it work: it waits on its work semaphore from start to stop.
//
// Producer protocol: wait on the done semaphore, write the batch (samples,
// count, rate), post the work semaphore.
#pragma once

#include <semaphore.h>

#include <cstdint>

#include "core/VN_Thread.h"

namespace velorin {

class Processor;

class RdsSync : public VN_Thread {
public:
    static constexpr int32_t kWorkAreaBytes = 100352;
    static constexpr int32_t kBatchLimit = 256;  // samples per loop batch
    static constexpr int32_t kCounterLimit = 16777215;
    static constexpr int32_t kTableSize = 81;
    static constexpr float kBaseFrequency = 2375.0f;
    static constexpr int32_t kPriority = static_cast<int32_t>(0x80000014u);  // normal policy, nice 0

    // The per-sample loop over one batch (the phase-locked loop and the
    // carrier writes); null while the RDS generator's sync rings do not
    // exist.
    using LoopFunction = void (*)(RdsSync& sync, const float* samples, int32_t count, float rate);

    explicit RdsSync(Processor* owner);
    ~RdsSync() override;

    // Posts the done semaphore (releases a producer that waits for it) and
    // the work semaphore (lets the body see the stop flag).
    void wake() override;
    // The exception function: posts the done semaphore.
    bool releaseProducer();

    // The body.
    void run();
    // One batch: the half-bit period and the correlation windows, then the
    // loop in batches of at most 256 samples.
    void processBatch(const float* samples, int32_t count, float rate);

    // Half-bit period of a rate: integer part of rate / 2375 + 0.5.
    static int32_t halfBitPeriod(float rate);

    sem_t workSemaphore;
    sem_t doneSemaphore;
    alignas(64) uint8_t workArea[kWorkAreaBytes] = {};
    int32_t batchCount = 0;
    float batchRate = 0.0f;
    Processor* processor = nullptr;

    // Loop state kept between batches.
    int32_t sampleCounter = 0;
    int32_t period = 0;
    float sinTable[kTableSize] = {};
    float cosTable[kTableSize] = {};
    float sinSum = 0.0f;
    float cosSum = 0.0f;
    int32_t tableIndex = 0;
    int64_t batchesRun = 0;
    LoopFunction loop = nullptr;
};

// Builds and starts the thread with its affinity entry and priority; null
// when it cannot be made.
RdsSync* startRdsSync(Processor* owner, const AffinitySetting* affinity);
// Stops, joins and deletes it (null is ignored).
void stopRdsSync(RdsSync*& sync);

}  // namespace velorin
