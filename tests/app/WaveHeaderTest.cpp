// The WAV header walk: truncated and random headers, the format chunk's
// checks before the output is needed, streamed data sizes, the bits per
// sample of the format chunk and the huge file rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AudioFileTestSupport.h"
#include "app/AudioFileReader.h"
#include "app/AudioFileWriter.h"
#include "app/SampleCodec.h"
#include "app/WaveHeader.h"

namespace velorin {

using namespace audiofiletest;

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
        // The declared size runs far past the end.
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

// Truncated and corrupt headers: a clear message, and the output never
// asked for (the program writes nothing for them), from a file and from a
// pipe; a header that is whole is copied exactly.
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
            EXPECT_EQ(r.outputCalls, c.truncated ? 0 : 1);
            if (!c.truncated) {
                EXPECT_EQ(r.output, c.input);
            }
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

}  // namespace velorin
