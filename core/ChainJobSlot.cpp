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
    skipWait = false;
    inlineShare = false;
    runInline = nullptr;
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
    if (worker) {
        const pthread_t handle = worker->handle.load();
        if (handle != 0 && copyThreadPriority(pthread_self(), handle)) worker->priorityApplied = true;
    }
    sem_post(&slot->jobPosted);
}

void waitChainJob(ChainJobSlot* slot)
{
    if (slot->inlineShare && slot->runInline) {
        slot->runInline(*slot);
        return;
    }
    if (slot->skipWait) return;
    if (!LaneWaitProbe::enabled()) {
        semWaitReporting(&slot->jobDone);
        return;
    }
    const int64_t start = LaneWaitProbe::now();
    semWaitReporting(&slot->jobDone);
    LaneWaitProbe::record(LaneWaitProbe::threadLane(), LaneWaitProbe::kChannelWorker,
                          LaneWaitProbe::now() - start);
}

void semWaitReporting(sem_t* sem)
{
    while (sem_wait(sem) == -1) fprintf(stderr, "sem_wait returned -1, errno = %d\n", errno);
}

}  // namespace velorin
