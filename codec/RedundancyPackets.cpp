#include "codec/RedundancyPackets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "codec/CodecReports.h"
#include "codec/Gf256.h"

namespace velorin {

namespace {

#include "codec/CauchyTables.inc"

// e(r, j) of the code's matrix for m recovery blocks, r >= 1.
uint8_t matrixElement(int m, int r, int j)
{
    if (m <= 6) return kCauchyRows[m - 2][r - 1][j];
    const uint8_t y = kCauchyY[r - 1];
    if (j == 0) return gf256Quotient(1, static_cast<uint8_t>(1 ^ y));
    const uint8_t x = kCauchyX[m - 7][j - 1];
    return gf256Quotient(x, static_cast<uint8_t>(x ^ y));
}

// Writes bits most significant first from a bit position on.
class BitWriter {
public:
    BitWriter(uint8_t* bytes, int bitPosition) : bytes_(bytes), position_(bitPosition) {}
    void put(uint32_t value, int bits)
    {
        for (int bit = bits - 1; bit >= 0; --bit) {
            const int byte = position_ >> 3;
            const int shift = 7 - (position_ & 7);
            if ((value >> bit) & 1u)
                bytes_[byte] = static_cast<uint8_t>(bytes_[byte] | (1u << shift));
            else
                bytes_[byte] = static_cast<uint8_t>(bytes_[byte] & ~(1u << shift));
            ++position_;
        }
    }

private:
    uint8_t* bytes_;
    int position_;
};

void reportFailedGroup(TrpState& state)
{
    if (state.reports == nullptr) return;
    state.reports->statusEvent(1, "Failed to generate data for reduedundant blocks");
    state.reports->log(CodecLogLevel::Warning, "Failed to generate data for redundant blocks");
}

}  // namespace

bool encodeRecoveryBlocks(const uint8_t* const* data, int k, int m, int blockBytes, uint8_t* recovery)
{
    if (k < 1 || m < 1 || blockBytes < 1 || blockBytes > kRedundancyBlockBytes) return false;
    const int bytes = blockBytes;
    if (k == 1) {
        for (int r = 0; r < m; ++r) std::memcpy(recovery + static_cast<size_t>(r) * bytes, data[0], bytes);
        return true;
    }
    if (m >= 2 && (k + m > 256 || bytes % 8 != 0)) return false;
    gf256XorPair(recovery, data[0], data[1], bytes);
    for (int j = 2; j < k; ++j) gf256XorInto(recovery, data[j], bytes);
    if (m == 1) return true;
    if (gf256Mul == nullptr && !buildGf256Tables()) return false;
    const int sub = bytes / 8;
    for (int r = 1; r < m; ++r) {
        uint8_t* out = recovery + static_cast<size_t>(r) * bytes;
        std::memset(out, 0, bytes);
        for (int j = 0; j < k; ++j) {
            uint8_t e = matrixElement(m, r, j);
            for (int t = 0; t < 8; ++t) {
                for (int s = 0; s < 8; ++s)
                    if ((e >> s) & 1) gf256XorInto(out + t * sub, data[j] + s * sub, sub);
                e = gf256Product(e, 2);
            }
        }
    }
    return true;
}

TrpState* createTrpState(CodecReports* reports, PacketSendHook hook)
{
    if (gf256Mul == nullptr && !buildGf256Tables()) return nullptr;
    auto* state = new (std::nothrow) TrpState();
    if (state == nullptr) return nullptr;
    state->reports = reports;
    state->sendHook = hook;
    for (int i = 0; i < kRedundancySlots; ++i) state->slotData[i] = state->slots[i].bytes;
    return state;
}

void releaseTrpState(TrpState* state)
{
    delete state;
}

void collectDataPacket(TrpState& state, const uint8_t* packet, size_t size, int k, int m,
                       uint8_t streamVersion, uint64_t frameCounter, uint16_t frameCounterStep)
{
    state.k = k;
    state.m = m;
    if (k <= 0 || m <= 0) return;
    state.streamVersion = streamVersion;
    // A group can be no larger than the slots; k above 256 is no setting.
    if (state.collected >= kRedundancySlots) state.collected = 0;
    state.longest = std::max<int64_t>(state.longest, static_cast<int64_t>(size));
    TrpState::Slot& slot = state.slots[state.collected];
    std::memcpy(slot.bytes, packet, std::min<size_t>(size, kRedundancyBlockBytes));
    slot.length = static_cast<int64_t>(size);
    if (state.collected == 0) state.firstFrameCounter = frameCounter;
    ++state.collected;
    if (state.collected >= k) {
        buildRedundancyPackets(state, frameCounterStep);
        state.longest = 0;
        state.collected = 0;
    }
}

void buildRedundancyPackets(TrpState& state, uint16_t frameCounterStep)
{
    const int count = state.collected;
    const int m = state.m;
    if (count <= 0) return;
    const int blockBytes = static_cast<int>(
        std::min<int64_t>((state.longest + 7) / 8 * 8, kRedundancyBlockBytes));

    for (int i = 0; i < count; ++i) {
        TrpState::Slot& slot = state.slots[i];
        if (slot.length >= blockBytes) continue;
        const int t = static_cast<int>(slot.length);
        const int padding = blockBytes - t;
        std::memset(slot.bytes + t, 0, padding);
        if (padding <= 255) {
            slot.bytes[1] = static_cast<uint8_t>(slot.bytes[1] | 0x04);
            slot.bytes[blockBytes - 1] = static_cast<uint8_t>(padding);
        } else {
            slot.bytes[1] = static_cast<uint8_t>(slot.bytes[1] | 0x08);
            slot.bytes[blockBytes - 2] = static_cast<uint8_t>(padding >> 8);
            slot.bytes[blockBytes - 1] = static_cast<uint8_t>(padding & 0xFF);
        }
    }

    const bool fits = m >= 1 && state.workCapacity >= blockBytes && (m < 2 || count <= 1 || count + m <= 256);
    if (!fits || !encodeRecoveryBlocks(state.slotData, count, m, blockBytes, state.recovery)) {
        reportFailedGroup(state);
        return;
    }

    const int packetBytes = kRedundancyHeaderBytes + blockBytes;
    for (int r = 0; r < m; ++r) {
        if (packetBytes > kLargestPacketBytes) {
            if (state.reports != nullptr) {
                char text[64];
                std::snprintf(text, sizeof text, "Redundancy packet too large: %u bytes",
                              static_cast<unsigned>(packetBytes));
                state.reports->log(CodecLogLevel::Error, text);
            }
            continue;
        }
        uint8_t* out = state.packet;
        std::memset(out, 0, kRedundancyHeaderBytes);
        out[0] = state.streamVersion;
        BitWriter bits(out, 8);
        bits.put(1, 1);
        bits.put(static_cast<uint32_t>(state.firstFrameCounter), 32);
        bits.put(frameCounterStep, 16);
        bits.put(static_cast<uint32_t>(r), 8);
        bits.put(static_cast<uint32_t>(count), 8);
        bits.put(static_cast<uint32_t>(m), 8);
        bits.put(0, 7);
        std::memcpy(out + kRedundancyHeaderBytes, state.recovery + static_cast<size_t>(r) * blockBytes,
                    blockBytes);
        if (state.sendHook.send != nullptr)
            state.sendHook.send(state.sendHook.target, out, static_cast<size_t>(packetBytes), -1, 0);
    }
}

}  // namespace velorin
