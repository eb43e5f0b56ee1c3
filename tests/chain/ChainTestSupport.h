// Helpers of the chain tests (with the shared ones): a zeroed settings record
// of the full size, and a guard against calls that never return.
#pragma once

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "core/AlignedAlloc.h"
#include "support/TestSupport.h"

namespace velorin {

struct ProcessorSettings;

// A settings record with its factory values, for the chain to bind to.
class TestSettings {
public:
    TestSettings();
    ~TestSettings();
    TestSettings(const TestSettings&) = delete;
    TestSettings& operator=(const TestSettings&) = delete;
    ProcessorSettings* get() { return settings_; }

private:
    ProcessorSettings* settings_;
};

// Blocks of the record the tests look at, reached through the record's own
// members (not through the chain's table).
enum class SettingsMember { FirstBandLimits, InputDeemphasis, OutputEmphasis, SampleRing, LongSampleRing };
void* settingsMember(ProcessorSettings* settings, SettingsMember member);

// Runs f on its own thread; true when it returned within the limit. A call
// that hangs is left behind (the test fails rather than blocking the run).
template <class F>
bool finishesWithin(std::chrono::milliseconds limit, F&& f)
{
    auto task = std::make_shared<std::packaged_task<void()>>(std::forward<F>(f));
    std::future<void> done = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    return done.wait_for(limit) == std::future_status::ready;
}

}  // namespace velorin
