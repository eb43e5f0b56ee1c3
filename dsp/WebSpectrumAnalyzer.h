// The two-channel spectrum analyser of the web interface's graphs: blocks of
// 2,048 frames of four floats, of which the first and the third are the two
// channels, tapered at both ends by the rising half of a Blackman-Nuttall
// window and transformed into two interleaved spectra.
#pragma once

#include <cstdint>

#include "dsp/BlockContract.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/GraphAnalyzer.h"

namespace velorin {

class WebSpectrumAnalyzer : public GraphAnalyzer {
public:
    static constexpr int32_t kBlockOrder = 11;
    static constexpr int32_t kBlockFrames = 1 << kBlockOrder;
    static constexpr int32_t kInputFloats = 131072 / 4;
    static constexpr int32_t kOutputFloats = 65536 / 4;

    // Order 11; prepare makes the FFT work memory and both buffers.
    WebSpectrumAnalyzer();
    ~WebSpectrumAnalyzer() override;
    WebSpectrumAnalyzer(const WebSpectrumAnalyzer&) = delete;
    WebSpectrumAnalyzer& operator=(const WebSpectrumAnalyzer&) = delete;

    // Its FFT work memory and both buffers (zeroed), once; false when one
    // of them can't be had. Needs the shared FFT specs.
    bool prepare(const BlockSpec& spec);

    // Base reset, then both ready flags cleared.
    void reset() override;
    // Takes channels 0 and 2 of the input's 2,048 four-float frames, tapers
    // both ends, and writes the two spectra (interleaved bin by bin, CCS)
    // into the input buffer; sets both ready flags. Nothing happens before
    // a successful prepare.
    void analyzeBlock();

    // The input the owner fills (kInputFloats; the spectra afterwards).
    float* input() { return input_; }
    const float* input() const { return input_; }
    // Set by analyzeBlock, per spectrum, until the reset.
    uint8_t ready(int32_t k) const { return ready_[k]; }

private:
    bool prepared() const { return input_ != nullptr && output_ != nullptr && memory_.fftBuffer != nullptr; }

    float* input_ = nullptr;
    float* output_ = nullptr;
    FftWorkMemory memory_;
    uint8_t ready_[2] = {};
};

}  // namespace velorin
