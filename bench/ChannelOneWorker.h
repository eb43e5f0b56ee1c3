// Benchmarks: a worker for a multiband container's channel 1, as the lane's
// channel thread runs it (posted job code, channel 1, done).
#pragma once

#include <semaphore.h>

#include <thread>

#include "dynamics/MultibandDynamics.h"
#include "framework/base/ChainJobSlot.h"

namespace velorin {

struct ChannelOneWorker {
    ChainJobSlot slot;
    MultibandDynamics* module;
    std::thread thread;
    bool stop = false;
    explicit ChannelOneWorker(MultibandDynamics* m) : module(m)
    {
        slot.initSemaphores();
        thread = std::thread([this] {
            for (;;) {
                sem_wait(&slot.jobPosted);
                if (stop)
                    return;
                module->channelJob(slot.jobCode % 10, 1);
                sem_post(&slot.jobDone);
            }
        });
    }
    ~ChannelOneWorker()
    {
        stop = true;
        sem_post(&slot.jobPosted);
        thread.join();
        slot.destroySemaphores();
    }
};

}  // namespace velorin
