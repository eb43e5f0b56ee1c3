// The music excerpts of tests/data (16-bit stereo WAV, 44.1 kHz) as
// interleaved floats at the internal scale of +-32768.
#pragma once

#include <string>
#include <vector>

#include "support/MusicFiles.h"

namespace velorin {

inline std::vector<float> musicFrames(const std::string& name = "music-a.wav")
{
    return readStereoWave(std::string(VELORIN_TEST_DATA) + "/" + name);
}

}  // namespace velorin
