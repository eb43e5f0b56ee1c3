// Sample format of the audio files: 16, 24 or 32-bit little-endian
// integers, or 32-bit floats.
#pragma once

#include <cstdint>

namespace velorin {

struct SampleFormat {
    int32_t bits = 16;
    bool isFloat = false;  // only with 32 bits

    int32_t bytesPerSample() const { return bits / 8; }
    bool operator==(const SampleFormat&) const = default;
};

// Bytes per sample in the R128 temporary file.
constexpr int32_t kTemporaryBytesPerSample = 4;

}  // namespace velorin
