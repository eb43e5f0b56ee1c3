// The music excerpt of tests/data (16-bit stereo WAV, 44.1 kHz) as
// interleaved floats at the internal scale of +-32768.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace velorin {

inline std::vector<float> musicFrames(const std::string& name = "music-a.wav")
{
    const std::string wav = readFile(std::string(VELORIN_TEST_DATA) + "/" + name);
    std::vector<float> out;
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        uint32_t chunk;
        std::memcpy(&chunk, &wav[at + 4], 4);
        if (std::memcmp(&wav[at], "data", 4) == 0) {
            const size_t n = std::min<size_t>(chunk, wav.size() - at - 8) / 4;
            out.resize(2 * n);
            for (size_t i = 0; i < 2 * n; ++i) {
                int16_t v;
                std::memcpy(&v, &wav[at + 8 + 2 * i], 2);
                out[i] = static_cast<float>(v);
            }
            break;
        }
        at += 8 + chunk + (chunk & 1);
    }
    return out;
}

}  // namespace velorin
