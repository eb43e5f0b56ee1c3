// Redundancy packets: every group of k data packets is followed by m
// packets of recovery data, a systematic Cauchy Reed-Solomon erasure code
// over GF(2^8), so that a receiver that gets any k of the k + m packets
// restores the lost ones. The recovery bytes follow the code's bit-matrix
// form: every block is split into eight sub-blocks of B/8 bytes, and
// sub-block t of recovery block r is the XOR, over the data blocks j and the
// bits s set in e(r, j) * 2^t, of sub-block s of block j (a bytewise product
// e * d would give other bytes). Recovery block 0 is the XOR of the data; a
// group of one packet sends copies of it. The matrix elements e(r, j) come
// from the code's tables (codec/data, turned into arrays at build time):
// stored rows for 2 to 6 recovery blocks, y / (x + y) for 7 or more.
//
// A redundancy packet is 11 header bytes and the B bytes of its block:
// byte 0 the low 8 bits of the stream format version, then from bit 7 of
// byte 1, most significant bit first: 1 (a redundancy packet), the frame
// counter of the group's first data packet (32 bits), the counter step
// (16), r, k, m (8 each) and 7 zero bits. Data packets shorter than B are
// padded in their slots: p = B - t bytes, the last byte p and bit 0x04 of
// byte 1 when p <= 255, else the last two bytes p (high byte first) and bit
// 0x08.
//
// Only the encoder thread touches a TrpState; it is allocated once, and
// nothing is allocated per group.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velorin {

class CodecReports;

constexpr int kRedundancySlots = 256;
constexpr int kRedundancyBlockBytes = 2048;
constexpr int kRedundancyHeaderBytes = 11;
constexpr int kLargestPacketBytes = 2047;

// Where finished packets go (the sender's queue): data, size, the 64-bit
// value the sender keeps with a packet (-1 for redundancy), priority (0 for
// redundancy, 1 for data).
struct PacketSendHook {
    void (*send)(void* target, const uint8_t* data, size_t size, int64_t value, int priority) = nullptr;
    void* target = nullptr;
};

// The recovery blocks of k data blocks of B bytes into recovery (m blocks
// of B bytes, block r at r * B). False, with nothing defined in recovery
// beyond what was written, where the code has no such group: k < 1, m < 1,
// or with k >= 2 and m >= 2, k + m > 256 or B not a multiple of 8. Needs the
// GF(2^8) tables (built on demand).
bool encodeRecoveryBlocks(const uint8_t* const* data, int k, int m, int blockBytes, uint8_t* recovery);

struct TrpState {
    struct Slot {
        int64_t length;
        uint8_t bytes[kRedundancyBlockBytes];
    };
    CodecReports* reports = nullptr;
    PacketSendHook sendHook;
    Slot slots[kRedundancySlots];
    const uint8_t* slotData[kRedundancySlots];
    uint8_t recovery[kRedundancySlots * kRedundancyBlockBytes];
    uint8_t packet[kRedundancyBlockBytes + kRedundancyHeaderBytes];
    int64_t longest = 0;
    int32_t collected = 0;
    uint64_t firstFrameCounter = 0;
    int32_t k = 0;
    int32_t m = 0;
    uint8_t streamVersion = 0;
    int32_t workCapacity = kRedundancyBlockBytes;
};

// A state for one codec instance (null when it cannot be allocated), and
// its release.
TrpState* createTrpState(CodecReports* reports, PacketSendHook hook);
void releaseTrpState(TrpState* state);

// One data packet as it was handed to the sender (before protection), with
// the settings' k and m, the stream version, the packet's frame counter and
// the counter step. Nothing is collected while k or m is 0; the group's
// redundancy packets are built and sent when k packets are in.
void collectDataPacket(TrpState& state, const uint8_t* packet, size_t size, int k, int m,
                       uint8_t streamVersion, uint64_t frameCounter, uint16_t frameCounterStep);

// Pads, codes and sends the m redundancy packets of the collected group;
// a group the code cannot make gets a status event and a warning, and a
// packet over 2,047 bytes an error line, and is not sent.
void buildRedundancyPackets(TrpState& state, uint16_t frameCounterStep);

}  // namespace velorin
