#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/AlignedAlloc.h"
#include "dsp/DisplayRecord.h"
#include "dsp/MeterHistory.h"

namespace velorin {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { free(p); }
};

using RecordPtr = std::unique_ptr<DisplayRecord, FreeDeleter>;

// A display record as the application makes it: aligned, contents undefined.
RecordPtr makeDirtyRecord()
{
    void* mem = allocAligned64(static_cast<int32_t>(sizeof(DisplayRecord)));
    if (mem) memset(mem, 0xA5, sizeof(DisplayRecord));
    return RecordPtr(static_cast<DisplayRecord*>(mem));
}

void appendSteps(MeterHistoryRecord& record, int first, int count, float seconds = 0.02f)
{
    for (int i = first; i < first + count; ++i) {
        const float values[4] = {static_cast<float>(i), i + 0.25f, i + 0.5f, i + 0.75f};
        record.appendStep(values, seconds);
    }
}

TEST(MeterHistoryTest, ResetAllRecords)
{
    RecordPtr record = makeDirtyRecord();
    ASSERT_TRUE(record);
    resetMeterHistories(record.get());
    for (int k = 0; k < kMeterHistoryCount; ++k) {
        const MeterHistoryRecord& m = record->meters[k];
        ASSERT_EQ(m.writeIndex, 0) << k;
        for (int v = 0; v < kMeterHistoryViews; ++v) ASSERT_EQ(m.viewIndex[v], 0) << k;
        ASSERT_EQ(m.stepSeconds, 0.0f) << k;
        ASSERT_EQ(m.marker(), -1.0f) << k;
        ASSERT_EQ(m.flag, 0) << k;
        for (int t = 0; t < kMeterHistoryTracks; ++t) {
            ASSERT_EQ(m.tracks[t][0], 0.0f);
            ASSERT_EQ(m.tracks[t][kMeterHistorySteps - 1], 0.0f);
        }
    }
    // The last record ends inside the display record.
    EXPECT_LE(reinterpret_cast<const char*>(&record->meters[kMeterHistoryCount - 1] + 1),
              reinterpret_cast<const char*>(record.get()) + sizeof(DisplayRecord));
}

// On zeroed storage the short reset leaves every record as the full one does.
TEST(MeterHistoryTest, ZeroedRecordsResetLikeDirtyOnes)
{
    RecordPtr dirty = makeDirtyRecord();
    RecordPtr zeroed(
        static_cast<DisplayRecord*>(allocAligned64Zeroed(static_cast<int32_t>(sizeof(DisplayRecord)))));
    ASSERT_TRUE(dirty && zeroed);
    resetMeterHistories(dirty.get());
    resetZeroedMeterHistories(zeroed.get());
    for (int k = 0; k < kMeterHistoryCount; ++k) {
        const MeterHistoryRecord& a = dirty->meters[k];
        const MeterHistoryRecord& b = zeroed->meters[k];
        ASSERT_EQ(memcmp(a.tracks, b.tracks, sizeof a.tracks), 0) << k;
        ASSERT_EQ(memcmp(a.viewIndex, b.viewIndex, sizeof a.viewIndex), 0) << k;
        ASSERT_EQ(a.writeIndex, b.writeIndex) << k;
        ASSERT_EQ(a.stepSeconds, b.stepSeconds) << k;
        ASSERT_EQ(a.marker(), b.marker()) << k;
        ASSERT_EQ(a.flag, b.flag) << k;
    }
}

TEST(MeterHistoryTest, StepsWrapAfter1500AndOverwriteTheOldest)
{
    MeterHistoryRecord m;
    m.reset();
    appendSteps(m, 0, 1499);
    EXPECT_EQ(m.writeIndex, 1499);
    appendSteps(m, 1499, 1);
    EXPECT_EQ(m.writeIndex, 0);
    EXPECT_EQ(m.stepSeconds, 0.02f);
    appendSteps(m, 1500, 1);
    EXPECT_EQ(m.writeIndex, 1);
    for (int t = 0; t < kMeterHistoryTracks; ++t) {
        EXPECT_EQ(m.tracks[t][0], 1500.0f + 0.25f * t);
        EXPECT_EQ(m.tracks[t][1], 1.0f + 0.25f * t);
    }
}

TEST(MeterHistoryTest, EachViewFetchesWhatItHasNotSeen)
{
    MeterHistoryRecord m;
    m.reset();
    static float out[kMeterHistoryTracks][kMeterHistorySteps];

    appendSteps(m, 0, 5);
    m.setMarker(3.5f);
    m.flag = 1;
    MeterHistoryView got = m.fetch(2, out, kMeterHistorySteps);
    EXPECT_EQ(got.steps, 5);
    EXPECT_EQ(out[0][0], 4.0f);   // newest first
    EXPECT_EQ(out[3][4], 0.75f);  // oldest last
    EXPECT_EQ(got.marker, 3.5f);
    EXPECT_EQ(got.flag, 1);
    EXPECT_EQ(m.viewIndex[2], 5);

    // View 2 gets only the new steps; view 7 has seen nothing yet.
    appendSteps(m, 5, 3);
    EXPECT_EQ(m.fetch(2, out, kMeterHistorySteps).steps, 3);
    EXPECT_EQ(out[1][0], 7.25f);
    EXPECT_EQ(m.fetch(2, out, kMeterHistorySteps).steps, 0);
    EXPECT_EQ(m.fetch(7, out, 4).steps, 4);  // bounded by the caller's room
    EXPECT_EQ(out[0][3], 4.0f);
    EXPECT_EQ(m.viewIndex[7], 8);

    // Across the wrap.
    appendSteps(m, 8, 1495);
    EXPECT_EQ(m.writeIndex, 3);
    got = m.fetch(2, out, kMeterHistorySteps);
    EXPECT_EQ(got.steps, 1495);
    EXPECT_EQ(out[0][0], 1502.0f);
    EXPECT_EQ(out[0][1494], 8.0f);

    // A negative step length shows only the newest step.
    appendSteps(m, 1503, 10, -1.0f);
    got = m.fetch(2, out, kMeterHistorySteps);
    EXPECT_EQ(got.steps, 1);
    EXPECT_EQ(out[0][0], 1512.0f);
    EXPECT_LT(got.stepSeconds, 0.0f);

    EXPECT_EQ(m.fetch(12, out, kMeterHistorySteps).steps, 0);
    EXPECT_EQ(m.fetch(-1, out, kMeterHistorySteps).steps, 0);
}

// The reduced reading of one track: the newest and the highest of the steps
// a view has not seen, across the wrap; nothing new leaves both as they are.
TEST(MeterHistoryTest, NewestAndHighestCoverTheUnseenStepsOfOneView)
{
    RecordPtr record = makeDirtyRecord();
    ASSERT_TRUE(record);
    MeterHistoryRecord& m = record->meters[5];
    m.reset();
    appendSteps(m, 0, 1490);
    float newest = -7.0f;
    float highest = -7.0f;
    EXPECT_EQ(m.fetchNewestAndHighest(2, 1, &newest, &highest), 1490);
    EXPECT_EQ(newest, 1489.25f);
    EXPECT_EQ(highest, 1489.25f);
    // Across the wrap, the peak in the middle of the new steps.
    const float steps[4] = {3.0f, 40.0f, 8.0f, 5.0f};
    for (float v : steps) {
        const float values[4] = {0.0f, v, 0.0f, 0.0f};
        m.appendStep(values, 0.02f);
    }
    appendSteps(m, 0, 8);
    EXPECT_EQ(m.fetchNewestAndHighest(2, 1, &newest, &highest), 12);
    EXPECT_EQ(newest, 7.25f);
    EXPECT_EQ(highest, 40.0f);
    EXPECT_EQ(m.fetchNewestAndHighest(2, 1, &newest, &highest), 0);
    EXPECT_EQ(newest, 7.25f);
    // Another view has seen nothing yet; a negative step length shows only
    // the newest step; views and tracks outside the record read nothing.
    appendSteps(m, 100, 3, -1.0f);
    EXPECT_EQ(m.fetchNewestAndHighest(4, 0, &newest, &highest), 1);
    EXPECT_EQ(newest, 102.0f);
    EXPECT_EQ(highest, 102.0f);
    EXPECT_EQ(m.fetchNewestAndHighest(12, 0, &newest, &highest), 0);
    EXPECT_EQ(m.fetchNewestAndHighest(3, 4, &newest, &highest), 0);
}

}  // namespace

}  // namespace velorin
