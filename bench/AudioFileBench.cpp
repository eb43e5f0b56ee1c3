// The file passes' sample conversions: the writer's dithered conversion and
// packing per output format, and the reader's conversion per input format,
// on about a second of stereo music-like values (windows of 32 KiB, the default).
// The written bytes go to /dev/null; items are samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/AudioFileReader.h"
#include "app/AudioFileWriter.h"
#include "app/Dither.h"
#include "app/SampleFormat.h"

namespace velorin {

namespace {

constexpr int32_t kSamples = 88 * 1024;     // about a second of stereo at 44.1 kHz
constexpr int32_t kBlockSamples = 2 * 512;  // the passes' block at 16 bits

std::vector<float> musicValues()
{
    std::vector<float> v(kSamples);
    for (int32_t i = 0; i < kSamples; ++i)
        v[i] = static_cast<float>(20000.0 * std::sin(0.0123 * i) + 5000.0 * std::sin(0.71 * i + (i & 1)));
    return v;
}

SampleFormat formatOf(int64_t code)
{
    return code == 0 ? SampleFormat{32, true} : SampleFormat{static_cast<int32_t>(code), false};
}

void BM_FileWriterSamples(benchmark::State& state)
{
    const SampleFormat format = formatOf(state.range(0));
    const std::vector<float> values = musicValues();
    FILE* sink = fopen("/dev/null", "wb");
    if (!sink) {
        state.SkipWithError("no /dev/null");
        return;
    }
    AudioFileWriter writer;
    writer.start(sink);
    for (auto _ : state) {
        for (int32_t i = 0; i < kSamples; i += kBlockSamples)
            benchmark::DoNotOptimize(writer.writeSamples(values.data() + i, kBlockSamples, format));
    }
    writer.finish();
    fclose(sink);
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_FileWriterSamples)->Arg(16)->Arg(24)->Arg(32)->Arg(0);

// The dither values and the dithered conversion of 16-bit output in runs of
// 256 (the writer's run): 0 one value at a time, 1 eight at a time.
void BM_DitherRun16(benchmark::State& state)
{
    const bool wide = state.range(0) != 0;
    if (wide && !ditherWideAvailable()) {
        state.SkipWithError("no AVX2");
        return;
    }
    const std::vector<float> values = musicValues();
    constexpr int32_t kRun = 256;
    DitherNoise noise;
    uint32_t r[kRun];
    int32_t words[kRun];
    for (auto _ : state) {
        for (int32_t i = 0; i + kRun <= kSamples; i += kRun) {
            if (wide) {
                noise.fillWide(r, kRun);
                ditherRunWide(values.data() + i, r, kRun, 16, words);
            } else {
                noise.fill(r, kRun);
                ditherRun(values.data() + i, r, kRun, 16, words);
            }
            benchmark::DoNotOptimize(words);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_DitherRun16)->Arg(0)->Arg(1);

void BM_FileReaderSamples(benchmark::State& state)
{
    const SampleFormat format = formatOf(state.range(0));
    // The same second of values in the format, read back over and over.
    FILE* file = tmpfile();
    if (!file) {
        state.SkipWithError("no temporary file");
        return;
    }
    {
        AudioFileWriter writer;
        writer.start(file);
        const std::vector<float> values = musicValues();
        writer.writeSamples(values.data(), kSamples, format);
        writer.finish();
    }
    std::vector<float> block(kBlockSamples);
    AudioFileReader reader;
    for (auto _ : state) {
        reader.start(file);
        for (int32_t i = 0; i < kSamples; i += kBlockSamples)
            benchmark::DoNotOptimize(reader.readSamples(format, block.data(), kBlockSamples));
    }
    fclose(file);
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_FileReaderSamples)->Arg(16)->Arg(24)->Arg(32)->Arg(0);

}  // namespace

}  // namespace velorin
