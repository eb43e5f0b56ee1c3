// The phase delay: delays each frequency by its own amount. The user's
// delay curve (milliseconds over frequency, drawn on the equaliser curve of
// its block) becomes a long FIR filter of unit magnitude and the matching
// phase, windowed around its spread, which the block FIR convolver applies
// to every channel. The design runs only when an input of it changed.
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "core/RelaxedValue.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "modules/phase/BlockFirConvolver.h"
#include "modules/stages/ChainStageSettings.h"

namespace velorin {

class PhaseDelay : public DspModule {
public:
    static constexpr int32_t kDesignOrder = 14;
    static constexpr int32_t kDesignSize = 1 << kDesignOrder;  // 16,384
    static constexpr int32_t kCurveBins = kDesignSize / 2 + 1;

    explicit PhaseDelay(PhaseDelaySettings* settings);
    ~PhaseDelay() override = default;

    // Sizes and allocates (what is missing): false when a part could not be
    // had.
    bool prepare(const BlockSpec& spec);
    bool ready() const { return core && core->ready(); }
    // The base's reset alone: the design and the convolver stay.
    void reset() override;

    // The stage body: redesigns when the rate, the curve's counters or the
    // look-ahead fields changed, then filters the block in place.
    void process(const BlockContext& context) noexcept;

    // The filter of a delay curve (milliseconds per bin of a 16,384-point
    // transform, kCurveBins values) into the convolver; the work memory must
    // be attached.
    void designFromCurve(const float* curveMs, float rate, float lookahead, float slope);

    // The design figures of the last design, for tests and the latency.
    struct Design {
        int32_t lowest = 0;     // A: the window's end before the look-ahead
        int32_t highest = 0;    // B
        int32_t spread = 0;     // M
        int32_t lookahead = 0;  // L, the module's latency
        int32_t fadeOut = 0;    // F
        int32_t start = 0;
        int32_t end = 0;
    };
    const Design& lastDesign() const { return design; }

    // The module's delay, L of the last design (the frame loop reads it
    // while the lane designs).
    int32_t latency() const { return readField(latency_); }

private:
    friend struct ModuleStateAccess<PhaseDelay>;

    int32_t latency_ = 0;

    Design design;

    PhaseDelaySettings* settings = nullptr;
    // The design fields as this block read them (the curve stays the live
    // block's).
    PhaseDelaySettings blockSettings;
    AlignedPtr<PhaseDelayCore> core;

    // Cached inputs of the last design.
    int32_t cachedCounter = -1;
    int32_t cachedGeneration = -1;
    float cachedRate = -1.0f;
    int32_t cachedDesignSize = -1;
    float cachedLookahead = -1.0f;
    float cachedSlope = -1.0f;
    ParametricEq::SlotKey curveKey;  // the equaliser's record of the curve below

    void redesign(float rate, float lookahead, float slope);

    alignas(64) float curve[kCurveBins] = {};
    alignas(64) float designBuffer[kDesignSize + 2] = {};
};

}  // namespace velorin
