// Puts one block's data packet together: header, optional reset packet,
// pilot phase (and cycle byte with RDS2), RDS data and the coded runs of
// the three planes' symbols (channel 0 and 1 as one run, or, when that is
// strictly shorter, channel 0 and then channel 1's differences from it as
// two runs, flag 0x20; then channel 2 unless it is silent). A block whose runs cannot be coded within 2,047
// bytes gives 0: it is not sent and the caller makes a reset next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/CodecPacket.h"
#include "codec/HuffmanCoder.h"

namespace velorin {

class CodecReports;

class CodecPacketAssembler {
public:
    explicit CodecPacketAssembler(CodecReports* reports = nullptr);

    // After every reset: the escape width W and the compact range.
    void configureCoders(uint32_t bitRate, int escapeWidth);

    struct Payload {
        const uint8_t* reset = nullptr;
        size_t resetLength = 0;
        double pilotPhase = 0;  // pilot cycles at the block's last sample
        bool rds2Active = false;
        const uint8_t* rds = nullptr;
        size_t rdsLength = 0;
    };

    // symbols: plane p from offset 8192 * p, n values each; out: 2,048 bytes.
    size_t assemble(DataPacketHeader header, const Payload& payload, const int32_t* symbols, uint64_t n,
                    int32_t groupingLength, uint8_t* out);

    HuffmanCoder wide;
    CompactHuffmanCoder compact;

private:
    size_t codeRun(int version, const int32_t* values, uint64_t count, uint8_t* out, size_t room,
                   int32_t groupingLength);

    CodecReports* reports_;
    int32_t channels_[2 * 8192] = {};
    uint8_t split_[32768] = {};  // the split form's runs, tried beside the joint one
};

}  // namespace velorin
