#include "dsp/OutputEmphasisFilter.h"

#include <cstring>

#include "core/AssertLog.h"
#include "core/FftSpecs.h"
#include "dsp/AnalysisTables.h"
#include "dsp/RateConverter.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

// Channel c of the pass in position k, by the toggle.
int32_t channelAt(int32_t k, int32_t channels, uint8_t toggle)
{
    return toggle ? channels - 1 - k : k;
}

}  // namespace

void OutputEmphasisFilter::filterPass(const RateConverter& converter, int32_t channels, uint8_t* toggle,
                                      const AnalysisTableSpec& frame, float* from, float* to)
{
    if (converter.workMemory()) attachWorkMemory(*converter.workMemory());
    setSampleRate(frame.sampleRate);
    if (fftOrder() != frame.fftOrder) setFftOrder(frame.fftOrder);
    updateResponse(settings()->eq);

    const int32_t n = fftSize();
    const FkFftSpec32* spec = fftSpec(fftOrder());
    const uint8_t order = *toggle;
    *toggle = order ? 0 : 1;
    if (!spec || !fftWorkBuffer()) return;
    const float* gains = response();
    const float* rc = rcResponse();
    for (int32_t k = 0; k < channels; ++k) {
        const int32_t c = channelAt(k, channels, order);
        float* x = to + c * kIoBlockStride;
        fkFftFwdRToCCS32(from + c * kIoBlockStride, x, spec, fftWorkBuffer());
        for (int32_t bin = 0; bin < n / 2; ++bin) {
            x[2 * bin] *= gains[bin];
            x[2 * bin + 1] *= gains[bin];
        }
        if (rcActive()) {
            for (int32_t bin = 0; bin <= n / 2; ++bin) {
                const float re = x[2 * bin];
                const float im = x[2 * bin + 1];
                const float hr = rc[2 * bin];
                const float hi = rc[2 * bin + 1];
                x[2 * bin] = re * hr - im * hi;
                x[2 * bin + 1] = re * hi + im * hr;
            }
        }
        fkFftInvCCSToR32(x, x, spec, fftWorkBuffer());
    }
}

void OutputEmphasisFilter::filterSubBlocks(RateConverter& converter, int32_t channels, uint8_t* toggle,
                                           bool sourceInPlace, const AnalysisTableSpec& processingFrame,
                                           const AnalysisTableSpec& frame, const float* chainBlock,
                                           float* source, float* destination, OutputEmphasisFilter* filter1,
                                           OutputEmphasisFilter* filter2)
{
    if (channels <= 0 || channels > 2) return;
    if (frame.fftOrder < kFkMinOrder || frame.fftOrder > kMaxOrder ||
        (1 << frame.fftOrder) + 2 > kIoBlockStride) {
        AssertLog(false, "Output emphasis: composite frame order outside the filters' range");
        return;
    }
    if (!sourceInPlace) {
        const int32_t length = processingFrame.frameLength;
        const uint8_t order = *toggle;
        *toggle = order ? 0 : 1;
        if (length > 0 && length <= kProcessingBlockStride) {
            for (int32_t k = 0; k < channels; ++k) {
                const int32_t c = channelAt(k, channels, order);
                std::memcpy(source + c * kIoBlockStride, chainBlock + c * kProcessingBlockStride,
                            static_cast<size_t>(length) * sizeof(float));
            }
        }
    }
    const bool first = filter1 && filter1->timeConstantUs() > 0.0f;
    if (first) filter1->filterPass(converter, channels, toggle, frame, source, destination);
    if (filter2 && filter2->timeConstantUs() > 0.0f)
        filter2->filterPass(converter, channels, toggle, frame, first ? destination : source, destination);
}

}  // namespace velorin
