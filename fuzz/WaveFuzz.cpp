// The RIFF/WAVE walk and the input reader on arbitrary bytes. The first
// byte chooses the window size, whether the input's size is known and
// whether the format is forced; the rest is the input.
//
// Properties: the header bytes written are exactly the bytes read; a
// refused, cut or unjudgeable input never asks for its output and writes
// nothing; once the output is there, header plus copied rest equal the
// input; a second walk agrees with the first; reading samples accounts for
// every input byte (whole samples, a partial last one, the rest); integer
// samples stay within the internal scale.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "app/AudioFileReader.h"
#include "app/AudioFileWriter.h"
#include "app/SampleCodec.h"
#include "app/WaveHeader.h"

using namespace velorin;

namespace {

constexpr int32_t kWindows[] = {32, 33, 100, 512, 4096, 32768};

struct Memory {
    char* data = nullptr;
    size_t size = 0;
    FILE* file = nullptr;
    Memory() { file = open_memstream(&data, &size); }
    ~Memory()
    {
        if (file) fclose(file);
        free(data);
    }
    std::vector<uint8_t> bytes()
    {
        fflush(file);
        return std::vector<uint8_t>(data, data + size);
    }
};

FILE* inputOf(const uint8_t* bytes, size_t n)
{
    if (n == 0) return tmpfile();
    return fmemopen(const_cast<uint8_t*>(bytes), n, "rb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t control = data[0];
    const uint8_t* input = data + 1;
    const size_t n = size - 1;
    const int32_t window = kWindows[control % 6];
    const bool stream = (control & 0x08) != 0;
    const bool forced = (control & 0x10) != 0;
    const SampleFormat start = (control & 0x20) != 0 ? SampleFormat{32, true} : SampleFormat{24, false};

    AudioHeaderOptions options;
    options.inputSize = stream ? 0 : static_cast<int64_t>(n);
    options.formatForced = forced;
    options.quiet = true;

    // Pass 1: the header, then the rest copied.
    FILE* in = inputOf(input, n);
    FUZZ_CHECK(in != nullptr);
    Memory out;
    AudioFileReader reader(window);
    AudioFileWriter writer(window, (control & 0x40) != 0);
    reader.start(in);
    writer.start(nullptr);
    int outputCalls = 0;
    options.outputNeeded = [&] {
        ++outputCalls;
        return writer.attach(out.file);
    };
    SampleFormat format = start;
    const AudioHeader header = readAudioHeader(reader, writer, format, options);
    FUZZ_CHECK(outputCalls <= 1);
    FUZZ_CHECK(!header.refused || outputCalls == 0);
    FUZZ_CHECK(!header.truncated || outputCalls == 0);
    FUZZ_CHECK(!header.untilEnd || stream || !header.foundData);
    FUZZ_CHECK(format.bits == 16 || format.bits == 24 || format.bits == 32);
    FUZZ_CHECK(!format.isFloat || format.bits == 32);
    FUZZ_CHECK(!forced || format == start);
    const int64_t headerBytes = reader.bytesTaken();
    if (outputCalls == 0) {
        FUZZ_CHECK(out.bytes().empty());
    } else {
        FUZZ_CHECK(writer.finish());
        const std::vector<uint8_t> written = out.bytes();
        FUZZ_CHECK(static_cast<int64_t>(written.size()) == headerBytes);
        FUZZ_CHECK(written.empty() || std::memcmp(written.data(), input, written.size()) == 0);
        if (header.dataSizeOffset >= 0)
            FUZZ_CHECK(header.audioOffset == headerBytes &&
                       std::memcmp(input + header.dataSizeOffset - 4, "data", 4) == 0);
        FUZZ_CHECK(copyTrailingBytes(reader, writer));
        FUZZ_CHECK(writer.finish());
        const std::vector<uint8_t> all = out.bytes();
        FUZZ_CHECK(all.size() == n && (n == 0 || std::memcmp(all.data(), input, n) == 0));
    }
    fclose(in);

    // Pass 2: the same walk, then samples.
    in = inputOf(input, n);
    AudioFileReader samples(window);
    AudioFileWriter held(window);
    samples.start(in);
    held.start(nullptr);
    options.outputNeeded = nullptr;
    SampleFormat again = start;
    const AudioHeader second = readAudioHeader(samples, held, again, options);
    FUZZ_CHECK(second.refused == header.refused && second.truncated == header.truncated);
    FUZZ_CHECK(second.bytesToProcess == header.bytesToProcess && second.untilEnd == header.untilEnd);
    FUZZ_CHECK(again == format && samples.bytesTaken() == headerBytes);
    if (!header.refused && !header.truncated && (header.untilEnd || header.bytesToProcess > 0)) {
        const int32_t bytesPerSample = format.bytesPerSample();
        int64_t count = 0;
        float x = 0.0f;
        while ((header.untilEnd || count * bytesPerSample < header.bytesToProcess) &&
               samples.readSample(format, x)) {
            // A 32-bit integer passes through a float: its largest values
            // round up to full scale.
            if (!format.isFloat)
                FUZZ_CHECK(x >= -32768.0f && (format.bits == 32 ? x <= 32768.0f : x < 32768.0f));
            ++count;
        }
        const int32_t partial = samples.partialCount();
        FUZZ_CHECK(partial < bytesPerSample);
        FUZZ_CHECK(samples.bytesTaken() == headerBytes + count * bytesPerSample + partial);
        if (header.untilEnd) FUZZ_CHECK(samples.bytesTaken() == static_cast<int64_t>(n));
    }
    fclose(in);
    return 0;
}
