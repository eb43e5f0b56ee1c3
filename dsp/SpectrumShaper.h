// FM calibration filter: corrects the gain and phase of the path from the
// multiplex output to the transmitter. The gains and phases set for 19
// calibration frequencies (20 Hz to 57 kHz) are interpolated over the FFT
// bins and multiplied into each output block; three calibration modes keep
// one sideband of the stereo subcarrier or offset the pilot phase. The
// object also keeps the test-signal generator state of the output stage.
#pragma once

#include <cstdint>

#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/FmCalibrationSettings.h"

namespace velorin {

class SpectrumShaper : public DspModule {
public:
    static constexpr int kTablePoints = kFmCalibrationPoints + 2;  // point 0 and 18 repeated at the ends

    // Binds the work memory, overlap shift 0, block order 13, then reset.
    SpectrumShaper(FmCalibrationSettings* settings, const FftWorkMemory& memory);
    ~SpectrumShaper() override;

    // DspModule reset, then the tone phase, programme share, tone
    // attenuation and sweep state.
    void reset() override;
    void setBlockOrder(int32_t order);

    // Shapes the N = 2^order real samples of the context's block (one
    // channel, not changed) into its output (N + 2 floats; the corrected N
    // samples afterwards); order and rate are the block info's.
    void process(const BlockContext& context) noexcept;

    // The working tables: gains and phases (units of pi) at the 21 segment
    // boundaries, after the mode adjustments.
    static void buildTables(const FmCalibrationSettings& settings, float* gains, float* phases);

    // The test-signal generator's state, kept between blocks.
    struct TestSignalState {
        float testPhase = 0.0f;  // cycles
        float pulseLevelA = 1.0f;
        float pulseLevelB = 1.0f;
        float testGain = 1.0f;
        float programmeShare = 0.0f;
        bool testGainOn = false;
        double tonePhase = 0.0;         // radians
        float toneAttenuation = 0.0f;   // the tone's level x (1 - this); only the reset writes it
        float sweepFrequency = 400.0f;  // Hz
        float sweepFactor = 1.0f;
    };

    // Nothing to size: the shaper's state is its own.
    bool prepare(const BlockSpec& spec);

    const FmCalibrationSettings& settings() const { return *settings_; }
    TestSignalState& testSignal() { return testSignal_; }
    const TestSignalState& testSignal() const { return testSignal_; }

private:
    TestSignalState testSignal_;
    FmCalibrationSettings* settings_;
};

}  // namespace velorin
