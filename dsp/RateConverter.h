// Block rate conversion between the I/O rate and the processing rate of a
// lane. Whole overlap-add frames are converted in the frequency domain: a
// ratio of two power-of-two lengths by one FFT and one inverse FFT of
// different sizes, any other ratio by a real FFT on one side and a real DFT
// of arbitrary length on the other. The input side is windowed before the
// conversion and the output side after it, so that converted frames can be
// overlap-added.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/BlockContract.h"
#include "dsp/BlockParameters.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "platform/FftKit.h"

namespace velorin {

struct AnalysisTableSpec;
class FftProcessor;

// Floats per channel of a processing-rate block buffer and of an I/O-rate
// (or composite-rate) block buffer.
constexpr int32_t kProcessingBlockStride = 4224;
constexpr int32_t kIoBlockStride = 25088;

class RateConverter : public DspModule {
public:
    static constexpr int32_t kPadFloats = 33792;

    // Bound to the lane's work memory, whose FFT work buffer every transform
    // uses. The memory must outlive the converter.
    explicit RateConverter(const FftWorkMemory* memory);
    ~RateConverter() override;

    // A converter is made with new, on zeroed storage: padArea starts at
    // zero without a clear, its pages untouched until a block uses them.
    static void* operator new(size_t size);
    // Freed as every module is (the zeroed block is an aligned heap block).
    static void operator delete(void* p) noexcept;

    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    // The first ioLength samples of each channel of source (I/O-rate stride,
    // used as work space and changed) become processingLength samples per
    // channel of destination (processing-rate stride).
    void convertInput(const AnalysisTableSpec& ioSpec, const AnalysisTableSpec& processingSpec,
                      const BlockParameters& params, float* source, float* destination);

    // One block of `channels` channels from the source geometry (length
    // 2^n, processing-rate stride) to the target geometry (I/O-rate stride),
    // with the target's window applied. The source is not changed.
    void convertBlock(const AnalysisTableSpec& sourceSpec, const AnalysisTableSpec& middleSpec,
                      const AnalysisTableSpec& targetSpec, const float* source, float* destination,
                      int32_t channels);

    // One channel from a frame of 2^order samples to `length` samples
    // through the spectrum: forward FFT from source into destination, the
    // values from 2^order up to `length` + 1 cleared, inverse real DFT of
    // `length` in place (prepared again only when the length changes).
    // source may be destination. False, with `length` samples of silence,
    // when the DFT could not be prepared (its activity text stays).
    bool resampleChannel(const float* source, int32_t order, float* destination, int32_t length);

    // Makes the converter's FFT processor (once); false when its storage
    // can't be had (the allocator has said why).
    bool prepare(const BlockSpec& spec);

    // The power-of-two resampler (null before prepare) and the work memory.
    FftProcessor* fftProcessor() const { return fft_; }
    const FftWorkMemory* workMemory() const { return memory_; }

private:
    friend struct ModuleStateAccess<RateConverter>;

    // Makes dftSpec and dftBuffer fit a DFT of the given length.
    void prepareDft(int32_t length);

    float padArea[kPadFloats];
    FkDftSpec32* dftSpec = nullptr;
    int32_t dftLength = 0;
    int32_t dftBufferSize = 0;  // bytes
    uint8_t* dftBuffer = nullptr;
    FftProcessor* fft_ = nullptr;
    const FftWorkMemory* memory_ = nullptr;
};

}  // namespace velorin
