#include "app/WaveHeader.h"

#include <cstdio>
#include <cstring>

namespace velorin {

namespace {

uint32_t le32(const uint8_t* b)
{
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16
        | static_cast<uint32_t>(b[3]) << 24;
}

void checkBitsPerSample(int32_t fileBits, SampleFormat& format, const AudioHeaderOptions& options)
{
    if (options.formatForced) {
        if (fileBits != format.bits)
            fprintf(stderr,
                    "Warning: File indicates %d bits per sample, which is overridden by command line parameter "
                    "%d bits per sample. Output file might just contain loud noise.\n",
                    fileBits, format.bits);
        return;
    }
    if (fileBits == 16 || fileBits == 24 || fileBits == 32) {
        format.bits = fileBits;
        format.isFloat = false;
        if (fileBits == 32) {
            format.isFloat = true;
            fprintf(stderr,
                    "Warning: File indicates %d bits per sample, assuming floats. If this is wrong, the output "
                    "might just contain loud noise.\n",
                    fileBits);
        }
        return;
    }
    fprintf(stderr,
            "Warning: File indicates %d bits per sample, which is not supported. Falling back to %d bits per "
            "sample; output might just contain loud noise.\n",
            fileBits, format.bits);
}

}  // namespace

AudioHeader readAudioHeader(AudioFileReader& reader, AudioFileWriter& writer, SampleFormat& format,
                            const AudioHeaderOptions& options)
{
    AudioHeader result;
    uint8_t probe[12] = {};
    bool probed = true;
    for (int32_t i = 0; i < 12; i += 2)
        probed &= reader.readInputBytes(probe + i, 2);

    if (!probed || std::memcmp(probe, "RIFF", 4) != 0 || std::memcmp(probe + 8, "WAVE", 4) != 0) {
        if (!options.quiet)
            fprintf(stderr, "No RIFF/WAVE header found, assuming raw PCM data.\n");
        result.bytesToProcess = options.inputSize;
        reader.rewind();
        return result;
    }

    result.isWave = true;
    writer.writeBytes(probe, 12);
    const bool sizeKnown = options.inputSize != 0;
    int64_t remaining = options.inputSize - 12;
    bool formatSoFar = true;  // every chunk before this one was a format chunk

    while (remaining > 0 || !sizeKnown) {
        uint8_t header[8] = {};
        int32_t wordsRead = 0;
        for (int32_t w = 0; w < 4; ++w) {
            if (reader.readInputBytes(header + 2 * w, 2) && wordsRead == w) {
                writer.writeBytes(header + 2 * w, 2);
                ++wordsRead;
            }
        }
        remaining -= 8;
        char id[5] = {};
        std::memcpy(id, header, 4);
        const int64_t size = le32(header + 4);
        const bool isData = std::memcmp(header, "data", 4) == 0;
        const bool isFormat
            = formatSoFar && (std::memcmp(header, "fmt ", 4) == 0 || std::memcmp(header, "fmt\0", 4) == 0);
        formatSoFar = isFormat;

        if (wordsRead == 0)
            break;  // the input ended between chunks
        if (wordsRead < 4) {
            fprintf(stderr, "Input file appears to be truncated. Error.\n");
            result.truncated = true;
            break;
        }
        // A header that announces a body the input does not have (an empty
        // data chunk at the very end is a valid, empty file).
        if (size != 0 && reader.atEnd()) {
            if (isData)
                fprintf(stderr, "RIFF/WAVE header specified that audio data was following, but was truncated "
                                "afterwards. Error.\n");
            else
                fprintf(stderr, "RIFF/WAVE header specified that some data was following, but was truncated "
                                "afterwards. Error.\n");
            result.truncated = true;
            break;
        }

        if (isData) {
            if (!options.quiet)
                fprintf(stderr, "Encountered RIFF/WAVE header \"%s\", processing %lld bytes.\n", id,
                        static_cast<long long>(size));
            result.foundData = true;
            result.dataChunkSize = size;
            result.bytesToProcess = size;
            if (options.sourceInput && sizeKnown && remaining / 2 >= size && remaining > size + 99999999) {
                if (!options.quiet)
                    fprintf(stderr, "HUGE file, processing %lld bytes instead.\n",
                            static_cast<long long>(remaining));
                result.bytesToProcess = remaining;
            }
            return result;
        }

        if (!options.quiet)
            fprintf(stderr, "Encountered RIFF/WAVE header \"%s\", copying %lld bytes.\n", id,
                    static_cast<long long>(size));
        int32_t fileBits = -1;
        bool cut = false;
        for (int64_t copied = 0; copied < size; copied += 2) {
            uint8_t pair[2];
            const bool first = reader.readByte(pair[0]);
            const bool second = first && reader.readByte(pair[1]);
            if (first)
                writer.writeBytes(pair, second ? 2 : 1);
            if (!second) {
                // The declared size runs past the end of the input: nothing
                // more was read, so nothing more is written.
                cut = copied + (first ? 1 : 0) < size;
                break;
            }
            if (copied == 14)
                fileBits = pair[0] | pair[1] << 8;
        }
        remaining -= size;
        if (isFormat && fileBits >= 0)
            checkBitsPerSample(fileBits, format, options);
        if (cut) {
            fprintf(stderr, "RIFF/WAVE header specified that some data was following, but was truncated "
                            "afterwards. Error.\n");
            result.truncated = true;
            break;
        }
    }

    // No data chunk: the whole input is audio, unless the header was cut.
    result.bytesToProcess = result.truncated ? 0 : options.inputSize;
    return result;
}

bool copyTrailingBytes(AudioFileReader& reader, AudioFileWriter& writer)
{
    bool ok = true;
    uint8_t b;
    while (reader.readByte(b))
        ok &= writer.writeByte(b);
    return ok;
}

}  // namespace velorin
