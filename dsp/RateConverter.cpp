#include "dsp/RateConverter.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/AlignedAlloc.h"
#include "core/AssertLog.h"
#include "core/FftSpecs.h"
#include "dsp/AnalysisTables.h"
#include "dsp/FftProcessor.h"

namespace velorin {

namespace {

const char* const kDftInitFailed = "ippsDFTInitAlloc_R_32f failed, unable to proceed.";
const char* const kDftBufferFailed = "ippsDFTGetBufSize_R_32f failed, will use NULL.";

// Cut-off of the decimation, as a fraction of the processing rate.
constexpr float kDecimationCutoff = 0.4875f;

const float* synthesisWindowOf(const AnalysisTableSpec& spec)
{
    if (spec.compactTables) return spec.compactTables->synthesisWindow;
    return spec.tables ? spec.tables->synthesisWindow : nullptr;
}

const float* analysisRatioOf(const AnalysisTableSpec& spec)
{
    if (spec.compactTables) return spec.compactTables->analysisRatio;
    return spec.tables ? spec.tables->analysisRatio : nullptr;
}

int32_t clampChannels(int32_t channels)
{
    return channels < 0 ? 0 : (channels > 2 ? 2 : channels);
}

// Values from..to (inclusive) of a buffer set to zero.
void clearValues(float* x, int32_t from, int32_t to)
{
    if (to >= from) memset(x + from, 0, sizeof(float) * static_cast<size_t>(to - from + 1));
}

// Index of the last value of the spectrum layout of a length-n real
// transform: n + 1 for even n (the imaginary part of the top bin), n for odd.
int32_t lastSpectrumValue(int32_t n)
{
    return 2 * (n / 2 + 1) - 1;
}

}  // namespace

RateConverter::RateConverter(const FftWorkMemory* memory) : memory_(memory)
{
    if (memory_) attachWorkMemory(*memory_);
}

bool RateConverter::prepare(const BlockSpec& spec)
{
    // 64-byte aligned and released with free() by the module's delete; a
    // failed allocation prints its message and leaves the member null.
    if (!fft_) {
        void* storage = allocAligned64(static_cast<int32_t>(sizeof(FftProcessor)));
        if (storage) fft_ = ::new (storage) FftProcessor(-14, 1, 1, nullptr, false);
        if (fft_ && !fft_->prepare(spec)) {
            delete fft_;  // the module's delete frees the storage
            fft_ = nullptr;
        }
    }
    return fft_ != nullptr;
}

void* RateConverter::operator new(size_t size)
{
    void* p = allocAligned64Zeroed(static_cast<int32_t>(size));
    if (!p) throw std::bad_alloc();
    return p;
}

void RateConverter::operator delete(void* p) noexcept
{
    freeAligned(p);
}

RateConverter::~RateConverter()
{
    if (dftSpec) fkDftFree32(dftSpec);
    dftSpec = nullptr;
    if (dftBufferSize > 0 && dftBuffer) fkFree(dftBuffer);
    dftBuffer = nullptr;
    dftBufferSize = 0;
    delete fft_;
    fft_ = nullptr;
}

void RateConverter::prepareDft(int32_t length)
{
    if (dftSpec) fkDftFree32(dftSpec);
    dftSpec = nullptr;
    dftLength = length;

    int specBytes = 0;
    int initBytes = 0;
    int workBytes = 0;
    if (fkDftGetSize32(length, &specBytes, &initBytes, &workBytes) != fkOk ||
        fkDftInit32(&dftSpec, length) != fkOk) {
        dftSpec = nullptr;
        setLastMessage(kDftInitFailed, false);
    }

    if (fkDftGetSize32(length, &specBytes, &initBytes, &workBytes) == fkOk) {
        if (workBytes > dftBufferSize) {
            if (dftBufferSize > 0 && dftBuffer) fkFree(dftBuffer);
            dftBuffer = static_cast<uint8_t*>(fkMalloc(static_cast<size_t>(workBytes)));
            dftBufferSize = dftBuffer ? workBytes : 0;
        }
    } else {
        setLastMessage(kDftBufferFailed, false);
        if (dftBufferSize > 0 && dftBuffer) fkFree(dftBuffer);
        dftBuffer = nullptr;
        dftBufferSize = 0;
    }
}

void RateConverter::convertBlock(const AnalysisTableSpec& sourceSpec, const AnalysisTableSpec& middleSpec,
                                 const AnalysisTableSpec& targetSpec, const float* source, float* destination,
                                 int32_t channels)
{
    if (memory_) attachWorkMemory(*memory_);
    const int32_t c = clampChannels(channels);
    const int32_t n = sourceSpec.fftOrder;
    const int32_t bigN = sourceSpec.frameLength;
    const int32_t bigM = targetSpec.frameLength;
    const int32_t bigD = middleSpec.frameLength;
    const float* w = analysisRatioOf(targetSpec);
    if (c == 0 || !w || n < kFkMinOrder || n > kFkMaxOrder || bigN <= 0 || bigN > kProcessingBlockStride ||
        bigM <= 0 || bigM > kIoBlockStride)
        return;
    const float gain = static_cast<float>(bigM) / static_cast<float>(bigN);

    if (bigN == bigM && bigD == bigM) {
        for (int32_t ch = 0; ch < c; ++ch) {
            const float* s = source + ch * kProcessingBlockStride;
            float* d = destination + ch * kIoBlockStride;
            for (int32_t i = 0; i < bigM; ++i) d[i] = s[i] * w[i] * gain;
        }
        return;
    }

    if (bigD == bigN) {
        // The target length is the source length times a power of two.
        for (int32_t ch = 0; ch < c; ++ch) {
            if (fft_ && memory_)
                fft_->analyzeBlock(*memory_, source + ch * kProcessingBlockStride, n,
                                   destination + ch * kIoBlockStride, targetSpec.fftOrder);
        }
    } else {
        // The spectrum of a target as long as the destination's channel
        // (M + 2 floats) would not fit it: it is formed in padArea.
        for (int32_t ch = 0; ch < c; ++ch) {
            float* d = destination + ch * kIoBlockStride;
            fkFftFwdRToCCS32(source + ch * kProcessingBlockStride, padArea, fftSpec(n), fftWorkBuffer());
            // From the source's top bin upwards the spectrum is empty.
            if (bigM >= bigN) clearValues(padArea, bigN, lastSpectrumValue(bigM));
            if (bigM != dftLength) prepareDft(bigM);
            fkDftInvCCSToR32(padArea, d, dftSpec, dftBuffer);
        }
    }
    for (int32_t ch = 0; ch < c; ++ch) {
        float* d = destination + ch * kIoBlockStride;
        for (int32_t i = 0; i < bigM; ++i) d[i] *= w[i] * gain;
    }
}

bool RateConverter::resampleChannel(const float* source, int32_t order, float* destination, int32_t length)
{
    if (memory_) attachWorkMemory(*memory_);
    if (length <= 0 || length + 1 >= kIoBlockStride || order < kFkMinOrder || order > kFkMaxOrder ||
        (1 << order) + 2 > kIoBlockStride)
        return false;
    if (length != dftLength) prepareDft(length);
    if (!dftSpec) {
        memset(destination, 0, sizeof(float) * static_cast<size_t>(length));
        return false;
    }
    const int32_t n = 1 << order;
    fkFftFwdRToCCS32(source, destination, fftSpec(order), fftWorkBuffer());
    if (n <= length) clearValues(destination, n, length + 1);
    fkDftInvCCSToR32(destination, destination, dftSpec, dftBuffer);
    return true;
}

void RateConverter::convertInput(const AnalysisTableSpec& ioSpec, const AnalysisTableSpec& processingSpec,
                                 const BlockParameters& params, float* source, float* destination)
{
    if (memory_) attachWorkMemory(*memory_);
    const int32_t c = clampChannels(params.channels);
    const int32_t ioLength = params.ioLength;
    const int32_t decimatedLength = params.decimatedLength;
    const int32_t processingLength = params.processingLength;
    const float* window = synthesisWindowOf(ioSpec);
    if (c == 0 || !window || ioLength <= 0 || ioLength > kIoBlockStride || processingLength <= 0 ||
        processingLength > kProcessingBlockStride || params.fftOrder < kFkMinOrder ||
        params.fftOrder > kFkMaxOrder)
        return;

    for (int32_t ch = 0; ch < c; ++ch) {
        float* x = source + ch * kIoBlockStride;
        for (int32_t i = 0; i < ioLength; ++i) x[i] *= window[i];
    }

    const int32_t a = ioSpec.fftOrder;
    const int32_t p = processingSpec.fftOrder;
    if (a != p && fft_ && memory_ && a >= kFkMinOrder && a < kFkMaxOrder && p >= kFkMinOrder &&
        p < kFkMaxOrder) {
        const float cutoff = kDecimationCutoff * params.processingRate;
        for (int32_t ch = 0; ch < c; ++ch) {
            float* x = source + ch * kIoBlockStride;
            if (ioLength == (1 << a)) {
                fft_->analyzeBlockLimited(*memory_, x, a, x, p, cutoff, params.ioRate);
            } else if ((1 << (a + 1)) <= kPadFloats) {
                memcpy(padArea, x, sizeof(float) * static_cast<size_t>(ioLength));
                clearValues(padArea, ioLength, (1 << (a + 1)) - 1);
                fft_->analyzeBlockLimited(*memory_, padArea, a + 1, x, p + 1, cutoff, params.ioRate);
            }
        }
    }

    if (decimatedLength != processingLength && decimatedLength > 0) {
        for (int32_t ch = 0; ch < c; ++ch) {
            float* x = source + ch * kIoBlockStride;
            if (decimatedLength != dftLength) prepareDft(decimatedLength);
            fkDftFwdRToCCS32(x, x, dftSpec, dftBuffer);
            if (decimatedLength < processingLength)
                clearValues(x, decimatedLength, lastSpectrumValue(processingLength));
            fkFftInvCCSToR32(x, x, fftSpec(params.fftOrder), fftWorkBuffer());
        }
    }

    const float scale = static_cast<float>(processingLength) / static_cast<float>(ioLength);
    for (int32_t ch = 0; ch < c; ++ch) {
        const float* x = source + ch * kIoBlockStride;
        float* d = destination + ch * kProcessingBlockStride;
        for (int32_t i = 0; i < processingLength; ++i) d[i] = x[i] * scale;
    }
}

}  // namespace velorin
