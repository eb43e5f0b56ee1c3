// RF spectrum mask analyser as far as the display history needs it: built on
// two FFT work records with order 12, and a rate setter for the processor's
// per-frame update. The analysis itself belongs to the composite clipper.
#pragma once

#include <cstdint>

#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

class RfSpectrumMask : public DspModule {
public:
    // Binds the first record as work memory, keeps the second record's FFT
    // work buffer, sets order 12 and resets.
    RfSpectrumMask(const FftWorkMemory* workMemory, const FftWorkMemory* second);
    ~RfSpectrumMask() override = default;

    void reset() override;
    // Order n: N = 2^n, N - 1, N/2, N/2 - 1, hop 3N/4 and synthesis length 4N.
    void setOrder(int32_t order);
    // Sample rate of the analysed signal, Hz.
    void setRate(float rate) { sampleRate = rate; }

    uint8_t* secondFftBuffer = nullptr;
    int32_t restart = 0;
    int32_t hop = 0;
    int32_t synthesisLength = 0;
    bool smoothing = true;
    float upperBandLevel = 40.0f;
    float referenceLevel = 0.0f;
};

}  // namespace velorin
