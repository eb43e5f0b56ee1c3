// The tests' reach into the declipper's and the dequantizer's channel
// kernels: one specialisation each, shared by every test that reads or
// plants kernel state.
#pragma once

#include "dsp/BlockContract.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/Dequantizer.h"

namespace velorin {

template <>
struct ModuleStateAccess<DeclipperChannel> {
    static auto& parameters(DeclipperChannel& m) { return m.parameters; }
    static auto& labels(DeclipperChannel& m) { return m.labels; }
    static auto& mask(DeclipperChannel& m) { return m.mask; }
    static auto& tilted(DeclipperChannel& m) { return m.tilted; }
    static auto& histPlus(DeclipperChannel& m) { return m.histPlus; }
    static auto& excess(DeclipperChannel& m) { return m.excess; }
    static auto& ringSum(DeclipperChannel& m) { return m.ringSum; }
    static auto& ringLength(DeclipperChannel& m) { return m.ringLength; }
    static auto& probes(DeclipperChannel& m) { return m.probes; }
    static auto& tilt(DeclipperChannel& m) { return m.tilt; }
    static auto& tiltFirst(DeclipperChannel& m) { return m.tiltFirst; }
    static auto& gapLength(DeclipperChannel& m) { return m.gapLength; }
    static auto& ringIndex(DeclipperChannel& m) { return m.ringIndex; }
    static auto& clippedDensity(DeclipperChannel& m) { return m.clippedDensity; }
    static auto& frameValues(DeclipperChannel& m) { return m.frameValues; }
    static auto& restorationBuffer(DeclipperChannel& m) { return m.restorationBuffer; }
};
using ChannelState = ModuleStateAccess<DeclipperChannel>;

template <>
struct ModuleStateAccess<DequantizerChannel> {
    static auto& stepReduction(DequantizerChannel& m) { return m.stepReduction; }
    static auto& maxReduction(DequantizerChannel& m) { return m.maxReduction; }
    static auto& reductionStartShare(DequantizerChannel& m) { return m.reductionStartShare; }
    static auto& positionSums(DequantizerChannel& m) { return m.positionSums; }
};
using DequantizerChannelState = ModuleStateAccess<DequantizerChannel>;

}  // namespace velorin
