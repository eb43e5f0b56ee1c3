// The module of the stereo boost stage: it owns the five-band stereo boost
// core, the parameter record the core reads, and a short-time stage that,
// with "Protect against excessive reverb" on, keeps the core's output within
// 1.175 times the spectrum of the stage's input.
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "modules/fftdynamics/OldMultibandSettings.h"
#include "modules/fftdynamics/StereoBoostCore.h"
#include "modules/spectral/StereoStft.h"
#include "modules/stages/ChainStageSettings.h"

namespace velorin {

struct ScratchPool;

class ReverbProtection : public DspModule {
public:
    static constexpr float kReferenceGain = 1.175f;
    static constexpr int32_t kStride = 4224;

    // The record at its construction values.
    explicit ReverbProtection(const ReverbProtectionSettings* settings);
    ~ReverbProtection() override = default;
    // Builds the short-time stage (clamping on) and the core on the record;
    // false when one could not be had (a null one: the stage passes its
    // blocks).
    bool prepare(const BlockSpec& spec);

    // The record's construction values again; band processing on.
    void reset() override;

    // The record's limits and speeds from the old multiband block, band
    // pairs 1+2 .. 9+10 (limits summed, speeds averaged), and the Stereo
    // Boost controls.
    void refreshFrom(const OldMultibandSettings& multiband);

    // The stage on a planar block of the context's channels (nothing below
    // 2): with the protection on, a reference of 1.175 x the block is taken
    // from the pool (a pool without a free buffer passes the block), the
    // core processes the block and the short-time stage limits the result to
    // the reference's spectrum.
    void process(const BlockContext& context) noexcept;

    // The Stereo Boost core (null when it could not be built), whose stereo
    // meter the meter hop reads.
    StereoBoostCore* boostCore() const { return core.get(); }

private:
    friend struct ModuleStateAccess<ReverbProtection>;

    const ReverbProtectionSettings* settings = nullptr;
    StereoBoostParams params;
    AlignedPtr<StereoBoostCore> core;
    AlignedPtr<StereoStft> stft;
};

}  // namespace velorin
