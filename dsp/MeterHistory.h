// Step histories of the processor's meters: four parallel tracks of 1,500
// steps per meter, written once per block and read by up to twelve views.
// The records are plain data inside the processor's display record.
#pragma once

#include <bit>
#include <cstdint>

namespace velorin {

constexpr int kMeterHistorySteps = 1500;
constexpr int kMeterHistoryTracks = 4;
constexpr int kMeterHistoryViews = 12;
constexpr int kMeterHistoryCount = 378;

struct DisplayRecord;

// What a viewer takes from a record in one read.
struct MeterHistoryView {
    int32_t steps = 0;  // steps copied, newest first
    float marker = 0;
    uint8_t flag = 0;
    float stepSeconds = 0;
};

struct MeterHistoryRecord {
    float tracks[kMeterHistoryTracks][kMeterHistorySteps];
    int32_t writeIndex;
    int32_t viewIndex[kMeterHistoryViews];
    float stepSeconds;
    uint8_t flag;

    // The marker (-1.0 after a reset) is kept as its bits XOR those of
    // -1.0, so that zero bytes hold the reset value and a record on zeroed
    // storage needs no write in each of its pages.
    float marker() const { return std::bit_cast<float>(markerBits ^ kMinusOneBits); }
    void setMarker(float value) { markerBits = std::bit_cast<uint32_t>(value) ^ kMinusOneBits; }

    // Tracks, indices and flag 0, stepSeconds 0, marker -1.0.
    void reset();
    // The writer's step: one value per track at writeIndex, which then
    // advances (1,500 wraps to 0), and the step length in seconds.
    void appendStep(const float values[kMeterHistoryTracks], float seconds);
    // A viewer of view v: copies the steps from the newest back to where v
    // stopped last time (only the newest while stepSeconds is negative) into
    // out[track][i], i = 0 newest; at most maxSteps; then v has seen them all.
    // Takes over marker and flag. Nothing for a view outside 0..11.
    MeterHistoryView fetch(int32_t view, float (*out)[kMeterHistorySteps], int32_t maxSteps);
    // The same reading of one track reduced to its newest value and its
    // highest value over the steps view v had not seen (both unchanged when
    // there are none); the number of those steps.
    int32_t fetchNewestAndHighest(int32_t view, int track, float* newest, float* highest);
    // The same from a reader's own position (seen: the write index it read
    // up to, -1 before its first read, then set to the write index), so that
    // several displays of one view can read one record.
    int32_t fetchNewestAndHighestSince(int32_t* seen, int track, float* newest, float* highest);
    // Steps written since the view's last fetch, up to the write index end.
    int32_t unseenSteps(int32_t view, int32_t end) const;

private:
    static constexpr uint32_t kMinusOneBits = 0xbf800000u;
    uint32_t markerBits;
};

// Applies MeterHistoryRecord::reset to all 378 records of the display record.
void resetMeterHistories(DisplayRecord* record);
// The same for a display record on zeroed storage: every reset value is
// zero bytes, so nothing is written and the records' pages stay untouched
// until a meter writes them.
void resetZeroedMeterHistories(DisplayRecord* record);

}  // namespace velorin
