// A stand-in for the lane's channel-1 worker of a multiband container.
#pragma once

#include <semaphore.h>

#include <thread>
#include <vector>

#include "core/ChainJobSlot.h"
#include "dynamics/MultibandDynamics.h"

namespace velorin {

// A stand-in for the lane's channel-1 worker: runs the container's step for
// channel 1 and, unless told not to (the benchmarks), records the codes.
struct RecordingWorker {
    ChainJobSlot slot;
    MultibandDynamics* module = nullptr;
    std::vector<int32_t> codes;
    std::thread thread;
    bool stop = false;
    bool record = true;

    explicit RecordingWorker(MultibandDynamics* m, bool recordCodes = true) : module(m), record(recordCodes)
    {
        slot.initSemaphores();
        thread = std::thread([this] {
            for (;;) {
                sem_wait(&slot.jobPosted);
                if (stop) return;
                if (record) codes.push_back(slot.jobCode);
                module->channelJob(slot.jobCode % 10, 1);
                sem_post(&slot.jobDone);
            }
        });
    }
    ~RecordingWorker()
    {
        stop = true;
        sem_post(&slot.jobPosted);
        thread.join();
        slot.destroySemaphores();
    }
};

}  // namespace velorin
