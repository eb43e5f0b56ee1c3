// The helpers of the audio file tests: byte builders of WAV headers and
// chunks, test samples in a format, scratch files, a pipe fed from a
// thread, and the copy pass that runs a file or pipe through the header
// walk, the reader and the writer as the console driver does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/AudioFileReader.h"
#include "app/AudioFileWriter.h"
#include "app/SampleCodec.h"
#include "app/WaveHeader.h"

namespace velorin::audiofiletest {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void put32(Bytes& b, uint32_t v)
{
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

inline void putChunk(Bytes& b, const char* id, const Bytes& body, bool pad = true)
{
    b.insert(b.end(), id, id + 4);
    put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (pad && body.size() % 2) b.push_back(0);
}

inline Bytes fmtBody(int bits, bool isFloat)
{
    Bytes f;
    put16(f, isFloat ? 3 : 1);
    put16(f, 2);
    put32(f, 44100);
    put32(f, 44100 * 2 * bits / 8);
    put16(f, 2 * bits / 8);
    put16(f, static_cast<uint32_t>(bits));
    return f;
}

inline Bytes riff()
{
    return {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
}

// Sample bytes of a format for values at the internal scale (no dither:
// the values are exact steps of the format).
inline Bytes sampleBytes(const std::vector<float>& values, const SampleFormat& f)
{
    Bytes b;
    for (float v : values) {
        uint8_t s[4];
        if (f.isFloat) {
            encodeSample(v, f, s);
        } else {
            const int64_t half = int64_t(1) << (f.bits - 1);
            const int64_t q = std::llround(static_cast<double>(v) * half / 32768.0);
            for (int i = 0; i < 4; ++i) s[i] = static_cast<uint8_t>(static_cast<uint64_t>(q) >> (8 * i));
        }
        b.insert(b.end(), s, s + f.bytesPerSample());
    }
    return b;
}

inline std::vector<float> testValues(size_t n, const SampleFormat& f)
{
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(-32768.0f, 32767.0f);
    std::vector<float> v(n);
    const double half = std::ldexp(1.0, f.bits - 1);
    for (float& x : v) {
        x = u(gen);
        if (!f.isFloat)  // exact steps of the format
            x = static_cast<float>(std::floor(x * half / 32768.0) * 32768.0 / half);
    }
    v[0] = -32768.0f;
    v[1] = f.isFloat || f.bits == 32 ? 32767.5f : static_cast<float>((half - 1) * 32768.0 / half);
    v[2] = 0.0f;
    return v;
}

inline std::string scratchName(const std::string& stem)
{
    return stem + "_" + std::to_string(getpid()) + ".bin";
}

inline void writeFile(const std::string& name, const Bytes& b)
{
    FILE* f = fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!b.empty()) fwrite(b.data(), 1, b.size(), f);
    fclose(f);
}

inline Bytes readAll(FILE* f)
{
    Bytes b;
    fseeko(f, 0, SEEK_SET);
    uint8_t buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + got);
    return b;
}

// A read end of a pipe that another thread fills with bytes.
struct PipeSource {
    FILE* file = nullptr;
    std::thread feeder;

    explicit PipeSource(const Bytes& bytes)
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        feeder = std::thread([fd = fds[1], bytes] {
            size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = write(fd, bytes.data() + done, std::min<size_t>(bytes.size() - done, 1000));
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            close(fd);
        });
        file = fdopen(fds[0], "rb");
    }
    ~PipeSource()
    {
        if (file) fclose(file);
        if (feeder.joinable()) feeder.join();
    }
};

struct PassResult {
    AudioHeader header;
    SampleFormat format;
    Bytes output;
    std::string messages;
    int64_t samples = 0;
    int outputCalls = 0;  // how often the walk asked for the output
};

// A pass without processing, as the console driver runs it: header walk,
// every sample read and written in the format, the rest copied.
inline PassResult copyPass(FILE* in, int64_t inputSize, SampleFormat format, bool forced,
                           int32_t window = 32768, bool flush = false)
{
    PassResult r;
    AudioFileReader reader(window);
    AudioFileWriter writer(window, flush);
    FILE* out = tmpfile();
    reader.start(in);
    writer.start(out);
    AudioHeaderOptions o;
    o.inputSize = inputSize;
    o.formatForced = forced;
    o.outputNeeded = [&r] {
        ++r.outputCalls;
        return true;
    };
    testing::internal::CaptureStderr();
    r.header = readAudioHeader(reader, writer, format, o);
    if (!r.header.truncated && !r.header.refused) {
        int64_t p = 0;
        float x;
        while ((r.header.untilEnd || p < r.header.bytesToProcess) && reader.readSample(format, x)) {
            writer.writeSample(x, format);
            p += format.bytesPerSample();
            ++r.samples;
        }
        copyTrailingBytes(reader, writer);
    }
    writer.finish();
    r.messages = testing::internal::GetCapturedStderr();
    r.format = format;
    r.output = readAll(out);
    fclose(out);
    return r;
}

inline PassResult copyPassOfFile(const Bytes& input, SampleFormat format = {}, bool forced = false,
                                 int32_t window = 32768, bool flush = false)
{
    const std::string name = scratchName("in");
    writeFile(name, input);
    FILE* f = fopen(name.c_str(), "rb");
    const int64_t size = AudioFileReader::inputSize(f);
    PassResult r = copyPass(f, size, format, forced, window, flush);
    fclose(f);
    remove(name.c_str());
    return r;
}

inline PassResult copyPassOfPipe(const Bytes& input, SampleFormat format = {}, bool forced = false)
{
    PipeSource src(input);
    EXPECT_EQ(AudioFileReader::inputSize(src.file), 0);
    return copyPass(src.file, 0, format, forced);
}

}  // namespace velorin::audiofiletest
