#include "codec/Gf256.h"

#include <emmintrin.h>

#include <cstdlib>
#include <cstring>

namespace velorin {

uint8_t* gf256Mul = nullptr;
uint8_t* gf256Div = nullptr;

bool buildGf256Tables()
{
    auto* block = static_cast<uint8_t*>(std::malloc(2 * 65536));
    if (block == nullptr) return false;
    uint8_t* mul = block;
    uint8_t* div = block + 65536;
    std::memset(mul, 0, 256);
    std::memset(div, 0, 256);
    for (int y = 1; y < 256; ++y) {
        const int ly = y == 1 ? 255 : gf256Log[y];
        uint8_t* mulRow = mul + y * 256;
        uint8_t* divRow = div + y * 256;
        mulRow[0] = 0;
        divRow[0] = 0;
        mulRow[1] = static_cast<uint8_t>(y);
        divRow[1] = gf256Exp[510 - ly];
        for (int x = 2; x < 256; ++x) {
            const int lx = gf256Log[x];
            mulRow[x] = gf256Exp[lx + ly];
            divRow[x] = gf256Exp[lx + 255 - ly];
        }
    }
    gf256Mul = mul;
    gf256Div = div;
    return true;
}

void releaseGf256Tables()
{
    std::free(gf256Mul);
    gf256Mul = nullptr;
    gf256Div = nullptr;
}

namespace {

// dst = a ^ b front to back: 128 bytes a step (eight vectors, all loads
// before the stores), then 16 and 8 bytes, then single bytes.
void xorBlocks(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t bytes)
{
    int32_t at = 0;
    for (; at + 128 <= bytes; at += 128) {
        __m128i v[8];
        for (int lane = 0; lane < 8; ++lane) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at + 16 * lane));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at + 16 * lane));
            v[lane] = _mm_xor_si128(x, y);
        }
        for (int lane = 0; lane < 8; ++lane)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at + 16 * lane), v[lane]);
    }
    for (; at + 16 <= bytes; at += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), _mm_xor_si128(x, y));
    }
    for (; at + 8 <= bytes; at += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        x ^= y;
        std::memcpy(dst + at, &x, 8);
    }
    for (; at < bytes; ++at) dst[at] = static_cast<uint8_t>(a[at] ^ b[at]);
}

}  // namespace

void gf256XorInto(uint8_t* dst, const uint8_t* src, int32_t bytes)
{
    xorBlocks(dst, dst, src, bytes);
}

void gf256XorPair(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t bytes)
{
    xorBlocks(dst, a, b, bytes);
}

}  // namespace velorin
