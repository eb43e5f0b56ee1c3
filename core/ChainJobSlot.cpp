#include "core/ChainJobSlot.h"

#include <cerrno>
#include <cstdio>
#include <pthread.h>

#include "core/LaneWaitProbe.h"
#include "core/ThreadControl.h"
#include "core/VN_Thread.h"

namespace velorin {

void ChainJobSlot::initSemaphores()
{
    sem_init(&jobPosted, 0, 0);
    sem_init(&jobDone, 0, 0);
}

void ChainJobSlot::clear()
{
    while (sem_trywait(&jobPosted) == 0) {}
    while (sem_trywait(&jobDone) == 0) {}
    jobCode = 0;
    taker.store(kNoJob);
    skipWait = false;
    inlineShare = false;
    runInline = nullptr;
    priorityGivenTo = 0;
    priorityGiven = 0;
}

void ChainJobSlot::destroySemaphores()
{
    sem_destroy(&jobPosted);
    sem_destroy(&jobDone);
}

void postChainJob(ChainJobSlot* slot, int32_t jobCode)
{
    slot->jobCode = jobCode;
    if (slot->inlineShare && slot->runInline) return;
    VN_Thread* worker = slot->worker;
    if (worker && realtimePrioritiesAllowed()) {
        const pthread_t handle = worker->handle.load();
        // The thread library keeps the poster's own parameters: reading
        // them makes no system call.
        int policy = 0;
        sched_param own{};
        const bool known = pthread_getschedparam(pthread_self(), &policy, &own) == 0;
        const bool given = known && handle != 0 && pthread_equal(slot->priorityGivenTo, handle) &&
                           slot->priorityGiven == own.sched_priority;
        if (handle != 0 && !given && copyThreadPriority(pthread_self(), handle)) {
            worker->priorityApplied = true;
            slot->priorityGivenTo = known ? handle : 0;
            slot->priorityGiven = own.sched_priority;
        }
    }
    slot->taker.store(ChainJobSlot::kJobPosted, std::memory_order_release);
    sem_post(&slot->jobPosted);
}

void waitChainJob(ChainJobSlot* slot)
{
    if (slot->inlineShare && slot->runInline) {
        slot->runInline(*slot);
        return;
    }
    if (slot->skipWait) return;
    int32_t posted = ChainJobSlot::kJobPosted;
    if (slot->runInline &&
        slot->taker.compare_exchange_strong(posted, ChainJobSlot::kPosterTook, std::memory_order_acq_rel)) {
        slot->runInline(*slot);
        return;
    }
    if (!LaneWaitProbe::enabled()) {
        semWaitReporting(&slot->jobDone);
        return;
    }
    const int64_t start = LaneWaitProbe::now();
    semWaitReporting(&slot->jobDone);
    LaneWaitProbe::record(LaneWaitProbe::threadLane(), LaneWaitProbe::kChannelWorker,
                          LaneWaitProbe::now() - start);
}

bool takeChainJob(ChainJobSlot* slot)
{
    int32_t posted = ChainJobSlot::kJobPosted;
    return slot->taker.compare_exchange_strong(posted, ChainJobSlot::kWorkerTook, std::memory_order_acq_rel);
}

void semWaitReporting(sem_t* sem)
{
    while (sem_wait(sem) == -1) fprintf(stderr, "sem_wait returned -1, errno = %d\n", errno);
}

}  // namespace velorin
