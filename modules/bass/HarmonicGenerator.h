// Compares an excited signal's spectrum bin by bin with a reference
// spectrum: a bin louder than the reference's is brought down to it (its
// phase kept), a much weaker one is raised towards it by at most a fixed
// factor, so the excitation adds no energy in any bin.
#pragma once

#include <cstdint>

#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

class ScratchPool;

class HarmonicGenerator : public DspModule {
public:
    static constexpr int32_t kSpectrumMode = 6;  // the output is the shaped spectrum
    static constexpr int32_t kSignalMode = 2;    // the output is the shaped signal

    HarmonicGenerator();
    // Nothing to allocate: the work space is the context's.
    bool prepare(const BlockSpec&) { return true; }
    void reset() override;
    void configure(int32_t order);

    // The context's block: the excited two-channel interleaved block of
    // 2^order frames (only read); its reference: the pair spectrum to shape
    // against (bin-interleaved, bins 0 .. N/2 - 1 read); its scratch rows:
    // 4 x (N/2 + 1) floats of work space; its work record and pool. Mode 6
    // (setMode) writes bins 0 .. N/2 of the shaped pair spectrum into the
    // context's output, any other mode the signal.
    void process(const BlockContext& context) noexcept;
    void setMode(int32_t mode) { mode_ = mode; }

    // One channel in place: per bin k = 0 .. half the excited value X_k and
    // the reference value Y_k (X re, X im, Y re, Y im); n the FFT size.
    void shapeChannel(float* pairs, int32_t half, int32_t n) const;

private:
    float strength = 2.0f;
    float boostLimit = 2.0f;
    int32_t mode_ = kSignalMode;
};

}  // namespace velorin
