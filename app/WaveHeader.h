// Start and end of an audio input: the RIFF/WAVE chunk walk that copies the
// header to the output (only the bits-per-sample field is read), the raw PCM
// case, and the copy of what follows the processed audio.
#pragma once

#include <cstdint>

#include "app/AudioFileReader.h"
#include "app/AudioFileWriter.h"
#include "app/SampleFormat.h"

namespace velorin {

struct AudioHeaderOptions {
    int64_t inputSize = 0;      // 0: not known (standard input)
    bool formatForced = false;  // -b was given
    bool quiet = false;
    // The source input (not the R128 temporary file): a data chunk too small
    // for a huge file is replaced by the rest of the file.
    bool sourceInput = true;
};

struct AudioHeader {
    bool isWave = false;
    bool foundData = false;     // the walk ended at a "data" chunk
    bool truncated = false;     // the input ended inside the header
    int64_t dataChunkSize = 0;  // the size the data chunk declares
    // Bytes of audio to process: the data chunk size, the rest of a huge
    // file, or the input size (0: read until the input ends). 0 as well
    // after a truncated header.
    int64_t bytesToProcess = 0;
};

// Reads the first 12 bytes; for RIFF/WAVE walks the chunks up to the data
// chunk, copying every byte read to the output, and takes the sample format
// from the format chunk unless it was forced; otherwise rewinds so that the
// probed bytes are processed as raw PCM. Messages go to standard error.
// A chunk whose declared size runs past the end of the input is copied as
// far as the input goes.
AudioHeader readAudioHeader(AudioFileReader& reader, AudioFileWriter& writer, SampleFormat& format,
                            const AudioHeaderOptions& options);

// Copies the rest of the input (chunks after the audio data) unchanged to
// the output, up to its last byte. False when a write failed.
bool copyTrailingBytes(AudioFileReader& reader, AudioFileWriter& writer);

}  // namespace velorin
