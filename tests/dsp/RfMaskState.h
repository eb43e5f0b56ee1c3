// The RF mask's private state for the dsp tests (one definition for all of
// them).
#pragma once

#include "dsp/RfSpectrumMask.h"

namespace velorin {

template <>
struct ModuleStateAccess<RfSpectrumMask> {
    static auto& secondFftBuffer(RfSpectrumMask& m) { return m.secondFftBuffer; }
    static auto& hop(RfSpectrumMask& m) { return m.hop; }
    static auto& synthesisLength(RfSpectrumMask& m) { return m.synthesisLength; }
    static auto& maskGain(RfSpectrumMask& m) { return m.maskGain; }
    static auto& measureRanges(RfSpectrumMask& m) { return m.measureRanges; }
    static auto& measureWindowSum(RfSpectrumMask& m) { return m.measureWindowSum; }
    static auto& tablesValid(RfSpectrumMask& m) { return m.tablesValid; }
    static auto& measureOffset(RfSpectrumMask& m) { return m.measureOffset; }
    static auto& displayBin(RfSpectrumMask& m) { return m.displayBin; }
    static auto& displayFraction(RfSpectrumMask& m) { return m.displayFraction; }
    static auto& displayMaxima(RfSpectrumMask& m) { return m.displayMaxima_; }
    static auto& displayValues(RfSpectrumMask& m) { return m.displayValues_; }
    static auto& frameCounter(RfSpectrumMask& m) { return m.frameCounter; }
    static auto& gaussianWindow(RfSpectrumMask& m) { return m.gaussianWindow; }
    static auto& maskFactors(RfSpectrumMask& m) { return m.maskFactors; }
    static auto& maskRanges(RfSpectrumMask& m) { return m.maskRanges; }
    static auto& tableWidth(RfSpectrumMask& m) { return m.tableWidth; }
    static auto& windowSum(RfSpectrumMask& m) { return m.windowSum; }
    static auto& improvedGaussian(RfSpectrumMask& m) { return m.improvedGaussian_; }
    static auto& maskOffsetDb(RfSpectrumMask& m) { return m.maskOffsetDb_; }
    static auto& sidesLevelDb(RfSpectrumMask& m) { return m.sidesLevelDb_; }
};
using RfMask = ModuleStateAccess<RfSpectrumMask>;

}  // namespace velorin
