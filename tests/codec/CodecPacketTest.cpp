// The codec data packet and reset packet, byte for byte, and a stream of
// packets decoded by a reference decoder written from the format (it shares
// only the predictor and quantiser classes with the encoder).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "codec/CodecPacket.h"
#include "codec/CodecPacketAssembler.h"
#include "codec/EncoderReset.h"
#include "codec/LegacyEncoder.h"
#include "tests/codec/ReferencePacketDecoder.h"
#include "tests/codec/ReferencePlanes.h"
#include "tests/codec/ReferenceStreamDecoder.h"

namespace velorin {
namespace {

constexpr uint64_t kCap = kEncoderBlockCapacity;
using reference::ReferencePlanes;
using reference::ReferenceStream;
using reference::tableBitsFor;

TEST(CodecPacket, HeaderLayoutsOfEveryVersion)
{
    struct Case {
        int version;
        bool stamped;
        float peak;
        size_t length;
    };
    const Case cases[] = {{0, false, 1.0f, 8}, {1, false, 1.0f, 8}, {2, false, 1.0f, 8},
                          {2, true, 1.0f, 13}, {3, false, 1.0f, 9}, {3, false, 0.25f, 10},
                          {3, true, 1.0f, 13}, {3, true, 0.25f, 15}};
    for (const Case& c : cases) {
        DataPacketHeader h;
        h.version = c.version;
        h.stamped = c.stamped;
        h.stampCode = 0x1ABCD;
        h.stampOffset = 0xFFFFF;
        h.peakLevel = c.peak;
        h.frameCounter = 0x89ABCDEFu;
        h.pilotPresent = true;
        h.reset = true;
        uint8_t out[32];
        std::memset(out, 0xEE, sizeof out);
        ASSERT_EQ(writePacketHeader(h, out), c.length) << c.version << ' ' << c.stamped << ' ' << c.peak;
        EXPECT_EQ(out[0], c.version);
        EXPECT_EQ(out[1] & 0x8C, 0) << "flags 0x04, 0x08 and 0x80 stay clear";
        EXPECT_EQ(out[c.length], 0xEE);
        reference::BitReader r(out, c.length);
        r.read(8);
        if (c.version == 0) {
            EXPECT_EQ(r.read(7), 0x42u >> 1);  // pilot and reset flags in the top seven bits
        } else {
            EXPECT_EQ(r.read(8), 0x42u | (c.stamped ? 1u : 0u));
            if (c.stamped) {
                EXPECT_EQ(r.read(17), 0x1ABCDu);
                EXPECT_EQ(r.read(20), 0xFFFFFu);
            }
            if (c.version == 3) {
                const bool level = r.read(1);
                EXPECT_EQ(level, c.peak < 0.9995f);
                if (level) {
                    EXPECT_EQ(r.read(11), 1024u);  // floor(sqrt(0.25) * 2047) + 1
                }
            }
        }
        EXPECT_EQ(r.read(32), 0x89ABCDEFu);
        EXPECT_EQ(r.read(16), 2040u);
    }
    // Version 2 without stamp: the counter in bytes 2 to 5, 0x07F8 in 6 and 7.
    DataPacketHeader h;
    h.version = 2;
    h.frameCounter = 0x01020304;
    uint8_t out[16];
    ASSERT_EQ(writePacketHeader(h, out), 8u);
    const uint8_t expected[8] = {2, 0, 1, 2, 3, 4, 0x07, 0xF8};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
    // Version 0: the counter's top bit is bit 0 of byte 1.
    h.version = 0;
    h.frameCounter = 0x80000000u;
    writePacketHeader(h, out);
    EXPECT_EQ(out[1], 0x01);
    EXPECT_EQ(out[2], 0x00);
}

TEST(CodecPacket, PilotPhaseStampOffsetAndCodes)
{
    uint8_t out[3];
    ASSERT_EQ(writePilotPhase(3.9999, true, out), 3u);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xF9);
    EXPECT_EQ(out[2], 0xC0);
    ASSERT_EQ(writePilotPhase(-0.25, false, out), 2u);  // 3.75 cycles
    EXPECT_EQ(out[0], 0xC0);
    EXPECT_EQ(out[1], 0x00);
    writePilotPhase(1.5, true, out);
    EXPECT_EQ(out[2], 0x40);

    EXPECT_EQ(stampOffsetField(65536, 192000), 0xFFFFFu);  // (2^20 - 1) / 65,536 per 192 kHz period
    EXPECT_EQ(stampOffsetField(1, 48000), 63u);
    EXPECT_EQ(stampOffsetField(1, 0), 0u);

    const std::pair<int32_t, int> noise[] = {{32, 32},    {33, 32},    {100, 57},
                                             {1000, 111}, {8192, 160}, {20000, 183}};
    for (auto [threshold, code] : noise) EXPECT_EQ(noiseThresholdCode(threshold), code) << threshold;
    // The threshold a code stands for (what the encoder codes with): the
    // offered thresholds (powers of two and their halfway steps) exactly,
    // others to the step below; every code reads back to itself.
    const std::pair<int32_t, int32_t> read[] = {{1, 1},     {32, 32},    {33, 32},     {48, 48},
                                                {96, 96},   {100, 100},  {101, 100},   {192, 192},
                                                {256, 256}, {1000, 992}, {8192, 8192}, {20000, 19968}};
    for (auto [threshold, standsFor] : read) {
        EXPECT_EQ(noiseThresholdFromCode(noiseThresholdCode(threshold)), standsFor) << threshold;
        EXPECT_EQ(noiseThresholdCode(standsFor), noiseThresholdCode(threshold)) << threshold;
    }
    EXPECT_EQ(compactRange(320), 16);
    EXPECT_EQ(compactRange(64), 1);
    EXPECT_EQ(levelByte(1.0f), 255);
    EXPECT_EQ(levelByte(2.0f), 255);
    EXPECT_EQ(levelByte(0.5f), 128);
    EXPECT_EQ(levelByte(-1.0f), 0);
    EXPECT_EQ(levelByte(std::nanf("")), 0);
}

TEST(CodecPacket, ResetPacketLengthsAndFlags)
{
    const uint8_t pin[3] = {0x81, 0x01, 0xA5};
    struct Case {
        bool compact, vbr, rds2, command;
        size_t length;
        uint8_t flags;
    };
    const Case cases[] = {
        {false, false, false, false, 41, 0x00}, {false, false, true, false, 44, 0x04},
        {true, false, false, false, 33, 0x40},  {true, false, true, false, 36, 0x44},
        {true, true, true, false, 39, 0x64},    {true, true, true, true, 44, 0x74},
        {false, true, false, false, 41, 0x00},  // variable bit rate only in compact state
    };
    for (const Case& c : cases) {
        ResetPacketFields f;
        f.pilotLevel = 1.0f;
        f.rdsLevels[0] = 0.5f;
        f.rdsLevels[2] = 1.0f;
        f.bitRate = 320;
        f.compact = c.compact;
        f.variableBitRate = c.vbr;
        f.rds2Active = c.rds2;
        f.noiseThreshold = 100;
        for (int ch = 0; ch < 2; ++ch) {
            std::memset(f.state[ch], 0x10 + ch, 16);
            f.scale[ch][0] = 0x20;
            f.scale[ch][1] = 0x21;
        }
        if (c.command) {
            f.command = pin;
            f.commandLength = 3;
        }
        uint8_t out[kMaxResetPacket];
        ASSERT_EQ(writeResetPacket(f, out), c.length) << c.compact << c.vbr << c.rds2 << c.command;
        EXPECT_EQ(out[0], 255);
        EXPECT_EQ(out[1], 128);
        EXPECT_EQ(out[2], 0x01);
        EXPECT_EQ(out[3], 0x40);
        EXPECT_EQ(out[4], c.flags);
        const size_t h = c.rds2 ? 8 : 5;
        if (c.rds2) {
            EXPECT_EQ(out[5], 0);
            EXPECT_EQ(out[6], 255);
        }
        const size_t state = c.compact ? 12 : 16;
        EXPECT_EQ(out[h], 0x10);
        EXPECT_EQ(out[h + state], 0x20);
        EXPECT_EQ(out[h + state + 2], 0x11);
        if (c.compact && c.vbr) {
            EXPECT_EQ(out[h + 2 * state + 4], 57);
            EXPECT_EQ(out[h + 2 * state + 6], 0x40);  // the bit rate when no maximum is set
        }
        if (c.command) {
            EXPECT_EQ(out[c.length - 5], 0x03);
            EXPECT_EQ(out[c.length - 4], 0x00);
            EXPECT_EQ(out[c.length - 1], 0xA5);
        }
    }
}

void fillPlanes(std::vector<float>& planes, uint64_t block, uint64_t n)
{
    std::mt19937 random(static_cast<uint32_t>(block));
    std::normal_distribution<float> hiss(0.0f, 0.002f);
    for (uint64_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(block * n + i) / 38400.0;
        planes[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * t));
        planes[kCap + i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * t)) + hiss(random);
        planes[2 * kCap + i] = (block / 20) % 2 ? static_cast<float>(0.04 * std::sin(2 * M_PI * 3000 * t))
                                                : 0.0f;
    }
}

template <typename T>
void runStretch(int version, uint64_t firstBlock, uint64_t blocks, ReferenceStream& stream, uint32_t& counter,
                double& signal, double& noise)
{
    constexpr uint64_t n = 408;
    auto encoder = Encoder<T>::create(nullptr);
    ASSERT_TRUE(encoder);
    for (int c = 0; c < 2; ++c) encoder->state.template quantizerStates<T>()[c].scale = T(0.1);
    CodecPacketAssembler assembler;
    ReferencePlanes<T> decoder;
    std::vector<float> planes(3 * kCap);
    std::vector<int32_t> symbols(3 * kCap);
    std::vector<uint8_t> packet(2048);
    uint8_t reset[kMaxResetPacket];
    for (uint64_t b = firstBlock; b < firstBlock + blocks; ++b) {
        size_t resetLength = 0;
        if (b == firstBlock || b % 47 == 0) {  // every 0.5 s, and for a new encoder
            ResetPacketFields fields;
            fields.bitRate = 320;
            EncoderResetSettings settings;
            settings.version = version;
            const int w = resetEncoder(*encoder, settings, fields, nullptr);
            resetLength = writeResetPacket(fields, reset);
            assembler.configureCoders(320, w);
        }
        fillPlanes(planes, b, n);
        float energy;
        uint64_t values;
        encoder->encodeBlock(planes.data(), symbols.data(), n, &energy, &values);
        DataPacketHeader header;
        header.version = version;
        header.frameCounter = counter;
        CodecPacketAssembler::Payload payload;
        payload.reset = reset;
        payload.resetLength = resetLength;
        const size_t size = assembler.assemble(header, payload, symbols.data(), n, 320, packet.data());
        ASSERT_GT(size, 0u) << b;
        ASSERT_LE(size, kMaxDataPacket);
        counter += 2040;

        ASSERT_TRUE(stream.decode(packet.data(), size));
        ASSERT_EQ(stream.version, version);
        ASSERT_EQ(stream.counter, counter - 2040);
        ASSERT_EQ(stream.blockLength, 2040u);
        ASSERT_EQ(stream.resetHere, resetLength > 0);
        if (stream.resetHere) {
            ASSERT_EQ(stream.resetLength, 41u);
            decoder.restart(stream.reset, stream.rate, false, false, 1);
        }
        for (uint64_t i = 0; i < n; ++i) {
            ASSERT_EQ(stream.channels[i], symbols[i]) << b << ' ' << i;
            ASSERT_EQ(stream.channels[n + i], symbols[kCap + i]) << b << ' ' << i;
        }
        ASSERT_EQ(stream.third.empty(),
                  std::all_of(symbols.begin() + 2 * kCap, symbols.begin() + 2 * kCap + n,
                              [](int32_t s) { return s == 0; }));
        for (size_t i = 0; i < stream.third.size(); ++i) ASSERT_EQ(stream.third[i], symbols[2 * kCap + i]);
        std::vector<T> decoded[2];
        decoder.decode(stream.channels.data(), stream.third.empty() ? nullptr : stream.third.data(), n,
                       decoded);
        // Reconstruction from the reset snapshots is the encoder's history, bit for bit.
        for (int c = 0; c < 2; ++c)
            for (int i = 1; i <= 32; ++i)
                ASSERT_EQ(decoder.histories[c].recent(i),
                          encoder->state.template channelHistories<T>()[c].recent(i))
                    << b << ' ' << c << ' ' << i;
        for (int i = 1; i <= 8; ++i)
            ASSERT_EQ(decoder.thirdHistory.recent(i), encoder->state.template thirdHistory<T>().recent(i))
                << b;
        for (uint64_t i = 0; i < n; ++i) {
            signal += static_cast<double>(planes[i]) * planes[i];
            const double e = static_cast<double>(decoded[0][i]) - planes[i];
            noise += e * e;
        }
    }
}

// Version 0: the legacy encoder and the compact coder.
void runLegacyStretch(uint64_t blocks, ReferenceStream& stream, uint32_t& counter, double& signal,
                      double& noise)
{
    constexpr uint64_t n = 408;
    auto encoder = std::make_unique<LegacyEncoder>();
    encoder->states[0].scale = encoder->states[1].scale = 1.0;
    auto assembler = std::make_unique<CodecPacketAssembler>();
    // The decoder's side: the same predictor and quantiser classes.
    LegacyPredictor<16> predictors[2];
    LegacyPredictor<6> third;
    auto quantizer = std::make_unique<LegacyQuantizer>();
    LegacyHistory<16> histories[2];
    LegacyHistory<6> thirdHistory;
    QuantizerState<double> states[3];
    for (auto& p : predictors) p.reset();
    third.reset();
    std::vector<float> planes(3 * kCap);
    std::vector<int32_t> symbols(3 * kCap);
    std::vector<uint8_t> packet(2048);
    uint8_t reset[kMaxResetPacket];
    for (uint64_t b = 0; b < blocks; ++b) {
        size_t resetLength = 0;
        if (b % 47 == 0) {
            ResetPacketFields fields;
            fields.bitRate = 320;
            const int w = encoder->reset(320, fields.state, fields.scale);
            resetLength = writeResetPacket(fields, reset);
            assembler->configureCoders(320, w);
        }
        fillPlanes(planes, b, n);
        float energy;
        uint64_t values;
        encoder->encodeBlock(planes.data(), symbols.data(), n, &energy, &values);
        DataPacketHeader header;
        header.version = 0;
        header.frameCounter = counter;
        CodecPacketAssembler::Payload payload;
        payload.reset = reset;
        payload.resetLength = resetLength;
        const size_t size = assembler->assemble(header, payload, symbols.data(), n, 320, packet.data());
        ASSERT_GT(size, 0u) << b;
        counter += 2040;
        ASSERT_TRUE(stream.decode(packet.data(), size));
        ASSERT_EQ(stream.version, 0);
        ASSERT_EQ(stream.counter, counter - 2040);
        if (stream.resetHere) {
            ASSERT_EQ(stream.resetLength, 41u);
            for (int c = 0; c < 2; ++c) {
                const uint8_t* s = stream.reset + 5 + c * 18;
                for (int k = 0; k < 16; ++k)
                    histories[c].samples[k] = (static_cast<int32_t>(s[k]) - 128) * 0.0078125;
                histories[c].writeIndex = 0;
                states[c].energy = s[16] * (1.0 / 255) * 0.05;
                const double k = s[17] * 8 * (1.0 / 255);
                states[c].scale = k * k;
            }
            thirdHistory = LegacyHistory<6>{};
            for (auto& state : states) quantizer->buildLevels(stream.rate, state);
        }
        std::vector<double> steps[2];
        for (int c = 0; c < 2; ++c)
            for (uint64_t i = 0; i < n; ++i) {
                ASSERT_EQ(stream.channels[c * n + i], symbols[c * kCap + i]) << b << ' ' << i;
                const double p = predictors[c].predict(histories[c]).clamped;
                const double step = std::max(quantizer->minStep,
                                             std::sqrt(states[c].energy) * states[c].scale / 16);
                double r = 0;
                const int32_t s = stream.channels[c * n + i];
                const int32_t m = s < 0 ? -s : s;
                r = (s < 0 ? -quantizer->levels[m] : quantizer->levels[m]) * step;
                states[c].energy = 0.1 * (r * r) + 0.9 * states[c].energy;
                steps[c].push_back(step);
                histories[c].push(p + r);
                if (c == 0) {
                    signal += static_cast<double>(planes[i]) * planes[i];
                    noise += (p + r - planes[i]) * (p + r - planes[i]);
                }
            }
        for (uint64_t i = 0; i < n; ++i) {
            const double p = third.predict(thirdHistory).clamped;
            const double step = std::max(0.02, std::max(steps[1][i], steps[0][i]) * 0.7071135882831981);
            const int32_t s = stream.third.empty() ? 0 : stream.third[i];
            const int32_t m = s < 0 ? -s : s;
            thirdHistory.push(p + (s < 0 ? -quantizer->levels[m] : quantizer->levels[m]) * step);
        }
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 16; ++k)
                ASSERT_EQ(histories[c].samples[k], encoder->histories[c].samples[k])
                    << b << ' ' << c << ' ' << k;
        for (int k = 0; k < 6; ++k) ASSERT_EQ(thirdHistory.samples[k], encoder->thirdHistory.samples[k]) << b;
    }
}

TEST(CodecStream, ReferenceDecoderFollowsTheLegacyFormat)
{
    ReferenceStream stream;
    uint32_t counter = 7;
    double signal = 0, noise = 0;
    runLegacyStretch(100, stream, counter, signal, noise);
    EXPECT_GT(10 * std::log10(signal / noise), 40.0);
}

TEST(CodecStream, ReferenceDecoderFollowsResetsAndAVersionChange)
{
    ReferenceStream stream;
    uint32_t counter = 0xFFFFF000u;  // wraps modulo 2^32 on the way
    for (int version : {1, 2}) {
        double signal = 0, noise = 0;
        runStretch<double>(version, 0, 100, stream, counter, signal, noise);
        EXPECT_GT(10 * std::log10(signal / noise), 40.0) << version;
    }
    double signal = 0, noise = 0;
    runStretch<float>(3, 100, 100, stream, counter, signal, noise);  // the change to version 3 midway
    EXPECT_GT(10 * std::log10(signal / noise), 40.0);
}

TEST(CodecStream, BlockThatWouldPassTheLimitIsNotSent)
{
    CodecPacketAssembler assembler;
    assembler.configureCoders(320, 12);
    std::vector<int32_t> symbols(3 * kCap);
    std::mt19937 random(1);
    std::uniform_int_distribution<int32_t> wild(-4000, 4000);
    for (uint64_t i = 0; i < 408; ++i) {
        symbols[i] = wild(random);
        symbols[kCap + i] = wild(random);
        symbols[2 * kCap + i] = wild(random);
    }
    std::vector<uint8_t> packet(2048 + 64, 0xEE);
    DataPacketHeader header;
    EXPECT_EQ(assembler.assemble(header, {}, symbols.data(), 408, 320, packet.data()), 0u);
    for (size_t i = kMaxDataPacket; i < packet.size(); ++i) ASSERT_EQ(packet[i], 0xEE) << i;
    // A modest block fits.
    for (uint64_t i = 0; i < 408; ++i) {
        symbols[i] = wild(random) / 400;
        symbols[kCap + i] = 0;
        symbols[2 * kCap + i] = 0;
    }
    const size_t size = assembler.assemble(header, {}, symbols.data(), 408, 320, packet.data());
    EXPECT_GT(size, 0u);
    EXPECT_EQ(packet[1] & 0x10, 0x10);  // silent third plane left out
}

// Channel 1 close to channel 0 goes as its differences in a run of its own
// (flag 0x20) when that is shorter, in every version; mirrored (the
// differences twice as large), or with a difference beyond the escape
// width, it stays in the joint run.
TEST(CodecStream, SplitCodingWhenTheDifferencesAreShorter)
{
    struct Case {
        int version;
        int32_t spread;    // channel 0 values
        int32_t distance;  // channel 1 minus sign x channel 0
        int32_t sign;
        bool beyondWidth;  // one difference of 2^W
        bool split;
    };
    const Case cases[] = {{3, 40, 1, 1, false, true},   {2, 40, 1, 1, false, true},
                          {1, 40, 1, 1, false, true},   {0, 6, 1, 1, false, true},
                          {3, 40, 1, -1, false, false}, {2, 40, 1, -1, false, false},
                          {3, 40, 1, 1, true, false}};
    for (const Case& c : cases) {
        CodecPacketAssembler assembler;
        const int w = static_cast<int>(tableBitsFor(c.version, 320, false));
        assembler.configureCoders(320, w);
        std::vector<int32_t> symbols(3 * kCap);
        std::mt19937 random(7);
        std::uniform_int_distribution<int32_t> value(-c.spread, c.spread), step(-c.distance, c.distance);
        for (uint64_t i = 0; i < 408; ++i) {
            symbols[i] = value(random);
            symbols[kCap + i] = c.sign * symbols[i] + step(random);
        }
        if (c.beyondWidth) symbols[kCap + 100] = symbols[100] + (1 << w);
        std::vector<uint8_t> packet(2048);
        DataPacketHeader header;
        header.version = c.version;
        uint8_t reset[kMaxResetPacket];
        ResetPacketFields fields;
        fields.bitRate = 320;
        CodecPacketAssembler::Payload payload;
        payload.reset = reset;
        payload.resetLength = writeResetPacket(fields, reset);
        const size_t size = assembler.assemble(header, payload, symbols.data(), 408, 320, packet.data());
        ASSERT_GT(size, 0u) << c.version << ' ' << c.distance;
        EXPECT_EQ((packet[1] & 0x20) != 0, c.split) << c.version << ' ' << c.distance;
        ReferenceStream stream;
        ASSERT_TRUE(stream.decode(packet.data(), size));
        ASSERT_EQ(stream.channels.size(), 816u) << c.version;
        for (uint64_t i = 0; i < 408; ++i) {
            ASSERT_EQ(stream.channels[i], symbols[i]) << c.version << ' ' << i;
            ASSERT_EQ(stream.channels[408 + i], symbols[kCap + i]) << c.version << ' ' << i;
        }
    }
}

// The codec's mono setting reaches the single-precision encoder with its
// reset (both channels then code their mean); the double-precision encoder
// never codes mono.
TEST(CodecStream, MonoSettingReachesOnlyTheSinglePrecisionEncoder)
{
    EncoderResetSettings settings;
    settings.mono = true;
    ResetPacketFields fields;
    settings.version = 3;
    auto single = Encoder<float>::create(nullptr);
    resetEncoder(*single, settings, fields, nullptr);
    EXPECT_TRUE(single->state.mono);
    settings.version = 2;
    auto twice = Encoder<double>::create(nullptr);
    twice->state.mono = true;
    resetEncoder(*twice, settings, fields, nullptr);
    EXPECT_FALSE(twice->state.mono);
    settings.mono = false;
    settings.version = 3;
    resetEncoder(*single, settings, fields, nullptr);
    EXPECT_FALSE(single->state.mono);
}

}  // namespace
}  // namespace velorin
