#include "modules/restoration/RepairFrames.h"

#include <cmath>
#include <cstring>

#include "dsp/AnalysisTables.h"
#include "dsp/DspModule.h"

namespace velorin {

bool restorationFrameUsable(const AnalysisTableSpec& layout, int32_t& channelCount)
{
    constexpr int32_t kMinOrder = 8;
    constexpr int32_t kMaxOrder = 12;
    const int32_t order = layout.fftOrder;
    if (!layout.tables || !layout.scratchPool || order < kMinOrder || order > kMaxOrder ||
        layout.frameLength != (1 << order) || channelCount < 1)
        return false;
    channelCount = channelCount < 2 ? channelCount : 2;
    return true;
}

bool stageFollowsLayout(DspModule& stage, const AnalysisTableSpec& layout, const FftWorkMemory& work,
                        int32_t engineOrder)
{
    stage.attachWorkMemory(work);
    if (stage.fftOrder() != layout.fftOrder) stage.setFftOrder(layout.fftOrder);
    return engineOrder != stage.fftOrder();
}

float adaptiveFloor(const float* frame, int32_t length, int32_t channelCount)
{
    float edge = 0.0f;
    float peak = 1.0f;
    for (int32_t c = 0; c < channelCount; ++c) {
        const float* x = frame + c * kRepairStride;
        edge = std::fmax(edge, std::fmax(std::fabs(x[0]), std::fabs(x[length - 1])));
        for (int32_t i = 0; i < length; ++i) peak = x[i] > peak ? x[i] : peak;
    }
    const float m = 4.0f * edge / peak;
    return m < 0.5f ? m : 0.5f;
}

void multiplyChannels(float* samples, const float* factor, int32_t length, int32_t channelCount)
{
    for (int32_t c = 0; c < channelCount; ++c) {
        float* x = samples + c * kRepairStride;
        for (int32_t i = 0; i < length; ++i) x[i] *= factor[i];
    }
}

void copyPlanar(float* destination, const float* source, int32_t length, int32_t channelCount)
{
    for (int32_t c = 0; c < channelCount; ++c)
        std::memcpy(destination + c * kRepairStride, source + c * kRepairStride, sizeof(float) * length);
}

}  // namespace velorin
