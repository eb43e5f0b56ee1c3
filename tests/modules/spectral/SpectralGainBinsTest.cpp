// The frame steps' bin loops eight bins a step against the four-bin loops,
// bit for bit, frame after frame on two workers fed the same frames (each
// keeps its own state): the hole filler's (the filled spectrum, the
// re-applied gains, the limit curve and the cutoff) and the highs' envelope
// limit (the limited spectrum, the limit curve and the boosts). Frames of
// music-a's spectra, and the same with NaN, infinities, -0 and subnormal
// numbers in the analysis and the shaped spectrum at every position of an
// eight-bin group; frame lengths with and without a tail; for the hole
// filler also the boost row, unit weights and the three top steps. And the
// three workers whole (their finishing loops too) on music-a.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/FftSpecs.h"
#include "modules/ModuleTestSupport.h"
#include "modules/SpectralWorkerSupport.h"
#include "modules/spectral/SpectralWorkerMath.h"

namespace velorin {
namespace {

using spectral_worker::useWideGainBins;

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kSpecials[] = {kNan, -kNan, INFINITY, -INFINITY, -0.0f, 0.0f, 1.0e-41f, -1.0e-40f};

struct HoleFrame {
    std::vector<float> a, b;  // analysis and shaped spectra (pairs)
};

std::vector<HoleFrame> musicFrames(int32_t count)
{
    ensureFftSpecs();
    const std::vector<std::vector<float>> music = loopedPlanarMusic(1.0f, 1024 * (count + 1));
    std::vector<float> spectrum(1026);
    std::vector<uint8_t> work(1 << 20);
    std::vector<HoleFrame> frames(count);
    for (int32_t f = 0; f < count; ++f) {
        frames[f].a.assign(1040, 0.0f);
        frames[f].b.assign(1040, 0.0f);
        fkFftFwdRToCCS32(music[0].data() + 1024 * f, spectrum.data(), fftSpec(10), work.data());
        for (int32_t i = 0; i < 1026; ++i) frames[f].a[i] = spectrum[i] * 0.01f;
        fkFftFwdRToCCS32(music[1].data() + 1024 * f + 512, spectrum.data(), fftSpec(10), work.data());
        for (int32_t i = 0; i < 1026; ++i) frames[f].b[i] = spectrum[i] * 0.03f;
    }
    return frames;
}

TEST(SpectralGainBins, HoleFillerEightBinStepIsTheFourBinStep)
{
    if (!useWideGainBins(true)) GTEST_SKIP() << "no 256-bit registers";
    const std::vector<HoleFrame> music = musicFrames(24);
    struct Setting {
        uint8_t secondGain, unitWeights;
        int32_t topType;
        float knee, score;
    };
    const Setting settings[] = {
        {0, 0, 1, 40.0f, 1.0f}, {1, 0, 0, 40.0f, 0.5f}, {0, 1, 2, -1.0f, 1.0f}, {1, 0, 1, 4000.0f, 0.7f}};
    int32_t compared = 0;
    for (const int32_t n : {512, 509, 64, 13, 8}) {
        for (const Setting& s : settings) {
            for (const bool awkward : {false, true}) {
                WorkerRig four(SpectralFeature::HoleFiller, 1024, 512);
                WorkerRig eight(SpectralFeature::HoleFiller, 1024, 512);
                for (WorkerRig* rig : {&four, &eight}) {
                    SpectralWorker& w = *rig->worker;
                    w.setSampleRate(44100.0f);
                    SpectralWorkerState::analysisLimitHz(w) = 9000.0f;
                    SpectralWorkerState::cfg(w).second_gain = s.secondGain;
                    SpectralWorkerState::cfg(w).unit_weights = s.unitWeights;
                    SpectralWorkerState::cfg(w).reconstruct_top_type = s.topType;
                    float* boost = SpectralWorkerState::boostFactors(w)[0];
                    for (int32_t k = 0; k <= 512; ++k) boost[k] = 0.5f + static_cast<float>(k % 5) * 0.25f;
                }
                for (size_t f = 0; f < music.size(); ++f) {
                    HoleFrame frame = music[f];
                    if (awkward) {
                        // A special value in every lane of a group over the frames.
                        const float v = kSpecials[f % 8];
                        const int32_t bin = std::min(n - 1, static_cast<int32_t>(40 + 8 * (f % 5) + f % 8));
                        frame.a[2 * bin + f % 2] = v;
                        frame.b[2 * std::min(n - 1, bin + 3)] = kSpecials[(f + 3) % 8];
                        frame.a[2 * std::min(n - 1, 3 + static_cast<int32_t>(f % 8))] = 1.0e-42f;
                    }
                    std::vector<float> b4 = frame.b, b8 = frame.b;
                    std::vector<float> weights4(544, -1.0f), weights8(544, -1.0f);
                    int32_t cutoff4 = -1, cutoff8 = -1;
                    useWideGainBins(false);
                    four.worker->fillSpectralHoles(frame.a.data(), b4.data(), n,
                                                   SpectralWorkerState::limitCurve(*four.worker)[0],
                                                   SpectralWorkerState::boostFactors(*four.worker)[0], s.knee,
                                                   s.score, weights4.data(), 0, &cutoff4);
                    useWideGainBins(true);
                    eight.worker->fillSpectralHoles(frame.a.data(), b8.data(), n,
                                                    SpectralWorkerState::limitCurve(*eight.worker)[0],
                                                    SpectralWorkerState::boostFactors(*eight.worker)[0],
                                                    s.knee, s.score, weights8.data(), 0, &cutoff8);
                    ASSERT_EQ(0, std::memcmp(b4.data(), b8.data(), sizeof(float) * b4.size()))
                        << "n " << n << " top " << s.topType << " frame " << f << (awkward ? " awkward" : "");
                    ASSERT_EQ(0,
                              std::memcmp(weights4.data(), weights8.data(), sizeof(float) * weights4.size()))
                        << "n " << n << " frame " << f;
                    ASSERT_EQ(0, std::memcmp(SpectralWorkerState::limitCurve(*four.worker)[0],
                                             SpectralWorkerState::limitCurve(*eight.worker)[0],
                                             sizeof(float) * static_cast<size_t>(n)))
                        << "n " << n << " frame " << f;
                    ASSERT_EQ(cutoff4, cutoff8) << "n " << n << " frame " << f;
                    ++compared;
                }
            }
        }
    }
    EXPECT_EQ(compared, 5 * 4 * 2 * 24);
}

TEST(SpectralGainBins, EnvelopeLimitEightBinStepIsTheFourBinStep)
{
    if (!useWideGainBins(true)) GTEST_SKIP() << "no 256-bit registers";
    const std::vector<HoleFrame> music = musicFrames(24);
    int32_t compared = 0;
    for (const int32_t a : {512, 509, 64, 13, 8}) {
        for (const bool awkward : {false, true}) {
            WorkerRig four(SpectralFeature::Highs, 1024, 512);
            WorkerRig eight(SpectralFeature::Highs, 1024, 512);
            for (WorkerRig* rig : {&four, &eight}) {
                rig->worker->setSampleRate(44100.0f);
                SpectralWorkerState::analysisLimitHz(*rig->worker) = 9200.0f;
            }
            for (size_t f = 0; f < music.size(); ++f) {
                HoleFrame frame = music[f];
                if (awkward) {
                    const int32_t bin = std::min(a - 1, static_cast<int32_t>(40 + 8 * (f % 5) + f % 8));
                    frame.a[2 * bin + f % 2] = kSpecials[f % 8];
                    frame.b[2 * std::min(a - 1, bin + 3)] = kSpecials[(f + 3) % 8];
                    frame.a[2 * std::min(a - 1, 3 + static_cast<int32_t>(f % 8))] = 1.0e-42f;
                }
                std::vector<float> y4 = frame.b, y8 = frame.b;
                useWideGainBins(false);
                four.worker->limitToEnvelope(frame.a.data(), y4.data(), a,
                                             SpectralWorkerState::limitCurve(*four.worker)[0],
                                             SpectralWorkerState::boostFactors(*four.worker)[0], 0);
                useWideGainBins(true);
                eight.worker->limitToEnvelope(frame.a.data(), y8.data(), a,
                                              SpectralWorkerState::limitCurve(*eight.worker)[0],
                                              SpectralWorkerState::boostFactors(*eight.worker)[0], 0);
                ASSERT_EQ(0, std::memcmp(y4.data(), y8.data(), sizeof(float) * y4.size()))
                    << "a " << a << " frame " << f << (awkward ? " awkward" : "");
                ASSERT_EQ(0, std::memcmp(SpectralWorkerState::limitCurve(*four.worker)[0],
                                         SpectralWorkerState::limitCurve(*eight.worker)[0],
                                         sizeof(float) * static_cast<size_t>(a)))
                    << "a " << a << " frame " << f;
                ASSERT_EQ(0, std::memcmp(SpectralWorkerState::boostFactors(*four.worker)[0],
                                         SpectralWorkerState::boostFactors(*eight.worker)[0],
                                         sizeof(float) * static_cast<size_t>(a)))
                    << "a " << a << " frame " << f;
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 5 * 2 * 24);
}

// The whole worker with every eight-value loop of its frame steps and its
// finishing (above, and finishChannel's correction and output) against the
// same worker with the four-bin loops, over 40,000 frames of music-a: the
// hole filler, the highs and the bass exciter, the output and the
// difference output bit for bit.
TEST(SpectralGainBins, WorkersGiveTheFourBinOutput)
{
    if (!useWideGainBins(true)) GTEST_SKIP() << "no 256-bit registers";
    const std::vector<std::vector<float>> music = loopedPlanarMusic(1.0f, 40000);
    for (const SpectralFeature f :
         {SpectralFeature::HoleFiller, SpectralFeature::Highs, SpectralFeature::BassExciter}) {
        for (const bool difference : {false, true}) {
            std::vector<std::vector<float>> out[2];
            for (int32_t wide = 0; wide < 2; ++wide) {
                useWideGainBins(wide != 0);
                WorkerRig rig(f);
                out[wide] = rig.run(music, difference);
            }
            useWideGainBins(true);
            for (int32_t ch = 0; ch < 2; ++ch)
                ASSERT_EQ(
                    0, std::memcmp(out[0][ch].data(), out[1][ch].data(), sizeof(float) * out[0][ch].size()))
                    << static_cast<int>(f) << " channel " << ch << (difference ? " difference" : "");
        }
    }
}

}  // namespace
}  // namespace velorin
