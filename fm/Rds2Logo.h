// The RDS2 station logo: a PNG or JPEG file sent by the RDS file transfer
// in C groups over RDS2 streams 1 to 3.
//
// A C group is 64 bits in the four blocks (offsets A, B, C, D): an 8-bit
// function header and 56 bits.
// - Announcement (function header 0x00): pipe (4 bits) and variant (4 bits),
//   the application identification 0xFF7F, then 32 bits by variant:
//   0: CRC flag (1), file version modulo 8 (3), file id = logo type (6),
//      file size in bytes (18 bits, split 6 + 12, then 4 zero bits);
//   1: CRC mode (0: the whole file) in 16 bits, then the file's CRC-16.
// - Data (function header 0x40 | pipe): toggle bit (the version's lowest
//   bit), 15-bit segment address, then the segment's 5 bytes (the last one
//   padded with zeros).
// The file goes on pipe 0; every 8th group of the three streams together is
// an announcement (variants 0 and 1 in turn).
//
// Status: 0 a logo is sent; -1 the file could not be opened (or is no
// regular file with a PNG or JPEG signature) and -2 it is too big (above
// 3,000 bytes for types 0 and 1, 163,840 for 2 and 3): zeros are sent;
// -3 no file name: zeros; -4 logo type 255: random bits.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "fm/RdsBitSource.h"
#include "fm/RdsGroupGenerators.h"
#include "fm/RdsTextThread.h"

namespace velorin {

constexpr int32_t kRds2NoLogo = 255;
constexpr uint16_t kRds2FileTransferAid = 0xFF7F;

enum Rds2LogoStatus : int32_t {
    kRds2Sending = 0,
    kRds2CannotOpen = -1,
    kRds2TooBig = -2,
    kRds2Zeros = -3,
    kRds2RandomBits = -4,
};

// The largest file of a logo type (0 for a type that has none).
int32_t rds2LogoLimit(int32_t type);

// CRC-16 of the file transfer: polynomial 0x1021, start 0xFFFF, result
// inverted.
uint16_t rds2Crc16(const uint8_t* data, size_t length);

// A loaded logo (or the reason there is none), immutable once published.
struct Rds2LogoFile {
    int32_t type = 0;
    int32_t status = kRds2Zeros;
    int32_t version = 0;
    uint16_t crc = 0;
    std::vector<uint8_t> bytes;
};

// Reads the named file for a logo type (on a worker thread): the status
// and, when it is 0, the bytes and their CRC. Never follows anything but
// the name; reads at most the type's limit.
std::unique_ptr<Rds2LogoFile> loadRds2Logo(int32_t type, const char* fileName);

class Rds2LogoGenerator final : public RdsGroupGenerator {
public:
    Rds2LogoGenerator(RdsBuilderState& state, RdsHandOver<Rds2LogoFile>& source);
    ~Rds2LogoGenerator() override;

    // The next 104 bits of RDS2 stream 1 .. 3 as four 26-bit words: a
    // coded C group while a logo is sent, else zeros or random bits.
    void nextBits(int32_t stream, uint32_t coded[4]);

    // A C group: the logo's next group, whatever the code.
    bool hasGroup(int32_t code) const override;
    void build(int32_t code, RdsGroup& group) override;

private:
    RdsHandOver<Rds2LogoFile>& source;
    Rds2LogoFile* file = nullptr;
    int64_t turn = 0;
    int32_t segment = 0;
    uint32_t random[kRdsStreams] = {0x9E3779B9u, 0x7F4A7C15u, 0x94D049BBu, 0xBF58476Du};
};

}  // namespace velorin
