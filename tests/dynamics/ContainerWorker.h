// A stand-in for the lane's channel-1 worker of a multiband container.
#pragma once

#include <semaphore.h>

#include <thread>
#include <vector>

#include "dynamics/MultibandDynamics.h"
#include "framework/base/ChainJobSlot.h"

namespace velorin {

// A stand-in for the lane's channel-1 worker: records the codes and runs the
// container's step for channel 1.
struct RecordingWorker {
    ChainJobSlot slot;
    MultibandDynamics* module = nullptr;
    std::vector<int32_t> codes;
    std::thread thread;
    bool stop = false;

    explicit RecordingWorker(MultibandDynamics* m) : module(m)
    {
        slot.initSemaphores();
        thread = std::thread([this] {
            for (;;) {
                sem_wait(&slot.jobPosted);
                if (stop)
                    return;
                codes.push_back(slot.jobCode);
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
