// Hand-over of one numbered job to a chain worker thread. A module that
// splits its work by channel posts the job code of its channel 1 share,
// does the channel 0 share on its own thread and then waits until the worker
// reports the job done. Semaphores only; nothing is locked or allocated.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <semaphore.h>

namespace velorin {

class VN_Thread;

struct ChainJobSlot {
    VN_Thread* worker = nullptr;  // the worker serving the slot
    sem_t jobPosted;              // posted by the module that hands over a job
    sem_t jobDone;                // posted by the worker after each job and once as it ends
    int32_t jobCode = 0;          // written before jobPosted is posted
    // Who runs the posted job: the worker, or the poster itself when the
    // worker has not taken it by the time the poster waits. Either runs the
    // same code on the same rows, so the bytes do not depend on which.
    static constexpr int32_t kNoJob = 0, kJobPosted = 1, kWorkerTook = 2, kPosterTook = 3;
    std::atomic<int32_t> taker{kNoJob};
    // Set: the poster does not wait on jobDone (waitChainJob returns at
    // once). Cleared with the slot when its worker starts; nothing sets it.
    bool skipWait = false;
    // Set by the lane before a block: the channel 1 share runs on the posting
    // thread, after its own share, when it waits for the job (runInline with
    // the slot); nothing is handed over. The shares of the two channels
    // write apart, so the bytes are those of the hand-over.
    bool inlineShare = false;
    void (*runInline)(ChainJobSlot& slot) = nullptr;
    // The real-time priority postChainJob last gave the worker thread
    // (priorityGivenTo): a post gives it again only when the poster's
    // differs, so that a post makes no system call while both stand.
    pthread_t priorityGivenTo = 0;
    int32_t priorityGiven = 0;

    // Both semaphores with count 0.
    void initSemaphores();
    // The whole slot cleared: both semaphore counts drained to 0, the job
    // code 0, the skip-wait byte and the inline share off. The worker link
    // stays (the worker clears the slot it serves).
    void clear();
    void destroySemaphores();
};

// Writes the job code, gives a running worker the calling thread's real-time
// priority (setting its priorityApplied flag when one was applied) and posts
// jobPosted; with the share inline only the code is written.
void postChainJob(ChainJobSlot* slot, int32_t jobCode);
// Waits until the worker has posted jobDone; with the share inline, runs it.
// With skipWait set it does not wait. A job the worker has not taken yet
// (its thread not woken, or the processors busy) runs here through
// runInline where the slot has one; the worker then passes it by.
void waitChainJob(ChainJobSlot* slot);
// The worker's side, after each wake on jobPosted: true when it takes the
// posted job (run it, then post jobDone), false when there is none to take
// (the poster ran it; go back to waiting).
bool takeChainJob(ChainJobSlot* slot);

// sem_wait that retries after a failure, printing
// "sem_wait returned -1, errno = %d\n" for each one.
void semWaitReporting(sem_t* sem);

}  // namespace velorin
