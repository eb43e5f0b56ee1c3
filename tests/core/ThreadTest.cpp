#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "core/AssertLog.h"
#include "core/VN_Thread.h"

namespace velorin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kJoinFailureText =
    "Thread didn't close in the normal way - could be caused because it's called from a DLL unload routine";

// Polls a condition every millisecond for at most two seconds.
template <class Condition>
bool waitFor(Condition condition)
{
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        usleep(1000);
    }
    return true;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

TEST(VN_Thread, ConstructionCutsNameAndStartsNothing)
{
    const std::string longName(100, 'n');
    VN_Thread t(
        0, (longName + "tail").c_str(), [] {}, false, false, true);
    EXPECT_EQ(strlen(t.name), 63u);
    EXPECT_EQ(std::string(t.name), longName.substr(0, 63));
    EXPECT_EQ(t.namePtr.load(), t.name);
    EXPECT_EQ(t.handle.load(), pthread_t{0});
    EXPECT_TRUE(t.finished.load());
    EXPECT_FALSE(t.stopRequested.load());
    EXPECT_EQ(t.affinity, nullptr);
    EXPECT_EQ(t.restartCount.load(), 0);
    EXPECT_TRUE(t.exceptFunction());

    // The form with an exception function always registers for nice levels.
    VN_Thread e(
        1, "short", [] {}, true, false, [] { return false; });
    EXPECT_TRUE(e.allowNice);
    EXPECT_FALSE(e.defaultStack);
    EXPECT_FALSE(e.exceptFunction());
    EXPECT_STREQ(e.name, "short");
}

TEST(VN_Thread, BodyThatThrowsIsRestartedUntilStopped)
{
    std::atomic<int> runs{0};
    std::atomic<int> hookCalls{0};
    VN_Thread t(
        0, "Restarting",
        [&] {
            runs.fetch_add(1);
            usleep(2000);
            throw std::runtime_error("body failed");
        },
        true, true,
        [&] {
            hookCalls.fetch_add(1);
            return false;  // announce every failure
        });
    const int32_t countBefore = lastMessageCount;
    ASSERT_EQ(t.start(), 0);
    ASSERT_TRUE(waitFor([&] { return runs.load() >= 3; }));
    t.stop();
    const int runsAtStop = runs.load();
    usleep(20000);
    EXPECT_EQ(runs.load(), runsAtStop) << "restarted after stop";
    EXPECT_EQ(t.restartCount.load(), runsAtStop - 1);
    EXPECT_EQ(hookCalls.load(), runsAtStop);
    EXPECT_EQ(lastMessageCount - countBefore, runsAtStop);
    EXPECT_STREQ(lastMessage, "Restarting");
    EXPECT_FALSE(t.finished.load());
    EXPECT_EQ(t.handle.load(), pthread_t{0});

    // Without restart the body runs once; the default hook records the name
    // as activity text without announcing it.
    std::atomic<int> onceRuns{0};
    VN_Thread once(
        0, "Once",
        [&] {
            onceRuns.fetch_add(1);
            throw std::runtime_error("x");
        },
        false, false, true);
    const int32_t countBeforeOnce = lastMessageCount;
    ASSERT_EQ(once.start(), 0);
    once.stop();
    EXPECT_EQ(onceRuns.load(), 1);
    EXPECT_EQ(once.restartCount.load(), 0);
    EXPECT_EQ(lastMessageCount, countBeforeOnce);
    EXPECT_STREQ(lastMessage, "Once");
}

TEST(VN_Thread, PollingJoinCancelsBodyThatIgnoresStop)
{
    std::atomic<bool> running{false};
    VN_Thread t(
        1, "Stubborn",
        [&] {
            running = true;
            for (;;) usleep(1000);  // never looks at the stop flag
        },
        false, false, true);
    ASSERT_EQ(t.start(), 0);
    ASSERT_TRUE(waitFor([&] { return running.load(); }));

    const pthread_t h = t.handle.load();
    const int32_t countBefore = lastMessageCount;
    const auto start = Clock::now();
    t.stop();
    const double took = secondsSince(start);
    EXPECT_GT(took, 0.3);
    EXPECT_LT(took, 2.0);
    EXPECT_STREQ(lastMessage, kJoinFailureText);
    EXPECT_EQ(lastMessageCount, countBefore + 1);
    EXPECT_EQ(t.handle.load(), pthread_t{0});

    // The cancelled thread was left unjoined; it ends as cancelled.
    void* result = nullptr;
    ASSERT_EQ(pthread_join(h, &result), 0);
    EXPECT_EQ(result, PTHREAD_CANCELED);
}

TEST(VN_Thread, PollingJoinOfCooperativeBodyIsQuiet)
{
    VN_Thread* self = nullptr;
    VN_Thread t(
        1, "Polite",
        [&] {
            while (!self->stopRequested.load()) usleep(1000);
        },
        false, false, true);
    self = &t;
    ASSERT_EQ(t.start(), 0);
    const int32_t countBefore = lastMessageCount;
    const auto start = Clock::now();
    t.stop();
    EXPECT_LT(secondsSince(start), 0.3);
    EXPECT_EQ(lastMessageCount, countBefore);
    EXPECT_TRUE(t.finished.load());
}

TEST(VN_Thread, SmallStackAndRestartAfterStop)
{
    std::atomic<size_t> stackSize{0};
    std::atomic<int> runs{0};
    auto body = [&] {
        pthread_attr_t attr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &size);
            pthread_attr_destroy(&attr);
        }
        stackSize = size;
        runs.fetch_add(1);
    };
    VN_Thread small(0, "Small", body, false, false, false);
    ASSERT_EQ(small.start(), 0);
    EXPECT_NE(small.handle.load(), pthread_t{0});
    small.stop();
    EXPECT_EQ(stackSize.load(), 65536u);
    EXPECT_TRUE(small.finished.load());

    // A stopped object starts again.
    ASSERT_EQ(small.start(), 0);
    small.stop();
    EXPECT_EQ(runs.load(), 2);

    VN_Thread normal(0, "Normal", body, false, false, true);
    ASSERT_EQ(normal.start(), 0);
    normal.stop();
    EXPECT_GT(stackSize.load(), 65536u);
}

TEST(VN_Thread, DestructorStopsRunningThread)
{
    std::atomic<bool> ended{false};
    {
        VN_Thread* self = nullptr;
        VN_Thread t(
            0, "Scoped",
            [&] {
                while (!self->stopRequested.load()) usleep(1000);
                ended = true;
            },
            false, false, true);
        self = &t;
        ASSERT_EQ(t.start(), 0);
    }
    EXPECT_TRUE(ended.load());
}

}  // namespace velorin
