// The field of the redundancy code against a product computed bit by bit
// (x^8 = x^7 + x^2 + x + 1), and the bulk XORs against a bytewise loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/Gf256.h"
#include "tests/codec/CodecTestSupport.h"

namespace velorin {

TEST(Gf256, ConstantTablesAreThePowersOfTwoAndTheirLogarithms)
{
    const uint8_t start[] = {1, 2, 4, 8, 16, 32, 64, 128, 135, 137, 149};
    for (size_t i = 0; i < sizeof start; ++i) EXPECT_EQ(gf256Exp[i], start[i]) << i;
    EXPECT_EQ(gf256Exp[255], 1);
    EXPECT_EQ(gf256Exp[510], 1);
    for (int i = 511; i <= 1024; ++i) ASSERT_EQ(gf256Exp[i], 0) << i;
    EXPECT_EQ(gf256Log[0], 512);
    EXPECT_EQ(gf256Log[1], 255);
    for (int x = 2; x < 256; ++x) ASSERT_EQ(gf256Exp[gf256Log[x]], x) << x;
}

TEST(Gf256, ProductAndQuotientTablesMatchTheFieldAndRebuildTheSame)
{
    ASSERT_TRUE(buildGf256Tables());
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(gf256Product(x, y), codec_test::fieldProduct(x, y)) << x << " " << y;
    EXPECT_EQ(gf256Product(0x80, 2), 0x87);
    for (int y = 1; y < 256; ++y) {
        EXPECT_EQ(gf256Quotient(y, y), 1) << y;
        for (int x = 0; x < 256; ++x) ASSERT_EQ(gf256Quotient(gf256Product(x, y), y), x) << x << " " << y;
    }
    for (int x = 0; x < 256; ++x) EXPECT_EQ(gf256Quotient(x, 0), 0);
    EXPECT_EQ(gf256Quotient(1, 2), 195);

    const std::vector<uint8_t> first(gf256Mul, gf256Mul + 2 * 65536);
    releaseGf256Tables();
    EXPECT_EQ(gf256Mul, nullptr);
    EXPECT_EQ(gf256Div, nullptr);
    ASSERT_TRUE(buildGf256Tables());
    EXPECT_EQ(gf256Div, gf256Mul + 65536);
    EXPECT_EQ(std::vector<uint8_t>(gf256Mul, gf256Mul + 2 * 65536), first);
}

TEST(Gf256, BulkXorsEqualTheBytewiseSumAtEveryLength)
{
    std::vector<uint8_t> a(2100), b(2100);
    uint32_t s = 12345;
    for (size_t i = 0; i < a.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        a[i] = static_cast<uint8_t>(s >> 24);
        b[i] = static_cast<uint8_t>(s >> 16);
    }
    for (int bytes : {-5, 0, 1, 7, 8, 15, 16, 127, 128, 129, 2048}) {
        // Unaligned on purpose: one byte in.
        std::vector<uint8_t> into(a), pair(2100, 0xEE), expected(a);
        for (int i = 0; i < bytes; ++i) expected[1 + i] = static_cast<uint8_t>(a[1 + i] ^ b[1 + i]);
        gf256XorInto(into.data() + 1, b.data() + 1, bytes);
        EXPECT_EQ(into, expected) << bytes;
        gf256XorPair(pair.data() + 1, a.data() + 1, b.data() + 1, bytes);
        for (int i = 0; i < 2100; ++i)
            ASSERT_EQ(pair[i], i >= 1 && i <= bytes ? expected[i] : 0xEE) << bytes << " at " << i;
    }
    // Same buffer: x ^ x = 0, and dst may be one of the sources.
    std::vector<uint8_t> same(a);
    gf256XorInto(same.data(), same.data(), 300);
    EXPECT_EQ(std::vector<uint8_t>(same.begin(), same.begin() + 300), std::vector<uint8_t>(300, 0));
    std::vector<uint8_t> zero(a);
    gf256XorPair(zero.data(), a.data(), a.data(), 300);
    EXPECT_EQ(std::vector<uint8_t>(zero.begin(), zero.begin() + 300), std::vector<uint8_t>(300, 0));
    std::vector<uint8_t> left(a), apart(2100);
    gf256XorPair(left.data(), left.data(), b.data(), 1000);
    gf256XorPair(apart.data(), a.data(), b.data(), 1000);
    EXPECT_TRUE(std::equal(left.begin(), left.begin() + 1000, apart.begin()));
}

}  // namespace velorin
