#include "dsp/WebSpectrumAnalyzer.h"

#include <cstring>

#include "core/AlignedAlloc.h"
#include "dsp/FftProcessor.h"

namespace velorin {

WebSpectrumAnalyzer::WebSpectrumAnalyzer()
{
    setFftOrder(kBlockOrder);
    reset();
}

bool WebSpectrumAnalyzer::prepare(const BlockSpec&)
{
    if (memory_.fftBuffer == nullptr && memory_.allocate(true)) attachWorkMemory(memory_);
    if (input_ == nullptr) {
        input_ = static_cast<float*>(allocAligned64(kInputFloats * 4));
        if (input_ != nullptr) std::memset(input_, 0, kInputFloats * sizeof(float));
    }
    if (output_ == nullptr) {
        output_ = static_cast<float*>(allocAligned64(kOutputFloats * 4));
        if (output_ != nullptr) std::memset(output_, 0, kOutputFloats * sizeof(float));
    }
    return prepared();
}

WebSpectrumAnalyzer::~WebSpectrumAnalyzer()
{
    freeAligned(input_);
    freeAligned(output_);
    memory_.release();
}

void WebSpectrumAnalyzer::reset()
{
    DspModule::reset();
    ready_[0] = 0;
    ready_[1] = 0;
}

void WebSpectrumAnalyzer::analyzeBlock()
{
    if (!prepared()) return;
    setFftOrder(kBlockOrder);
    const int32_t n = kBlockFrames;
    const int32_t taper = overlapLength() < n / 2 ? overlapLength() : n / 2;
    for (int32_t i = 0; i < n; ++i) {
        float w = 1.0f;
        if (i < taper)
            w = window()[i];
        else if (i >= n - taper)
            w = window()[n - 1 - i];
        output_[2 * i] = input_[4 * i] * w;
        output_[2 * i + 1] = input_[4 * i + 2] * w;
    }
    FftProcessor::forwardPair(this, input_, kBlockOrder, output_);
    ready_[0] = 1;
    ready_[1] = 1;
}

}  // namespace velorin
