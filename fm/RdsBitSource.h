// Where the RDS generator takes its data bits from. The bit clock of the
// carrier synthesis asks for one bit per stream and bit period (once every
// 16 pilot cycles per stream): stream 0 is the main RDS stream on 57 kHz,
// streams 1 to 3 the RDS2 streams on 66.5, 71.25 and 76 kHz. The RDS encoder
// (group coder and group generators) implements it; tests install their own
// bit patterns.
#pragma once

#include <cstdint>

namespace velorin {

constexpr int32_t kRdsStreams = 4;

class RdsBitSource {
public:
    virtual ~RdsBitSource() = default;

    // The next data bit (0 or 1) of the stream, before the differential
    // coding. timeValue is the generator's time source reading for the main
    // stream's bit (-1 for the RDS2 streams and without a time source).
    // Called on a processing lane in stream order: it must answer at once,
    // without lock, allocation, log or system call.
    virtual uint8_t nextBit(int32_t stream, int64_t timeValue) = 0;
};

// The time the main stream's bits are taken with (the codec's time stamps).
// Called like RdsBitSource::nextBit, under the same rules.
class RdsTimeSource {
public:
    virtual ~RdsTimeSource() = default;
    virtual int64_t now() = 0;
};

}  // namespace velorin
