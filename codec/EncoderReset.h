// The encoder side of a reset packet: the channel scales are aligned, both
// channels' predictor histories and quantiser states are written as bytes
// and continued from those bytes (so a decoder that starts from the packet
// holds the same state), the third plane restarts from zeros and the
// quantisers take the tables for the rate. The result is the index width W
// of the selected table.
#pragma once

#include <cstdint>

#include "codec/CodecPacket.h"
#include "codec/Encoder.h"

namespace velorin {

class CodecReports;

struct EncoderResetSettings {
    int32_t version = 2;
    uint32_t bitRate = 320;
    bool compact = false;  // version 3: the low-bit-rate mode
    bool variableBitRate = false;
    int32_t noiseThreshold = 32;
    bool mono = false;  // version 3: both channels coded as their mean
};

// The rate an encoder codes at for the configured bit rate.
uint32_t encoderRate(bool singlePrecision, uint32_t bitRate, bool compact);

int resetEncoder(Encoder<double>& encoder, const EncoderResetSettings& settings, ResetPacketFields& fields,
                 CodecReports* reports);
int resetEncoder(Encoder<float>& encoder, const EncoderResetSettings& settings, ResetPacketFields& fields,
                 CodecReports* reports);

}  // namespace velorin
