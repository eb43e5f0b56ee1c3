// The RDS bits of the codec stream: a biphase stream of known bits must come
// out of the sections bit for bit once the clock has locked.
#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace velorin
