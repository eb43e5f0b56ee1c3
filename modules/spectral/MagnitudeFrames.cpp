#include "modules/spectral/MagnitudeFrames.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "modules/spectral/MergeSort.h"
#include "modules/spectral/SpectrumHistoryRing.h"

namespace velorin {

namespace {

constexpr int32_t kMaxValues = 513;
constexpr int32_t kUngroupedBins = 512;

// Ranges of an even bin count run in pairs; a single bin left over at the
// end takes the exact root.
inline float binMagnitude(const float* spectrum, int32_t k, int32_t lastOfRange)
{
    const float re = spectrum[2 * k];
    const float im = spectrum[2 * k + 1];
    if (k == lastOfRange && (lastOfRange % 2) == 0) return std::sqrt(re * re + im * im);
    return refinedMagnitude(re, im);
}

// Sorts when asked, writes the count last.
float finishFrame(float* frame, int32_t count, bool sorted, float largest)
{
    if (sorted) sortDescending(frame, count + 1);
    frame[kMagnitudeFrameCount] = static_cast<float>(count);
    return largest;
}

}  // namespace

namespace {

// Ascending merge sort, then reversed: the order for any values, NaN and
// negative ones included.
void mergeSortDescending(float* values, int32_t count)
{
    float scratch[kMaxValues];
    merge_sort(values, scratch, count);
    for (int32_t i = 0, j = count - 1; i < j; ++i, --j) {
        const float t = values[i];
        values[i] = values[j];
        values[j] = t;
    }
}

}  // namespace

void sortDescending(float* values, int32_t count)
{
    if (count < 2 || count > kMaxValues) return;
    // Numbers from +0 to +inf order as their bit patterns, so a radix sort
    // of the patterns (four passes of a byte, a pass skipped where every
    // value has the same byte) gives the merge sort's result. Anything else
    // (a sign bit, a NaN) takes the merge sort.
    uint32_t keys[kMaxValues];
    uint32_t other[kMaxValues];
    int32_t counts[4][256] = {};
    for (int32_t i = 0; i < count; ++i) {
        uint32_t key;
        std::memcpy(&key, &values[i], sizeof key);
        if (key > 0x7F800000u) {
            mergeSortDescending(values, count);
            return;
        }
        keys[i] = key;
        for (int32_t b = 0; b < 4; ++b) ++counts[b][(key >> (8 * b)) & 0xFFu];
    }
    uint32_t* from = keys;
    uint32_t* to = other;
    for (int32_t b = 0; b < 4; ++b) {
        int32_t* c = counts[b];
        if (c[(from[0] >> (8 * b)) & 0xFFu] == count) continue;
        int32_t at = 0;
        for (int32_t v = 0; v < 256; ++v) {
            const int32_t n = c[v];
            c[v] = at;
            at += n;
        }
        for (int32_t i = 0; i < count; ++i) to[c[(from[i] >> (8 * b)) & 0xFFu]++] = from[i];
        std::swap(from, to);
    }
    for (int32_t i = 0; i < count; ++i) std::memcpy(&values[count - 1 - i], &from[i], sizeof(float));
}

float SpectrumHistoryRing::writeMagnitudeFrame(const float* spectrum, float* frame, int32_t n, bool sorted,
                                               float scale) const
{
    float largest = 0.0f;
    if (n <= kUngroupedBins) {
        for (int32_t k = 0; k <= n; ++k) {
            const float m = scale * binMagnitude(spectrum, k, n);
            const float v = magnitudePower ? m * refinedSqrt(m) : m;
            frame[k] = v;
            largest = v > largest ? v : largest;
        }
        return finishFrame(frame, n, sorted, largest);
    }
    const int32_t group = n >> 9;
    const int32_t groups = n / group <= kUngroupedBins ? n / group : kUngroupedBins;
    // The scaled magnitudes a chunk of whole groups at a time, four bins in
    // lanes; each group's sum then in bin order.
    constexpr int32_t kChunk = 64;
    const int32_t perChunk = group <= kChunk && kChunk % group == 0 ? kChunk / group : 0;
    const __m128 scales = _mm_set1_ps(scale);
    alignas(16) float magnitude[kChunk];
    int32_t i = 0;
    for (; perChunk > 0 && i + perChunk <= groups; i += perChunk) {
        const int32_t first = i * group;
        for (int32_t k = 0; k < kChunk; k += 4)
            _mm_store_ps(magnitude + k, _mm_mul_ps(scales, refinedMagnitudesAt(spectrum, first + k)));
        for (int32_t j = 0; j < perChunk; ++j) {
            float sum = 0.0f;
            for (int32_t k = j * group; k < (j + 1) * group; ++k) sum += magnitude[k];
            frame[i + j] = sum;
            largest = sum > largest ? sum : largest;
        }
    }
    for (; i < groups; ++i) {
        float sum = 0.0f;
        for (int32_t k = i * group; k < (i + 1) * group; ++k)
            sum += scale * refinedMagnitude(spectrum[2 * k], spectrum[2 * k + 1]);
        frame[i] = sum;
        largest = sum > largest ? sum : largest;
    }
    frame[groups] = 0.0f;
    return finishFrame(frame, groups, sorted, largest);
}

float writeSumMagnitudeFrame(const float* a, const float* b, float* frame, int32_t n, bool sorted,
                             float scale)
{
    float largest = 0.0f;
    for (int32_t k = 0; k <= n; ++k) {
        const float re = a[2 * k] + b[2 * k];
        const float im = a[2 * k + 1] + b[2 * k + 1];
        const float v = scale *
                        ((k == n && n % 2 == 0) ? std::sqrt(re * re + im * im) : refinedMagnitude(re, im));
        frame[k] = v;
        largest = v > largest ? v : largest;
    }
    return finishFrame(frame, n, sorted, largest);
}

}  // namespace velorin
