#include "dsp/RmsHistory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace velorin {

RmsHistory::RmsHistory() = default;

RmsHistory::~RmsHistory() = default;

bool RmsHistory::prepare(const BlockSpec&)
{
    return true;
}

void RmsHistory::process(const BlockContext& context) noexcept
{
    if (!context.block) return;
    const int32_t n = context.length > 0 ? context.length : context.info ? context.info->frameLength : 0;
    const int32_t step = context.interleaved ? 2 : 1;
    for (int32_t j = 0; j < n; ++j) addSample(context.block[step * j]);
}

void RmsHistory::reset()
{
    DspModule::reset();
    clear();
}

void RmsHistory::clear()
{
    total.store(0, std::memory_order_relaxed);
    filled.store(0, std::memory_order_relaxed);
    writeIndex = 0;
    capacity.store(0, std::memory_order_relaxed);
    sampleIndex = 0;
    accumulator = 0.0f;
}

int32_t RmsHistory::blocksForRate(float rate)
{
    const double blocks = (60.0 * static_cast<double>(rate) + 512.0) / kBlockSamples;
    // A rate that is not a number or not positive keeps no history.
    if (!(blocks >= 0.0)) return 0;
    if (blocks >= kMaxBlocks) return kMaxBlocks;
    return static_cast<int32_t>(blocks);
}

namespace {

// The sample's square as the history sums it: clamped to -32768..32767, NaN
// (which compares false both ways) counted as 0.
inline float clampedSquare(float x)
{
    float v = 0.0f;
    if (x >= 32767.0f)
        v = 32767.0f;
    else if (x <= -32768.0f)
        v = -32768.0f;
    else if (x == x)
        v = x;
    return v * v;
}

}  // namespace

void RmsHistory::addSample(float x)
{
    accumulator += clampedSquare(x);
    sampleIndex = (sampleIndex + 1) % kBlockSamples;
    if (sampleIndex == 0) finishBlock();
}

void RmsHistory::addSamples(const float* x, int32_t count)
{
    const __m128 bottom = _mm_set1_ps(-32768.0f);
    const __m128 top = _mm_set1_ps(32767.0f);
    int32_t j = 0;
    while (j < count) {
        // The samples up to the block's end, summed in order in one register;
        // the squares four at a time (MAXPS and MINPS give the clamp's values,
        // -0 kept, a NaN lane masked to +0).
        const int32_t run = std::min(count - j, kBlockSamples - sampleIndex);
        const float* in = x + j;
        float sum = accumulator;
        int32_t i = 0;
        for (; i + 4 <= run; i += 4) {
            const __m128 v = _mm_loadu_ps(in + i);
            const __m128 clamped = _mm_and_ps(_mm_cmpord_ps(v, v), _mm_min_ps(_mm_max_ps(v, bottom), top));
            alignas(16) float squares[4];
            _mm_store_ps(squares, _mm_mul_ps(clamped, clamped));
            sum += squares[0];
            sum += squares[1];
            sum += squares[2];
            sum += squares[3];
        }
        for (; i < run; ++i) sum += clampedSquare(in[i]);
        accumulator = sum;
        j += run;
        sampleIndex += run;
        if (sampleIndex < kBlockSamples) return;
        sampleIndex = 0;
        finishBlock();
    }
}

void RmsHistory::finishBlock()
{
    const int32_t blocks = blocksForRate(rate.load(std::memory_order_relaxed));
    // The block just summed is kept when a new length restarts the history:
    // it is the first entry of the new ring.
    const int64_t block = static_cast<int64_t>(accumulator);
    if (blocks != capacity.load(std::memory_order_relaxed)) {
        clear();
        capacity.store(blocks, std::memory_order_relaxed);
        std::memset(ring, 0, sizeof(int64_t) * static_cast<size_t>(blocks));
    }
    const int32_t cap = capacity.load(std::memory_order_relaxed);
    accumulator = 0.0f;
    if (cap <= 0) return;
    total.store(total.load(std::memory_order_relaxed) - ring[writeIndex] + block, std::memory_order_relaxed);
    ring[writeIndex] = block;
    writeIndex = writeIndex + 1 >= cap ? 0 : writeIndex + 1;
    const int32_t f = filled.load(std::memory_order_relaxed);
    filled.store(f + 1 < cap ? f + 1 : cap, std::memory_order_relaxed);
}

float RmsHistory::read(float* fill) const
{
    const int32_t cap = capacity.load(std::memory_order_relaxed);
    const int32_t f = filled.load(std::memory_order_relaxed);
    if (fill) *fill = static_cast<float>(f) / static_cast<float>(cap > 1 ? cap : 1);
    const double mean = static_cast<double>(total.load(std::memory_order_relaxed)) /
                        (static_cast<double>(f > 1 ? f : 1) * kBlockSamples);
    return static_cast<float>(std::sqrt(mean)) * kReferenceFactor;
}

}  // namespace velorin
