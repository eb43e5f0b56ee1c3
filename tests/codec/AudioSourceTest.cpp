// The encoder loop end to end: synthetic MPX frames in, the stream at a
// plain UDP listener out.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec/AudioSource.h"
#include "codec/CorvexContext.h"
#include "codec/TrpSender.h"
#include "tests/codec/CodecTestSupport.h"
#include "tests/codec/ReferencePacketDecoder.h"

namespace velorin {
namespace {

using Listener = codec_test::UdpReceiver;

void mpxFrames(std::vector<float>& frames, uint64_t first, uint64_t count)
{
    frames.assign(count * 9, 0.0f);
    for (uint64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(first + i) / 192000.0;
        float* f = &frames[i * 9];
        f[0] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * t));
        f[1] = static_cast<float>(0.4 * std::sin(2 * M_PI * 700 * t));
        f[2] = 0;
        f[3] = static_cast<float>(std::fmod(19000.0 * t, 4.0));
        f[4] = 1.0f;
        const double bitTime = t * 1187.5;
        const uint64_t k = static_cast<uint64_t>(bitTime);
        f[5] = static_cast<float>(0.05 * ((k * 2654435761u >> 7) & 1 ? 1 : -1) *
                                  std::sin(2 * M_PI * (bitTime - std::floor(bitTime))));
    }
}

TEST(AudioSource, StreamAtAPlainUdpListener)
{
    auto context = std::make_unique<CorvexContext>();
    context->config.streamFormatVersion = 2;
    context->config.redundancyK = 64;
    context->config.redundancyM = 4;
    auto sender = std::make_unique<TRPSender>(*context);
    Listener listener;
    sender->addDestination("127.0.0.1", std::to_string(listener.port), 1, 0, "", false, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto source = std::make_unique<AudioSource>(*sender, *context);
    source->setPilot(true, 0.09f);

    constexpr uint64_t kBlocks = 200;
    std::vector<float> frames;
    for (uint64_t b = 0; b < kBlocks; ++b) {
        mpxFrames(frames, b * 2040, 2040);
        source->write(frames.data(), 2040);
        // Keep well inside the one-second ring.
        while (source->packetsSent.load() + 40 < b) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<std::vector<uint8_t>> data, redundancy;
    while (data.size() < kBlocks) {
        auto packet = listener.receive(5000);
        if (packet.empty()) break;
        (packet[1] & 0x80 ? redundancy : data).push_back(std::move(packet));
    }
    ASSERT_EQ(data.size(), kBlocks);
    EXPECT_EQ(redundancy.size(), 4u * (kBlocks / 64));
    EXPECT_EQ(source->nonFiniteSamples.load(), 0u);
    uint32_t previous = 0;
    reference::ReferenceStream stream;
    stream.rdsSections = true;
    for (size_t i = 0; i < data.size(); ++i) {
        const auto& p = data[i];
        // Every packet decodes to its block's symbols, the RDS section and
        // the runs ending exactly at the packet's end.
        ASSERT_TRUE(stream.decode(p.data(), p.size())) << i;
        EXPECT_EQ(stream.channels.size(), 816u);
        EXPECT_TRUE(stream.third.empty());
        ASSERT_GE(p.size(), 8u);
        EXPECT_EQ(p[0], 2);
        EXPECT_EQ(p[1] & 0x8D, 0) << i;
        EXPECT_EQ(p[1] & 0x02, 0x02) << i;  // pilot present
        EXPECT_EQ(p[1] & 0x10, 0x10) << i;  // silent third plane left out
        const bool reset = p[1] & 0x40;
        EXPECT_EQ(reset, i % 48 == 0) << i;
        if (reset) {
            EXPECT_EQ(p[8 + 4], 0x00);  // the reset packet's flags: 41 bytes
            EXPECT_EQ(p[8 + 2] << 8 | p[8 + 3], 320);
            EXPECT_EQ(p[8 + 0], 128);  // pilot level 0.09 / 0.18
        } else {
            EXPECT_GT(p.size(), 8u + 2u + 3u);
        }
        const uint32_t counter = static_cast<uint32_t>(p[2]) << 24 | p[3] << 16 | p[4] << 8 | p[5];
        if (i > 0) {
            EXPECT_EQ(counter, previous + 2040u) << i;
        }
        previous = counter;
        EXPECT_EQ(p[6] << 8 | p[7], 2040);
        EXPECT_LE(p.size(), kMaxDataPacket);
    }
    // The RDS stream on channel 5 is carried: about 12.6 bits per block.
    int bits = 0;
    for (size_t i = 100; i < stream.rdsBits.size(); ++i) bits += stream.rdsBits[i];
    EXPECT_NEAR(static_cast<double>(bits) / static_cast<double>(stream.rdsBits.size() - 100), 12.6, 0.5);
    source.reset();
    sender.reset();
}

TEST(AudioSource, BadInputIsCodedAsSilenceOrRefused)
{
    auto context = std::make_unique<CorvexContext>();
    context->config.streamFormatVersion = 3;
    auto sender = std::make_unique<TRPSender>(*context);
    auto source = std::make_unique<AudioSource>(*sender, *context, false);
    std::vector<float> frames;
    mpxFrames(frames, 0, 2040);
    frames[9 * 10] = std::nanf("");
    frames[9 * 20 + 1] = INFINITY;
    source->write(frames.data(), 2040);
    source->run(2040, 192000);
    EXPECT_EQ(source->nonFiniteSamples.load(), 2u);
    EXPECT_EQ(source->packetsSent.load(), 1u);

    std::vector<uint8_t> longCommand(1025, 1);
    EXPECT_FALSE(source->postDecoderCommand(longCommand.data(), longCommand.size(), 1));
    const uint8_t pin[3] = {0x81, 0x01, 0x80};
    EXPECT_TRUE(source->postDecoderCommand(pin, 3, 1));

    // Below 38,400 Hz nothing is encoded.
    source->write(frames.data(), 2040);
    source->run(400, 32000);
    EXPECT_EQ(source->packetsSent.load(), 1u);
    // A short ring sends nothing either.
    source->run(2040, 192000);
    EXPECT_EQ(source->packetsSent.load(), 1u);
    source.reset();
    sender.reset();
}

// 100 blocks through the ring, the 95th across its end, with infinities,
// NaNs, signed zeros and subnormals in every slot of the frame (the
// level slot's non-finite values enter as 1) in some of them: each
// block's packet hashed. The value is that of the frame-by-frame ring copy
// and the float-by-float finite test.
TEST(AudioSource, BlocksAcrossTheRingsEndAndNonFiniteSamplesKeepTheirPackets)
{
    auto context = std::make_unique<CorvexContext>();
    context->config.streamFormatVersion = 3;
    auto sender = std::make_unique<TRPSender>(*context);
    auto source = std::make_unique<AudioSource>(*sender, *context, false);
    const float awkward[] = {std::nanf(""), -INFINITY, INFINITY, -0.0f, 1.0e-40f, -1.0e-45f};
    std::vector<float> frames;
    uint64_t hash = 1469598103934665603u;
    uint64_t expectedBad = 0;
    for (int b = 0; b < 100; ++b) {
        mpxFrames(frames, static_cast<uint64_t>(b) * 2040, 2040);
        if (b % 3 == 1)
            for (size_t k = 0; k < 40; ++k) {
                const size_t at = (k * 977 + static_cast<size_t>(b) * 31) % frames.size();
                frames[at] = awkward[(k + static_cast<size_t>(b)) % std::size(awkward)];
                if (!std::isfinite(frames[at])) ++expectedBad;
            }
        ASSERT_TRUE(source->write(frames.data(), 2040));
        source->run(2040, 192000);
        // From byte 8 on: the bytes before it carry the sender's clock.
        const size_t size = source->lastPacketSize.load();
        for (size_t k = 8; k < size; ++k) hash = (hash ^ sender->packetBuffer[k]) * 1099511628211u;
    }
    EXPECT_EQ(source->nonFiniteSamples.load(), expectedBad);
    EXPECT_EQ(source->packetsSent.load(), 100u);
    EXPECT_EQ(hash, 4308238234332172030u);
    source.reset();
    sender.reset();
}

TEST(AudioSource, UrgentCommandWaitsForAVersionThatCarriesIt)
{
    auto context = std::make_unique<CorvexContext>();
    context->config.streamFormatVersion = 2;
    auto sender = std::make_unique<TRPSender>(*context);
    auto source = std::make_unique<AudioSource>(*sender, *context, false);
    const uint8_t pin[3] = {0x81, 0x01, 0x80};
    ASSERT_TRUE(source->postDecoderCommand(pin, 3, 1));
    std::vector<float> frames;
    std::vector<bool> resets;
    std::vector<size_t> resetFlags;
    for (int b = 0; b < 6; ++b) {
        if (b == 4) context->config.streamFormatVersion = 3;
        mpxFrames(frames, static_cast<uint64_t>(b) * 2040, 2040);
        source->write(frames.data(), 2040);
        source->run(2040, 192000);
        const uint8_t* p = sender->packetBuffer;
        resets.push_back(p[1] & 0x40);
        const size_t header = p[0] == 3 ? 9 : 8;
        resetFlags.push_back(resets.back() ? p[header + 4] : 0);
    }
    EXPECT_EQ(resets, (std::vector<bool>{true, false, false, false, true, false}));
    EXPECT_EQ(resetFlags[0] & 0x10, 0u);     // version 2 carries no command
    EXPECT_EQ(resetFlags[4] & 0x10, 0x10u);  // version 3 sends it
    source.reset();
    sender.reset();
}

// Time stamping switches the GPS reader with the setting; without a
// receiver no block carries a stamp and the stream goes on.
TEST(AudioSource, GpsReaderFollowsTheStampingSetting)
{
    auto context = std::make_unique<CorvexContext>();
    context->config.streamFormatVersion = 3;
    std::snprintf(context->config.gpsDeviceName, sizeof context->config.gpsDeviceName, "%s",
                  "/nonexistent/gps");
    auto sender = std::make_unique<TRPSender>(*context);
    auto source = std::make_unique<AudioSource>(*sender, *context, false);
    std::vector<float> frames;
    const bool stamping[4] = {false, true, true, false};
    for (int b = 0; b < 4; ++b) {
        context->config.gpsStamping = stamping[b];
        mpxFrames(frames, static_cast<uint64_t>(b) * 2040, 2040);
        source->write(frames.data(), 2040);
        source->run(2040, 192000);
        EXPECT_EQ(source->gpsReaderActive(), stamping[b]) << b;
        EXPECT_EQ(sender->packetBuffer[1] & 0x01, 0) << b;
    }
    EXPECT_EQ(source->packetsSent.load(), 4u);
    source.reset();
    sender.reset();
}

// The RDS2 search of version 3: the streams found at a reset are carried
// until the next one (their level bytes tell a decoder which), silent ones
// are dropped once they lost their valid flag, and without the search the
// next reset ends RDS2 (no cycle byte, no RDS2 sections).
TEST(AudioSource, Rds2SearchCarriesTheStreamsFoundAtAReset)
{
    auto context = std::make_unique<CorvexContext>();
    context->config.streamFormatVersion = 3;
    auto sender = std::make_unique<TRPSender>(*context);
    auto source = std::make_unique<AudioSource>(*sender, *context, false);
    source->setRds2Search(true);
    reference::ReferenceStream stream;
    stream.rdsSections = true;
    std::vector<float> frames;
    bool carriedOne = false;
    for (uint64_t b = 0; b < 200; ++b) {
        if (b == 150) source->setRds2Search(false);
        mpxFrames(frames, b * 2040, 2040);
        for (uint64_t i = 0; i < 2040; ++i)
            frames[i * 9 + 6] = frames[i * 9 + 5];  // stream 1 carries data too
        source->write(frames.data(), 2040);
        source->run(2040, 192000);
        const uint8_t* p = sender->packetBuffer;
        ASSERT_EQ(source->packetsSent.load(), b + 1);
        ASSERT_TRUE(stream.decode(p, source->lastPacketSize.load())) << b;
        if (b >= 97 && b < 150) {
            ASSERT_TRUE(stream.rds2) << b;
            EXPECT_TRUE(stream.carried[1]) << b;
            EXPECT_FALSE(stream.carried[2]) << b;
            EXPECT_FALSE(stream.carried[3]) << b;
            carriedOne = true;
        }
        if (b >= 192) {
            EXPECT_FALSE(stream.rds2) << b;
        }
    }
    EXPECT_TRUE(carriedOne);
    source.reset();
    sender.reset();
}

}  // namespace
}  // namespace velorin
