// The RDS encoder's workers and the hand-overs between them and the group
// builder, which runs on the bit clock (a processing lane) and must never
// wait, allocate or free:
// - RdsHandOver: a worker publishes an immutable object by pointer; the
//   builder takes the newest one when it likes and gives back the one it
//   used, which the worker frees on its next wake-up.
// - RdsTextSegments: the text a screen generator has on air, written by the
//   builder and read by any thread as a consistent snapshot.
// - RdsTextThread: one per template kind; the kinds with work (0 PS,
//   1 RadioText, 2 the RDS2 logo file, 3 PTYN) run an "RDS Decoder" thread
//   that takes the text handed to it and runs the kind's work on it.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/VN_Thread.h"

namespace velorin {

template <class T>
class RdsHandOver {
public:
    RdsHandOver() = default;
    RdsHandOver(const RdsHandOver&) = delete;
    RdsHandOver& operator=(const RdsHandOver&) = delete;
    ~RdsHandOver()
    {
        delete fresh.exchange(nullptr);
        delete retired.exchange(nullptr);
    }

    // Worker: the newest object; one the builder never took is freed.
    void publish(std::unique_ptr<T> item)
    {
        delete fresh.exchange(item.release(), std::memory_order_acq_rel);
    }
    // Worker: frees what the builder gave back.
    void sweep() { delete retired.exchange(nullptr, std::memory_order_acq_rel); }

    // Builder: the newest object in place of `current` (which it gives
    // back), or `current` while nothing new is there or the last one given
    // back has not been freed yet. Never blocks, never frees.
    T* take(T* current)
    {
        if (fresh.load(std::memory_order_acquire) == nullptr ||
            retired.load(std::memory_order_acquire) != nullptr)
            return current;
        T* item = fresh.exchange(nullptr, std::memory_order_acq_rel);
        if (item == nullptr) return current;
        retired.store(current, std::memory_order_release);
        return item;
    }
    // Whether an object waits to be taken.
    bool pending() const { return fresh.load(std::memory_order_acquire) != nullptr; }

private:
    std::atomic<T*> fresh{nullptr};
    std::atomic<T*> retired{nullptr};
};

// The on-air text of one generator: at most 64 characters, a changed flag
// for the displays, and a snapshot that never tears (the writer never
// waits; a reader retries while a write is under way).
class RdsTextSegments {
public:
    static constexpr int32_t kCapacity = 64;

    // Builder: the text now on air (length 0: nothing).
    void publish(const uint8_t* text, int32_t length);
    // Any thread: a terminated copy into out (kCapacity + 1 bytes); false
    // when nothing was ever published. changed (when given) receives the
    // changed flag, which is then cleared.
    bool snapshot(char* out, int32_t* length, bool* changed);
    void clear();

private:
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint64_t> words[kCapacity / 8] = {};
    std::atomic<int32_t> textLength{0};
    std::atomic<uint8_t> present{0};
    std::atomic<uint8_t> changedFlag{0};
};

class RdsTextThread : public VN_Thread {
public:
    static constexpr int32_t kTextSize = 8192;
    // work(text, posted): run on the thread after every wake-up; posted is
    // true when a text was handed over since the last run.
    using Work = std::function<void(const char* text, bool posted)>;

    // A thread is started only when work is given.
    RdsTextThread(int32_t kind, Work work);
    ~RdsTextThread() override;

    // Hands a text (at most kTextSize characters; null reads as empty) to
    // the thread and wakes it.
    void post(const char* text);
    // Hands the last text over again (its work runs once more).
    void repost();
    // Copies the last text handed over (terminated, kTextSize + 1 bytes).
    void lastText(char* out);
    // Blocks until the thread has run its work for everything handed over
    // (at most timeoutMs; false on time-out).
    bool waitIdle(int32_t timeoutMs);
    bool running() const { return started; }

    void wake() override;

    // The template kind the thread serves.
    int32_t textKind() const { return kind; }

private:
    const int32_t kind;
    void run();

    Work work;
    bool started = false;
    sem_t signal;
    std::mutex textMutex;
    std::unique_ptr<char[]> postedText;  // the text handed over
    std::unique_ptr<char[]> workText;    // the worker's copy
    std::atomic<uint64_t> postedCount{0};
    std::atomic<uint64_t> doneCount{0};
};

}  // namespace velorin
