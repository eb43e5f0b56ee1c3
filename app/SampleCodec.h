// Conversion between the bytes of one sample and the internal scale of
// +-32768, for the file formats and for the R128 temporary file.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/Dither.h"
#include "app/SampleFormat.h"

namespace velorin {

// Little-endian bytes of one sample (bytesPerSample of them) to the
// internal scale: floats times 32768, integers times 32768 / 2^(bits-1).
inline float decodeSample(const uint8_t* b, const SampleFormat& f)
{
    uint32_t word = 0;
    for (int32_t i = 0; i < f.bytesPerSample(); ++i) word |= static_cast<uint32_t>(b[i]) << (8 * i);
    if (f.isFloat) {
        float v;
        std::memcpy(&v, &word, sizeof v);
        return v * 32768.0f;
    }
    int64_t v = static_cast<int32_t>(word);
    if (f.bits < 32 && v >= (int64_t(1) << (f.bits - 1))) v -= int64_t(1) << f.bits;
    return static_cast<float>(v) * (32768.0f / static_cast<float>(int64_t(1) << (f.bits - 1)));
}

// The internal value x to bytesPerSample little-endian bytes: floats as
// x * 2^-15, integers dithered with the dither value r (0..65535) and
// clamped.
inline void encodeSample(float x, const SampleFormat& f, uint32_t r, uint8_t* b)
{
    uint32_t word;
    if (f.isFloat) {
        const float v = x * (1.0f / 32768.0f);
        std::memcpy(&word, &v, sizeof word);
    } else {
        word = static_cast<uint32_t>(ditherToInteger(x, f.bits, r));
    }
    for (int32_t i = 0; i < f.bytesPerSample(); ++i) b[i] = static_cast<uint8_t>(word >> (8 * i));
}

// The same with the dither value from the C library's rand().
inline void encodeSample(float x, const SampleFormat& f, uint8_t* b)
{
    encodeSample(x, f, f.isFloat ? 0u : static_cast<uint32_t>(std::rand()) & 0xffffu, b);
}

// The R128 temporary file keeps the value itself as a float, its high
// 16-bit half first, each half low byte first.
inline float decodeTemporarySample(const uint8_t* b)
{
    const uint32_t word = static_cast<uint32_t>(b[1]) << 24 | static_cast<uint32_t>(b[0]) << 16 |
                          static_cast<uint32_t>(b[3]) << 8 | b[2];
    float v;
    std::memcpy(&v, &word, sizeof v);
    return v;
}

inline void encodeTemporarySample(float x, uint8_t* b)
{
    uint32_t word;
    std::memcpy(&word, &x, sizeof word);
    b[0] = static_cast<uint8_t>(word >> 16);
    b[1] = static_cast<uint8_t>(word >> 24);
    b[2] = static_cast<uint8_t>(word);
    b[3] = static_cast<uint8_t>(word >> 8);
}

}  // namespace velorin
