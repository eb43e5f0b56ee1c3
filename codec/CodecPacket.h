// The codec data packet: byte 0 the stream format version (0 to 3), byte 1
// the flags, then the bit-packed header fields, then the payload (an
// optional reset packet, the pilot phase, the cycle byte with RDS2, the RDS
// data and the entropy-coded audio runs). At most 2,047 bytes are sent; a
// block whose packet would be longer is not sent at all.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velorin {

class CodecReports;
class CompactHuffmanCoder;
class HuffmanCoder;

inline constexpr size_t kMaxDataPacket = 2047;

enum PacketFlag : uint8_t {
    kFlagStamp = 0x01,
    kFlagPilot = 0x02,
    kFlagThirdAbsent = 0x10,
    kFlagSplit = 0x20,
    kFlagReset = 0x40,
    kFlagRedundancy = 0x80,
};

struct DataPacketHeader {
    int32_t version = 3;  // 0 to 3
    bool pilotPresent = false;
    bool thirdAbsent = false;
    bool split = false;
    bool reset = false;
    bool stamped = false;       // versions 1 to 3
    uint32_t stampCode = 0;     // 17 bits
    uint32_t stampOffset = 0;   // 20 bits (stampOffsetField)
    float peakLevel = 1.0f;     // version 3: the block's peak level factor
    uint32_t frameCounter = 0;  // before this packet
    uint16_t blockLength = 2040;
};

// Writes byte 0, byte 1 and the header fields; the header length (8 to 15).
size_t writePacketHeader(const DataPacketHeader& header, uint8_t* out);

// The stamp offset in input samples as the 20-bit header field.
uint32_t stampOffsetField(double offsetSamples, double inputRate);

// The pilot phase (in pilot cycles, counted modulo 4) as 2 bytes, and with
// RDS2 the cycle byte; the number of bytes written.
size_t writePilotPhase(double phaseCycles, bool rds2Active, uint8_t* out);

// min(floor(level * 255 + 0.5), 255); 0 for a level below 0 or not a number.
uint8_t levelByte(float level);

// The one-byte code of a VBR noise threshold.
uint8_t noiseThresholdCode(int32_t threshold);
// The threshold a code stands for (the receiver's reading of it).
int32_t noiseThresholdFromCode(uint8_t code);

// The compact coder's range for a bit rate: 2^((B - 64) / 64 + 0.5), the
// exponent truncated toward zero in single precision.
int32_t compactRange(uint32_t bitRateKbps);

// The reset packet. state[c] is channel c's 16-byte predictor state and
// scale[c] its 2-byte quantiser state.
struct ResetPacketFields {
    float pilotLevel = 0;
    float rdsLevels[4] = {};
    uint32_t bitRate = 320;
    bool compact = false;  // version 3 in the low-bit-rate mode
    bool variableBitRate = false;
    bool dualRate = false;
    bool rds2Active = false;
    uint8_t state[2][16] = {};
    uint8_t scale[2][2] = {};
    int32_t noiseThreshold = 32;
    int32_t vbrMaximum = 0;
    const uint8_t* command = nullptr;  // a decoder command (version 3 only)
    uint16_t commandLength = 0;
};

inline constexpr size_t kMaxResetPacket = 44 + 3 + 2 + 1024;

// Writes the reset packet; its length (41 or 44, 33 or 36 in compact state,
// then 3 more with VBR and 2 + the command's length with a command).
size_t writeResetPacket(const ResetPacketFields& fields, uint8_t* out);

}  // namespace velorin
