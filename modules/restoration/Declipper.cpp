#include "modules/restoration/Declipper.h"

#include <cmath>
#include <cstring>

#include "core/ZeroedAlloc.h"
#include "dsp/WindowBuilders.h"

namespace velorin {

DeclipperLevelCaps declipperCaps(int32_t level)
{
    // By CPU level: 0 or less, 1, 2, 3, 4, above 4.
    constexpr DeclipperLevelCaps caps[] = {
        {0.99f, 0.25f, 1000}, {0.93f, 0.12f, 40}, {0.87f, 0.10f, 32},
        {0.82f, 0.09f, 29},   {0.78f, 0.08f, 26}, {0.71f, 0.06f, 20},
    };
    return caps[level <= 0 ? 0 : (level > 5 ? 5 : level)];
}

int32_t declipperIterationCount(const DeclipperSettings& s, int32_t cpuLevel)
{
    const DeclipperLevelCaps caps = declipperCaps(cpuLevel);
    // Quality truncated and rounded down to an even number, capped.
    int32_t q = static_cast<int32_t>(s.quality);
    q -= ((q % 2) + 2) % 2;
    q = q < caps.quality ? q : caps.quality;
    // Every factor 1.4692379 of expected distortion above 0.1 adds two
    // passes, every factor below it takes two away.
    float x = s.maxDistortion > 0.01f ? s.maxDistortion : 0.01f;
    if (x > 0.1f) {
        do {
            q += 2;
            x *= 0.680625f;
        } while (x > 0.1f);
    } else if (x < 0.1f) {
        do {
            q -= 2;
            x *= 1.4692379f;
        } while (x < 0.1f);
    }
    const float step = caps.stepReduction < s.stepReduction ? caps.stepReduction : s.stepReduction;
    const float e = static_cast<float>(std::log(static_cast<double>(step)) * -5.198264602161067);
    const float count = std::round(static_cast<float>(q) / e);
    // A count that is not a number (no step reduction at all) is the floor.
    return count >= 8.0f ? static_cast<int32_t>(count) : 8;
}

DeclipperChannel::DeclipperChannel()
{
    // The short-frame window: the square root of a raised-cosine window.
    buildRaisedCosineWindow(window256, 256, 128);
    for (float& w : window256) w = std::sqrt(w);
    for (float& v : tilted) v = -1.0f;
    for (float& v : spectrum) v = -1.0f;
    std::memset(mask, 1, sizeof mask);
}

AlignedPtr<DeclipperChannel> DeclipperChannel::create()
{
    return makeAlignedZeroed<DeclipperChannel>();
}

void DeclipperChannel::resetHistory(int32_t n)
{
    setHistoryOrder(n);
    std::memset(ring, 0, sizeof ring);
    std::memset(ringSum, 0, sizeof ringSum);
}

void DeclipperChannel::setHistoryOrder(int32_t n)
{
    setFftOrder(n);
    ringLength = fftSize() <= 511 ? kRingSlots : kRingSlots / (fftSize() / 512);
    ringIndex = 0;
    ringFull = 0;
    tilt = 0.0f;
    tiltFirst = 1;
}

Declipper::Declipper(DeclipperSettings* settingsIn, int32_t jobCodeIn)
    : jobCode(jobCodeIn)
    , settings(settingsIn)
{
    // As after reset; the clip-level histories are clear from the storage.
    for (DeclipperChannel& channel : channels) channel.setHistoryOrder(fftOrder());
    std::memset(flags, 1, sizeof flags);
}

AlignedPtr<Declipper> Declipper::create(DeclipperSettings* settingsIn, int32_t jobCodeIn)
{
    return makeAlignedZeroed<Declipper>(settingsIn, jobCodeIn);
}

void Declipper::reset()
{
    DspModule::reset();
    threaded = 1;
    cpuLevel = 0;
    resetChannels(fftOrder());
}

void Declipper::resetChannels(int32_t n)
{
    for (DeclipperChannel& channel : channels) channel.resetHistory(n);
    setFftOrder(n);
}

const float* Declipper::inputSpectrumOf(int32_t c, int32_t order, const float* samples) const
{
    if (c < 0 || c > 1 || order <= 0 || channels[c].inputSpectrumOrder != order) return nullptr;
    const size_t bytes = sizeof(float) * (size_t{1} << order);
    return std::memcmp(raw[c], samples, bytes) == 0 ? channels[c].inputSpectrum : nullptr;
}

void Declipper::channelJob(int32_t c)
{
    if (!frame || c < 0 || c > 1) return;
    DeclipperChannel& channel = channels[c];
    if (jobSteps & kAnalysisSteps) {
        channel.analyseClipping(input[c], peak[c]);
        channel.markReliableSamples(input[c]);
    }
    if (!(jobSteps & kRestorationStep)) return;
    restoredFlag[c] = channel.restore(frame + c * kRepairStride, raw[c], restored[c], iterationCount,
                                      &gainLimit[c], dryCopy + c * kRepairStride,
                                      copyBuffer + c * kRepairStride, workBuffer + c * kRepairStride,
                                      accumulationLength, overlap)
                          ? 1
                          : 0;
}

}  // namespace velorin
