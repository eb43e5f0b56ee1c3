#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/AudioFileReader.h"
#include "app/AudioFileWriter.h"
#include "app/Dither.h"
#include "app/ProgressLine.h"
#include "app/SampleCodec.h"
#include "app/WaveHeader.h"

namespace velorin {

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes& b, uint32_t v)
{
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

void putChunk(Bytes& b, const char* id, const Bytes& body, bool pad = true)
{
    b.insert(b.end(), id, id + 4);
    put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (pad && body.size() % 2) b.push_back(0);
}

Bytes fmtBody(int bits, bool isFloat)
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

Bytes riff()
{
    return {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
}

// Sample bytes of a format for values at the internal scale (no dither:
// the values are exact steps of the format).
Bytes sampleBytes(const std::vector<float>& values, const SampleFormat& f)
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

std::vector<float> testValues(size_t n, const SampleFormat& f)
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

std::string scratchName(const std::string& stem)
{
    return stem + "_" + std::to_string(getpid()) + ".bin";
}

void writeFile(const std::string& name, const Bytes& b)
{
    FILE* f = fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!b.empty()) fwrite(b.data(), 1, b.size(), f);
    fclose(f);
}

Bytes readAll(FILE* f)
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
PassResult copyPass(FILE* in, int64_t inputSize, SampleFormat format, bool forced, int32_t window = 32768,
                    bool flush = false)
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

PassResult copyPassOfFile(const Bytes& input, SampleFormat format = {}, bool forced = false,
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

PassResult copyPassOfPipe(const Bytes& input, SampleFormat format = {}, bool forced = false)
{
    PipeSource src(input);
    EXPECT_EQ(AudioFileReader::inputSize(src.file), 0);
    return copyPass(src.file, 0, format, forced);
}

struct FormatCase {
    const char* name;
    SampleFormat format;
    bool forced;  // as with -b
    int32_t window;
};

class WaveRoundTrip : public ::testing::TestWithParam<FormatCase> {};

}  // namespace

// Header, odd chunk with its pad byte, and the chunks after the data come
// out unchanged; float samples are exact, integer ones within one step.
TEST_P(WaveRoundTrip, HeaderTrailerAndSamples)
{
    const FormatCase& c = GetParam();
    const std::vector<float> values = testValues(5001 * 2, c.format);
    Bytes head = riff();
    putChunk(head, "fmt ", fmtBody(c.format.bits, c.format.isFloat));
    putChunk(head, "LIST", {'I', 'N', 'F', 'O', 'a', 'b', 'c'});  // odd size, padded
    const Bytes data = sampleBytes(values, c.format);
    head.insert(head.end(), {'d', 'a', 't', 'a'});
    put32(head, static_cast<uint32_t>(data.size()));
    Bytes tail;
    putChunk(tail, "id3 ", {1, 2, 3, 4, 5});
    putChunk(tail, "cue ", Bytes(41, 0x5a), false);  // odd, unpadded: the last byte stands alone
    Bytes input = head;
    input.insert(input.end(), data.begin(), data.end());
    input.insert(input.end(), tail.begin(), tail.end());

    SampleFormat start;  // 16-bit unless forced
    const PassResult r = copyPassOfFile(input, c.forced ? c.format : start, c.forced, c.window,
                                        c.window < 100);
    EXPECT_TRUE(r.header.isWave);
    EXPECT_TRUE(r.header.foundData);
    EXPECT_EQ(r.header.bytesToProcess, static_cast<int64_t>(data.size()));
    EXPECT_EQ(r.format, c.format);
    EXPECT_EQ(r.samples, static_cast<int64_t>(values.size()));
    EXPECT_NE(r.messages.find("Encountered RIFF/WAVE header \"LIST\", copying 7 bytes."), std::string::npos);
    EXPECT_NE(r.messages.find("Encountered RIFF/WAVE header \"data\", processing"), std::string::npos);
    ASSERT_EQ(r.output.size(), input.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), r.output.begin()));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), r.output.end() - static_cast<long>(tail.size())));

    const int bps = c.format.bytesPerSample();
    const double half = std::ldexp(1.0, c.format.bits - 1);
    // A 32-bit integer passes through a float: its precision is the float's.
    long long worst = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const uint8_t* in = input.data() + head.size() + i * bps;
        const uint8_t* out = r.output.data() + head.size() + i * bps;
        if (c.format.isFloat) {
            ASSERT_EQ(std::memcmp(in, out, 4), 0) << i;
            continue;
        }
        const int64_t a = std::llround(decodeSample(in, c.format) * half / 32768.0);
        const int64_t b = std::llround(decodeSample(out, c.format) * half / 32768.0);
        const int64_t allowed = 1 + (c.format.bits == 32 ? (std::llabs(a) >> 23) : 0);
        ASSERT_LE(std::llabs(a - b), allowed) << i;
        worst = std::max(worst, std::llabs(a - b));
    }
    if (!c.format.isFloat) {
        EXPECT_GE(worst, 1);  // the dither does move samples
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WaveRoundTrip,
                         ::testing::Values(FormatCase{"i16", {16, false}, false, 32768},
                                           FormatCase{"i24", {24, false}, false, 32768},
                                           FormatCase{"i32", {32, false}, true, 32768},
                                           FormatCase{"f32", {32, true}, false, 32768},
                                           FormatCase{"i16small", {16, false}, false, 32},
                                           FormatCase{"f32small", {32, true}, false, 32},
                                           FormatCase{"i24window100", {24, false}, false, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioFile, RawPcmFromFileAndPipe)
{
    const SampleFormat f{24, false};
    const std::vector<float> values = testValues(3001 * 2, f);
    const Bytes input = sampleBytes(values, f);
    for (int fromPipe = 0; fromPipe < 2; ++fromPipe) {
        SCOPED_TRACE(fromPipe);
        const PassResult r = fromPipe ? copyPassOfPipe(input, f, true) : copyPassOfFile(input, f, true);
        EXPECT_FALSE(r.header.isWave);
        EXPECT_NE(r.messages.find("No RIFF/WAVE header found, assuming raw PCM data."), std::string::npos);
        EXPECT_EQ(r.header.bytesToProcess, fromPipe ? 0 : static_cast<int64_t>(input.size()));
        // The probed bytes are processed as audio.
        EXPECT_EQ(r.samples, static_cast<int64_t>(values.size()));
        ASSERT_EQ(r.output.size(), input.size());
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_NEAR(decodeSample(r.output.data() + 3 * i, f), values[i], 32768.0 / (1 << 23) + 1e-6);
    }
    // An empty input gives an empty output; a tiny one is audio too.
    EXPECT_TRUE(copyPassOfFile({}).output.empty());
    const PassResult tiny = copyPassOfFile({0x00, 0x00, 0x00, 0x00, 0x05});
    EXPECT_EQ(tiny.samples, 2);
    EXPECT_EQ(tiny.output, Bytes(4, 0));  // a last half sample is not audio
}

TEST(AudioFile, WaveFromPipeKeepsHeaderAndChunks)
{
    const SampleFormat f{16, false};
    const std::vector<float> values = testValues(40000, f);
    Bytes input = riff();
    putChunk(input, "fmt ", fmtBody(16, false));
    const size_t dataStart = input.size() + 8;
    putChunk(input, "data", sampleBytes(values, f));
    putChunk(input, "LIST", {'x', 'y', 'z', 'w'});
    const PassResult r = copyPassOfPipe(input);
    EXPECT_TRUE(r.header.foundData);
    EXPECT_EQ(r.samples, static_cast<int64_t>(values.size()));
    ASSERT_EQ(r.output.size(), input.size());
    EXPECT_TRUE(std::equal(input.begin(), input.begin() + static_cast<long>(dataStart), r.output.begin()));
    EXPECT_TRUE(std::equal(input.end() - 12, input.end(), r.output.end() - 12));
}

namespace {

struct HeaderCase {
    const char* name;
    Bytes input;
    const char* message;  // expected on standard error, or null
    bool truncated;
};

std::vector<HeaderCase> corruptHeaders()
{
    std::vector<HeaderCase> cases;
    {
        Bytes b = riff();
        b.insert(b.end(), {'f', 'm'});
        cases.push_back({"cutInChunkHeader", b, "Input file appears to be truncated. Error.", true});
    }
    {
        Bytes b = riff();
        putChunk(b, "fmt ", fmtBody(16, false));
        b.insert(b.end(), {'d', 'a', 't', 'a'});
        put32(b, 1000);
        cases.push_back(
            {"dataHeaderWithoutData", b,
             "RIFF/WAVE header specified that audio data was following, but was truncated afterwards.",
             true});
    }
    {
        Bytes b = riff();
        b.insert(b.end(), {'L', 'I', 'S', 'T'});
        put32(b, 100);
        cases.push_back(
            {"chunkHeaderWithoutBody", b,
             "RIFF/WAVE header specified that some data was following, but was truncated afterwards.", true});
    }
    {
        // The declared size runs far past the end: only what is there is copied.
        Bytes b = riff();
        b.insert(b.end(), {'L', 'I', 'S', 'T'});
        put32(b, 1000000);
        for (int i = 0; i < 51; ++i) b.push_back(static_cast<uint8_t>(i + 1));
        cases.push_back(
            {"chunkSizePastEnd", b,
             "RIFF/WAVE header specified that some data was following, but was truncated afterwards.", true});
    }
    {
        // The input ends inside a chunk header: its odd last byte is copied too.
        Bytes b = riff();
        putChunk(b, "fmt ", fmtBody(16, false));
        b.push_back('d');
        cases.push_back({"oddByteAfterTheFormatChunk", b, nullptr, false});
        b.insert(b.end(), {'a', 't', 'a', 0x10});
        cases.push_back(
            {"cutInsideTheDataChunkHeader", b, "Input file appears to be truncated. Error.", true});
    }
    {
        Bytes b = riff();
        putChunk(b, "fmt ", {1, 0, 2, 0});  // too short to hold the sample width
        putChunk(b, "data", Bytes(4, 0));
        cases.push_back({"shortFormatChunk", b, nullptr, false});
    }
    {
        Bytes b = riff();
        putChunk(b, "fmt ", fmtBody(16, false));
        putChunk(b, "data", {});
        cases.push_back({"emptyDataChunk", b, nullptr, false});
    }
    {
        Bytes b = riff();
        b[4] = 0xff;
        cases.push_back({"riffOnly", b, nullptr, false});
    }
    return cases;
}

}  // namespace

// Truncated and corrupt headers: a clear message, and the output holds
// exactly the bytes that were read, from a file and from a pipe.
TEST(AudioFile, TruncatedHeadersReportAndStopAtTheEnd)
{
    for (const HeaderCase& c : corruptHeaders()) {
        for (int fromPipe = 0; fromPipe < 2; ++fromPipe) {
            SCOPED_TRACE(std::string(c.name) + (fromPipe ? " pipe" : " file"));
            const PassResult r = fromPipe ? copyPassOfPipe(c.input) : copyPassOfFile(c.input);
            EXPECT_TRUE(r.header.isWave);
            EXPECT_EQ(r.header.truncated, c.truncated);
            if (c.message) {
                EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
            }
            EXPECT_EQ(r.output, c.input);
            EXPECT_EQ(r.format, SampleFormat{});
        }
    }
}

// Random bytes after a RIFF/WAVE probe: the walk always ends, and what is
// written is a copy of a prefix of what was read.
TEST(AudioFile, RandomHeadersNeverWriteUnreadBytes)
{
    std::mt19937 gen(99);
    for (int k = 0; k < 300; ++k) {
        Bytes b = riff();
        const int n = static_cast<int>(gen() % 200);
        for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(gen()));
        if (k % 3 == 0 && n > 8) std::memcpy(&b[12], k % 2 ? "data" : "fmt ", 4);
        const bool fromPipe = k % 5 == 0;
        const PassResult r = fromPipe ? copyPassOfPipe(b) : copyPassOfFile(b);
        ASSERT_LE(r.output.size(), b.size()) << k;
        ASSERT_TRUE(std::equal(r.output.begin(), r.output.begin() + 12, b.begin())) << k;
        if (!r.header.foundData) {
            ASSERT_TRUE(std::equal(r.output.begin(), r.output.end(), b.begin())) << k;
        }
    }
}

namespace {

// A format chunk body: the plain form, or the extensible one (tag 0xFFFE)
// with sub-format subTag and the standard GUID tail unless broken.
Bytes formatChunk(uint16_t tag, uint16_t channels, int bits, int subTag = -1, bool brokenGuid = false)
{
    Bytes f;
    put16(f, subTag >= 0 ? 0xFFFE : tag);
    put16(f, channels);
    put32(f, 48000);
    put32(f, 48000u * channels * bits / 8);
    put16(f, static_cast<uint32_t>(channels * bits / 8));
    put16(f, static_cast<uint32_t>(bits));
    if (subTag >= 0) {
        put16(f, 22);
        put16(f, static_cast<uint32_t>(bits));
        put32(f, 3);
        put16(f, static_cast<uint32_t>(subTag));
        const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        f.insert(f.end(), tail, tail + 14);
        if (brokenGuid) f.back() ^= 1;
    }
    return f;
}

Bytes cutTo(Bytes b, size_t size)
{
    b.resize(size);
    return b;
}

}  // namespace

// Two channels of PCM or IEEE float, plain or extensible, are taken;
// anything else is refused with its message before the output is asked
// for, so nothing is written for it.
TEST(AudioFile, FormatChunkIsCheckedBeforeTheOutputIsNeeded)
{
    struct Case {
        const char* name;
        Bytes body;
        SampleFormat result;  // when taken
        const char* refusal;  // the message when refused, else null
    } cases[] = {
        {"pcm16", formatChunk(1, 2, 16), {16, false}, nullptr},
        {"pcm24", formatChunk(1, 2, 24), {24, false}, nullptr},
        {"pcm32", formatChunk(1, 2, 32), {32, false}, nullptr},
        {"float32", formatChunk(3, 2, 32), {32, true}, nullptr},
        {"extensiblePcm24", formatChunk(0, 2, 24, 1), {24, false}, nullptr},
        {"extensibleFloat", formatChunk(0, 2, 32, 3), {32, true}, nullptr},
        {"mono",
         formatChunk(1, 1, 16),
         {},
         "Error: The input holds 1-channel audio; only two-channel audio can be "
         "processed.\n"},
        {"sixChannels", formatChunk(3, 6, 32), {}, "Error: The input holds 6-channel audio;"},
        {"mp3",
         formatChunk(0x55, 2, 0),
         {},
         "Error: The input's audio format (tag 0x0055) is not supported; only "
         "PCM and IEEE float audio (also in the extensible form) can be "
         "processed.\n"},
        {"extensibleAdpcm", formatChunk(0, 2, 4, 2), {}, "(tag 0xFFFE) is not supported"},
        {"extensibleOtherGuid", formatChunk(0, 2, 16, 1, true), {}, "(tag 0xFFFE) is not supported"},
        {"extensibleCutShort", cutTo(formatChunk(0, 2, 16, 1), 18), {}, "(tag 0xFFFE) is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = riff();
        putChunk(b, "fmt ", c.body);
        putChunk(b, "data", Bytes(48, 0));
        const PassResult r = copyPassOfFile(b, {}, false, 32);
        EXPECT_EQ(r.header.refused, c.refusal != nullptr);
        if (c.refusal) {
            EXPECT_NE(r.messages.find(c.refusal), std::string::npos) << r.messages;
            EXPECT_EQ(r.outputCalls, 0);
            EXPECT_FALSE(r.header.foundData);
        } else {
            EXPECT_EQ(r.outputCalls, 1);
            EXPECT_TRUE(r.header.foundData);
            EXPECT_EQ(r.format, c.result);
        }
    }
    // Raw PCM is what -b says, and asks for the output as well.
    const PassResult raw = copyPassOfFile(Bytes(64, 1), {24, false}, true);
    EXPECT_EQ(raw.outputCalls, 1);
    EXPECT_EQ(raw.format, (SampleFormat{24, false}));
}

// A stream carries 0xFFFFFFFF (or 0) as its data size: on an input of
// unknown size that means "until the end of the input"; in a file the
// declared size stands.
TEST(AudioFile, StreamedDataSizesMeanUntilTheEnd)
{
    const SampleFormat f{16, false};
    const std::vector<float> values = testValues(3000, f);
    for (uint32_t size : {0xFFFFFFFFu, 0u}) {
        SCOPED_TRACE(size);
        Bytes input = riff();
        putChunk(input, "fmt ", fmtBody(16, false));
        input.insert(input.end(), {'d', 'a', 't', 'a'});
        put32(input, size);
        const Bytes audio = sampleBytes(values, f);
        input.insert(input.end(), audio.begin(), audio.end());

        const PassResult piped = copyPassOfPipe(input);
        EXPECT_TRUE(piped.header.untilEnd);
        EXPECT_EQ(piped.header.bytesToProcess, 0);
        EXPECT_EQ(piped.header.dataChunkSize, size);
        EXPECT_EQ(piped.samples, static_cast<int64_t>(values.size()));
        EXPECT_NE(piped.messages.find("Data size of a stream: processing until the end of the input."),
                  std::string::npos);

        const PassResult stored = copyPassOfFile(input);
        EXPECT_FALSE(stored.header.untilEnd);
        EXPECT_EQ(stored.header.bytesToProcess, size);
    }
}

// The format chunk's sample width (and its tag's kind) becomes the format,
// unless -b gave one: then the two must agree. What the reader cannot read,
// and a -b that contradicts the file, is refused before the output is asked
// for.
TEST(AudioFile, BitsPerSampleOfTheFormatChunk)
{
    const char* unreadable = "audio; only 16, 24 and 32-bit PCM and 32-bit float audio can be processed.\n";
    struct Case {
        const char* name;
        int fileBits;
        bool fileFloat;
        SampleFormat start;
        bool forced;
        SampleFormat result;  // when taken
        const char* refusal;  // a part of the message when refused
    } cases[] = {
        {"pcm24", 24, false, {}, false, {24, false}, nullptr},
        {"pcm16 over a 24 start", 16, false, {24, false}, false, {16, false}, nullptr},
        {"pcm32 is integer", 32, false, {}, false, {32, false}, nullptr},
        {"float32", 32, true, {}, false, {32, true}, nullptr},
        {"-b agrees", 24, false, {24, false}, true, {24, false}, nullptr},
        {"-b 32i on pcm32", 32, false, {32, false}, true, {32, false}, nullptr},
        {"pcm8", 8, false, {}, false, {}, "Error: The input holds 8-bit PCM "},
        {"pcm12", 12, false, {}, false, {}, "Error: The input holds 12-bit PCM "},
        {"pcm0", 0, false, {}, false, {}, "Error: The input holds 0-bit PCM "},
        {"float64", 64, true, {}, false, {}, "Error: The input holds 64-bit float "},
        {"float16", 16, true, {}, false, {}, "Error: The input holds 16-bit float "},
        {"-b 32f on pcm24",
         24,
         false,
         {32, true},
         true,
         {},
         "Error: The input holds 24-bit PCM audio, which -b 32f contradicts; leave out -b to process the "
         "input in "
         "its own format.\n"},
        {"-b 24 on pcm16", 16, false, {24, false}, true, {}, "which -b 24 contradicts"},
        {"-b 32i on float32",
         32,
         true,
         {32, false},
         true,
         {},
         "32-bit float audio, which -b 32i contradicts"},
        {"-b 16 on float64", 64, true, {16, false}, true, {}, unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = riff();
        putChunk(b, "fmt ", fmtBody(c.fileBits, c.fileFloat));
        putChunk(b, "data", Bytes(24, 0));
        const PassResult r = copyPassOfFile(b, c.start, c.forced);
        EXPECT_EQ(r.header.refused, c.refusal != nullptr);
        if (c.refusal) {
            EXPECT_NE(r.messages.find(c.refusal), std::string::npos) << r.messages;
            EXPECT_EQ(r.outputCalls, 0);
        } else {
            EXPECT_EQ(r.outputCalls, 1);
            EXPECT_EQ(r.format, c.result);
            EXPECT_EQ(r.messages.find("Error"), std::string::npos) << r.messages;
        }
    }
    // A float tag with 32 bits says so.
    Bytes f = riff();
    putChunk(f, "fmt ", fmtBody(32, true));
    putChunk(f, "data", Bytes(24, 0));
    EXPECT_NE(copyPassOfFile(f).messages.find("Warning: File indicates 32 bits per sample, assuming floats."),
              std::string::npos);

    // Only the first chunk counts as the format chunk.
    Bytes b = riff();
    putChunk(b, "LIST", {1, 2});
    putChunk(b, "fmt ", fmtBody(24, false));
    putChunk(b, "data", Bytes(12, 0));
    EXPECT_EQ(copyPassOfFile(b).format, SampleFormat{});
}

TEST(AudioFile, HugeFileRuleForTheSourceOnly)
{
    Bytes b = riff();
    putChunk(b, "fmt ", fmtBody(16, false));
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, 1000);
    b.resize(b.size() + 64, 0);
    const int64_t claimed = 300000000;  // the size the driver found
    const int64_t remaining = claimed - 12 - 24 - 8;
    for (int source = 0; source < 2; ++source) {
        AudioFileReader reader;
        AudioFileWriter writer;
        const std::string name = scratchName("huge");
        writeFile(name, b);
        FILE* f = fopen(name.c_str(), "rb");
        reader.start(f);
        writer.start(nullptr);
        SampleFormat format;
        AudioHeaderOptions o;
        o.inputSize = claimed;
        o.quiet = true;
        o.sourceInput = source == 1;
        const AudioHeader h = readAudioHeader(reader, writer, format, o);
        EXPECT_EQ(h.dataChunkSize, 1000);
        EXPECT_EQ(h.bytesToProcess, source ? remaining : 1000);
        fclose(f);
        remove(name.c_str());
    }
}

TEST(AudioFile, SampleConversions)
{
    const SampleFormat i16{16, false}, i24{24, false}, i32{32, false}, f32{32, true};
    const uint8_t min16[2] = {0x00, 0x80}, max16[2] = {0xff, 0x7f};
    EXPECT_EQ(decodeSample(min16, i16), -32768.0f);
    EXPECT_EQ(decodeSample(max16, i16), 32767.0f);
    const uint8_t min24[3] = {0, 0, 0x80}, one24[3] = {1, 0, 0};
    EXPECT_EQ(decodeSample(min24, i24), -32768.0f);
    EXPECT_EQ(decodeSample(one24, i24), 1.0f / 256.0f);
    const uint8_t min32[4] = {0, 0, 0, 0x80};
    EXPECT_EQ(decodeSample(min32, i32), -32768.0f);

    // Float 1.0 is 32768 inside and 1.0 again on output.
    uint8_t b[4];
    const float one = 1.0f;
    std::memcpy(b, &one, 4);
    EXPECT_EQ(decodeSample(b, f32), 32768.0f);
    encodeSample(32768.0f, f32, b);
    EXPECT_EQ(std::memcmp(b, &one, 4), 0);

    // Temporary-file order: high half first, each half low byte first.
    encodeTemporarySample(1.0f, b);  // 0x3f800000
    EXPECT_EQ(b[0], 0x80);
    EXPECT_EQ(b[1], 0x3f);
    EXPECT_EQ(b[2], 0x00);
    EXPECT_EQ(b[3], 0x00);
    for (float x : {-1.5e-7f, 12345.678f, -32768.0f, 3.4e38f}) {
        encodeTemporarySample(x, b);
        EXPECT_EQ(decodeTemporarySample(b), x);
    }
}

TEST(AudioFile, DitherTruncatesTowardZeroAndClamps)
{
    struct Range {
        float x;
        int bits;
        int32_t low, high;
    } ranges[] = {
        {100.25f, 16, 99, 100},
        {-100.25f, 16, -100, -99},
        {0.52f, 16, 0, 0},
        {-0.52f, 16, 0, 0},
        {0.53f, 16, 0, 1},
        {32768.0f, 16, 32767, 32767},
        {-32768.0f, 16, -32768, -32767},
        {1e9f, 16, 32767, 32767},
        {-1e9f, 16, -32768, -32768},
        {32768.0f, 24, 8388607, 8388607},
        {-40000.0f, 24, -8388608, -8388608},
        {32768.0f, 32, 2147483647, 2147483647},
        {-32768.0f, 32, -2147483647 - 1, -2147483647 - 1},
        {1e30f, 32, 2147483647, 2147483647},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.x);
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (uint32_t d = 0; d < 65536; d += 7) {
            const int32_t v = ditherToInteger(r.x, r.bits, d);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        lo = std::min(lo, ditherToInteger(r.x, r.bits, 65535u));
        hi = std::max(hi, ditherToInteger(r.x, r.bits, 65535u));
        EXPECT_EQ(lo, r.low);
        EXPECT_EQ(hi, r.high);
    }
    EXPECT_EQ(ditherToInteger(std::nanf(""), 16, 0), 0);
    // The dither is 0.95 of a step wide, centred: 100.25 is written as 100
    // with the probability (100.725 - 100) / 0.95.
    int ups = 0;
    for (uint32_t d = 0; d < 65536; ++d) ups += ditherToInteger(100.25f, 16, d) == 100;
    EXPECT_NEAR(ups / 65536.0, 0.725 / 0.95, 1e-3);
}

// The vectorised run gives the single conversion's values for 16 and 24
// bits: at the clamps, at the edges of the truncation, for non-numbers and
// for ordinary values, with dither values across their range.
TEST(AudioFile, DitherRunEqualsSingleConversions)
{
    std::vector<float> xs = {0.0f,      -0.0f,     0.52f,    -0.53f,        100.25f,   -100.25f,  32767.0f,
                             32767.49f, 32767.99f, 32768.0f, -32768.0f,     -32768.5f, 40000.0f,  -40000.0f,
                             1e9f,      -1e9f,     3.4e38f,  std::nanf(""), INFINITY,  -INFINITY, 1e-30f};
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> music(-35000.0f, 35000.0f);
    for (int i = 0; i < 4000; ++i) xs.push_back(music(gen));
    for (int bits : {16, 24}) {
        for (uint32_t step : {0u, 1u, 7919u}) {
            std::vector<uint32_t> r(xs.size());
            for (size_t i = 0; i < r.size(); ++i)
                r[i] = step == 0 ? (i % 2 ? 65535u : 0u) : static_cast<uint32_t>(i * step) & 0xffffu;
            std::vector<int32_t> out(xs.size());
            ditherRun(xs.data(), r.data(), static_cast<int32_t>(xs.size()), bits, out.data());
            for (size_t i = 0; i < xs.size(); ++i)
                ASSERT_EQ(out[i], ditherToInteger(xs[i], bits, r[i]))
                    << bits << " bits, x " << xs[i] << ", r " << r[i];
        }
    }
}

// A file read and rewritten in place through one stream, the output lagging
// the input by a delay (as the R128 passes over the temporary file do): the
// last, partly filled window lands at its own offset, the file keeps its
// size. With no delay the reader's last refill comes after the writer's last
// full window, so only a positioned final write gets this right.
TEST(AudioFile, InPlacePassKeepsTheFileLayout)
{
    for (int32_t window : {32768, 32, 1000}) {
        for (int delay : {777, 0}) {
            SCOPED_TRACE(window);
            SCOPED_TRACE(delay);
            FILE* f = tmpfile();
            ASSERT_NE(f, nullptr);
            Bytes head = riff();
            putChunk(head, "fmt ", fmtBody(16, false));
            const int frames = 20011;
            head.insert(head.end(), {'d', 'a', 't', 'a'});
            put32(head, frames * 2 * 2);  // counted in bytes of the 16-bit input
            Bytes tail;
            putChunk(tail, "LIST", {9, 8, 7});
            {
                AudioFileWriter w(window);
                w.start(f);
                w.writeBytes(head.data(), static_cast<int32_t>(head.size()));
                for (int i = 0; i < frames * 2; ++i) w.writeTemporarySample(static_cast<float>(i));
                w.writeBytes(tail.data(), static_cast<int32_t>(tail.size()));
                ASSERT_TRUE(w.finish());
            }
            const Bytes before = readAll(f);

            AudioFileReader reader(window);
            AudioFileWriter writer(window);
            reader.start(f);
            writer.start(f);
            SampleFormat format;
            AudioHeaderOptions o;
            o.inputSize = static_cast<int64_t>(before.size());
            o.quiet = true;
            o.sourceInput = false;
            const AudioHeader h = readAudioHeader(reader, writer, format, o);
            ASSERT_TRUE(h.foundData);
            std::vector<float> pending;
            for (int64_t p = 0; p < h.bytesToProcess; p += 2) {
                float x;
                ASSERT_TRUE(reader.readTemporarySample(x));
                pending.push_back(2.0f * x);
                if (static_cast<int>(pending.size()) > delay)
                    writer.writeTemporarySample(pending[pending.size() - 1 - delay]);
            }
            for (int k = delay; k > 0; --k) writer.writeTemporarySample(pending[pending.size() - k]);
            copyTrailingBytes(reader, writer);
            ASSERT_TRUE(writer.finish());

            const Bytes after = readAll(f);
            fclose(f);
            ASSERT_EQ(after.size(), before.size());
            EXPECT_TRUE(std::equal(head.begin(), head.end(), after.begin()));
            EXPECT_TRUE(std::equal(tail.begin(), tail.end(), after.end() - static_cast<long>(tail.size())));
            for (int i = 0; i < frames * 2; ++i)
                ASSERT_EQ(decodeTemporarySample(after.data() + head.size() + 4 * i), 2.0f * i) << i;
        }
    }
}

TEST(AudioFile, WriteFailureIsReported)
{
    FILE* full = fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    for (int32_t window : {32768, 32}) {
        AudioFileWriter w(window);
        w.start(full);
        bool ok = true;
        for (int i = 0; i < 40000; ++i) ok &= w.writeByte(static_cast<uint8_t>(i));
        ok &= w.finish();
        EXPECT_FALSE(ok);
    }
    fclose(full);
}

TEST(AudioFile, ProgressLine)
{
    ConsoleLevels levels;
    levels.values[0] = 16384.0f;  // 12.5 characters
    levels.values[1] = 8192.0f;   // 6.25
    levels.values[2] = 0.0f;
    levels.values[3] = 32768.0f;  // 25: the whole meter
    char text[256];
    formatProgressLine(text, 40960, levels);
    EXPECT_STREQ(text, "        40K #######^^^^^^----------- vvvvvvvvvvvvvvvvvvvvvvvv\r");

    char* buf = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&buf, &len);
    float acc = 0.0f;
    progressStep(0, acc, 1.0f, levels, false, out);  // the first step only counts
    fflush(out);
    EXPECT_EQ(len, 0u);
    progressStep(4096, acc, 1.0f, levels, false, out);
    fflush(out);
    EXPECT_EQ(std::string(buf, len), "         4K #######^^^^^^----------- vvvvvvvvvvvvvvvvvvvvvvvv\r\r");
    EXPECT_FALSE(levels.fresh());                       // marked used
    progressStep(8192, acc, 1.0f, levels, false, out);  // no new levels: silent
    fflush(out);
    EXPECT_EQ(len, 63u);
    printFinalProgress(8192, acc, levels, false, out);
    fflush(out);
    EXPECT_EQ(std::string(buf + 63, len - 63), std::string(61, ' ') + std::string(61, '\b'));
    fclose(out);
    free(buf);
}

}  // namespace velorin
