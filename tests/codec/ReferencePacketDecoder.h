// A decoder of whole codec data packets, written from the stream format:
// header by version and flags, the reset packet's length from its own
// flags, pilot phase, cycle byte, RDS sections and the coded runs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "codec/CodecPacket.h"
#include "codec/LegacyEncoder.h"
#include "codec/Quantizer.h"
#include "tests/codec/ReferenceStreamDecoder.h"

namespace velorin::reference {

inline uint32_t tableBitsFor(int version, uint32_t rate, bool compact)
{
    if (version == 0) {
        auto legacy = std::make_unique<LegacyQuantizer>();
        QuantizerState<double> state;
        return static_cast<uint32_t>(legacy->buildLevels(LegacyQuantizer::clampRate(rate), state));
    }
    uint32_t r = version == 3 ? std::clamp<uint32_t>(rate, compact ? 160 : 320, 1000)
                              : std::clamp<uint32_t>(rate, 320, 576);
    return static_cast<uint32_t>(levelTableForRate(r)) + 5;
}

struct ReferenceStream {
    // Parses one packet; the channel symbols (2n) and plane 2's (n, or
    // none when absent). False when the packet cannot be decoded yet.
    bool decode(const uint8_t* p, size_t size)
    {
        version = p[0];
        const uint8_t flags = p[1];
        EXPECT_EQ(flags & 0x8C, 0);
        reference::BitReader r(p, size);
        r.read(version == 0 ? 15 : 16);
        if (version >= 1 && (flags & 0x01)) r.read(37);
        if (version == 3 && r.read(1)) r.read(11);
        counter = static_cast<uint32_t>(r.read(32));
        blockLength = static_cast<uint32_t>(r.read(16));
        size_t at = (r.bitPosition() + 7) / 8;
        resetHere = flags & 0x40;
        if (resetHere) {
            reset = p + at;
            const uint8_t rf = reset[4];
            rds2 = rf & 0x04;
            compact = rf & 0x40;
            rate = static_cast<uint32_t>(reset[2]) << 8 | reset[3];
            size_t length = (rds2 ? 8 : 5) + 2 * ((compact ? 12 : 16) + 2);
            if (rf & 0x20) length += 3;
            if (rf & 0x10) length += 2 + (reset[length] | reset[length + 1] << 8);
            resetLength = length;
            at += length;
            synced = true;
        }
        if (!synced) return false;
        pilotPhase = static_cast<uint32_t>(p[at]) << 8 | p[at + 1];
        cycles = rds2 ? p[at + 2] >> 6 : 0;
        at += rds2 ? 3 : 2;
        // RDS sections: stream 0, and streams 1 to 3 with RDS2; each is
        // 8 + 16 header bits and its count of bits.
        // The RDS2 streams carried are those with a level byte.
        if (resetHere)
            for (int s = 1; s < 4; ++s) carried[s] = rds2 && reset[4 + s] != 0;
        if (rdsSections)
            for (int s = 0; s < 4; ++s) {
                if (s > 0 && !carried[s]) continue;
                rdsBits.push_back(p[at] & 0x3F);
                at += (24 + (p[at] & 0x3Fu) + 7) / 8;
            }
        const uint64_t n = blockLength / 5;
        const unsigned w = tableBitsFor(version, rate, compact);
        size_t bits = 0;
        const auto run = [&](uint64_t count) {
            std::vector<int32_t> v = version == 0 ? reference::decodeCompact(p + at, size - at, count,
                                                                             compactRange(rate), w, &bits)
                                                  : reference::decodeWide(p + at, size - at, count,
                                                                          static_cast<int32_t>(rate), version,
                                                                          w, &bits);
            at += (bits + 7) / 8;
            return v;
        };
        split = flags & 0x20;
        if (split) {
            // Channel 0, then channel 1 as its differences from channel 0.
            channels = run(n);
            const std::vector<int32_t> differences = run(n);
            EXPECT_EQ(channels.size(), n);
            EXPECT_EQ(differences.size(), n);
            channels.resize(2 * n);
            for (uint64_t i = 0; i < n && i < differences.size(); ++i)
                channels[n + i] = channels[i] + differences[i];
        } else {
            channels = run(2 * n);
        }
        third.clear();
        if (!(flags & 0x10)) {
            third = version == 0
                        ? reference::decodeCompact(p + at, size - at, n, compactRange(rate), w, &bits)
                        : reference::decodeWide(p + at, size - at, n, static_cast<int32_t>(rate), version, w,
                                                &bits);
            at += (bits + 7) / 8;
        }
        EXPECT_EQ(at, size);
        return true;
    }
    bool rdsSections = false;
    std::vector<int> rdsBits;  // the count of every section read
    bool carried[4] = {true, false, false, false};
    int version = -1;
    uint32_t counter = 0, blockLength = 0, rate = 0;
    uint32_t pilotPhase = 0, cycles = 0;  // 1/65,536 and whole pilot cycles at the block's end
    bool rds2 = false, compact = false, synced = false, resetHere = false, split = false;
    const uint8_t* reset = nullptr;
    size_t resetLength = 0;
    std::vector<int32_t> channels, third;
};

}  // namespace velorin::reference
