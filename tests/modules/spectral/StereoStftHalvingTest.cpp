// The narrow limit's halving envelope eight bins a step gives the bits of
// the four-bin form: measures of music blocks, measures over forty decades
// with silent, subnormal and signed-zero bins (the 1e-9 floor), and lone
// peaks whose halvings carry over every group of the stage.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/spectral/StereoStft.h"
#include "modules/spectral/StereoStftState.h"
#include "support/TestSupport.h"

namespace velorin {

namespace {

using State = ModuleStateAccess<StereoStft>;

struct Envelopes {
    std::vector<uint32_t> forward, envelope, processed;
};

// The limit of one reference block (both channels' spectra) in one form.
Envelopes limitIn(bool wide, const std::vector<float>& ref, bool maxMode)
{
    const bool was = wideStftFramesRun();
    useWideStftFrames(wide);
    std::unique_ptr<StereoStft> stft(new StereoStft());
    stft->setWideLimit(false);
    std::vector<float> proc(ref.size());
    for (size_t i = 0; i < proc.size(); ++i) proc[i] = 0.5f * ref[(i + 7) % ref.size()] + 1e-3f;
    stft->limitBinMagnitudes(ref.data(), ref.data() + StereoStft::kStride, proc.data(),
                             proc.data() + StereoStft::kStride, maxMode);
    useWideStftFrames(was);
    const int32_t h = stft->halfSize();
    Envelopes e;
    for (int32_t k = 0; k < h; ++k) {
        e.forward.push_back(std::bit_cast<uint32_t>(State::forwardEnvelope(*stft)[k]));
        e.envelope.push_back(std::bit_cast<uint32_t>(State::envelope(*stft)[k]));
    }
    for (float v : proc) e.processed.push_back(std::bit_cast<uint32_t>(v));
    return e;
}

void expectSameForms(const std::vector<float>& ref, const std::string& what)
{
    for (bool maxMode : {false, true}) {
        const Envelopes narrow = limitIn(false, ref, maxMode);
        const Envelopes wide = limitIn(true, ref, maxMode);
        ASSERT_EQ(narrow.forward, wide.forward) << what << (maxMode ? ", max" : ", sum");
        ASSERT_EQ(narrow.envelope, wide.envelope) << what << (maxMode ? ", max" : ", sum");
        ASSERT_EQ(narrow.processed, wide.processed) << what << (maxMode ? ", max" : ", sum");
    }
}

}  // namespace

TEST(StereoStftHalving, EightBinStepIsTheFourBinStep)
{
    if (!useWideStftFrames(true)) GTEST_SKIP() << "no 256-bit registers";
    const int32_t h = StereoStft().halfSize();
    ASSERT_EQ(h % 8, 0);
    const size_t size = 2 * StereoStft::kStride;

    // Music: each block's samples taken as the two channels' spectra.
    for (const char* name : {"music-a.wav", "music-b.wav"}) {
        const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/" + name);
        for (size_t start = 0; start + 2 * size <= music.size() && start < 8 * size; start += size) {
            std::vector<float> ref(size, 0.0f);
            for (int32_t ch = 0; ch < 2; ++ch)
                for (int32_t i = 0; i < 2 * h; ++i)
                    ref[ch * StereoStft::kStride + i] = music[start + 2 * i + ch];
            expectSameForms(ref, std::string(name) + " at " + std::to_string(start));
        }
    }

    // Decades, awkward values and lone peaks.
    std::mt19937 rng(25);
    std::uniform_real_distribution<float> decade(-30.0f, 10.0f);
    const float awkward[] = {
        0.0f,  -0.0f,  std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::min() / 4.0f,
        1e30f, -1e-30f};
    for (int32_t trial = 0; trial < 12; ++trial) {
        std::vector<float> ref(size, 0.0f);
        for (int32_t ch = 0; ch < 2; ++ch)
            for (int32_t i = 0; i < 2 * h; ++i) {
                float& v = ref[ch * StereoStft::kStride + i];
                if (trial < 6)
                    v = (i % 5 == 0) ? awkward[(i / 5 + trial) % 6] : std::pow(10.0f, decade(rng));
                else if (trial < 10)
                    v = 0.0f;  // silence but for the peaks below
                else
                    v = std::pow(10.0f, decade(rng)) * ((i & 1) ? -1.0f : 1.0f);
            }
        if (trial >= 6 && trial < 10) {
            // One or two peaks at every position within a group of eight.
            const int32_t bin = (trial * 131 + 3) % h;
            ref[2 * bin] = 3e8f;
            ref[2 * ((bin + 8 * trial + trial) % h) + 1] = 1e4f;
        }
        expectSameForms(ref, "pattern " + std::to_string(trial));
    }
}

}  // namespace velorin
