// The two delay rings' block processing: the fake-stereo step's channel
// delay and the FM path's delay line.
#include "chain/SampleRingModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chain/LongSampleRingModule.h"
#include "dsp/AnalysisTables.h"
#include "modules/stages/ChainStageSettings.h"

namespace velorin {

namespace {

constexpr int32_t kStride = kChainBlockStride;

// The ring windows of the block's tables: accumulation, display and block.
struct RingWindows {
    const float* accumulation = nullptr;
    const float* display = nullptr;
    const float* block = nullptr;

    explicit operator bool() const { return accumulation && block && display; }
};

RingWindows ringWindowsOf(const BlockContext& context)
{
    if (!context.info) return {};
    const AnalysisTables* tables = context.info->tables;
    return {analysisTableEntry(tables, 5), analysisTableEntry(tables, 6), analysisTableEntry(tables, 4)};
}

}  // namespace

template <class Settings, int32_t RingFloats, int32_t BlockFloats>
void SampleRing<Settings, RingFloats, BlockFloats>::delayOneChannel(const BlockContext& context) noexcept
{
    if (context.channels < 2 || !context.block) return;
    const RingWindows windows = ringWindowsOf(context);
    if (!windows) return;
    const BlockInfo& info = *context.info;
    const float* v = windows.accumulation;
    const float* w = windows.display;
    const float* wb = windows.block;
    setSampleRate(info.sampleRate);
    const float delay = settings_ ? settings_->delaySeconds : 0.0f;
    int32_t d = static_cast<int32_t>(std::fabs(delay) * info.sampleRate);
    if (d > 12287) d = 12288;
    if (d == 0) return;
    float* x = delay > 0.0f ? context.block + kStride : context.block;
    const int32_t l = info.frameLength;
    const int32_t o = info.overlap;
    const int32_t a = l - o;
    float* k = block;
    constexpr int32_t kMask = kRingFloats - 1;
    if (a != lastAdvance) {
        lastAdvance = a;
        std::memset(k, 0, sizeof(float) * static_cast<size_t>(l));
    }
    const int32_t start = writePosition;
    int32_t pos = start;
    const int32_t head = std::max(o, a);
    for (int32_t i = 0; i < l; ++i) {
        if (info.overlapsHalf) {
            float t = v[i] * x[i];
            if (i < head) t += k[a + i];
            k[i] = t;
            ring[pos] = t * w[i];
        } else if (i < o) {
            ring[pos] = v[i] * x[i] + k[a + i];
        } else {
            k[i] = v[i] * x[i];
            ring[pos] = x[i] * w[i];
        }
        x[i] = ring[(pos - d) & kMask] * wb[i];
        pos = (pos + 1) & kMask;
    }
    writePosition = (start + a) & kMask;
}

template <class Settings, int32_t RingFloats, int32_t BlockFloats>
void SampleRing<Settings, RingFloats, BlockFloats>::delayBothChannels(const BlockContext& context) noexcept
{
    const RingWindows windows = ringWindowsOf(context);
    if (!context.block || !settings_ || !windows) return;
    const BlockInfo& info = *context.info;
    const float* wa = windows.accumulation;
    const float* wb = windows.block;
    const float* wc = windows.display;
    setSampleRate(info.sampleRate);
    const int32_t l = info.frameLength;
    const int32_t a = info.hop;
    const int32_t o = info.overlapsHalf ? std::max(info.overlap, a) : info.overlap;
    if (a != lastAdvance || a != marker) {
        lastAdvance = marker = a;
        std::memset(block, 0, sizeof block);
    }
    // The module holds one ring for both channels: half of it each, so the
    // delay is kept below half the ring less a block.
    constexpr int32_t kRing = kRingFloats / 2;
    constexpr int32_t kMask = kRing - 1;
    const int32_t delay = std::min(
        {1044480, kRing - 2 * kStride,
         static_cast<int32_t>(std::fabs(settings_->delaySeconds) * info.sampleRate)});
    const int32_t start = writePosition;
    for (int32_t c = 0; c < std::min(context.channels, 2); ++c) {
        float* x = context.block + c * kStride;
        float* channelRing = ring + c * kRing;
        float* tail = block + c * kStride;
        for (int32_t i = 0; i < l; ++i) {
            const int32_t at = (start + i) & kMask;
            if (i < o) {
                channelRing[at] = x[i] * wa[i] + tail[a + i];
            } else {
                tail[i] = x[i] * wa[i];
                channelRing[at] = x[i] * wc[i];
            }
            x[i] = channelRing[(start + i - delay) & kMask] * wb[i];
        }
    }
    writePosition = (start + a) & kMask;
}

void SampleRingModule::process(const BlockContext& context) noexcept
{
    delayOneChannel(context);
}

void LongSampleRingModule::process(const BlockContext& context) noexcept
{
    delayBothChannels(context);
}

}  // namespace velorin
