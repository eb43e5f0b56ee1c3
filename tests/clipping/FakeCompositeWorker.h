// A worker thread for the composite clipper's split steps in the tests (one
// definition for the test files that share it).
#pragma once

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "clipping/CompositeClipper.h"
#include "core/ChainJobSlot.h"

namespace velorin {
namespace compositetest {

// A worker thread serving a job slot the way the chain's channel worker
// does: each posted job runs the composite part's dispatch (after a delay
// when asked: the caller's own half then runs first; `onWake` first looks
// at what the worker finds as it starts).
class FakeWorker {
public:
    explicit FakeWorker(CompositeClipper& clipper, int32_t delayMs = 0, std::function<void()> onWake = {})
        : clipper_(clipper)
    {
        slot.initSemaphores();
        thread_ = std::thread([this, delayMs, onWake] {
            started_.store(true);
            for (;;) {
                semWaitReporting(&slot.jobPosted);
                if (stop_.load()) break;
                if (onWake) onWake();
                ++jobs;
                if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                clipper_.dispatch();
                sem_post(&slot.jobDone);
            }
        });
        // Running (and about to wait) before the first job is posted.
        while (!started_.load()) std::this_thread::yield();
    }
    ~FakeWorker()
    {
        stop_.store(true);
        sem_post(&slot.jobPosted);
        thread_.join();
        slot.destroySemaphores();
    }
    ChainJobSlot slot;
    std::atomic<int32_t> jobs{0};

private:
    CompositeClipper& clipper_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> started_{false};
    std::thread thread_;
};

}  // namespace compositetest
}  // namespace velorin
