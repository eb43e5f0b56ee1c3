#include "app/WaveHeader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velorin {

namespace {

uint32_t le32(const uint8_t* b)
{
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

uint16_t le16(const uint8_t* b)
{
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The sub-format GUID of the extensible form after its first two bytes
// (which hold the plain format tag).
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

const char* formatName(const SampleFormat& format)
{
    if (format.isFloat) return "32f";
    return format.bits == 16 ? "16" : (format.bits == 24 ? "24" : "32i");
}

// The sample width and kind of the plain tag's audio: false, with the
// message printed, for what the sample reader cannot read (PCM of 16, 24 or
// 32 bits and 32-bit floats it can), or for a format -b contradicts.
bool acceptSamples(int32_t bits, uint16_t tag, const AudioHeaderOptions& options, const SampleFormat& forced)
{
    const bool isFloat = tag == kFormatFloat;
    const bool readable = isFloat ? bits == 32 : bits == 16 || bits == 24 || bits == 32;
    if (!readable) {
        fprintf(
            stderr,
            "Error: The input holds %d-bit %s audio; only 16, 24 and 32-bit PCM and 32-bit float audio can "
            "be processed.\n",
            bits, isFloat ? "float" : "PCM");
        return false;
    }
    const SampleFormat own{bits, isFloat};
    if (options.formatForced && !(own == forced)) {
        fprintf(
            stderr,
            "Error: The input holds %d-bit %s audio, which -b %s contradicts; leave out -b to process the "
            "input in its own format.\n",
            bits, isFloat ? "float" : "PCM", formatName(forced));
        return false;
    }
    return true;
}

// The format chunk's first bytes (count of them read): false, with the
// message printed, when they name audio this program cannot process: other
// than two channels, a format other than PCM or float, a sample width the
// reader cannot read or that -b contradicts, a sample rate of 0 (unless -r
// gives the rate). The plain tag (1 PCM, 3 float, also out of the
// extensible form) goes to tag; 0 when the chunk is too short to say.
bool acceptFormat(const uint8_t* body, int32_t count, uint16_t& tag, const AudioHeaderOptions& options,
                  const SampleFormat& forced)
{
    tag = 0;
    if (count >= 4 && le16(body + 2) != 2) {
        fprintf(stderr, "Error: The input holds %d-channel audio; only two-channel audio can be processed.\n",
                le16(body + 2));
        return false;
    }
    if (count < 2) return true;
    uint16_t plain = le16(body);
    if (plain == kFormatExtensible) {
        plain = count >= kFormatFieldsSize &&
                        std::memcmp(body + 26, kSubFormatTail, sizeof kSubFormatTail) == 0
                    ? le16(body + 24)
                    : 0;
    }
    if (plain != kFormatPcm && plain != kFormatFloat) {
        fprintf(
            stderr,
            "Error: The input's audio format (tag 0x%04X) is not supported; only PCM and IEEE float audio "
            "(also in the extensible form) can be processed.\n",
            le16(body));
        return false;
    }
    if (count >= 8 && le32(body + 4) == 0 && !options.rateForced) {
        fprintf(stderr,
                "Error: The input's format chunk gives a sample rate of 0 Hz; give the rate with -r.\n");
        return false;
    }
    if (count >= 16 && !acceptSamples(le16(body + 14), plain, options, forced)) return false;
    tag = plain;
    return true;
}

// The sample format of an accepted format chunk (acceptFormat has refused
// every width the reader cannot read and every -b that contradicts it).
// tag: the chunk's plain format tag: a 32-bit PCM file is integer audio,
// not float.
void takeBitsPerSample(int32_t fileBits, uint16_t tag, SampleFormat& format,
                       const AudioHeaderOptions& options)
{
    if (options.formatForced) return;
    format.bits = fileBits;
    format.isFloat = tag == kFormatFloat;
    if (format.isFloat)
        fprintf(stderr,
                "Warning: File indicates %d bits per sample, assuming floats. If this is wrong, the output "
                "might just contain loud noise.\n",
                fileBits);
}

// The kind of audio file the first 12 bytes of an input show when it is
// not RIFF/WAVE but another container (whose header would otherwise be
// processed as raw PCM, as loud noise); null for anything else. Each
// signature is four bytes or more at fixed places, which raw audio does not
// begin with in practice; an MP3 without its ID3 tag shows nothing.
const char* otherContainer(const uint8_t probe[12], char (&riffForm)[64])
{
    auto at = [&](int32_t offset, const char* text) {
        return std::memcmp(probe + offset, text, std::strlen(text)) == 0;
    };
    if ((at(0, "RF64") || at(0, "BW64")) && at(8, "WAVE")) return "an RF64 file (a WAV with 64-bit sizes)";
    if (at(0, "RIFX") && at(8, "WAVE")) return "a big-endian RIFF (RIFX) file";
    if (at(0, "RIFF") && !at(8, "WAVE")) {
        // The form name as printable characters only.
        char form[5] = {};
        for (int32_t i = 0; i < 4; ++i)
            form[i] = probe[8 + i] >= 0x20 && probe[8 + i] < 0x7F ? static_cast<char>(probe[8 + i]) : '?';
        std::snprintf(riffForm, sizeof riffForm, "a RIFF file of the form \"%s\", not WAVE", form);
        return riffForm;
    }
    if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return "an AIFF file";
    if (at(0, "ID3") && probe[3] >= 2 && probe[3] <= 4 && probe[4] != 0xFF) return "an MP3 file (ID3 tag)";
    if (at(0, "fLaC")) return "a FLAC file";
    if (at(0, "OggS") && probe[4] == 0) return "an Ogg file";
    if (at(0, "caff") && probe[4] == 0 && probe[5] == 1) return "a CAF file";
    return nullptr;
}

constexpr int64_t kStreamedDataSize = 0xFFFFFFFF;
// Header bytes held back from the output until the walk has judged them.
constexpr int64_t kMaxHeldHeaderBytes = 16 << 20;

}  // namespace

AudioHeader readAudioHeader(AudioFileReader& reader, AudioFileWriter& writer, SampleFormat& format,
                            const AudioHeaderOptions& options)
{
    AudioHeader result;
    bool outputAsked = false;
    // False when the walk has to end because the output cannot be opened.
    auto needOutput = [&] {
        if (outputAsked) return true;
        outputAsked = true;
        result.outputFailed = options.outputNeeded && !options.outputNeeded();
        return !result.outputFailed;
    };
    const bool sizeKnown = options.inputSize != 0;

    uint8_t probe[12] = {};
    bool probed = true;
    for (int32_t i = 0; i < 12; i += 2) probed &= reader.readInputBytes(probe + i, 2);

    char riffForm[64];
    const char* container = probed && options.sourceInput ? otherContainer(probe, riffForm) : nullptr;
    if (container != nullptr) {
        fprintf(stderr,
                "Error: The input is %s; only RIFF/WAVE and raw PCM input can be processed: convert it "
                "to WAV first. Nothing was written.\n",
                container);
        result.refused = true;
        return result;
    }
    if (!probed || std::memcmp(probe, "RIFF", 4) != 0 || std::memcmp(probe + 8, "WAVE", 4) != 0) {
        if (!options.quiet) fprintf(stderr, "No RIFF/WAVE header found, assuming raw PCM data.\n");
        result.bytesToProcess = options.inputSize;
        result.untilEnd = !sizeKnown;
        reader.rewind();
        needOutput();
        return result;
    }

    result.isWave = true;
    writer.writeBytes(probe, 12);
    int64_t remaining = options.inputSize - 12;
    bool formatSoFar = true;  // every chunk before this one was a format chunk
    bool formatChecked = false;

    while (remaining > 0 || !sizeKnown) {
        // Every byte of the chunk header that could be read is copied.
        uint8_t header[8] = {};
        int32_t bytesRead = 0;
        while (bytesRead < 8 && reader.readByte(header[bytesRead])) writer.writeByte(header[bytesRead++]);
        const int32_t wordsRead = bytesRead / 2;
        remaining -= 8;
        char id[5] = {};
        std::memcpy(id, header, 4);
        const int64_t size = le32(header + 4);
        const bool isData = std::memcmp(header, "data", 4) == 0;
        const bool isFormat = formatSoFar &&
                              (std::memcmp(header, "fmt ", 4) == 0 || std::memcmp(header, "fmt\0", 4) == 0);
        formatSoFar = isFormat;

        if (wordsRead == 0) break;  // the input ended between chunks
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
            if (!needOutput()) return result;
            if (!options.quiet)
                fprintf(stderr, "Encountered RIFF/WAVE header \"%s\", processing %lld bytes.\n", id,
                        static_cast<long long>(size));
            result.foundData = true;
            result.dataChunkSize = size;
            result.bytesToProcess = size;
            result.audioOffset = writer.bytesWritten();
            result.dataSizeOffset = result.audioOffset - 4;
            if (!sizeKnown && (size == kStreamedDataSize || size == 0)) {
                if (!options.quiet)
                    fprintf(stderr, "Data size of a stream: processing until the end of the input.\n");
                result.untilEnd = true;
                result.bytesToProcess = 0;
            } else if (options.sourceInput && sizeKnown && remaining / 2 >= size &&
                       remaining > size + 99999999) {
                if (!options.quiet)
                    fprintf(stderr, "HUGE file, processing %lld bytes instead.\n",
                            static_cast<long long>(remaining));
                result.bytesToProcess = remaining;
            }
            return result;
        }

        // Where the size of the input is known, a chunk that runs past its
        // end is refused before its body is copied.
        if (sizeKnown && size > remaining) {
            fprintf(stderr, "RIFF/WAVE header specified that some data was following, but was truncated "
                            "afterwards. Error.\n");
            result.truncated = true;
            break;
        }
        if (!options.quiet)
            fprintf(stderr, "Encountered RIFF/WAVE header \"%s\", copying %lld bytes.\n", id,
                    static_cast<long long>(size));
        // The format chunk's fields, checked once they are read (or the body
        // ends): a refused input never gets an output.
        uint8_t fields[kFormatFieldsSize] = {};
        int32_t fieldCount = 0;
        const int64_t fieldEnd = std::min<int64_t>(size, kFormatFieldsSize);
        uint16_t tag = 0;
        bool cut = false;
        for (int64_t copied = 0; copied < size; copied += 2) {
            uint8_t pair[2];
            const bool first = reader.readByte(pair[0]);
            const bool second = first && reader.readByte(pair[1]);
            if (first) writer.writeBytes(pair, second ? 2 : 1);
            if (!second) {
                // The declared size runs past the end of the input: nothing
                // more was read, so nothing more is written.
                cut = copied + (first ? 1 : 0) < size;
                break;
            }
            if (isFormat && !formatChecked) {
                for (int32_t k = 0; k < 2 && fieldCount < kFormatFieldsSize; ++k)
                    fields[fieldCount++] = pair[k];
                if (fieldCount >= fieldEnd) {
                    if (!acceptFormat(fields, fieldCount, tag, options, format)) {
                        result.refused = true;
                        return result;
                    }
                    formatChecked = true;
                }
            }
        }
        remaining -= size;
        // A header too large to hold (chunks before the audio rarely reach
        // a few kilobytes): the output is opened and takes what was held.
        if (!cut && writer.bytesWritten() > kMaxHeldHeaderBytes && !needOutput()) return result;
        if (isFormat && fieldCount >= 8) result.sampleRate = le32(fields + 4);
        if (isFormat && fieldCount >= 16 && tag != 0)
            takeBitsPerSample(le16(fields + 14), tag, format, options);
        if (cut) {
            fprintf(stderr, "RIFF/WAVE header specified that some data was following, but was truncated "
                            "afterwards. Error.\n");
            result.truncated = true;
            break;
        }
    }

    // No data chunk: whatever the input still holds is audio, unless the
    // header was cut.
    if (!result.truncated) {
        if (!needOutput()) return result;
        result.untilEnd = true;
    }
    return result;
}

bool copyTrailingBytes(AudioFileReader& reader, AudioFileWriter& writer)
{
    bool ok = true;
    uint8_t b;
    while (reader.readByte(b)) ok &= writer.writeByte(b);
    return ok;
}

}  // namespace velorin
