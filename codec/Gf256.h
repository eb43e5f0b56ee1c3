// GF(2^8) for the redundancy packets: the field with the reduction
// polynomial x^8 + x^7 + x^2 + x + 1 (0x187) and generator 2, its constant
// power and logarithm tables, the process-wide product and quotient tables
// built from them, and the two bulk XORs that add whole blocks (addition in
// the field is a bytewise XOR).
//
// gf256Exp[i] = 2^(i mod 255) for i <= 510 and 0 above, and gf256Log[0] is
// 512, so a sum of two logarithms with a zero operand reads 0. The product
// and quotient tables lie in one block of 2 x 65,536 bytes (row y, column x
// at y * 256 + x; row 0 and column 0 are zero, a quotient by 0 is 0); both
// pointers are null while the tables do not exist. They are built on the
// set-up or the encoder thread and released only while no encoder codes.
#pragma once

#include <array>
#include <cstdint>

namespace velorin {

namespace gf256_detail {

constexpr std::array<uint8_t, 1025> makeExp()
{
    std::array<uint8_t, 1025> table{};
    unsigned value = 1;
    for (int i = 0; i < 255; ++i) {
        table[i] = static_cast<uint8_t>(value);
        table[i + 255] = static_cast<uint8_t>(value);
        value <<= 1;
        if (value & 0x100) value ^= 0x187;
    }
    table[510] = 1;
    return table;
}

constexpr std::array<uint16_t, 256> makeLog(const std::array<uint8_t, 1025>& exp)
{
    std::array<uint16_t, 256> table{};
    table[0] = 512;
    for (int i = 1; i <= 255; ++i) table[exp[i]] = static_cast<uint16_t>(i);
    return table;
}

}  // namespace gf256_detail

inline constexpr std::array<uint8_t, 1025> gf256Exp = gf256_detail::makeExp();
inline constexpr std::array<uint16_t, 256> gf256Log = gf256_detail::makeLog(gf256Exp);

// The product and quotient tables; null until buildGf256Tables.
extern uint8_t* gf256Mul;
extern uint8_t* gf256Div;

// Allocates the 131,072-byte block and fills both tables; false when the
// block cannot be allocated (both pointers stay null).
bool buildGf256Tables();
// Frees the block; both pointers are null afterwards.
void releaseGf256Tables();

inline uint8_t gf256Product(uint8_t x, uint8_t y)
{
    return gf256Mul[y * 256 + x];
}
inline uint8_t gf256Quotient(uint8_t x, uint8_t y)
{
    return gf256Div[y * 256 + x];
}

// dst[i] ^= src[i] for 0 <= i < bytes (nothing for bytes <= 0).
void gf256XorInto(uint8_t* dst, const uint8_t* src, int32_t bytes);
// dst[i] = a[i] ^ b[i] for 0 <= i < bytes; dst may be a or b.
void gf256XorPair(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t bytes);

}  // namespace velorin
