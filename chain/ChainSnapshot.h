// Per-block values of the chain that travel together: the processor writes
// them into the chain after every per-frame update, and each processing lane
// copies the whole group into its ChainInstance at the start of a block and
// works only with that copy.
#pragma once

#include <cstdint>

#include "core/RelaxedValue.h"  // publishField, readField

namespace velorin {

struct ChainSnapshot {
    uint8_t qualityFlag = 0;
    uint8_t bypass = 0;
    // Copy of the Hear-buttons switch; also the lane's difference-tap enable.
    // The only field that starts set.
    uint8_t hearButtons = 1;
    int32_t cpuMode = 0;
    uint8_t pristineAllowed = 0;
    uint8_t dehummerAfterDequantizer = 0;
    uint8_t earlyOutputTaps = 0;
    uint8_t preemphasised = 0;
    // The composite output path, read by its stages and the collect step.
    uint8_t compositeMpxOn = 0;
    uint8_t compositeClipperInPath = 0;
    uint8_t compositeStereo = 0;
    uint8_t compositeRds = 0;
    float compositeAudioShare = 0.0f;  // the MPX audio share
    uint8_t compositeClipperInMpx = 0;
    uint8_t compositeDecimated = 0;  // the input is decimated
    uint8_t fmPreemphasisActive = 0;
    uint8_t amPreemphasisActive = 0;
    // The AM output leaves the chain pre-emphasised (AM pre-emphasis and
    // its output switch on).
    uint8_t amPreemphasizedOutput = 0;
    uint8_t bs412On = 0;
    int32_t bs412Placement = 0;
    uint8_t multiband1On = 0;
    uint8_t multiband2On = 0;
    uint8_t multibandParallel = 0;
    uint8_t multibandSharedEmphasis = 0;
    int32_t trueBassValue = 0;
    int32_t spectralWorkerValue = 0;
    int32_t crossoverValue = 0;
    int32_t runMode = 0;

    // Field by field with relaxed atomic reads, so that a copy taken while
    // the processor writes the source sees each field whole.
    void copyFrom(const ChainSnapshot& source);
};

}  // namespace velorin
