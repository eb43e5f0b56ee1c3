#include "dsp/MeterHistory.h"

#include <atomic>
#include <cstring>
#include <type_traits>

#include "dsp/DisplayRecord.h"

namespace velorin {

void MeterHistoryRecord::reset()
{
    memset(tracks, 0, sizeof(tracks));
    writeIndex = 0;
    memset(viewIndex, 0, sizeof(viewIndex));
    stepSeconds = 0.0f;
    flag = 0;
    setMarker(-1.0f);
}

void MeterHistoryRecord::appendStep(const float values[kMeterHistoryTracks], float seconds)
{
    std::atomic_ref<int32_t> index(writeIndex);
    const int32_t i = index.load(std::memory_order_relaxed);
    for (int t = 0; t < kMeterHistoryTracks; ++t) tracks[t][i] = values[t];
    // Viewers read the step length at any time: one store of its natural
    // width, made before the step is published.
    std::atomic_ref<float>(stepSeconds).store(seconds, std::memory_order_relaxed);
    index.store(i + 1 >= kMeterHistorySteps ? 0 : i + 1, std::memory_order_release);
}

int32_t MeterHistoryRecord::unseenSteps(int32_t view, int32_t end) const
{
    int32_t seen = viewIndex[view];
    if (seen < 0 || seen >= kMeterHistorySteps) seen = end;
    const int32_t steps = end - seen;
    return steps < 0 ? steps + kMeterHistorySteps : steps;
}

MeterHistoryView MeterHistoryRecord::fetch(int32_t view, float (*out)[kMeterHistorySteps], int32_t maxSteps)
{
    MeterHistoryView result;
    if (view < 0 || view >= kMeterHistoryViews) return result;
    const int32_t end = std::atomic_ref<int32_t>(writeIndex).load(std::memory_order_acquire);
    int32_t steps = unseenSteps(view, end);
    result.stepSeconds = std::atomic_ref<float>(stepSeconds).load(std::memory_order_relaxed);
    if (result.stepSeconds < 0 && steps > 1) steps = 1;
    if (steps > maxSteps) steps = maxSteps > 0 ? maxSteps : 0;
    for (int32_t i = 0; i < steps; ++i) {
        int32_t at = end - 1 - i;
        if (at < 0) at += kMeterHistorySteps;
        for (int t = 0; t < kMeterHistoryTracks; ++t) out[t][i] = tracks[t][at];
    }
    viewIndex[view] = end;
    result.steps = steps;
    result.marker = marker();
    result.flag = flag;
    return result;
}

int32_t MeterHistoryRecord::fetchNewestAndHighest(int32_t view, int track, float* newest, float* highest)
{
    if (view < 0 || view >= kMeterHistoryViews || track < 0 || track >= kMeterHistoryTracks) return 0;
    return fetchNewestAndHighestSince(&viewIndex[view], track, newest, highest);
}

int32_t MeterHistoryRecord::fetchNewestAndHighestSince(int32_t* seen, int track, float* newest, float* highest)
{
    if (seen == nullptr || track < 0 || track >= kMeterHistoryTracks) return 0;
    const int32_t end = std::atomic_ref<int32_t>(writeIndex).load(std::memory_order_acquire);
    const int32_t from = *seen < 0 || *seen >= kMeterHistorySteps ? end : *seen;
    int32_t steps = end - from;
    if (steps < 0) steps += kMeterHistorySteps;
    if (steps > 1 && std::atomic_ref<float>(stepSeconds).load(std::memory_order_relaxed) < 0) steps = 1;
    *seen = end;
    if (steps == 0) return 0;
    int32_t at = end - 1 < 0 ? kMeterHistorySteps - 1 : end - 1;
    *newest = tracks[track][at];
    float top = *newest;
    for (int32_t i = 1; i < steps; ++i) {
        at = at == 0 ? kMeterHistorySteps - 1 : at - 1;
        top = tracks[track][at] > top ? tracks[track][at] : top;
    }
    *highest = top;
    return steps;
}

void resetMeterHistories(DisplayRecord* record)
{
    if (!record) return;
    for (MeterHistoryRecord& meter : record->meters) meter.reset();
}

void resetZeroedMeterHistories(DisplayRecord* /*record*/)
{
    // Zero bytes are the reset state of every field (the marker's too).
    static_assert(std::is_trivially_default_constructible_v<MeterHistoryRecord>);
}

}  // namespace velorin
