#include "modules/spectral/SpectrumHistoryRing.h"

#include <cstring>

#include "core/FftSpecs.h"
#include "dsp/AnalysisTables.h"
#include "modules/spectral/MagnitudeFrames.h"
#include "platform/FftKit.h"

namespace velorin {

void SpectrumHistoryRing::reset()
{
    indexWord.store(0, std::memory_order_release);
    for (int32_t c = 0; c < 2; ++c) cutoffSmoothed[c] = prominenceSmoothed[c] = levelSmoothed[c] = 0.0f;
    for (KneeStatistics& k : knee) k = KneeStatistics();
    std::memset(frames, 0, sizeof frames);
    std::memset(maxima, 0, sizeof maxima);
    magnitudePower = 0;
}

void SpectrumHistoryRing::advance(int32_t k)
{
    const int32_t from = newest();
    const uint64_t to = static_cast<uint32_t>((from + k) & kIndexMask);
    indexWord.store(to | static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32, std::memory_order_release);
}

void SpectrumHistoryRing::pushFrame(const AnalysisTableSpec& block, float* spectrum, uint8_t* work,
                                    const float* input, int32_t lastBin)
{
    const int32_t order = block.fftOrder;
    if (order < kFkMinOrder || order > kFkMaxOrder) return;
    const int32_t n = 1 << order;
    const FkFftSpec32* spec = fftSpec(order);
    const float* window = block.tables ? block.tables->synthesisWindow : nullptr;
    if (block.overlapsHalf || !window) {
        fkFftFwdRToCCS32(input, spectrum, spec, work);
    } else {
        for (int32_t i = 0; i < n; ++i) spectrum[i] = input[i] * window[i];
        fkFftFwdRToCCS32(spectrum, spectrum, spec, work);
    }
    advance(1);
    const int32_t j = newest();
    float* values = frames[0][j];
    float largest = 0.0f;
    if (lastBin > kMaxLastBin) lastBin = kMaxLastBin;
    for (int32_t k = 0; k <= lastBin; ++k) {
        const float m = refinedMagnitude(spectrum[2 * k], spectrum[2 * k + 1]);
        const float v = magnitudePower ? m * refinedSqrt(m) : m;
        values[k] = v;
        largest = v > largest ? v : largest;
    }
    values[kMagnitudeFrameCount] = static_cast<float>(lastBin);
    maxima[0][j] = largest;
}

}  // namespace velorin
