// Delay rings of the chain stages: a ring of floats with its write
// position, a block buffer and the last advance seen, on a settings block of
// their own. One class in two sizes: the fake-stereo step's ring (16,384
// floats, a block of one channel) and the FM path's long ring of the 412-2
// stage (LongSampleRingModule.h). The chain builds each on its block of the
// settings.
#pragma once

#include <cstdint>
#include <cstring>

#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"

namespace velorin {

struct SampleRingSettings;

template <class Settings, int32_t RingFloats, int32_t BlockFloats>
class SampleRing : public DspModule {
public:
    static constexpr int32_t kRingFloats = RingFloats;
    static constexpr int32_t kBlockFloats = BlockFloats;

    // Stores the settings pointer; the owner calls reset() next.
    explicit SampleRing(Settings* settingsIn) : settings_(settingsIn) {}

    // Nothing to size: the ring and the block buffer are the module's own
    // (the chain builds it on zeroed storage, a cleared ring).
    bool prepare(const BlockSpec&) { return true; }

    // Base reset, empty ring at position 0, cleared block, markers -1.
    void reset() override
    {
        DspModule::reset();
        std::memset(ring, 0, sizeof ring);
        writePosition = 0;
        std::memset(block, 0, sizeof block);
        lastAdvance = -1;
        marker = -1;
    }

    const Settings* settings() const { return settings_; }

protected:
    // The fake-stereo step's delay of one channel, and the FM path's delay
    // of both channels, each through its half of the ring (the two final
    // modules' process; SampleRingModule.cpp).
    void delayOneChannel(const BlockContext& context) noexcept;
    void delayBothChannels(const BlockContext& context) noexcept;

private:
    template <class>
    friend struct ModuleStateAccess;

    alignas(64) float ring[kRingFloats];
    int32_t writePosition = 0;
    alignas(64) float block[kBlockFloats];
    // The last advance seen (-1: none yet, so the first block counts as a
    // change) and a second marker.
    int32_t lastAdvance = -1;
    int32_t marker = -1;
    Settings* settings_ = nullptr;
};

// The fake-stereo step's ring.
class SampleRingModule final : public SampleRing<SampleRingSettings, 16384, 4224> {
public:
    using SampleRing::SampleRing;

    // Delays one channel of the context's two (planar, 4,224 floats apart)
    // through the ring by the settings' delay (positive: channel 1,
    // negative: channel 0; at most 12,288 samples, none without settings),
    // overlap-adding the block's frames with the block info's windows
    // (analysis table entries 5, 6 and 4) over its frame length and
    // overlap. Without two channels, a block info with its windows or a
    // delay of at least a sample the block passes.
    void process(const BlockContext& context) noexcept;
};

}  // namespace velorin
