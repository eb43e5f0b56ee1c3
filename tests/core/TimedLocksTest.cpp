#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "core/TimedLocks.h"

namespace velorin {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int brokenClock(struct timespec*)
{
    errno = EINVAL;
    return -1;
}

// Holds a mutex on another thread until released.
class MutexHolder {
public:
    explicit MutexHolder(pthread_mutex_t* mutex)
        : holder([this, mutex] {
            pthread_mutex_lock(mutex);
            held = true;
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pthread_mutex_unlock(mutex);
        })
    {
        while (!held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~MutexHolder()
    {
        release = true;
        holder.join();
    }
    void releaseAfter(std::chrono::milliseconds delay)
    {
        std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            release = true;
        }).detach();
    }

private:
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder;
};

}  // namespace

TEST(TimedLocks, TimeoutSemantics)
{
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    {
        MutexHolder held(&mutex);
        auto start = Clock::now();
        EXPECT_FALSE(lockMutexTimed(&mutex, 0));
        EXPECT_FALSE(tryLockMutex(&mutex));
        EXPECT_LT(secondsSince(start), 0.05);

        start = Clock::now();
        EXPECT_FALSE(lockMutexTimed(&mutex, 60));
        const double waited = secondsSince(start);
        EXPECT_GT(waited, 0.04);
        EXPECT_LT(waited, 1.0);

        // No limit: returns with the lock once the holder lets go.
        held.releaseAfter(std::chrono::milliseconds(80));
        start = Clock::now();
        EXPECT_TRUE(lockMutexTimed(&mutex, -1));
        EXPECT_GT(secondsSince(start), 0.05);
        pthread_mutex_unlock(&mutex);
    }
    EXPECT_TRUE(lockMutexWait1s(&mutex));
    pthread_mutex_unlock(&mutex);
    lockMutexWait10s(&mutex);
    EXPECT_FALSE(tryLockMutex(&mutex)) << "lockMutexWait10s should hold the mutex";
    pthread_mutex_unlock(&mutex);
    EXPECT_TRUE(lockMutexTimed(&mutex, 1500));
    pthread_mutex_unlock(&mutex);
    pthread_mutex_destroy(&mutex);
}

TEST(TimedLocks, SemaphoreWaits)
{
    sem_t sem;
    ASSERT_EQ(sem_init(&sem, 0, 0), 0);
    bool timedOut = true;

    sem_post(&sem);
    auto start = Clock::now();
    semWaitTimed1s(&sem, &timedOut);
    EXPECT_FALSE(timedOut);
    EXPECT_LT(secondsSince(start), 0.05);

    sem_post(&sem);
    semWaitTimedMs(&sem, 100, &timedOut);
    EXPECT_FALSE(timedOut);

    start = Clock::now();
    semWaitTimedMs(&sem, 50, &timedOut);
    EXPECT_TRUE(timedOut);
    EXPECT_GT(secondsSince(start), 0.04);

    // The one slow case: 1 s and 2 ms.
    start = Clock::now();
    semWaitTimed1s(&sem, &timedOut);
    const double waited = secondsSince(start);
    EXPECT_TRUE(timedOut);
    EXPECT_GT(waited, 0.99);
    EXPECT_LT(waited, 2.0);
    sem_destroy(&sem);
}

TEST(TimedLocks, UnreadableClockTakesNothing)
{
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    sem_t sem;
    ASSERT_EQ(sem_init(&sem, 0, 1), 0);
    setWallClockReader(brokenClock);

    EXPECT_FALSE(lockMutexTimed(&mutex, 100));
    EXPECT_FALSE(lockMutexWait1s(&mutex));
    lockMutexWait10s(&mutex);
    bool timedOut = false;
    semWaitTimedMs(&sem, 100, &timedOut);
    EXPECT_TRUE(timedOut);
    timedOut = false;
    semWaitTimed1s(&sem, &timedOut);
    EXPECT_TRUE(timedOut);
    timedOut = false;
    semWaitTimed60s(&sem, &timedOut);
    EXPECT_TRUE(timedOut);

    // Waits without a deadline still work.
    EXPECT_TRUE(lockMutexTimed(&mutex, 0));
    pthread_mutex_unlock(&mutex);
    setWallClockReader(nullptr);

    // Nothing was taken: the mutex is free and the count is still 1.
    EXPECT_TRUE(tryLockMutex(&mutex));
    pthread_mutex_unlock(&mutex);
    int value = -1;
    sem_getvalue(&sem, &value);
    EXPECT_EQ(value, 1);

    semWaitTimedMs(&sem, 100, &timedOut);
    EXPECT_FALSE(timedOut);
    sem_destroy(&sem);
    pthread_mutex_destroy(&mutex);
}

TEST(TimedLocks, RecursiveMutexFollowsItsType)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_t mutex;
    pthread_mutex_init(&mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    EXPECT_TRUE(lockMutexTimed(&mutex, 7500));
    EXPECT_TRUE(lockMutexTimed(&mutex, 7500));
    EXPECT_TRUE(tryLockMutex(&mutex));
    for (int i = 0; i < 3; ++i) pthread_mutex_unlock(&mutex);
    pthread_mutex_destroy(&mutex);
}

}  // namespace velorin
