#include "dsp/WebSpectrumAnalyzer.h"

#include <cstring>

#include "core/AlignedAlloc.h"
#include "dsp/FftProcessor.h"

namespace velorin {

WebSpectrumAnalyzer::WebSpectrumAnalyzer()
{
    if (memory.allocate(true)) attachWorkMemory(memory);
    setFftOrder(kBlockOrder);
    input = static_cast<float*>(allocAligned64(kInputFloats * 4));
    output = static_cast<float*>(allocAligned64(kOutputFloats * 4));
    if (input != nullptr) std::memset(input, 0, kInputFloats * sizeof(float));
    if (output != nullptr) std::memset(output, 0, kOutputFloats * sizeof(float));
    reset();
}

WebSpectrumAnalyzer::~WebSpectrumAnalyzer()
{
    freeAligned(input);
    freeAligned(output);
    memory.release();
}

void WebSpectrumAnalyzer::reset()
{
    DspModule::reset();
    ready[0] = 0;
    ready[1] = 0;
}

void WebSpectrumAnalyzer::analyzeBlock()
{
    if (!ok()) return;
    setFftOrder(kBlockOrder);
    const int32_t n = kBlockFrames;
    const int32_t taper = overlapLength < n / 2 ? overlapLength : n / 2;
    for (int32_t i = 0; i < n; ++i) {
        float w = 1.0f;
        if (i < taper)
            w = window[i];
        else if (i >= n - taper)
            w = window[n - 1 - i];
        output[2 * i] = input[4 * i] * w;
        output[2 * i + 1] = input[4 * i + 2] * w;
    }
    FftProcessor::forwardPair(this, input, kBlockOrder, output);
    ready[0] = 1;
    ready[1] = 1;
}

}  // namespace velorin
