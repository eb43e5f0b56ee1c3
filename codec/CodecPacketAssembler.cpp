#include "codec/CodecPacketAssembler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codec/CodecReports.h"

namespace velorin {

CodecPacketAssembler::CodecPacketAssembler(CodecReports* reports)
    : wide(reports)
    , compact(reports)
    , reports_(reports)
{}

void CodecPacketAssembler::configureCoders(uint32_t bitRate, int escapeWidth)
{
    compact.setRange(compactRange(bitRate));
    compact.escapeWidth = escapeWidth;
    wide.escapeWidth = static_cast<uint64_t>(escapeWidth);
}

size_t CodecPacketAssembler::codeRun(int version, const int32_t* values, uint64_t count, uint8_t* out,
                                     size_t room, int32_t groupingLength)
{
    if (room == 0) return 0;
    if (version == 0) return compact.encode(values, count, out, room);
    return wide.encode(values, count, out, room, groupingLength, version);
}

size_t CodecPacketAssembler::assemble(DataPacketHeader header, const Payload& payload, const int32_t* symbols,
                                      uint64_t n, int32_t groupingLength, uint8_t* out)
{
    n = std::min<uint64_t>(n, 8192);
    header.reset = payload.resetLength > 0;
    header.split = false;
    bool thirdSilent = true;
    for (uint64_t i = 0; i < n && thirdSilent; ++i) thirdSilent = symbols[2 * 8192 + i] == 0;
    header.thirdAbsent = thirdSilent;

    size_t at = writePacketHeader(header, out);
    const size_t fixed = at + payload.resetLength + 3 + payload.rdsLength;
    if (fixed >= kMaxDataPacket || n == 0) {
        if (reports_) {
            char text[64];
            std::snprintf(text, sizeof text, "Packet too large! %u bytes", static_cast<unsigned>(fixed));
            reports_->log(CodecLogLevel::Error, text);
        }
        return 0;
    }
    if (payload.resetLength > 0) {
        std::memcpy(out + at, payload.reset, payload.resetLength);
        at += payload.resetLength;
    }
    at += writePilotPhase(payload.pilotPhase, payload.rds2Active, out + at);
    if (payload.rdsLength > 0) {
        std::memcpy(out + at, payload.rds, payload.rdsLength);
        at += payload.rdsLength;
    }

    std::memcpy(channels_, symbols, n * sizeof(int32_t));
    std::memcpy(channels_ + n, symbols + 8192, n * sizeof(int32_t));
    size_t first = codeRun(header.version, channels_, 2 * n, out + at, kMaxDataPacket - at, groupingLength);
    if (first == 0 || first > kMaxDataPacket - at) return 0;
    // Split coding: channel 0, then channel 1 minus channel 0, when every
    // difference fits the escape width and the two runs are shorter.
    const int32_t width = header.version == 0 ? compact.escapeWidth : static_cast<int32_t>(wide.escapeWidth);
    const int64_t mask = width > 0 && width < 31 ? (int64_t{1} << width) - 1 : -1;
    int64_t largest = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const int64_t d = static_cast<int64_t>(symbols[8192 + i]) - symbols[i];
        largest = std::max(largest, d < 0 ? -d : d);
    }
    if (largest <= mask && first > 2) {
        for (uint64_t i = 0; i < n; ++i) channels_[n + i] = symbols[8192 + i] - symbols[i];
        const size_t room = sizeof split_;
        const size_t a = codeRun(header.version, channels_, n, split_, room, groupingLength);
        const size_t b = a > 0 && a < room
                             ? codeRun(header.version, channels_ + n, n, split_ + a, room - a, groupingLength)
                             : 0;
        if (a > 0 && b > 0 && a + b < first) {
            std::memcpy(out + at, split_, a + b);
            first = a + b;
            out[1] |= 0x20;
        }
    }
    at += first;
    if (!thirdSilent) {
        const size_t third = codeRun(header.version, symbols + 2 * 8192, n, out + at, kMaxDataPacket - at,
                                     groupingLength);
        if (third == 0 || third > kMaxDataPacket - at) return 0;
        at += third;
    }
    return at;
}

}  // namespace velorin
