// The sample and column buffers of a graph display: grown on demand, 64-byte
// aligned and zeroed, never beyond 7,680,000 floats.
#pragma once

#include <cstdint>
#include <vector>

namespace velorin {

// One pixel column of a rendered trace: four minimum and four maximum
// lanes (rows counted from the top; empty: 9999 minima, 0 maxima; lanes 1 to
// 3 are used) and the extent of the second trace's marks from the bottom
// (s8, empty 9999) and from the top (s9, empty 0).
struct ColumnRecord {
    int32_t minima[4];
    int32_t maxima[4];
    int32_t s8;
    int32_t s9;
    void clear()
    {
        for (int i = 0; i < 4; ++i) {
            minima[i] = 9999;
            maxima[i] = 0;
        }
        s8 = 9999;
        s9 = 0;
    }
};

// What the renderer needs of the window it draws: the samples (from the
// first on), their count N, the second trace with its shift (null for none).
struct RenderWindow {
    const float* samples = nullptr;
    int32_t count = 0;
    const float* second = nullptr;
    int32_t secondShift = 0;
};

// The six trace words of a column (rows from the top; lanes 1 to 3): empty
// lanes take their neighbours' rows; the last three are maxima + 1.
void columnTraceWords(const ColumnRecord& record, uint16_t* out);

struct GraphBuffer {
    static constexpr int32_t kMaxFloats = 7680000;

    GraphBuffer() = default;
    ~GraphBuffer();
    GraphBuffer(const GraphBuffer&) = delete;
    GraphBuffer& operator=(const GraphBuffer&) = delete;

    // Room for n samples (and columns too): n + 32,768 below 262,152, else
    // n + n / 8, at most kMaxFloats. True when the buffers exist.
    bool reserve(int32_t n, bool columnsToo);
    static int32_t grownSize(int32_t n);

    // Reduces samples first .. N - 1 of the window to column records for a
    // canvas of W x H: sample s to row m + u / 2 - s u / 65,536 (m the margin
    // round((H + 1) / 7), u = H - 2m - 1, rows limited to 0 .. H - 1, beyond
    // +-400,000 the middle), sample i to column i W / N. Sparse columns join
    // their points; marked points of the second trace set s8 and s9. Sets
    // firstColumn (c0) and columnSpan (W - C + 1).
    void renderColumns(const RenderWindow& window, int32_t width, int32_t height, int32_t first);

    float* samples = nullptr;
    int32_t sampleCapacity = 0;
    float* columns = nullptr;
    int32_t columnCapacity = 0;
    int32_t useCount = 0;
    std::vector<ColumnRecord> records;
    int32_t firstColumn = 0;
    int32_t columnSpan = 0;
};

}  // namespace velorin
