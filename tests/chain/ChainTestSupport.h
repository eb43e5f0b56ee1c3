// Helpers of the chain tests: the shared FFT specs, a zeroed settings record
// of the full size, and a guard against calls that never return.
#pragma once

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "framework/AlignedAlloc.h"
#include "framework/FftSpecs.h"

struct ProcessorSettings;

inline void ensureFftSpecs()
{
    static bool done = false;
    if (!done) {
        initFftSpecs();
        done = true;
    }
}

// The settings record's size; the blocks the chain binds lie inside it.
constexpr int32_t kSettingsRecordBytes = 568448;

class ZeroedSettings {
public:
    ZeroedSettings() : bytes_(allocAligned64Zeroed(kSettingsRecordBytes)) {}
    ~ZeroedSettings() { free(bytes_); }
    ZeroedSettings(const ZeroedSettings&) = delete;
    ZeroedSettings& operator=(const ZeroedSettings&) = delete;
    ProcessorSettings* get() { return static_cast<ProcessorSettings*>(bytes_); }
    unsigned char* at(int32_t offset) { return static_cast<unsigned char*>(bytes_) + offset; }

private:
    void* bytes_;
};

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
