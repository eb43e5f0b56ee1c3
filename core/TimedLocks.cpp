#include "core/TimedLocks.h"

#include <atomic>
#include <ctime>

namespace velorin {

namespace {

int readRealtimeClock(struct timespec* now)
{
    return clock_gettime(CLOCK_REALTIME, now);
}

std::atomic<WallClockReader> wallClock{readRealtimeClock};

constexpr int64_t kNanosPerSecond = 1000000000;

// Absolute wall-clock deadline seconds + nanos from now; false when the clock
// can't be read.
bool deadlineAfter(int64_t seconds, int64_t nanos, struct timespec* deadline)
{
    struct timespec now {};
    if (wallClock.load()(&now) != 0) return false;
    int64_t sec = static_cast<int64_t>(now.tv_sec) + seconds;
    int64_t nsec = static_cast<int64_t>(now.tv_nsec) + nanos;
    sec += nsec / kNanosPerSecond;
    nsec %= kNanosPerSecond;
    if (nsec < 0) {
        nsec += kNanosPerSecond;
        sec -= 1;
    }
    deadline->tv_sec = static_cast<time_t>(sec);
    deadline->tv_nsec = static_cast<long>(nsec);
    return true;
}

bool lockUntil(pthread_mutex_t* mutex, int64_t seconds, int64_t nanos)
{
    struct timespec deadline {};
    if (!deadlineAfter(seconds, nanos, &deadline)) return false;
    return pthread_mutex_timedlock(mutex, &deadline) == 0;
}

void semWaitUntil(sem_t* sem, int64_t seconds, int64_t nanos, bool* timedOut)
{
    *timedOut = false;
    struct timespec deadline {};
    if (!deadlineAfter(seconds, nanos, &deadline)) {
        // Nothing was waited for, so the semaphore was not taken.
        *timedOut = true;
        return;
    }
    // One wait; an interruption counts as not taken.
    *timedOut = sem_timedwait(sem, &deadline) != 0;
}

}  // namespace

void setWallClockReader(WallClockReader reader)
{
    wallClock = reader ? reader : readRealtimeClock;
}

bool lockMutexTimed(pthread_mutex_t* mutex, int64_t timeoutMs)
{
    if (timeoutMs < 0) return pthread_mutex_lock(mutex) == 0;
    if (timeoutMs == 0) return pthread_mutex_trylock(mutex) == 0;
    return lockUntil(mutex, timeoutMs / 1000, (timeoutMs % 1000) * 1000000);
}

void lockMutexWait10s(pthread_mutex_t* mutex)
{
    lockUntil(mutex, 10, 0);
}

bool lockMutexWait1s(pthread_mutex_t* mutex)
{
    return lockUntil(mutex, 1, 0);
}

bool tryLockMutex(pthread_mutex_t* mutex)
{
    return pthread_mutex_trylock(mutex) == 0;
}

void semWaitTimedMs(sem_t* sem, int32_t timeoutMs, bool* timedOut)
{
    semWaitUntil(sem, timeoutMs / 1000, static_cast<int64_t>(timeoutMs % 1000) * 1000000, timedOut);
}

void semWaitTimed60s(sem_t* sem, bool* timedOut)
{
    semWaitUntil(sem, 60, 0, timedOut);
}

void semWaitTimed1s(sem_t* sem, bool* timedOut)
{
    semWaitUntil(sem, 1, 2000000, timedOut);
}

}  // namespace velorin
