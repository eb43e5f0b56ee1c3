// Dithered conversion of a sample at the internal scale of +-32768 to an
// integer output sample: rectangular dither 0.95 of one output step wide,
// truncation toward zero and clamping to the format's range. The writer
// takes its dither values from a DitherNoise of its own (no lock, no call
// into the C library per sample).
#pragma once

#include <cstdint>

namespace velorin {

// Converts x to an integer sample of the given width (16, 24 or 32 bits)
// with the dither value r (0..65535): s = x * half / 32768, then
// s + (r / 65536 - 0.5) * 0.95 truncated toward zero and clamped to
// -half .. half - 1.
inline int32_t ditherToInteger(float x, int32_t bits, uint32_t r)
{
    const int64_t half = int64_t(1) << (bits - 1);
    const float s = x * (static_cast<float>(half) / 32768.0f);
    const float d = static_cast<float>(s + (r / 65536.0 - 0.5) * 0.95);
    // Values beyond the 64-bit range (and NaN) are settled before the
    // conversion, which would be undefined for them.
    if (!(d == d)) return 0;
    if (d >= static_cast<float>(half)) return static_cast<int32_t>(half - 1);
    if (d <= static_cast<float>(-half)) return static_cast<int32_t>(-half);
    int64_t v = static_cast<int64_t>(d);  // toward zero
    if (v > half - 1) v = half - 1;
    return static_cast<int32_t>(v);
}

// The same with r from the C library's rand().
int32_t ditherToInteger(float x, int32_t bits);

// ditherToInteger over a run of n samples of 16 or 24 bits, each with its
// dither value, in a loop without branches that the compiler vectorises:
// the clamps come before the conversion (both bounds are whole numbers, so
// the truncation gives the same integer) and NaN gives 0.
inline void ditherRun(const float* x, const uint32_t* r, int32_t n, int32_t bits, int32_t* out)
{
    const float half = static_cast<float>(int64_t(1) << (bits - 1));
    const float scale = half / 32768.0f;
    const float top = half - 1.0f;
    for (int32_t i = 0; i < n; ++i) {
        // (r / 65536 - 0.5) * 0.95 as (r - 32768) * (0.95 / 65536): the
        // first factor is exact either way and the scaling by 2^-16 commutes
        // with the rounding, so the double is the same; r - 32768 fits in an
        // int32_t, whose conversion vectorises (the unsigned one does not).
        const double offset = static_cast<double>(static_cast<int32_t>(r[i]) - 32768) * (0.95 / 65536.0);
        const float d = static_cast<float>(x[i] * scale + offset);
        const float upper = d < top ? d : top;
        const float clamped = upper > -half ? upper : -half;
        out[i] = d == d ? static_cast<int32_t>(clamped) : 0;
    }
}

// ditherRun eight samples at a time in 256-bit registers, the same values
// (the processor must have AVX2: ditherWideAvailable).
void ditherRunWide(const float* x, const uint32_t* r, int32_t n, int32_t bits, int32_t* out);

// Whether ditherRunWide and DitherNoise::fillWide may run. Read once.
bool ditherWideAvailable();

// Dither values 0..65535 for one run of output: value i is a hash of the
// run's seed and i, so a block of values can be made in one loop that the
// compiler vectorises, and a block and single values give the same stream.
class DitherNoise {
public:
    explicit DitherNoise(uint32_t seed = 0x2545F491u) { restart(seed); }
    void restart(uint32_t seed)
    {
        seed_ = seed;
        counter_ = 0;
    }
    uint32_t next() { return valueAt(seed_, counter_++); }
    // n values into r. The hash's first step, i * kStep + seed, is carried
    // from value to value by adding kStep (the same, modulo 2^32), which
    // leaves two multiplications per value in the loop.
    void fill(uint32_t* r, int32_t n)
    {
        uint32_t x = counter_ * kStep + seed_;
        for (int32_t i = 0; i < n; ++i) {
            r[i] = mix(x);
            x += kStep;
        }
        counter_ += static_cast<uint32_t>(n);
    }
    // fill eight values at a time in 256-bit registers (ditherWideAvailable).
    void fillWide(uint32_t* r, int32_t n);

private:
    static constexpr uint32_t kStep = 0x9E3779B9u;
    static uint32_t valueAt(uint32_t seed, uint32_t i) { return mix(i * kStep + seed); }
    static uint32_t mix(uint32_t x)
    {
        x ^= x >> 16;
        x *= 0x7FEB352Du;
        x ^= x >> 15;
        x *= 0x846CA68Bu;
        x ^= x >> 16;
        return x & 0xffffu;
    }
    uint32_t seed_ = 0;
    uint32_t counter_ = 0;
};

}  // namespace velorin
