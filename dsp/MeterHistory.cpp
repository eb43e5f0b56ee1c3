#include "dsp/MeterHistory.h"

#include <atomic>
#include <cstring>

#include "dsp/DisplayRecord.h"

namespace velorin {

void MeterHistoryRecord::reset()
{
    memset(tracks, 0, sizeof(tracks));
    writeIndex = 0;
    memset(viewIndex, 0, sizeof(viewIndex));
    stepSeconds = 0.0f;
    flag = 0;
    marker = -1.0f;  // the one field that does not reset to zero
}

void MeterHistoryRecord::appendStep(const float values[kMeterHistoryTracks], float seconds)
{
    std::atomic_ref<int32_t> index(writeIndex);
    const int32_t i = index.load(std::memory_order_relaxed);
    for (int t = 0; t < kMeterHistoryTracks; ++t)
        tracks[t][i] = values[t];
    index.store(i + 1 >= kMeterHistorySteps ? 0 : i + 1, std::memory_order_release);
    stepSeconds = seconds;
}

MeterHistoryView MeterHistoryRecord::fetch(int32_t view, float (*out)[kMeterHistorySteps],
                                           int32_t maxSteps)
{
    MeterHistoryView result;
    if (view < 0 || view >= kMeterHistoryViews)
        return result;
    const int32_t end = std::atomic_ref<int32_t>(writeIndex).load(std::memory_order_acquire);
    int32_t seen = viewIndex[view];
    if (seen < 0 || seen >= kMeterHistorySteps)
        seen = end;
    int32_t steps = end - seen;
    if (steps < 0)
        steps += kMeterHistorySteps;
    result.stepSeconds = stepSeconds;
    if (result.stepSeconds < 0 && steps > 1)
        steps = 1;
    if (steps > maxSteps)
        steps = maxSteps > 0 ? maxSteps : 0;
    for (int32_t i = 0; i < steps; ++i) {
        int32_t at = end - 1 - i;
        if (at < 0)
            at += kMeterHistorySteps;
        for (int t = 0; t < kMeterHistoryTracks; ++t)
            out[t][i] = tracks[t][at];
    }
    viewIndex[view] = end;
    result.steps = steps;
    result.marker = marker;
    result.flag = flag;
    return result;
}

void resetMeterHistories(DisplayRecord* record)
{
    if (!record)
        return;
    for (MeterHistoryRecord& meter : record->meters)
        meter.reset();
}

void resetZeroedMeterHistories(DisplayRecord* record)
{
    if (!record)
        return;
    for (MeterHistoryRecord& meter : record->meters)
        meter.marker = -1.0f;
}

}  // namespace velorin
