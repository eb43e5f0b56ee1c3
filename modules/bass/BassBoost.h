// The bass boost (Zazo Zido): drives the block, takes its bass band,
// saturates it with a sine-shaped soft clipper (optionally after a hard
// clip at the ceiling), keeps only the harmonics up to a set frequency and
// puts the result back in place of the clean bass. Works in place on an
// interleaved stereo copy of the block.
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftProcessor.h"
#include "dsp/FftWorkMemory.h"
#include "modules/bass/BassSettings.h"

namespace velorin {

class BassBoost : public DspModule {
public:
    explicit BassBoost(const BassBoostSettings* settings);
    // Allocates the two band filters; false when one could not be had.
    bool prepare(const BlockSpec& spec);
    void reset() override;

    // The filters work one order higher below order 10 (the block is then
    // extended by its time-reversed copy).
    void setOrder(int32_t order);
    void setBlockFlag(uint8_t flag) { blockFlag = flag; }

    // The context's block: its frames as interleaved (left, right) pairs, in
    // place.
    void process(const BlockContext& context) noexcept;
    // The clip level C of the next blocks (the chain sets it before every
    // call).
    void setCeiling(float level) { ceiling = level; }
    // The bass output level per channel since the last take; the next block
    // starts it afresh.
    void takeMeterLevels(float levels[2])
    {
        levels[0] = bassOut[0];
        levels[1] = bassOut[1];
        firstBlock = 1;
    }

private:
    friend struct ModuleStateAccess<BassBoost>;

    float ceiling = 32768.0f;  // clip level C
    float bassInHold[2] = {};
    float bassIn[2] = {};
    float bassOutHold[2] = {};
    float bassOut[2] = {};
    uint8_t metersUpdated[2] = {};
    uint8_t firstBlock = 1;
    uint8_t blockFlag = 0;
    const BassBoostSettings* settings = nullptr;

    static constexpr int32_t kShortFrames = 512;  // the longest block below order 10

    AlignedPtr<FftProcessor> boostFilter;      // the bass band
    AlignedPtr<FftProcessor> harmonicsFilter;  // the harmonics band
    alignas(64) float extended[4 * kShortFrames + 64] = {};
    // The band limits' spectrum (2N + 2 floats of the largest filter, 4,096
    // pairs): in place they would stage their forwards through the FFT
    // kit's work area and copy them back.
    alignas(64) float filterSpectrum[2 * 4096 + 16] = {};
};

}  // namespace velorin
