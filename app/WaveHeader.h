// Start and end of an audio input: the RIFF/WAVE chunk walk that copies the
// header to the output, the check of the format chunk, the raw PCM case,
// and the copy of what follows the processed audio.
#pragma once

#include <cstdint>
#include <functional>

#include "app/AudioFileReader.h"
#include "app/AudioFileWriter.h"
#include "app/SampleFormat.h"

namespace velorin {

struct AudioHeaderOptions {
    int64_t inputSize = 0;      // 0: not known (standard input, a pipe)
    bool formatForced = false;  // -b was given
    bool rateForced = false;    // -r was given: a format chunk's rate of 0 is not used
    bool quiet = false;
    // The source input (not the R128 temporary file): a data chunk too small
    // for a huge file is replaced by the rest of the file.
    bool sourceInput = true;
    // Called once, as soon as the input is known to be usable: at the data
    // chunk (its header judged), at a walk that ends without error, for raw
    // PCM, or once the header held back passes 16 MiB. Until then the
    // writer may only hold what it is given, so that a refused or cut
    // header writes nothing. False (the output could not be opened) ends
    // the walk. Null: nothing to do.
    std::function<bool()> outputNeeded;
};

// Bytes of a format chunk's body that say what the audio is: tag,
// channels, rate, byte rate, block size, bits, extension size, valid bits,
// channel mask and the 16-byte sub-format.
constexpr int32_t kFormatFieldsSize = 40;

struct AudioHeader {
    bool isWave = false;
    bool foundData = false;  // the walk ended at a "data" chunk
    bool truncated = false;  // the input ended inside the header
    // A WAV whose format chunk names another channel count than 2, a format
    // other than PCM or IEEE float (plain or extensible), a sample width
    // other than 16, 24 or 32-bit PCM or 32-bit float, another format than
    // -b gives, or a rate of 0 without -r; or a source input that starts
    // as another audio container (RF64, RIFX, another RIFF form, AIFF, MP3
    // with an ID3 tag, FLAC, Ogg, CAF): refused, with its message printed,
    // before the output was asked for.
    bool refused = false;
    bool outputFailed = false;  // outputNeeded returned false
    // The audio goes on until the input ends: raw PCM or a walk without data
    // chunk on an input of unknown size, or a data chunk whose size is
    // 0xFFFFFFFF or 0 on such an input (as streams carry it).
    bool untilEnd = false;
    int64_t dataChunkSize = 0;  // the size the data chunk declares
    // The sample rate the format chunk gives; 0 without one (raw PCM, a
    // chunk too short to say).
    int64_t sampleRate = 0;
    // Bytes of audio to process: the data chunk size, the rest of a huge
    // file, or the input size; 0 when untilEnd and after a truncated header.
    int64_t bytesToProcess = 0;
    // Offsets in the output, for a data chunk that was written: of its size
    // field and of its first audio byte; -1 otherwise.
    int64_t dataSizeOffset = -1;
    int64_t audioOffset = -1;
};

// Reads the first 12 bytes; for RIFF/WAVE walks the chunks up to the data
// chunk, copying every byte read to the output, checks the format chunk
// and takes the sample format from it unless it was forced; refuses another
// container's header; otherwise rewinds so that the probed bytes are
// processed as raw PCM. Messages go to
// standard error. A chunk whose declared size runs past the end of the
// input (other than the data chunk: a short input) cuts the header.
AudioHeader readAudioHeader(AudioFileReader& reader, AudioFileWriter& writer, SampleFormat& format,
                            const AudioHeaderOptions& options);

// Copies the rest of the input (chunks after the audio data) unchanged to
// the output, up to its last byte. False when a write failed.
bool copyTrailingBytes(AudioFileReader& reader, AudioFileWriter& writer);

}  // namespace velorin
