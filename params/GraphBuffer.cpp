#include "params/GraphBuffer.h"

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

#include "core/AlignedAlloc.h"
#include "dsp/SseMath.h"

namespace velorin {

namespace {

// The extremes of samples[start, end) (start < end) by the MINPS/MAXPS rule
// (a NaN never replaces a number found earlier), four lanes at a time.
void extremes(const float* samples, int32_t start, int32_t end, float& lo, float& hi)
{
    lo = samples[start];
    hi = lo;
    int32_t i = start + 1;
    if (end - i >= 8) {
        __m128 low = _mm_set1_ps(lo);
        __m128 high = low;
        for (; i + 4 <= end; i += 4) {
            const __m128 v = _mm_loadu_ps(samples + i);
            low = _mm_min_ps(v, low);
            high = _mm_max_ps(v, high);
        }
        alignas(16) float lows[4];
        alignas(16) float highs[4];
        _mm_store_ps(lows, low);
        _mm_store_ps(highs, high);
        for (int lane = 0; lane < 4; ++lane) {
            lo = sseMin(lows[lane], lo);
            hi = sseMax(highs[lane], hi);
        }
    }
    for (; i < end; ++i) {
        lo = sseMin(samples[i], lo);
        hi = sseMax(samples[i], hi);
    }
}

bool grow(float*& buffer, int32_t& capacity, int32_t size)
{
    if (capacity >= size && buffer != nullptr) return true;
    freeAligned(buffer);
    buffer = static_cast<float*>(allocAligned64Zeroed(size * static_cast<int32_t>(sizeof(float))));
    capacity = buffer != nullptr ? size : 0;
    return buffer != nullptr;
}

}  // namespace

GraphBuffer::~GraphBuffer()
{
    freeAligned(samples);
    freeAligned(columns);
}

int32_t GraphBuffer::grownSize(int32_t n)
{
    const int64_t size = n < 262152 ? int64_t(n) + 32768 : int64_t(n) + n / 8;
    return size > kMaxFloats ? kMaxFloats : static_cast<int32_t>(size);
}

bool GraphBuffer::reserve(int32_t n, bool columnsToo)
{
    ++useCount;
    const int32_t size = grownSize(n < 0 ? 0 : n);
    bool ok = grow(samples, sampleCapacity, size);
    if (columnsToo && !grow(columns, columnCapacity, size)) ok = false;
    return ok;
}

}  // namespace velorin

namespace velorin {

namespace {

constexpr float kFarValue = 400000.0f;

struct RowMap {
    float middle;
    float unitsPerSample;
    int32_t height;
    int32_t row(float s) const
    {
        if (!(s > -kFarValue && s < kFarValue)) return static_cast<int32_t>(middle);
        int32_t y = static_cast<int32_t>(middle - s * unitsPerSample);
        if (y < 0) y = 0;
        if (y > height - 1) y = height - 1;
        return y;
    }
};

// Lane of a sub-pixel column position (eighths): left, middle, right.
int32_t laneOf(int32_t eighth)
{
    return eighth < 3 ? 1 : (eighth < 5 ? 2 : 3);
}

void addPoint(ColumnRecord& column, int32_t row, int32_t eighthX, bool lowerHalfOfPixel)
{
    const int32_t lane = laneOf(eighthX);
    const int32_t r = lowerHalfOfPixel ? row + 1 : row;
    if (r < column.minima[lane]) column.minima[lane] = r;
    if (r > column.maxima[lane]) column.maxima[lane] = r;
}

void markSecond(ColumnRecord& column, int32_t row, int32_t height)
{
    if (row < height / 2) {
        if (row + 2 > column.s9) column.s9 = row + 2;
    } else if (row < column.s8) {
        column.s8 = row;
    }
}

}  // namespace

void GraphBuffer::renderColumns(const RenderWindow& window, int32_t width, int32_t height, int32_t first)
{
    if (width < 1 || height < 1) {
        firstColumn = 0;
        columnSpan = 0;
        return;
    }
    if (records.size() < static_cast<size_t>(width) + 5) records.resize(static_cast<size_t>(width) + 5);
    for (int32_t c = 0; c <= width + 4; ++c) records[static_cast<size_t>(c)].clear();

    const int32_t n = window.count;
    const int32_t margin = static_cast<int32_t>(std::lround((height + 1) / 7.0));
    const int32_t drawing = height - 2 * margin - 1;
    // The middle row is a whole row.
    // NOLINTNEXTLINE(bugprone-integer-division)
    const RowMap map{static_cast<float>(margin + drawing / 2), static_cast<float>(drawing) / 65536.0f,
                     height};
    const double perColumn = n > 0 ? static_cast<double>(n) / width : 0.0;
    if (first < 0) first = 0;

    if (n > 0 && window.samples != nullptr) {
        const bool dense = perColumn >= 16.0;
        if (dense && window.second == nullptr) {
            // Dense columns: each column's extreme samples, which is what the
            // lanes would keep of them.
            for (int32_t c = static_cast<int32_t>(std::ceil(first / perColumn)); c < width; ++c) {
                int32_t start = static_cast<int32_t>(std::ceil(c * perColumn));
                int32_t end = static_cast<int32_t>(std::ceil((c + 1) * perColumn));
                if (start < first) start = first;
                if (end > n) end = n;
                if (start >= end) continue;
                float lo;
                float hi;
                extremes(window.samples, start, end, lo, hi);
                ColumnRecord& column = records[static_cast<size_t>(c)];
                const int32_t top = map.row(hi);
                const int32_t bottom = map.row(lo);
                for (int lane = 1; lane <= 3; ++lane) {
                    column.minima[lane] = top;
                    column.maxima[lane] = bottom;
                }
            }
        } else {
            const double columnsPerSample = static_cast<double>(width) / n;
            int32_t previousRow = -1;
            double previousX = 0.0;
            for (int32_t i = first; i < n; ++i) {
                const double x = i * columnsPerSample;
                const int32_t row = map.row(window.samples[i]);
                const int32_t c = static_cast<int32_t>(x);
                if (c >= width) break;
                const int32_t eighth = static_cast<int32_t>((x - c) * 8.0);
                ColumnRecord& column = records[static_cast<size_t>(c)];
                addPoint(column, row, eighth, false);
                if (!dense && previousRow >= 0 && previousRow != row) {
                    // Join to the previous point through the rows between.
                    const int32_t step = row > previousRow ? 1 : -1;
                    for (int32_t y = previousRow + step; y != row; y += step) {
                        const double t = static_cast<double>(y - previousRow) / (row - previousRow);
                        const double xj = previousX + (x - previousX) * t;
                        const int32_t cj = static_cast<int32_t>(xj);
                        if (cj >= 0 && cj < width)
                            addPoint(records[static_cast<size_t>(cj)], y,
                                     static_cast<int32_t>((xj - cj) * 8.0), false);
                    }
                }
                if (window.second != nullptr) {
                    const int32_t j = i >> window.secondShift;
                    if (window.second[j] != 0.0f) markSecond(column, row, height);
                }
                previousRow = row;
                previousX = x;
            }
        }
    }
    const double position = n > 0 ? static_cast<double>(first) * width / n : 0.0;
    firstColumn = static_cast<int32_t>(std::ceil(position));
    const int32_t c = std::min<int32_t>(width, static_cast<int32_t>(std::lround(position)) + 4);
    columnSpan = width - c + 1;
}

namespace {

int32_t clampTraceWord(int32_t v)
{
    return v < 0 ? 0 : (v > 32767 ? 32767 : v);
}

}  // namespace

void columnTraceWords(const ColumnRecord& r, uint16_t* out)
{
    int32_t a = clampTraceWord(r.minima[1]);
    int32_t d = r.minima[2] == 9999 ? a : clampTraceWord(r.minima[2]);
    int32_t e = r.minima[3] == 9999 ? d : clampTraceWord(r.minima[3]);
    int32_t c = clampTraceWord(r.maxima[1]);
    int32_t b = clampTraceWord(r.maxima[2]);
    int32_t t;
    int32_t u;
    if (r.maxima[3] >= 1) {
        t = std::min(r.maxima[3], 32767);
        if (r.maxima[2] < 1) b = t;
        if (r.maxima[1] < 1) c = b;
        u = b;
        if (e == 0) e = t;
    } else {
        if (r.maxima[2] < 1) {
            b = r.maxima[1] < 1 ? e : c;
            c = b;
        } else if (r.maxima[1] < 1) {
            c = b;
        }
        t = e;
        u = r.maxima[2] < 1 ? e : b;
        if (e == 0) e = t = u = b;
    }
    if (d == 0) d = e;
    if (r.minima[1] < 1) a = d;
    out[0] = static_cast<uint16_t>(a);
    out[1] = static_cast<uint16_t>(d);
    out[2] = static_cast<uint16_t>(e);
    out[3] = static_cast<uint16_t>(t + 1);
    out[4] = static_cast<uint16_t>(u + 1);
    out[5] = static_cast<uint16_t>(c + 1);
}

}  // namespace velorin
