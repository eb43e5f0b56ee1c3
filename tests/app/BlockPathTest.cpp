// The block path from file to file: bulk reads and writes give the bytes
// and values of the sample-at-a-time calls, the processor's block entry
// gives the output of its per-sample entry on real music with every lane
// layout, and a WAV file's own rate is used unless -r says otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "DriverTestSupport.h"
#include "FramedProcessor.h"
#include "app/AudioFileReader.h"
#include "app/AudioFileWriter.h"
#include "app/AudioPasses.h"
#include "app/SampleCodec.h"

namespace velorin {

using namespace driver_test;

namespace {

const std::string kMusic = std::string(VELORIN_TEST_DATA) + "/music-a.wav";

// The first `frames` frames of music-a.wav (16-bit stereo) at the internal
// scale.
std::vector<float> musicFrames(size_t frames)
{
    const Bytes wav = readFile(kMusic);
    size_t at = 12;
    while (at + 8 <= wav.size() && std::memcmp(&wav[at], "data", 4) != 0) {
        const uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                              static_cast<uint32_t>(wav[at + 7]) << 24;
        at += 8 + size + (size & 1);
    }
    at += 8;
    std::vector<float> v;
    for (size_t i = 0; i < 2 * frames && at + 2 * i + 1 < wav.size(); ++i) {
        int16_t s;
        std::memcpy(&s, &wav[at + 2 * i], 2);
        v.push_back(static_cast<float>(s));
    }
    return v;
}

FILE* memoryFile(const Bytes& bytes)
{
    FILE* f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    return f;
}

Bytes fileBytes(FILE* f)
{
    fflush(f);
    rewind(f);
    Bytes b;
    int c;
    while ((c = fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
    return b;
}

constexpr int32_t kForceFrames = 512;  // 2048 bytes of 16-bit stereo

}  // namespace

// Every format, a window that splits samples (32 bytes with 24-bit samples)
// and the full window, and an input that ends inside a sample: the bulk
// read gives the values, the count and the partial bytes of readSample.
TEST(BlockPath, BulkReadMatchesSampleReads)
{
    const struct {
        SampleFormat format;
        bool temporary;
    } cases[] = {{{16, false}, false},
                 {{24, false}, false},
                 {{32, false}, false},
                 {{32, true}, false},
                 {{32, true}, true}};
    Bytes bytes(70001);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    for (const auto& c : cases) {
        for (int32_t window : {32, 32768}) {
            SCOPED_TRACE(testing::Message() << c.format.bits << (c.format.isFloat ? "f" : "")
                                            << (c.temporary ? " temp" : "") << " window " << window);
            FILE* a = memoryFile(bytes);
            FILE* b = memoryFile(bytes);
            AudioFileReader single(window);
            AudioFileReader bulk(window);
            single.start(a);
            bulk.start(b);
            std::vector<float> expected;
            float x;
            while (c.temporary ? single.readTemporarySample(x) : single.readSample(c.format, x))
                expected.push_back(x);
            std::vector<float> got;
            std::vector<float> block(777);
            for (;;) {
                const int32_t n = c.temporary ? bulk.readTemporarySamples(block.data(), 777)
                                              : bulk.readSamples(c.format, block.data(), 777);
                got.insert(got.end(), block.begin(), block.begin() + n);
                if (n < 777) break;
            }
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(std::memcmp(&got[i], &expected[i], 4), 0) << i;
            ASSERT_EQ(bulk.partialCount(), single.partialCount());
            EXPECT_EQ(std::memcmp(bulk.partialBytes(), single.partialBytes(), bulk.partialCount()), 0);
            EXPECT_EQ(bulk.bytesTaken(), single.bytesTaken());
            fclose(a);
            fclose(b);
        }
    }
}

// The bulk write gives the bytes of writeSample, dither included (both
// writers start a pass with the same dither stream), also across windows
// that split samples; the dither stays within its 0.95-step width.
TEST(BlockPath, BulkWriteMatchesSampleWrites)
{
    std::vector<float> values(5001);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(30000.0 * std::sin(0.01 * static_cast<double>(i)) + 0.3 * (i % 7));
    values[17] = 32768.0f;
    values[18] = -40000.0f;
    // Values the conversion settles before it truncates, and the clamps'
    // edges, each in a different place of the packed words.
    const float settled[] = {std::nanf(""), INFINITY,  -INFINITY, 1e30f, -1e30f,
                             32767.99f,     -32768.5f, -0.4f,     0.4f};
    for (size_t k = 0; k < std::size(settled); ++k) values[1001 + 7 * k] = settled[k];
    for (const SampleFormat format : {SampleFormat{16, false}, SampleFormat{24, false},
                                      SampleFormat{32, false}, SampleFormat{32, true}}) {
        for (int32_t window : {32, 32768}) {
            SCOPED_TRACE(testing::Message()
                         << format.bits << (format.isFloat ? "f" : "") << " window " << window);
            FILE* a = tmpfile();
            FILE* b = tmpfile();
            AudioFileWriter single(window);
            AudioFileWriter bulk(window);
            single.start(a);
            bulk.start(b);
            for (float v : values) ASSERT_TRUE(single.writeSample(v, format));
            for (size_t i = 0; i < values.size(); i += 333)
                ASSERT_TRUE(bulk.writeSamples(values.data() + i,
                                              static_cast<int32_t>(std::min<size_t>(333, values.size() - i)),
                                              format));
            ASSERT_TRUE(single.finish());
            ASSERT_TRUE(bulk.finish());
            const Bytes sa = fileBytes(a);
            const Bytes sb = fileBytes(b);
            EXPECT_EQ(sa, sb);
            if (!format.isFloat && format.bits == 16) {
                // Truncated after a dither in [-0.475, 0.475) steps.
                const std::vector<double> decoded = decodeSamples(sb, 0, values.size(), 16, false);
                for (size_t i = 20; i < values.size(); ++i) {
                    if (std::isfinite(values[i]) && std::fabs(values[i]) < 32767.0f) {
                        ASSERT_NEAR(decoded[i] * 32768.0, values[i], 1.475) << i;
                    }
                }
            }
            fclose(a);
            fclose(b);
        }
    }
}

// Five seconds of real music through the processor with its framework and
// chain: the block entry (in pieces of uneven size, forced at the positions
// where the driver forces) gives exactly the per-sample entry's output, and
// lane counts 0, 1, 4 and 7 all give the same samples.
TEST(BlockPath, BlockEntryEqualsPerSampleEntryInEveryLaneLayout)
{
    const std::vector<float> music = musicFrames(5 * 44100);
    const int32_t frames = static_cast<int32_t>(music.size() / 2);
    ASSERT_GT(frames, 4096);
    const float rate = 44100.0f;
    std::vector<float> reference;
    for (int32_t lanes : {0, 1, 4, 7}) {
        for (bool block : {false, true}) {
            SCOPED_TRACE(testing::Message() << lanes << " lanes, " << (block ? "block" : "per-sample"));
            FramedProcessor path(lanes);
            ASSERT_NE(path.chain, nullptr);
            std::vector<float> out = music;
            if (!block) {
                for (int32_t f = 0; f < frames; ++f) {
                    path.p->processSampleForcing(out[2 * f], f % kForceFrames == 0, 0, rate);
                    path.p->processSampleForcing(out[2 * f + 1], false, 1, rate);
                }
            } else {
                const int32_t pieces[] = {1, 700, 4096, 3, 511, 2048};
                int32_t f = 0;
                for (int k = 0; f < frames; ++k) {
                    int32_t n = std::min(pieces[k % 6], frames - f);
                    // A piece ends before the next forced frame.
                    const int32_t toForce = kForceFrames - f % kForceFrames;
                    n = std::min(n, toForce);
                    path.p->processFrames(out.data() + 2 * f, n, f % kForceFrames == 0, rate);
                    f += n;
                }
            }
            // More lanes delay the output by more hops: compared from each
            // run's own latency on, as the driver cuts it.
            const size_t latency = static_cast<size_t>(path.p->latencyTotal);
            ASSERT_LT(latency, out.size() / 2);
            if (reference.empty()) {
                reference.assign(out.begin() + static_cast<ptrdiff_t>(latency), out.end());
                // The chain passes music through: not silence.
                double energy = 0.0;
                for (float v : reference) energy += static_cast<double>(v) * v;
                EXPECT_GT(energy / static_cast<double>(reference.size()), 1e4);
                continue;
            }
            size_t differing = 0;
            size_t first = out.size();
            for (size_t i = 0; i + latency < out.size() && i < reference.size(); ++i) {
                if (std::memcmp(&out[i + latency], &reference[i], 4) != 0) {
                    ++differing;
                    first = std::min(first, i);
                }
            }
            EXPECT_EQ(differing, 0u) << "first at " << first;
        }
    }
}

// The delay measurement's silence through the block entry (a pass block at
// a time, the update forced at the first frame) leaves the processor as the
// per-sample silence does: the same latency and, on the music that follows,
// the same samples.
TEST(BlockPath, DelaySilenceThroughTheBlockEntry)
{
    const std::vector<float> music = musicFrames(2 * 44100);
    const int32_t frames = static_cast<int32_t>(music.size() / 2);
    const float rate = 44100.0f;
    std::vector<float> outputs[2];
    int32_t latencies[2] = {0, 0};
    for (const bool block : {false, true}) {
        FramedProcessor path(4);
        ASSERT_NE(path.chain, nullptr);
        if (!block) {
            float zero = 0.0f;
            path.p->processSampleForcing(zero, true, 0, rate);
            for (int32_t f = 0; f < kDelayMeasureFrames; ++f) {
                if (f > 0) {
                    zero = 0.0f;
                    path.p->processSampleForcing(zero, false, 0, rate);
                }
                zero = 0.0f;
                path.p->processSampleForcing(zero, false, 1, rate);
            }
        } else {
            std::vector<float> silence(2 * kPassBlockFrames);
            for (int32_t f = 0; f < kDelayMeasureFrames; f += kPassBlockFrames) {
                const int32_t n = std::min(kPassBlockFrames, kDelayMeasureFrames - f);
                std::fill(silence.begin(), silence.end(), 0.0f);
                path.p->processFrames(silence.data(), n, f == 0, rate);
            }
        }
        path.p->updateProcessingState(rate);
        latencies[block] = path.p->latencyTotal;
        std::vector<float> out = music;
        for (int32_t f = 0; f < frames; ++f) {
            path.p->processSampleForcing(out[2 * f], f % kForceFrames == 0, 0, rate);
            path.p->processSampleForcing(out[2 * f + 1], false, 1, rate);
        }
        outputs[block] = out;
    }
    EXPECT_EQ(latencies[1], latencies[0]);
    ASSERT_EQ(outputs[1].size(), outputs[0].size());
    EXPECT_EQ(std::memcmp(outputs[1].data(), outputs[0].data(), outputs[0].size() * sizeof(float)), 0);
    double energy = 0.0;
    for (float v : outputs[0]) energy += static_cast<double>(v) * v;
    EXPECT_GT(energy, 0.0);
}

// A 48 kHz WAV file is processed at 48,000 Hz without -r; -r overrides it;
// raw PCM keeps 44,100 Hz.
TEST(BlockPath, RateOfTheWaveFile)
{
    WaveParts w = makeWave(encodeSamples(testSignal(4800), 16, false), 16, false, false);
    const Bytes fmt48 = formatBody(16, false, 48000);
    std::copy(fmt48.begin(), fmt48.end(), w.head.begin() + 20);
    writeFile("rate48.wav", w.whole());
    writeFile("rate.raw", encodeSamples(testSignal(4800), 16, false));
    const struct {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"-v", "rate48.wav", "rate-out.wav"}, "Sample rate: 48000 Hz\n"},
        {{"-v", "-r", "44100", "rate48.wav", "rate-out.wav"}, "Sample rate: 44100 Hz\n"},
        {{"-v", "-r", "32000", "rate48.wav", "rate-out.wav"}, "Sample rate: 32000 Hz\n"},
        {{"-v", "rate.raw", "rate-out.raw"}, "Sample rate: 44100 Hz\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = velorin(c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(contains(r.err, c.line)) << r.err;
    }
}

}  // namespace velorin
