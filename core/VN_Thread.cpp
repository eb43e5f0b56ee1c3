#include "core/VN_Thread.h"

#include "core/AssertLog.h"
#include "core/ThreadControl.h"

#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <exception>

namespace velorin {

namespace {

constexpr const char* kJoinFailureText =
    "Thread didn't close in the normal way - could be caused because it's called from a DLL unload routine";

// The system's name of the calling thread: the object's own, else its name
// without the "<...>" parts ("CollectThread<Normal>" shows "CollectThread").
void nameSystemThread(const VN_Thread& thread)
{
    char shown[16] = {};
    if (thread.systemName[0] != 0) {
        memcpy(shown, thread.systemName, strnlen(thread.systemName, sizeof shown - 1));
    } else {
        int depth = 0;
        size_t n = 0;
        for (const char* c = thread.name; *c != 0 && n < sizeof shown - 1; ++c) {
            if (*c == '<') ++depth;
            if (depth == 0) shown[n++] = *c;
            if (*c == '>' && depth > 0) --depth;
        }
    }
    if (shown[0] != 0) pthread_setname_np(pthread_self(), shown);
}

}  // namespace

VN_Thread::VN_Thread(int32_t joinMode, const char* name, Body body, bool restartOnException, bool allowNice,
                     bool defaultStack)
    : body(std::move(body))
    , exceptFunction([] { return true; })
    , joinMode(joinMode)
    , restartOnException(restartOnException)
    , allowNice(allowNice)
    , defaultStack(defaultStack)
{
    strncpy(this->name, name ? name : "", kThreadNameSize - 1);
    this->name[kThreadNameSize - 1] = 0;
    namePtr = this->name;
}

VN_Thread::~VN_Thread()
{
    if (handle.load() != 0) {
        stopRequested.exchange(true);
        join();
        handle = 0;
        priorityApplied = false;
    }
}

void VN_Thread::wake()
{}

void VN_Thread::onJoined()
{
    handle = 0;
    priorityApplied = false;
    // A thread started again looks at its setting afresh.
    affinityState.cpu.store(AffinityState::kNotSeen, std::memory_order_relaxed);
    affinityState.applied.store(false, std::memory_order_relaxed);
}

int VN_Thread::start()
{
    stopRequested = false;
    finished = false;
    registered = false;
    pthread_t created = 0;
    int rc;
    if (defaultStack)
        rc = pthread_create(&created, nullptr, threadMain, this);
    else
        rc = createSmallStackThread(&created, this);
    handle = rc == 0 ? created : 0;
    return rc;
}

void VN_Thread::stop()
{
    stopRequested.exchange(true);
    wake();
    if (handle.load() != 0) join();
    onJoined();
}

void VN_Thread::join()
{
    const pthread_t h = handle.load();
    if (joinMode != 1) {
        pthread_join(h, nullptr);
        return;
    }

    bool joined = false;
    tryJoinThread(h, &joined);
    if (joined) return;

    // About 20 ms per pass: 200 passes once the body has returned, 26 while
    // it still runs.
    int count = 0;
    do {
        count += 10;
        if (!finished.load() && count < 1750) count = 1750;
        tryJoinThread(h, &joined);
    } while (!(joined && count <= 1999) && count <= 1999);

    if (count > 1999) {
        setLastMessage(kJoinFailureText, true);
        if (!joined) pthread_cancel(h);
    }
}

void VN_Thread::setPriority(int32_t packed)
{
    const pthread_t h = handle.load();
    if (h == 0) return;
    if (allowNice) waitForThreadRegistration(h, &registered);
    setThreadPriority(h, packed);
    priorityApplied = true;
}

void VN_Thread::applyAffinity()
{
    const pthread_t h = handle.load();
    if (h != 0 && affinity) applyAffinitySetting(h, *affinity, &affinityState);
}

void* threadMain(void* threadObject)
{
    VN_Thread* thread = static_cast<VN_Thread*>(threadObject);

    // The creator stores the handle after the creation call returns; the
    // thread stores the same value itself, so it never waits for its creator.
    pthread_t unset = 0;
    thread->handle.compare_exchange_strong(unset, pthread_self());

    nameSystemThread(*thread);
    if (thread->allowNice) LinuxThreadAllowNice(&thread->registered);

    for (;;) {
        try {
            thread->body();
            thread->finished = true;
            return nullptr;
        } catch (abi::__forced_unwind&) {
            // Cancellation unwinds through here; it must go on.
            throw;
        } catch (const std::exception&) {
            setLastMessage(thread->name, false);
            if (thread->exceptFunction && !thread->exceptFunction()) lastMessageCount.fetch_add(1);
            if (!thread->restartOnException || thread->stopRequested.load()) return nullptr;
            thread->restartCount.fetch_add(1);
        } catch (...) {
            fputs("Warning: Unhandleable exception encountered.\n", stderr);
            throw;
        }
    }
}

}  // namespace velorin
