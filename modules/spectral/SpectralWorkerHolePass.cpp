// The hole filler's short-time pass over one channel's block: 1,024-sample
// frames every 256 samples. Pass 0 measures how lossy-coded the input looks
// (the knee of its sorted magnitudes, how far they fall below it, how
// prominent and how steady the knee is), records the input's magnitudes in
// the ring and fills the holes of the shaped spectrum; pass 1 applies the
// (spread) gains of each hop again, scaled down when the holes add up to more
// than the allowed gap, and records the magnitudes of the sum.
#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "modules/spectral/SpectralWorker.h"
#include "modules/spectral/SpectralWorkerMath.h"
#include "modules/spectral/SpectrumHistoryRing.h"
#include "platform/VectorForms.h"

namespace velorin {

using namespace spectral_worker;

namespace {

constexpr int32_t kFrameOrder = 10;
constexpr int32_t kHop = 256;
constexpr int32_t kBufferFloats = 2112;
constexpr int32_t kNoKnee = 510;
constexpr float kKneeMark = 10000.0f;

}  // namespace

namespace {

// One radix pass over the bit patterns by their byte at kShift: into `to`
// in ascending order, or (the last pass) into `values` from the top.
template <int kShift, bool kLast>
void radixPass(const uint32_t* from, uint32_t* to, float* values, uint32_t* c, int32_t count)
{
    uint32_t at = 0;
    for (int32_t v = 0; v < 256; ++v) {
        const uint32_t n = c[v];
        c[v] = at;
        at += n;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t key = from[i];
        const uint32_t place = c[(key >> kShift) & 0xFFu]++;
        if constexpr (kLast)
            std::memcpy(&values[count - 1 - static_cast<int32_t>(place)], &key, sizeof key);
        else
            to[place] = key;
    }
}

}  // namespace

namespace {

// The radix sort of the bit patterns of count values from +0 to +inf
// (keys), into values in descending order.
void radixSortDescending(const uint32_t* keys, float* values, int32_t count)
{
    constexpr int32_t kMaxValues = 513;
    uint32_t from[kMaxValues];
    uint32_t other[kMaxValues];
    uint32_t counts[4][256] = {};
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t key = keys[i];
        from[i] = key;
        ++counts[0][key & 0xFFu];
        ++counts[1][(key >> 8) & 0xFFu];
        ++counts[2][(key >> 16) & 0xFFu];
        ++counts[3][key >> 24];
    }
    // The bytes where the patterns differ; with none the values are all
    // the same bits and already in order.
    int32_t passes[4];
    int32_t passCount = 0;
    for (int32_t b = 0; b < 4; ++b) {
        if (counts[b][(from[0] >> (8 * b)) & 0xFFu] != static_cast<uint32_t>(count)) passes[passCount++] = b;
    }
    uint32_t* a = from;
    uint32_t* to = other;
    for (int32_t s = 0; s < passCount; ++s) {
        const bool last = s + 1 == passCount;
        uint32_t* c = counts[passes[s]];
        switch (passes[s] * 2 + (last ? 1 : 0)) {
        case 0: radixPass<0, false>(a, to, values, c, count); break;
        case 1: radixPass<0, true>(a, to, values, c, count); break;
        case 2: radixPass<8, false>(a, to, values, c, count); break;
        case 3: radixPass<8, true>(a, to, values, c, count); break;
        case 4: radixPass<16, false>(a, to, values, c, count); break;
        case 5: radixPass<16, true>(a, to, values, c, count); break;
        case 6: radixPass<24, false>(a, to, values, c, count); break;
        default: radixPass<24, true>(a, to, values, c, count); break;
        }
        std::swap(a, to);
    }
}

}  // namespace

namespace {

// The sorting network's steps on 256-bit registers of eight values from +0
// to +inf. With no input flushed to zero (MXCSR's DAZ clear), min and max
// return the two values themselves, so every step moves values, never
// makes new ones.
__attribute__((target("avx"), always_inline)) inline void exchangeWide(__m256& a, __m256& b)
{
    const __m256 smaller = _mm256_min_ps(a, b);
    b = _mm256_max_ps(a, b);
    a = smaller;
}

__attribute__((target("avx"), always_inline)) inline __m256 reversedWide(__m256 x)
{
    return _mm256_permute_ps(_mm256_permute2f128_ps(x, x, 1), _MM_SHUFFLE(0, 1, 2, 3));
}

// Two bitonic registers into ascending order: exchanges at distances 4, 2,
// 1 with x's values in the low halves and y's in the high halves of the
// registers between them, then put back.
__attribute__((target("avx"), always_inline)) inline void sortBitonicPairWide(__m256& x, __m256& y)
{
    const __m256 a4 = _mm256_permute2f128_ps(x, y, 0x20);  // x0..x3 | y0..y3
    const __m256 b4 = _mm256_permute2f128_ps(x, y, 0x31);  // x4..x7 | y4..y7
    const __m256 l4 = _mm256_min_ps(a4, b4);
    const __m256 h4 = _mm256_max_ps(a4, b4);
    const __m256 a2 = _mm256_shuffle_ps(l4, h4, _MM_SHUFFLE(1, 0, 1, 0));         // 0 1 4 5
    const __m256 b2 = _mm256_shuffle_ps(l4, h4, _MM_SHUFFLE(3, 2, 3, 2));         // 2 3 6 7
    const __m256 l2 = _mm256_min_ps(a2, b2);                                      // 0 1 4 5
    const __m256 h2 = _mm256_max_ps(a2, b2);                                      // 2 3 6 7
    const __m256 a1 = _mm256_shuffle_ps(l2, h2, _MM_SHUFFLE(2, 0, 2, 0));         // 0 4 2 6
    const __m256 b1 = _mm256_shuffle_ps(l2, h2, _MM_SHUFFLE(3, 1, 3, 1));         // 1 5 3 7
    const __m256 l1 = _mm256_min_ps(a1, b1);                                      // 0 4 2 6
    const __m256 h1 = _mm256_max_ps(a1, b1);                                      // 1 5 3 7
    const __m256 low = _mm256_unpacklo_ps(l1, h1);                                // 0 1 4 5
    const __m256 high = _mm256_unpackhi_ps(l1, h1);                               // 2 3 6 7
    const __m256 first = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(1, 0, 1, 0));   // 0 1 2 3
    const __m256 second = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 2, 3, 2));  // 4 5 6 7
    x = _mm256_permute2f128_ps(first, second, 0x20);
    y = _mm256_permute2f128_ps(first, second, 0x31);
}

// Eight registers as the rows of an 8 x 8 matrix, transposed.
__attribute__((target("avx"), always_inline)) inline void transposeWide(__m256* r)
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
    const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
    const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]);
    const __m256 t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]);
    const __m256 t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// Runs of kRun registers (sorted ascending) of the 64 merged in pairs (a,
// b). The flip compares a's value k with b's value L - 1 - k; the larger
// ones are kept in b reversed (a reversed bitonic sequence is bitonic too),
// which lets registers i and kRun - 1 - i be taken together without
// reversing back. Then the half-cleaners of each half, the last three
// steps inside the registers.
template <int32_t kRun>
__attribute__((target("avx"), always_inline)) inline void mergeRunsWide(__m256* v)
{
    constexpr int32_t kRegisters = 64;
    for (int32_t base = 0; base < kRegisters; base += 2 * kRun) {
        __m256* a = v + base;
        __m256* b = a + kRun;
        for (int32_t i = 0; i < (kRun + 1) / 2; ++i) {
            const int32_t j = kRun - 1 - i;
            const __m256 ai = a[i];
            const __m256 aj = a[j];
            const __m256 bi = reversedWide(b[i]);
            const __m256 bj = reversedWide(b[j]);
            a[i] = _mm256_min_ps(ai, bj);
            b[i] = _mm256_max_ps(ai, bj);
            a[j] = _mm256_min_ps(aj, bi);
            b[j] = _mm256_max_ps(aj, bi);
        }
    }
    for (int32_t d = kRun / 2; d >= 1; d /= 2) {
        for (int32_t block = 0; block < kRegisters; block += 2 * d) {
            for (int32_t k = block; k < block + d; ++k) exchangeWide(v[k], v[k + d]);
        }
    }
    for (int32_t k = 0; k < kRegisters; k += 2) sortBitonicPairWide(v[k], v[k + 1]);
}

// 512 values from +0 to +inf (no NaN, no sign bit) into ascending order by a
// bitonic sorting network: runs of eight (each lane of eight registers
// through the 19-exchange network of eight, then transposed), merged in
// pairs up to one run.
__attribute__((target("avx"))) void sortAscending512Wide(const float* from, float* to)
{
    constexpr int32_t kRegisters = 64;
    __m256 v[kRegisters];
    for (int32_t k = 0; k < kRegisters; ++k) v[k] = _mm256_loadu_ps(from + 8 * k);
    for (int32_t g = 0; g < kRegisters; g += 8) {
        __m256* r = v + g;
        exchangeWide(r[0], r[2]);
        exchangeWide(r[1], r[3]);
        exchangeWide(r[4], r[6]);
        exchangeWide(r[5], r[7]);
        exchangeWide(r[0], r[4]);
        exchangeWide(r[1], r[5]);
        exchangeWide(r[2], r[6]);
        exchangeWide(r[3], r[7]);
        exchangeWide(r[0], r[1]);
        exchangeWide(r[2], r[3]);
        exchangeWide(r[4], r[5]);
        exchangeWide(r[6], r[7]);
        exchangeWide(r[2], r[4]);
        exchangeWide(r[3], r[5]);
        exchangeWide(r[1], r[4]);
        exchangeWide(r[3], r[6]);
        exchangeWide(r[1], r[2]);
        exchangeWide(r[3], r[4]);
        exchangeWide(r[5], r[6]);
        transposeWide(r);
    }
    mergeRunsWide<1>(v);
    mergeRunsWide<2>(v);
    mergeRunsWide<4>(v);
    mergeRunsWide<8>(v);
    mergeRunsWide<16>(v);
    mergeRunsWide<32>(v);
    for (int32_t k = 0; k < kRegisters; ++k) _mm256_storeu_ps(to + 8 * k, v[k]);
}

// Descending: the register order and each register's lanes reversed.
__attribute__((target("avx"))) void storeDescending512Wide(const float* ascending, float* to)
{
    for (int32_t k = 0; k < 64; ++k)
        _mm256_storeu_ps(to + 8 * (63 - k), reversedWide(_mm256_loadu_ps(ascending + 8 * k)));
}

}  // namespace

// The first 512 values through the sorting network, the last put in
// place among them by a binary search and one move.
bool spectral_worker::sortMagnitudesWide(float* values, int32_t count)
{
    constexpr int32_t kNetwork = 512;
    constexpr uint32_t kInfinity = 0x7F800000u;
    constexpr unsigned kDenormalsAreZero = 0x0040u;
    if (count != kNetwork + 1 || !wideFormsRun() || (_mm_getcsr() & kDenormalsAreZero) != 0) return false;
    // No sign bit and no NaN (as signed numbers the patterns of +0 .. +inf
    // are those from 0 to kInfinity).
    const __m128i limit = _mm_set1_epi32(static_cast<int32_t>(kInfinity));
    __m128i bad = _mm_setzero_si128();
    for (int32_t i = 0; i < kNetwork; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
        bad = _mm_or_si128(bad, _mm_or_si128(v, _mm_cmpgt_epi32(v, limit)));
    }
    uint32_t lastBits;
    std::memcpy(&lastBits, values + kNetwork, sizeof lastBits);
    if (_mm_movemask_ps(_mm_castsi128_ps(bad)) != 0 || lastBits > kInfinity) return false;
    alignas(32) float ascending[kNetwork];
    sortAscending512Wide(values, ascending);
    const float last = values[kNetwork];
    // How many of the 512 are above the last value.
    int32_t lo = 0;
    int32_t hi = kNetwork;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (ascending[mid] > last)
            hi = mid;
        else
            lo = mid + 1;
    }
    const int32_t above = kNetwork - lo;
    storeDescending512Wide(ascending, values);
    std::memmove(values + above + 1, values + above, sizeof(float) * static_cast<size_t>(kNetwork - above));
    values[above] = last;
    return true;
}

// The patterns are distributed by their top 13 bits (the exponent and four
// mantissa bits: a bucket spans a sixteenth of an octave or less) into
// descending buckets, over the range of buckets in use only, each placed
// past the smaller values of its bucket already there (an insertion sort
// that never moves a value past its bucket). Where the buckets hold too
// many pairs for that, the radix sort of all the bits.
void spectral_worker::sortMagnitudesDescending(float* values, int32_t count)
{
    constexpr int32_t kMaxValues = 513;
    constexpr int32_t kShift = 18;
    constexpr int32_t kMaxPairsInBuckets = 4096;
    if (count < 2 || count > kMaxValues) {
        sortDescending(values, count);
        return;
    }
    if (sortMagnitudesWide(values, count)) return;
    uint32_t keys[kMaxValues];
    std::memcpy(keys, values, sizeof(float) * static_cast<size_t>(count));
    // Whether any pattern has its sign bit or is a NaN's (above +inf as a
    // signed number), and the largest and smallest top halves (bits 16 ..
    // 31, all the bucket needs), four patterns at a time: without a sign
    // bit a top half is a positive 16-bit number, and the odd 16-bit lanes
    // hold the top halves.
    __m128i signs = _mm_setzero_si128();
    __m128i nan = _mm_setzero_si128();
    __m128i high = _mm_setzero_si128();
    __m128i low = _mm_set1_epi16(0x7FFF);
    const __m128i infinity = _mm_set1_epi32(0x7F800000);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + i));
        signs = _mm_or_si128(signs, v);
        nan = _mm_or_si128(nan, _mm_cmpgt_epi32(v, infinity));
        high = _mm_max_epi16(high, v);
        low = _mm_min_epi16(low, v);
    }
    alignas(16) uint32_t lanes[4][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), _mm_or_si128(signs, nan));
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), high);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), low);
    uint32_t anyBad = lanes[0][0] | lanes[0][1] | lanes[0][2] | lanes[0][3];
    uint32_t largestTop = 0;
    uint32_t smallestTop = 0x7FFF;
    for (int32_t k = 0; k < 4; ++k) {
        largestTop = std::max(largestTop, lanes[1][k] >> 16);
        smallestTop = std::min(smallestTop, lanes[2][k] >> 16);
    }
    for (; i < count; ++i) {
        anyBad |= keys[i] > 0x7F800000u ? 0x80000000u : 0u;  // a sign bit or a NaN
        largestTop = std::max(largestTop, keys[i] >> 16);
        smallestTop = std::min(smallestTop, keys[i] >> 16);
    }
    // A sign bit or a NaN: the general sort.
    if ((anyBad & 0x80000000u) != 0) {
        sortDescending(values, count);
        return;
    }
    static_assert(kShift >= 16, "the bucket is taken from the top halves");
    const uint32_t top = largestTop >> (kShift - 16);
    const uint32_t bottom = smallestTop >> (kShift - 16);
    const int32_t buckets = static_cast<int32_t>(top - bottom) + 1;  // at most 8,161
    const int32_t padded = (buckets + 7) & ~7;
    alignas(16) uint16_t start[((0x7F800000u >> kShift) + 8) & ~7u];
    std::memset(start, 0, sizeof(uint16_t) * static_cast<size_t>(padded));
    // Bucket b holds the patterns with top bits top - b (descending).
    {
        // Four counts a pass (the loop's own steps were three of eight).
        int32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            ++start[top - (keys[i] >> kShift)];
            ++start[top - (keys[i + 1] >> kShift)];
            ++start[top - (keys[i + 2] >> kShift)];
            ++start[top - (keys[i + 3] >> kShift)];
        }
        for (; i < count; ++i) ++start[top - (keys[i] >> kShift)];
    }
    // Each bucket's first place (the counts before it), eight buckets a
    // step, and the pairs inside the buckets (n (n - 1) / 2 each).
    const __m128i ones = _mm_set1_epi16(1);
    __m128i before = _mm_setzero_si128();
    __m128i doubledPairs = _mm_setzero_si128();
    for (int32_t b = 0; b < padded; b += 8) {
        const __m128i n = _mm_load_si128(reinterpret_cast<const __m128i*>(start + b));
        doubledPairs = _mm_add_epi32(doubledPairs, _mm_madd_epi16(n, _mm_sub_epi16(n, ones)));
        __m128i through = _mm_add_epi16(n, _mm_slli_si128(n, 2));
        through = _mm_add_epi16(through, _mm_slli_si128(through, 4));
        through = _mm_add_epi16(through, _mm_slli_si128(through, 8));
        _mm_store_si128(reinterpret_cast<__m128i*>(start + b),
                        _mm_add_epi16(_mm_sub_epi16(through, n), before));
        const __m128i last = _mm_shufflehi_epi16(through, 0xFF);
        before = _mm_add_epi16(before, _mm_unpackhi_epi64(last, last));
    }
    alignas(16) int32_t pairLanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(pairLanes), doubledPairs);
    const int32_t pairs = (pairLanes[0] + pairLanes[1] + pairLanes[2] + pairLanes[3]) / 2;
    if (pairs > kMaxPairsInBuckets) {
        radixSortDescending(keys, values, count);
        return;
    }
    // Each pattern into its bucket, past the smaller ones already there.
    // Places not yet filled hold the largest pattern, as does the one
    // before the first: a value never moves past its bucket's start (what
    // lies before it is larger or not yet filled).
    uint32_t placed[kMaxValues + 1];
    std::memset(placed, 0xFF, sizeof(uint32_t) * static_cast<size_t>(count + 1));
    uint32_t* sorted = placed + 1;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t key = keys[i];
        int32_t j = start[top - (key >> kShift)]++;
        for (; sorted[j - 1] < key; --j) sorted[j] = sorted[j - 1];
        sorted[j] = key;
    }
    std::memcpy(values, sorted, sizeof(float) * static_cast<size_t>(count));
}

namespace {

// The first of count descending patterns at or below key (count if none).
int32_t firstAtOrBelow(const uint32_t* patterns, int32_t count, uint32_t key)
{
    int32_t lo = 0;
    int32_t hi = count;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (patterns[mid] > key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

uint32_t patternOf(float x)
{
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

}  // namespace

// Every value scaled in order (the scaled values stay descending), then the
// removed value's place closed and the added value's opened by one move.
bool spectral_worker::scaledSortedFrame(const float* sorted, float removed, float added, float scale,
                                        float* frame)
{
    constexpr int32_t kCount = 513;
    constexpr uint32_t kInfinity = 0x7F800000u;
    const uint32_t scaleBits = patternOf(scale);
    const uint32_t removedBits = patternOf(removed);
    const uint32_t addedBits = patternOf(added);
    if (scaleBits == 0 || scaleBits >= kInfinity || removedBits > kInfinity || addedBits > kInfinity)
        return false;
    // No sign bit and no NaN among the values (as signed numbers the
    // patterns of +0 .. +inf are the ones from 0 to kInfinity).
    const __m128i limit = _mm_set1_epi32(static_cast<int32_t>(kInfinity));
    __m128i bad = _mm_setzero_si128();
    for (int32_t i = 0; i + 4 <= kCount; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sorted + i));
        bad = _mm_or_si128(bad, _mm_or_si128(v, _mm_cmpgt_epi32(v, limit)));
    }
    if (_mm_movemask_ps(_mm_castsi128_ps(bad)) != 0 || patternOf(sorted[kCount - 1]) > kInfinity)
        return false;
    alignas(16) uint32_t patterns[kCount];
    std::memcpy(patterns, sorted, sizeof patterns);
    const int32_t removedAt = firstAtOrBelow(patterns, kCount, removedBits);
    if (removedAt == kCount || patterns[removedAt] != removedBits) return false;
    const __m128 scales = _mm_set1_ps(scale);
    for (int32_t i = 0; i + 4 <= kCount; i += 4)
        _mm_storeu_ps(frame + i, _mm_mul_ps(scales, _mm_loadu_ps(sorted + i)));
    frame[kCount - 1] = scale * sorted[kCount - 1];
    std::memcpy(patterns, frame, sizeof patterns);
    // The kept values above `added`: those of all values less the removed
    // one where it is among them.
    const int32_t above = firstAtOrBelow(patterns, kCount, addedBits);
    const int32_t addedAt = above - (removedAt < above ? 1 : 0);
    if (addedAt <= removedAt)
        std::memmove(frame + addedAt + 1, frame + addedAt,
                     sizeof(float) * static_cast<size_t>(removedAt - addedAt));
    else
        std::memmove(frame + removedAt, frame + removedAt + 1,
                     sizeof(float) * static_cast<size_t>(addedAt - removedAt));
    frame[addedAt] = added;
    return true;
}

// The first bin j of 28 .. 491 with the largest ratio w[j + 4] / max(w[j + 20],
// 1e-4) above 0 (0 without one), as a running maximum from 0 would find
// it: the ratios four at a time (std::max(a, b) is _mm_max_ps(b, a)), their
// largest (a NaN never wins), then its first place.
int32_t spectral_worker::kneeOfSorted(const float* w)
{
    constexpr int32_t kFirst = 28;
    constexpr int32_t kCount = 464;  // bins 28 .. 491
    alignas(16) float ratios[kCount];
    const __m128 floor = _mm_set1_ps(0.0001f);
    __m128 largest = _mm_setzero_ps();
    for (int32_t i = 0; i < kCount; i += 4) {
        const int32_t j = kFirst + i;
        const __m128 r = _mm_div_ps(_mm_loadu_ps(w + j + 4), _mm_max_ps(floor, _mm_loadu_ps(w + j + 20)));
        _mm_store_ps(ratios + i, r);
        largest = _mm_max_ps(r, largest);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, largest);
    const float best = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    if (!(best > 0.0f)) return 0;
    const __m128 best4 = _mm_set1_ps(best);
    for (int32_t i = 0; i < kCount; i += 4) {
        const int32_t hits = _mm_movemask_ps(_mm_cmpeq_ps(_mm_load_ps(ratios + i), best4));
        if (hits != 0) return kFirst + i + __builtin_ctz(static_cast<unsigned>(hits));
    }
    return 0;
}

float spectral_worker::safeScore(float score)
{
    if (std::isnan(score) || !(score > -4.0e27f && score < 4.0e27f)) return 1.0f;
    return std::max(score, -3.9e27f);
}

__attribute__((target("avx"))) int32_t
spectral_worker::windowTwoFramesWide(const float* blockWindow, const float* frameWindow, const float* a,
                                     const float* b, float* toA, float* toB, int32_t count)
{
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256 w = _mm256_mul_ps(_mm256_loadu_ps(blockWindow + k), _mm256_loadu_ps(frameWindow + k));
        _mm256_storeu_ps(toA + k, _mm256_mul_ps(w, _mm256_loadu_ps(a + k)));
        _mm256_storeu_ps(toB + k, _mm256_mul_ps(w, _mm256_loadu_ps(b + k)));
    }
    return k;
}

__attribute__((target("avx"))) int32_t spectral_worker::windowFrameWide(const float* blockWindow,
                                                                        const float* frameWindow,
                                                                        const float* b, float* toB,
                                                                        int32_t count)
{
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256 w = _mm256_mul_ps(_mm256_loadu_ps(blockWindow + k), _mm256_loadu_ps(frameWindow + k));
        _mm256_storeu_ps(toB + k, _mm256_mul_ps(w, _mm256_loadu_ps(b + k)));
    }
    return k;
}

__attribute__((target("avx"))) int32_t spectral_worker::overlapAddFrameWide(const float* frame,
                                                                            const float* frameWindow,
                                                                            const float* norm, float* out,
                                                                            int32_t fresh, int32_t count)
{
    int32_t k = 0;
    for (; k + 8 <= fresh; k += 8) {
        const __m256 product = _mm256_mul_ps(
            _mm256_mul_ps(_mm256_loadu_ps(frame + k), _mm256_loadu_ps(frameWindow + k)),
            _mm256_loadu_ps(norm + k));
        _mm256_storeu_ps(out + k, addKeepingFirstWide(product, _mm256_loadu_ps(out + k)));
    }
    if (k < fresh) return k;
    for (; k + 8 <= count; k += 8) {
        _mm256_storeu_ps(out + k, _mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(frame + k),
                                                              _mm256_loadu_ps(frameWindow + k)),
                                                _mm256_loadu_ps(norm + k)));
    }
    return k;
}

void SpectralWorker::stftPass(float* buffers, const float* analysis, const float* toShape, float* out,
                              int32_t ch, int32_t pass)
{
    const int32_t n = fftSize();
    int32_t recorded = 0;
    if (n >= kSegment) {
        const int32_t half = blockOverlap / 2;
        const int32_t lastRecord = std::min(n - 1280, n - 512 - half);
        float* b1 = buffers;
        float* b2 = buffers + kBufferFloats;
        // The shaped frame's spectrum goes to b1 (the analysis frame's row,
        // free once that is transformed): an in-place forward of this
        // length would run out of place through the kit's work area and be
        // copied back.
        float* spectrum = b1;
        uint8_t* work = channelFftWork[ch];
        const bool hist = cfg.show_histograms != 0;
        const bool wide = wideFormsRun();
        float& levelSmoothed = ring ? ring->levelSmoothed[ch] : levelTracker[ch];
        float& prominenceSmoothed = ring ? ring->prominenceSmoothed[ch] : prominenceTracker[ch];
        KneeState& ks = ring ? ring->knee[ch] : knee[ch];
        for (int32_t x = 0, off = 0; off <= n - kSegment && x < kMaxHops; ++x, off += kHop) {
            // The analysis frame is the same in both passes: the first
            // transforms it, the second reads that spectrum.
            float* a1 = hopAnalysisSpectra[ch][x];
            if (pass == 0) {
                const int32_t from = wide ? windowTwoFramesWide(blockWindow + off, segmentWindow,
                                                                analysis + off, toShape + off, b1, b2,
                                                                kSegment)
                                          : 0;
                for (int32_t k = from; k < kSegment; ++k) {
                    const float w = blockWindow[off + k] * segmentWindow[k];
                    b1[k] = w * analysis[off + k];
                    b2[k] = w * toShape[off + k];
                }
                forwardFft(b1, a1, kFrameOrder, work);
            } else {
                const int32_t from = wide ? windowFrameWide(blockWindow + off, segmentWindow, toShape + off,
                                                            b2, kSegment)
                                          : 0;
                for (int32_t k = from; k < kSegment; ++k)
                    b2[k] = blockWindow[off + k] * segmentWindow[k] * toShape[off + k];
            }
            forwardFft(b2, spectrum, kFrameOrder, work);
            const bool record = call.liveCall && ring && off >= half && off <= lastRecord;
            const int32_t slot = (ringPreviousIndex + recorded) & SpectrumHistoryRing::kIndexMask;
            const float scale = segmentNorm[x];
            float* gains = hopGainRows[ch][x];
            if (pass == 0) {
                float* w = sortedMagnitudes[ch];
                for (int32_t k = wide ? refinedMagnitudeRowWide(a1, w, kSegmentBins) : 0; k < kSegmentBins;
                     k += 4)
                    _mm_storeu_ps(w + k, refinedMagnitudesAt(a1, k));
                w[kSegmentBins] = refinedMagnitude(a1[2 * kSegmentBins], a1[2 * kSegmentBins + 1]);
                const float lastMagnitude = w[kSegmentBins];
                sortMagnitudesDescending(w, kSegmentBins + 1);
                int32_t d = kneeOfSorted(w);
                int32_t p;
                if (d > 488) {
                    d = 0;
                    p = 32;
                } else {
                    p = std::min(d + 32, kSegmentBins);
                }
                const float bg = cfg.background_noise;
                const float level = bg - w[p] / std::max(w[0], 1.0f);
                const float s = std::min(std::max(2.0f * level / bg, 0.0f), 1.0f);
                levelSmoothed = 0.01f * s + 0.99f * levelSmoothed;
                const float g1 = levelSmoothed > 0.75f ? 1.0f : std::max(2.0f * levelSmoothed - 0.5f, 0.0f);
                float kneeMagnitude;
                int32_t first;
                int32_t second;
                float jitterIn;
                float meanIn;
                if (d <= 169) {
                    d = kNoKnee;
                    kneeMagnitude = 0.0f;
                    first = second = kNoKnee;
                    jitterIn = 0.0f;
                    meanIn = 0.51f;
                } else {
                    kneeMagnitude = w[d];
                    first = d;
                    second = d + 16;
                    meanIn = static_cast<float>(d) * 0.001f;
                    jitterIn = ks.previous == kNoKnee
                                   ? 0.0f
                                   : static_cast<float>(std::abs(d - ks.previous)) * 0.001f;
                }
                ks.previous = d;
                ks.jitter = 0.999f * ks.jitter + jitterIn;
                ks.mean = 0.999f * ks.mean + meanIn;
                const float r = 512.0f * ks.jitter / (ks.mean + 1.0f);
                const float g2 = r < 1.5f ? 0.0f : std::min(r - 1.5f, 1.0f);
                const float q = std::min(std::max(w[first], 0.0001f) / std::max(w[second], 0.0001f), 50.0f);
                prominenceSmoothed = 0.01f * q + 0.99f * prominenceSmoothed;
                const float g3 = prominenceSmoothed > 3.6f
                                     ? 1.0f
                                     : std::max((prominenceSmoothed - 1.8f) * 0.5555556f, 0.0f);
                detectionScore[ch] = cfg.detect_mp3 ? g2 * g1 * g3 : 1.0f;
                if (record) {
                    float* frame = ring->frame(ch, slot);
                    ring->maxima[ch][slot] = ring->writeSegmentFrame(a1, frame, scale);
                    if (hist) {
                        // The frame is this hop's magnitudes scaled (its last
                        // bin by the exact root): from their sort where the
                        // scale keeps the order.
                        if (ring->magnitudePower != 0 ||
                            !scaledSortedFrame(w, lastMagnitude, frame[kSegmentBins], scale, frame))
                            sortMagnitudesDescending(frame, kSegmentBins + 1);
                        frame[d] = frame[d + 1] = kKneeMark;
                    }
                    ++recorded;
                }
                detectionScore[ch] = safeScore(detectionScore[ch]);
                fillSpectralHoles(a1, spectrum, kSegmentBins, limitCurve[ch], boostFactors[ch], kneeMagnitude,
                                  detectionScore[ch], gains, ch, &hopCutoff[ch][x]);
                hopGainRowCount[ch] = x + 1;
            } else {
                float e = 0.0f;
                for (int32_t k = 0; k < hopCutoff[ch][x]; ++k) e += gains[k];
                const float t = std::max(kSegmentBins * cfg.maximum_gap_size, 1.0f);
                const float over = 2.0f * (e - t) / t;
                const float g = over < 0.0f ? 1.0f : std::max(1.0f - over, 0.0f);
                for (int32_t k = 0; k < kSegmentBins; ++k) scalePair(spectrum, k, g * gains[k]);
                if (record) {
                    float* frame = ring->frame(2 + ch, slot);
                    const float m = writeSumSegmentFrame(a1, spectrum, frame, scale);
                    if (hist) sortMagnitudesDescending(frame, kSegmentBins + 1);
                    ring->maxima[ch][slot] = std::max(ring->maxima[ch][slot], m);
                    ++recorded;
                }
            }
            inverseFft(spectrum, b2, kFrameOrder, work);
            const int32_t fresh = off == 0 ? 0 : kSegment - kHop;
            const int32_t done = wide ? overlapAddFrameWide(b2, segmentWindow, overlapNorm + off, out + off,
                                                            fresh, kSegment)
                                      : 0;
            for (int32_t k = done; k < fresh; ++k)
                out[off + k] += b2[k] * segmentWindow[k] * overlapNorm[off + k];
            for (int32_t k = std::max(done, fresh); k < kSegment; ++k)
                out[off + k] = b2[k] * segmentWindow[k] * overlapNorm[off + k];
        }
    }
    if (ch == 0 && pass == 1) ringAdvance = recorded;
}

}  // namespace velorin
