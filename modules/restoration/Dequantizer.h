// The dequantizer: restores audio that reached the processor with too few
// bits per sample. Each frame's spectrum is shrunk pass by pass and the
// result forced back into the quantization cell of every input sample
// (scaled by the frame's tolerance window), first on the whole frame, then
// on overlapping sub-blocks of 1,024, 512 and 256 samples whose result
// bounds the whole-frame result bin by bin in 256-point short-time spectra.
//
// Three classes: DequantizerChannel (one channel's kernel and window
// caches), Dequantizer (the engine: both channels and the frame copies),
// DequantizerStage (the chain's stage: windows, scratch, channel 1 on the
// lane's channel worker as job 50, write-back).
#pragma once

#include <cstdint>

#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/RestorationSettings.h"

namespace velorin {

struct AnalysisTableSpec;
struct ChainJobSlot;
struct FftWorkMemory;

// The spectral shrink of one pass over bins 1 .. size/2 of `from` into `to`
// (bin 0 copied): each magnitude m = |S| + 1e-10 becomes
// max(m - amount, m0 - floor, 0), m0 = |S0| + 1e-10 being the reference's,
// with the phase kept. referenceMagnitude: m0 of every bin.
void shrinkTowardReference(const float* from, float* to, int32_t size, const float* referenceMagnitude,
                           float amount, float floorDistance);
// The same, each value of `to` also times scale into `scaled` (size + 2
// values: the inverse's input with its 1/n taken).
void shrinkTowardReference(const float* from, float* to, float* scaled, float scale, int32_t size,
                           const float* referenceMagnitude, float amount, float floorDistance);

// sums[p] = rows[p][0] + rows[p][1] + ... + rows[p][m - 1] for p < count,
// row p at rows + p * stride: each sum the one-row loop's (from +0, one
// sample after the other, the sum the first operand), the rows' sums run
// side by side (eight where the wide forms run, else four).
void sumWindowRows(const float* rows, int32_t stride, int32_t count, int32_t m, float* sums);

class DequantizerChannel : public DspModule {
public:
    static constexpr int32_t kSubOrders = 3;  // 8, 9, 10
    static constexpr int32_t kPositions = 33;

    DequantizerChannel();

    // N samples of input into output; passes: extra passes k (k + 1 run).
    // subBlockScratch and kernelScratch: rows of 4,224 floats.
    // inputSpectrum: the forward of input (order N), or null.
    void restoreFrame(float* subBlockScratch, const float* input, float* output, int32_t passes,
                      float* kernelScratch, const float* inputSpectrum = nullptr);
    // One block of 2^order samples: x into y under the tolerance window.
    // xSpectrum: the forward of x where the caller has it bit for bit (the
    // block's own forward is then left out), else null.
    void restoreBlock(int32_t order, const float* x, float* y, int32_t passes, const float* window,
                      float windowSum, float levels, const float* xSpectrum = nullptr);

private:
    friend class DequantizerStage;
    friend struct ModuleStateAccess<DequantizerChannel>;

    // Per-frame parameters.
    float stepReduction = 0.71f;
    const float* window = nullptr;
    float windowSum = 0.0f;
    float inputBits = 16.0f;
    float maxReduction = 2.0f;
    float reductionStartShare = 0.0f;
    int32_t blockSizes = 2;

    alignas(64) float referenceMagnitude[kDeclipperSpectrumFloats / 2];
    alignas(64) float workSpectrum[kDeclipperSpectrumFloats];
    // A block's shrunk spectra of this pass and the pass before, the last
    // one times the inverse's 1/n (the inverse's input, destroyed by it),
    // and the inverses of this pass and the pass before.
    alignas(64) float shrunkSpectra[2][kDeclipperSpectrumFloats];
    alignas(64) float scaledSpectrum[kDeclipperSpectrumFloats];
    alignas(64) float blockTimes[2][kDeclipperSpectrumFloats];
    alignas(64) float blockOut[kRepairStride];
    float subWindows[kSubOrders][1024];  // square-rooted raised cosine of 256, 512, 1,024 points
    float positionWindows[kSubOrders][kPositions][1024];
    float positionSums[kSubOrders][kPositions];
    int32_t cachedLength[kSubOrders] = {-1, -1, -1};
    float cachedFirst[kSubOrders] = {-1.0f, -1.0f, -1.0f};
};

class Dequantizer : public DspModule {
public:
    // The engine lies on zeroed pages: its frame copies start at zero
    // without being cleared. Null when the storage can't be had.
    static AlignedPtr<Dequantizer> create(DequantizerSettings* settings, int32_t jobCode);
    void reset() override;
    void setOrder(int32_t n);
    // Job 50: one channel's kernel with what the stage stored. Does nothing
    // before the stage has prepared a frame.
    void channelJob(int32_t channel);

private:
    // The stage stores the frame and the call's buffers here; the channel
    // jobs read them.
    friend class DequantizerStage;
    friend struct ModuleStateAccess<Dequantizer>;

    // The kept input spectrum of channel c's frame, or null.
    const float* keptSpectrum(int32_t c) const;

    uint8_t threaded = 1;
    alignas(64) float input[2][kRepairStride];
    alignas(64) float output[2][kRepairStride];
    DequantizerChannel channels[2];
    float* kernelScratch = nullptr;
    float* subBlockScratch = nullptr;
    float* frame = nullptr;
    ChainJobSlot* jobSlot = nullptr;
    int32_t passes = 0;
    int32_t jobCode = 50;
    DequantizerSettings* settings = nullptr;
    // The declipper whose kept input spectra the channel jobs may take, or
    // null (see DequantizerStage::takeSpectraFrom).
    const Declipper* spectraFrom = nullptr;

    // Only on zeroed storage (create): the members without an initialiser
    // start at zero from the storage.
    Dequantizer(DequantizerSettings* settings, int32_t jobCode);
    template <class T, class... Args>
    friend AlignedPtr<T> makeAlignedZeroed(Args&&... args);
};

class DequantizerStage : public DspModule {
public:
    explicit DequantizerStage(Dequantizer* engine);
    void reset() override;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // One frame of two (or one) planar channels, processed in place
    // (nothing without an engine); scratch: two rows of 4,224 floats for
    // the sub-blocks. work, secondWork: the lane's two FFT work records
    // (channel 1 takes the second). worker: the lane's channel-1 worker slot
    // (null: channel 1 runs on this thread too). The window choice is
    // setAdaptiveWindow's. When the stage cannot claim its scratch buffers
    // the frame passes unchanged.
    void process(const BlockContext& context) noexcept;
    // The chain's window choice for the next frames: the adaptive frame
    // window (after an input change of the chain front) instead of the
    // plain one.
    void setAdaptiveWindow(bool on) { adaptiveWindow = on; }

    // The declipper engine that restored the frames this stage's next calls
    // get, or null. Where a channel's frame is bit for bit the input frame
    // of that engine's last restoration at the same order (the declipper
    // handed it on unchanged), the whole-frame forward takes the spectrum
    // that restoration kept. The engine must not take a new frame while a
    // call runs.
    void takeSpectraFrom(const Declipper* declipper) { spectraFrom = declipper; }

private:
    friend struct ModuleStateAccess<DequantizerStage>;

    void processFrame(const FftWorkMemory& firstWork, const FftWorkMemory& secondWork, ChainJobSlot* jobSlot,
                      const AnalysisTableSpec& layout, float* subBlockScratch, float* frame,
                      Dequantizer& engine, int32_t channelCount);

    Dequantizer* boundEngine = nullptr;
    const Declipper* spectraFrom = nullptr;
    uint8_t threaded = 1;
    uint8_t alternateWindow = 0;
    uint8_t adaptiveWindow = 0;
    alignas(64) float adaptiveWindowTable[kRepairStride];
};

// Extra passes k and the normalising sum of the step reductions for
// quality q and step reduction r.
struct DequantizerPasses {
    int32_t extra = 0;
    float sum = 1.0f;
};
DequantizerPasses dequantizerPasses(float quality, float stepReduction);

}  // namespace velorin
