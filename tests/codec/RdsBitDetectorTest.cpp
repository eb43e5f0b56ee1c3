// The RDS bits of the codec stream: a biphase stream of known bits must come
// out of the sections bit for bit once the clock has locked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "codec/RdsBitDetector.h"
#include "tests/codec/ReferenceStreamDecoder.h"

namespace velorin {
namespace {

constexpr uint64_t kFrames = 2040;  // one block at 192 kHz
constexpr double kRate = 192000.0;

// PRBS9 (x^9 + x^5 + 1).
std::vector<int> prbs(size_t count)
{
    std::vector<int> bits;
    uint32_t state = 0x1FF;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t bit = ((state >> 8) ^ (state >> 4)) & 1;
        state = ((state << 1) | bit) & 0x1FF;
        bits.push_back(static_cast<int>(bit));
    }
    return bits;
}

struct Section {
    bool carried, boundary;
    std::vector<int> bits;
};

Section parse(const uint8_t* data, size_t size, bool shortPhase)
{
    reference::BitReader r(data, size);
    Section s;
    s.carried = r.read(1);
    s.boundary = r.read(1);
    const int count = static_cast<int>(r.read(6));
    r.read(shortPhase ? 10 : 16);
    for (int i = 0; i < count; ++i) s.bits.push_back(static_cast<int>(r.read(1)));
    EXPECT_EQ((r.bitPosition() + 7) / 8, size);
    return s;
}

void expectBitsRecovered(int stream, bool shortPhase)
{
    const std::vector<int> sent = prbs(20000);
    RdsBitDetector detector;
    detector.init(nullptr);
    std::vector<float> frames(kFrames * 9);
    std::vector<int> received;
    uint64_t t = 0;
    for (int block = 0; block < 800; ++block) {
        for (uint64_t n = 0; n < kFrames; ++n, ++t) {
            const double bitTime = static_cast<double>(t) * 1187.5 / kRate + 0.37;
            const size_t k = static_cast<size_t>(bitTime);
            const double d = sent[k % sent.size()] ? 1.0 : -1.0;
            frames[n * 9 + 5 + stream] = static_cast<float>(
                0.05 * d * std::sin(2 * M_PI * (bitTime - std::floor(bitTime))));
        }
        detector.setPhaseIncrement(static_cast<float>(1187.5 / kRate));
        uint8_t out[RdsBitDetector::kMaxSection];
        uint8_t valid = 0;
        const size_t size = detector.detect(frames.data(), kFrames, stream, out, &valid, shortPhase);
        ASSERT_EQ(valid, 1);
        const Section section = parse(out, size, shortPhase);
        ASSERT_LE(section.bits.size(), 14u);
        if (block >= 400) received.insert(received.end(), section.bits.begin(), section.bits.end());
    }
    ASSERT_GT(received.size(), 4500u);  // 12.6 bits per block
    // The received run is a stretch of the sent bits (or of their inverse).
    bool found = false;
    for (size_t offset = 0; offset < 2 * 9000 && !found; ++offset)
        for (int invert = 0; invert < 2 && !found; ++invert) {
            size_t i = 0;
            while (i < received.size() && (sent[(offset + i) % sent.size()] ^ invert) == received[i]) ++i;
            found = i == received.size();
        }
    EXPECT_TRUE(found);
}

TEST(RdsBitDetector, LockedClockRecoversEveryBit)
{
    expectBitsRecovered(0, false);
    expectBitsRecovered(2, true);
}

TEST(RdsBitDetector, SilenceLosesValidAfter48BlocksAndSendsNoBits)
{
    RdsBitDetector detector;
    detector.init(nullptr);
    std::vector<float> frames(kFrames * 9, 0.0f);
    for (int block = 1; block <= 60; ++block) {
        detector.setPhaseIncrement(static_cast<float>(1187.5 / kRate));
        uint8_t out[RdsBitDetector::kMaxSection];
        uint8_t valid = 9;
        const size_t size = detector.detect(frames.data(), kFrames, 0, out, &valid, block % 2 == 0);
        EXPECT_EQ(valid, block < 48 ? 1 : 0) << block;
        EXPECT_EQ(size, 3u);                   // 8 + 16 or 8 + 10 header bits
        EXPECT_EQ(out[0] & 0x3F, 0) << block;  // count 0
    }
}

// The detector's in-line sine and cosine against the library's sincosf,
// bit for bit: a sweep over every 251st float, the neighbours of each range
// edge (2^-12, pi / 4, 120) and of each multiple of pi / 4 below 120 (the
// quadrant changes), both signs; values the library keeps for itself
// (zeros, subnormals, tiny, large, infinite and NaN) must be left to it.
// (Every float of the range was compared once, by a throw-away program.)
TEST(RdsBitDetector, InLineSineCosineGivesTheLibrarysBits)
{
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        GTEST_SKIP() << "no FMA: the detector takes the library";
    uint64_t inRange = 0;
    auto check = [&](uint32_t bits) {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        float s = 0.0f, c = 0.0f;
        const uint32_t top = (bits >> 20) & 0x7ff;
        const bool handled = fusedSineCosine(x, s, c);
        ASSERT_EQ(handled, top > 0x397 && top <= 0x42e) << std::hex << bits;
        if (!handled) return;
        ++inRange;
        float ls, lc;
        sincosf(x, &ls, &lc);
        ASSERT_EQ(0, std::memcmp(&s, &ls, sizeof s)) << std::hex << bits;
        ASSERT_EQ(0, std::memcmp(&c, &lc, sizeof c)) << std::hex << bits;
    };
    for (uint64_t b = 0; b <= 0xffffffffull; b += 251) check(static_cast<uint32_t>(b));
    std::vector<float> centres = {0x1p-12f, 0.78539819f, 120.0f};
    for (int k = 1; k * 0.78539816 < 120.0; ++k)
        centres.push_back(static_cast<float>(k * 0.78539816339744831));
    for (float centre : centres)
        for (uint32_t sign : {0u, 0x80000000u}) {
            uint32_t bits;
            std::memcpy(&bits, &centre, sizeof bits);
            for (int32_t d = -2048; d <= 2048; ++d) check((bits + static_cast<uint32_t>(d)) | sign);
        }
    // Floats whose remainder, rounded twice instead of once, gives other bits.
    for (uint32_t bits : {0x418a3adbu, 0x418a3adcu, 0x418a3addu}) check(bits);
    EXPECT_GT(inRange, 1000000u);
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : {0.0f, -0.0f, 1e-40f, 1e-5f, 120.0f, -1000.0f, inf, -inf, std::nanf("")}) {
        float s = 7.0f, c = 7.0f;
        EXPECT_FALSE(fusedSineCosine(x, s, c)) << x;
        EXPECT_EQ(s, 7.0f);
    }
}

}  // namespace
}  // namespace velorin
