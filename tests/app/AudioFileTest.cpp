// Audio files through the reader and the writer: WAV round trips in every
// sample format, raw PCM from a file and a pipe, WAV from a pipe, the
// in-place pass, write failures and the progress line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "AudioFileTestSupport.h"
#include "app/AudioFileReader.h"
#include "app/AudioFileWriter.h"
#include "app/ProgressLine.h"
#include "app/SampleCodec.h"
#include "app/WaveHeader.h"

namespace velorin {

using namespace audiofiletest;

namespace {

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
