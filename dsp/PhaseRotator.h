// The phase rotator: turns the phase of every frequency bin of every
// channel by a frequency-dependent amount, leaving the magnitudes alone, so
// that the peaks of asymmetric waveforms (voice above all) become more
// symmetric before the clippers. The phase curve rises from 0 below a start
// frequency to a number of full turns at high frequencies; from FFT order
// 11 on a wobble is added above 200 Hz. The chain runs one; the low-latency
// rotator measures its impulse response; the display history builds one for
// the phase graph.
#pragma once

#include <cstdint>

#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/PhaseRotatorSettings.h"

namespace velorin {

class PhaseRotator : public DspModule {
public:
    static constexpr int32_t kMaxOrder = 12;
    static constexpr int32_t kTableBins = 2048;
    static constexpr int32_t kStride = 4224;

    // Keeps the settings, clears sample rate and overlap shift, order 12,
    // reset, then the tables.
    explicit PhaseRotator(const PhaseRotatorSettings* settings);
    ~PhaseRotator() override = default;

    // Nothing to size: the tables are the rotator's own.
    bool prepare(const BlockSpec& spec);

    // Order n with size 2^n, 2^n - 1, 2^(n-1) and 2^(n-1) - 1.
    void setOrder(int32_t order);

    // Rebuilds the tables when the sample rate (0 counts as 44,100), the
    // size or a setting changed since the last rebuild.
    void updatePhaseTable();

    // Rotates the first N samples of the context's channels (stride 4,224)
    // in place through its work record; the traversal toggle picks the
    // channel order and is inverted. With a block info the rotator first
    // takes its rate and FFT order and brings the tables up to date (without
    // one it keeps its own). Orders above 12 pass the block.
    void process(const BlockContext& context) noexcept;

    const PhaseRotatorSettings* settings() const { return settings_; }
    // The bins up to 10 kHz of the last rebuild.
    int32_t binLimit() const { return binLimit_; }

private:
    friend struct ModuleStateAccess<PhaseRotator>;

    const PhaseRotatorSettings* settings_ = nullptr;
    alignas(64) float wrappedPhase[kTableBins] = {};  // phase x N / 4096 brought into [-1, 1]
    int32_t binLimit_ = 0;                            // the bins up to 10 kHz
    uint8_t tableValid = 0;                           // set by a rebuild, cleared by the display
    alignas(64) float cosine[kTableBins] = {};
    alignas(64) float sine[kTableBins] = {};

    // Inputs of the last rebuild.
    float cachedRate = -1.0f;
    int32_t cachedSize = 0;
    float cachedStartFrequency = 0.0f;
    float cachedStartSpeed = 0.0f;
    float cachedSmoothness = 0.0f;
    float cachedRotations = 0.0f;
};

}  // namespace velorin
