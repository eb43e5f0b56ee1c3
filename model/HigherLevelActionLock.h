// The lock that serialises control actions (button callbacks and the model
// update after them): a recursive mutex taken with a one-second limit.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace velorin {

class HigherLevelActionLock {
public:
    static constexpr int64_t kTimeoutMs = 1000;

    HigherLevelActionLock();
    ~HigherLevelActionLock();
    HigherLevelActionLock(const HigherLevelActionLock&) = delete;
    HigherLevelActionLock& operator=(const HigherLevelActionLock&) = delete;

    // True when taken. On a time-out writes "Did not wait for higher level
    // action mutex" to standard error and returns false; nothing is held then
    // and unlock must not be called.
    bool lock();
    void unlock();

    pthread_mutex_t mutex;
    int64_t timeoutMs = kTimeoutMs;
};

// Takes the lock for a scope and releases it only when it was taken.
class HigherLevelActionGuard {
public:
    explicit HigherLevelActionGuard(HigherLevelActionLock& lock) : lock_(lock), owns_(lock.lock()) {}
    ~HigherLevelActionGuard()
    {
        if (owns_) lock_.unlock();
    }
    HigherLevelActionGuard(const HigherLevelActionGuard&) = delete;
    HigherLevelActionGuard& operator=(const HigherLevelActionGuard&) = delete;

    // False after a time-out: the caller skips its action.
    bool owns() const { return owns_; }

private:
    HigherLevelActionLock& lock_;
    bool owns_;
};

}  // namespace velorin
