// Base of every long-lived thread object: runs a body on its own POSIX
// thread, restarts it after exceptions on request, applies priorities and CPU
// affinity, and stops it by flag, wake-up and join.
#pragma once

#include "core/AffinitySetting.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <pthread.h>
#include <type_traits>
#include <utility>

namespace velorin {

constexpr int kThreadNameSize = 64;

class VN_Thread {
public:
    using Body = std::function<void()>;
    using ExceptFunction = std::function<bool()>;

    // Plain form: the exception function returns true.
    VN_Thread(int32_t joinMode, const char* name, Body body, bool restartOnException, bool allowNice,
              bool defaultStack);

    // Form with an exception function (called after the body ended with a
    // std::exception; false announces the failure). Nice registration is on.
    template <class F>
    requires(std::is_invocable_r_v<bool, F&> && !std::is_same_v<std::decay_t<F>, bool>)
        VN_Thread(int32_t joinMode, const char* name, Body body, bool restartOnException, bool defaultStack,
                  F&& exceptFunction)
        : VN_Thread(joinMode, name, std::move(body), restartOnException, true, defaultStack)
    {
        this->exceptFunction = ExceptFunction(std::forward<F>(exceptFunction));
    }

    VN_Thread(const VN_Thread&) = delete;
    VN_Thread& operator=(const VN_Thread&) = delete;

    // Joins a running thread (without calling wake) before the members go.
    virtual ~VN_Thread();

    // Lets a body that blocks on its own semaphore or event see the stop flag.
    virtual void wake();
    // After the join: clears handle and priorityApplied, and the affinity
    // state, so a thread started again follows its setting afresh.
    virtual void onJoined();

    // Creates the thread without waiting for it; the creation result (0 = ok).
    int start();
    // Sets the stop flag, wakes, joins by joinMode, then onJoined.
    void stop();
    // Applies a packed priority value once the thread has registered.
    void setPriority(int32_t packed);
    // Follows the affinity setting (places the thread when the setting
    // changed since it last looked).
    void applyAffinity();

    Body body;
    ExceptFunction exceptFunction;
    int32_t joinMode = 0;
    bool restartOnException = false;
    bool allowNice = false;
    bool defaultStack = true;
    std::atomic<const char*> namePtr{""};
    std::atomic<pthread_t> handle{0};
    char name[kThreadNameSize] = {0};
    // The name the system shows for the thread (ps, top, /proc); empty: the
    // name without its "<...>" parts, cut to 15 characters. Set before start.
    char systemName[16] = {0};
    const AffinitySetting* affinity = nullptr;
    AffinityState affinityState;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> finished{true};
    // This start of the thread has registered its kernel id (cleared by
    // start, set by the new thread; setPriority waits for it).
    std::atomic<bool> registered{false};
    bool priorityApplied = false;
    std::atomic<int32_t> restartCount{0};

private:
    void join();
};

// Entry of every VN_Thread's POSIX thread; the argument is the object.
void* threadMain(void* threadObject);

}  // namespace velorin
