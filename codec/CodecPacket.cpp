#include "codec/CodecPacket.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/BitWriter.h"

namespace velorin {

size_t writePacketHeader(const DataPacketHeader& header, uint8_t* out)
{
    const int32_t version = header.version;
    out[0] = static_cast<uint8_t>(version);
    uint8_t flags = 0;
    if (header.pilotPresent) flags |= kFlagPilot;
    if (header.thirdAbsent) flags |= kFlagThirdAbsent;
    if (header.split) flags |= kFlagSplit;
    if (header.reset) flags |= kFlagReset;
    const bool stamped = version >= 1 && header.stamped;
    if (stamped) flags |= kFlagStamp;
    out[1] = flags;

    BitWriter writer;
    if (version == 0) {
        writer.resumeAt(out, 1, 7);
    } else {
        writer.reset(out);
        writer.resumeAt(out, 2, 0);
        if (stamped) {
            writer.write(header.stampCode & 0x1FFFFu, 17);
            writer.write(header.stampOffset & 0xFFFFFu, 20);
        }
        if (version >= 3) {
            const bool levelBelow = header.peakLevel < 0.9995f;
            writer.write(levelBelow ? 1 : 0, 1);
            if (levelBelow) {
                const float peak = std::max(header.peakLevel, 0.0f);
                const uint32_t code = std::min<uint32_t>(
                    static_cast<uint32_t>(std::floor(std::sqrt(peak) * 2047.0f)) + 1, 2047);
                writer.write(code, 11);
            }
        }
    }
    writer.write(header.frameCounter, 32);
    writer.write(header.blockLength, 16);
    return writer.size();
}

uint32_t stampOffsetField(double offsetSamples, double inputRate)
{
    if (!(inputRate > 0) || !std::isfinite(offsetSamples)) return 0;
    const double scaled = std::trunc(offsetSamples * 192000.0 / inputRate * 15.999984741210938);
    const double wrapped = std::fmod(scaled, 1048576.0);
    return static_cast<uint32_t>(static_cast<int64_t>(wrapped < 0 ? wrapped + 1048576.0 : wrapped)) &
           0xFFFFFu;
}

size_t writePilotPhase(double phaseCycles, bool rds2Active, uint8_t* out)
{
    double phase = std::isfinite(phaseCycles) ? std::fmod(phaseCycles, 4.0) : 0.0;
    if (phase < 0) phase += 4.0;
    const double whole = std::floor(phase);
    const double fraction = phase - whole;
    const uint32_t code = std::min<uint32_t>(static_cast<uint32_t>(fraction * 65536.0), 65535);
    out[0] = static_cast<uint8_t>(code >> 8);
    out[1] = static_cast<uint8_t>(code);
    if (!rds2Active) return 2;
    out[2] = static_cast<uint8_t>((static_cast<uint32_t>(whole) & 3u) << 6);
    return 3;
}

uint8_t levelByte(float level)
{
    const float x = level * 255.0f + 0.5f;
    if (!(x > 0.0f)) return 0;
    return x >= 255.0f ? uint8_t{255} : static_cast<uint8_t>(static_cast<int32_t>(x));
}

uint8_t noiseThresholdCode(int32_t threshold)
{
    if (threshold <= 32) return static_cast<uint8_t>(threshold);
    if (threshold > 8192) return static_cast<uint8_t>(threshold / 512 + 144);
    int k = 5;
    while (threshold > (1 << (k + 1))) ++k;
    return static_cast<uint8_t>(threshold / (1 << (k - 4)) + 16 * (k - 4));
}

int32_t noiseThresholdFromCode(uint8_t code)
{
    if (code <= 32) return code;
    for (int k = 5; k <= 12; ++k)
        if (code > 16 * (k - 3) && code <= 16 * (k - 2)) return (code - 16 * (k - 4)) << (k - 4);
    return (code - 144) * 512;
}

int32_t compactRange(uint32_t bitRateKbps)
{
    const float exponent = (static_cast<float>(bitRateKbps) - 64.0f) / 64.0f + 0.5f;
    const int32_t e = std::clamp(static_cast<int32_t>(std::trunc(exponent)), 0, 16);
    return int32_t{1} << e;
}

size_t writeResetPacket(const ResetPacketFields& f, uint8_t* out)
{
    const bool vbr = f.compact && f.variableBitRate;
    const bool command = f.command != nullptr && f.commandLength > 0 && f.commandLength <= 1024;
    size_t at = 0;
    out[at++] = f.dualRate ? 0 : levelByte(f.pilotLevel);
    out[at++] = levelByte(f.rdsLevels[0]);
    out[at++] = static_cast<uint8_t>(f.bitRate >> 8);
    out[at++] = static_cast<uint8_t>(f.bitRate);
    uint8_t flags = 0;
    if (f.compact) flags |= 0x40;
    if (vbr) flags |= 0x20;
    if (command) flags |= 0x10;
    if (f.dualRate) flags |= 0x08;
    if (f.rds2Active) flags |= 0x04;
    out[at++] = flags;
    if (f.rds2Active)
        for (int s = 1; s <= 3; ++s) out[at++] = levelByte(f.rdsLevels[s]);
    const size_t stateBytes = f.compact ? 12 : 16;
    for (int c = 0; c < 2; ++c) {
        std::memcpy(out + at, f.state[c], stateBytes);
        at += stateBytes;
        out[at++] = f.scale[c][0];
        out[at++] = f.scale[c][1];
    }
    if (vbr) {
        out[at++] = noiseThresholdCode(f.noiseThreshold);
        const uint32_t maximum = f.vbrMaximum > 0 ? static_cast<uint32_t>(f.vbrMaximum) : f.bitRate;
        out[at++] = static_cast<uint8_t>(maximum >> 8);
        out[at++] = static_cast<uint8_t>(maximum);
    }
    if (command) {
        out[at++] = static_cast<uint8_t>(f.commandLength);
        out[at++] = static_cast<uint8_t>(f.commandLength >> 8);
        std::memcpy(out + at, f.command, f.commandLength);
        at += f.commandLength;
    }
    return at;
}

}  // namespace velorin
