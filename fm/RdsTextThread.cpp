#include "fm/RdsTextThread.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstring>

#include "core/TimedLocks.h"

namespace velorin {

namespace {

constexpr int32_t kSweepMs = 50;

}  // namespace

void RdsTextSegments::publish(const uint8_t* text, int32_t length)
{
    length = std::clamp(length, 0, kCapacity);
    uint64_t packed[kCapacity / 8] = {};
    for (int32_t i = 0; i < length; ++i) packed[i / 8] |= static_cast<uint64_t>(text[i]) << (8 * (i % 8));
    const uint32_t s = sequence.load(std::memory_order_relaxed);
    sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int32_t w = 0; w < kCapacity / 8; ++w) words[w].store(packed[w], std::memory_order_relaxed);
    textLength.store(length, std::memory_order_relaxed);
    present.store(1, std::memory_order_relaxed);
    sequence.store(s + 2, std::memory_order_release);
    changedFlag.store(1, std::memory_order_release);
}

bool RdsTextSegments::snapshot(char* out, int32_t* length, bool* changed)
{
    uint64_t packed[kCapacity / 8];
    int32_t n = 0;
    bool have = false;
    for (int32_t attempt = 0; attempt < 1000; ++attempt) {
        const uint32_t before = sequence.load(std::memory_order_acquire);
        if (before & 1) {
            sched_yield();
            continue;
        }
        for (int32_t w = 0; w < kCapacity / 8; ++w) packed[w] = words[w].load(std::memory_order_relaxed);
        n = textLength.load(std::memory_order_relaxed);
        have = present.load(std::memory_order_relaxed) != 0;
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence.load(std::memory_order_relaxed) == before) break;
        n = 0;
        have = false;
    }
    n = std::clamp(n, 0, kCapacity);
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<char>((packed[i / 8] >> (8 * (i % 8))) & 0xFF);
    out[n] = 0;
    if (length) *length = n;
    if (changed) *changed = changedFlag.exchange(0, std::memory_order_acq_rel) != 0;
    return have;
}

void RdsTextSegments::clear()
{
    publish(nullptr, 0);
    present.store(0, std::memory_order_relaxed);
}

RdsTextThread::RdsTextThread(int32_t kind, Work work)
    : VN_Thread(
          0, "RDS Decoder", [this] { run(); }, false, false, false)
    , kind(kind)
    , work(std::move(work))
    , postedText(new char[kTextSize + 1]())
    , workText(new char[kTextSize + 1]())
{
    sem_init(&signal, 0, 0);
    if (this->work) started = start() == 0;
}

RdsTextThread::~RdsTextThread()
{
    if (started) stop();
    sem_destroy(&signal);
}

void RdsTextThread::wake()
{
    sem_post(&signal);
}

void RdsTextThread::post(const char* text)
{
    {
        std::lock_guard<std::mutex> lock(textMutex);
        const size_t n = text ? strnlen(text, kTextSize) : 0;
        if (n > 0) std::memcpy(postedText.get(), text, n);
        postedText[n] = 0;
        postedCount.fetch_add(1, std::memory_order_acq_rel);
    }
    if (started) sem_post(&signal);
}

void RdsTextThread::repost()
{
    {
        std::lock_guard<std::mutex> lock(textMutex);
        postedCount.fetch_add(1, std::memory_order_acq_rel);
    }
    if (started) sem_post(&signal);
}

void RdsTextThread::lastText(char* out)
{
    std::lock_guard<std::mutex> lock(textMutex);
    std::memcpy(out, postedText.get(), kTextSize + 1);
}

bool RdsTextThread::waitIdle(int32_t timeoutMs)
{
    if (!started) return true;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (doneCount.load(std::memory_order_acquire) >= postedCount.load(std::memory_order_acquire))
            return true;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t ms = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (ms > timeoutMs) return false;
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

void RdsTextThread::run()
{
    // The kernel's name too, so that tools (and tests) see the thread.
    pthread_setname_np(pthread_self(), "RDS Decoder");
    uint64_t seen = 0;
    while (!stopRequested.load()) {
        bool timedOut = false;
        semWaitTimedMs(&signal, kSweepMs, &timedOut);
        if (stopRequested.load()) break;
        uint64_t posted = seen;
        {
            std::lock_guard<std::mutex> lock(textMutex);
            posted = postedCount.load(std::memory_order_acquire);
            if (posted != seen) std::memcpy(workText.get(), postedText.get(), kTextSize + 1);
        }
        const bool fresh = posted != seen;
        work(workText.get(), fresh);
        if (fresh) {
            seen = posted;
            doneCount.store(posted, std::memory_order_release);
        }
    }
}

}  // namespace velorin
