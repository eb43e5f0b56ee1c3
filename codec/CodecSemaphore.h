// The codec threads' hand-over: a counting semaphore on a mutex and a
// condition variable with an abort that releases every present and future
// waiter (an owner aborts before it joins the thread that waits). A wait
// that returns after an abort takes no post; the waiter tests its owner's
// running flag next. Every wake-up is a notify-all, so each post is taken by
// at most one waiter.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace velorin {

class CodecSemaphore {
public:
    void post()
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            ++count_;
        }
        condition_.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            if (count_ > 0) {
                waiting_ = false;
                if (!aborted_) --count_;
                return;
            }
            if (aborted_) {
                waiting_ = false;
                return;
            }
            waiting_ = true;
            condition_.wait(hold);
        }
    }

    void abort()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        aborted_ = true;
        if (waiting_) condition_.notify_all();
        count_ = 0;
    }

    // Posts not yet taken (read under the mutex).
    int32_t pending()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    int32_t count_ = 0;
    bool waiting_ = false;
    bool aborted_ = false;
};

// A thread that has registered itself (LinuxThreadAllowNice) before the
// starter goes on: the starter waits up to a second for the thread's own
// word, not for the registry, which may still hold a dead thread's entry
// under a reused handle.
class RegistrationSignal {
public:
    // Notifies under the lock: a starter that wakes and returns (and may
    // then destroy the signal) cannot do so before this call is done.
    void registered()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        done_ = true;
        condition_.notify_all();
    }
    bool waitRegistered()
    {
        std::unique_lock<std::mutex> hold(mutex_);
        return condition_.wait_for(hold, std::chrono::seconds(1), [this] { return done_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool done_ = false;
};

}  // namespace velorin
