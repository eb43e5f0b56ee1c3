// Mutex and semaphore waits with time-outs (absolute CLOCK_REALTIME deadlines).
#pragma once

#include <cstdint>
#include <pthread.h>
#include <semaphore.h>

namespace velorin {

// True when the calling thread now holds the mutex. Negative time-out: no
// limit; 0: one attempt; positive: wait until the deadline.
bool lockMutexTimed(pthread_mutex_t* mutex, int64_t timeoutMs);
void lockMutexWait10s(pthread_mutex_t* mutex);
bool lockMutexWait1s(pthread_mutex_t* mutex);
bool tryLockMutex(pthread_mutex_t* mutex);

// timedOut is true when the semaphore was not taken.
void semWaitTimedMs(sem_t* sem, int32_t timeoutMs, bool* timedOut);
void semWaitTimed60s(sem_t* sem, bool* timedOut);
void semWaitTimed1s(sem_t* sem, bool* timedOut);

// The wall-clock reader behind every deadline (clock_gettime on
// CLOCK_REALTIME by default). When it fails no wait is made: locks return
// false and semaphore waits report the semaphore as not taken. Null restores
// the default; meant for tests.
using WallClockReader = int (*)(struct timespec* now);
void setWallClockReader(WallClockReader reader);

}  // namespace velorin
