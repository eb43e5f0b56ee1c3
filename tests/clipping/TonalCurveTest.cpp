// The tonality limit of the clip stage's curve gains against its plain
// form (magnitudes taken bin by bin from the spectrum, the windows' sums
// slid one bin a step) over spectra of music, bit for bit, and the stage's
// analysis wired to it. Its key changes no output of the program (the
// settings sweep's list, docs/settings-sweep.tsv, gives the reason), so the
// plain form stays here as the reference of its bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ClipTestSupport.h"
#include "clipping/ClipStage.h"
#include "clipping/TonalCurve.h"
#include "platform/FftKit.h"

namespace velorin {

using namespace cliptest;

namespace {

float plainMagnitude(const float* x, int32_t k)
{
    return std::sqrt(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
}

// The limit as the stage's analysis first had it, on the spectrum itself.
void plainTonalLimit(const float* x, int32_t n, float fs, float sensitivity, float limitBase,
                     const float* curveValues, float* tonalRatio, float* curveGain)
{
    const int32_t half = n / 2;
    const float beta = static_cast<float>(n) / fs;
    const int32_t w = std::max(2, static_cast<int32_t>(250.0f * beta));
    const int32_t d = static_cast<int32_t>(250.0f * beta) > 14 ? 2 : w / 5;
    for (int32_t k = 0; k <= half; ++k) tonalRatio[k] = 0.0f;
    if (half - w - 1 >= w) {
        float narrow = 0.0f;
        float wide = 0.0f;
        for (int32_t j = w - d; j <= w + d; ++j) narrow += plainMagnitude(x, j);
        for (int32_t j = 0; j <= 2 * w; ++j) wide += plainMagnitude(x, j);
        for (int32_t k = w; k <= half - w - 1; ++k) {
            tonalRatio[k] = narrow / std::max(wide - narrow, 1.0f);
            narrow += plainMagnitude(x, k + d + 1) - plainMagnitude(x, k - d);
            wide += plainMagnitude(x, k + w + 1) - plainMagnitude(x, k - w);
        }
    }
    float peak = 0.0f;
    for (int32_t k = static_cast<int32_t>(300.0f * beta);
         k < static_cast<int32_t>(5000.0f * beta) && k <= half; ++k)
        peak = std::max(peak, tonalRatio[k]);
    peak = std::min(peak, 2.0f) * sensitivity;
    const float r = 0.0025f / beta;
    float cv = 1.0f;
    for (int32_t k = 0; k <= half; ++k) {
        cv = std::clamp(std::min(cv, limitBase - tonalRatio[k] * sensitivity), -1.0f, 1.0f);
        curveGain[k] = std::max(cv, 0.0f);
        cv = std::min(cv + r, 1.0f);
    }
    for (int32_t k = half; k >= 0; --k) {
        cv = std::clamp(std::min(cv, limitBase - tonalRatio[k] * peak), -1.0f, 1.0f);
        curveGain[k] = std::max(curveGain[k], cv) * curveValues[k] + 1.0f;
        cv = std::min(cv + r, 1.0f);
    }
}

bool sameBits(const float* a, const float* b, int32_t count, int32_t* first)
{
    for (int32_t i = 0; i < count; ++i) {
        if (std::memcmp(a + i, b + i, sizeof(float)) != 0) {
            *first = i;
            return false;
        }
    }
    return true;
}

// The spectrum of n samples of the music from `start`, sine-squared window.
std::vector<float> musicSpectrum(const Stereo& x, int32_t channel, size_t start, int32_t order)
{
    const int32_t n = 1 << order;
    FkFftSpec32* spec = nullptr;
    int specBytes = 0;
    int initBytes = 0;
    int workBytes = 0;
    fkFftGetSize32(order, &specBytes, &initBytes, &workBytes);
    EXPECT_EQ(fkFftInit32(&spec, order), fkOk);
    std::vector<uint8_t> work(static_cast<size_t>(workBytes) + 64);
    std::vector<float> in(n + 16, 0.0f);
    std::vector<float> out(n + 16, 0.0f);
    for (int32_t i = 0; i < n; ++i) {
        const double s = std::sin(M_PI * (i + 0.5) / n);
        in[i] = x.channel[channel][start + i] * static_cast<float>(s * s);
    }
    fkFftFwdRToCCS32(in.data(), out.data(), spec, work.data());
    fkFftFree32(spec);
    return out;
}

}  // namespace

TEST(ClipTonalCurve, MatchesThePlainFormOverMusic)
{
    const Stereo x = music("music-a.wav", 0.0f, 200000);
    ASSERT_GT(x.size(), 100000u);
    // Transform sizes whose windows differ (w = 23 and d = 2, w = 5 and d =
    // 1, w = 2 and d = 0, and one too short for the windows), rates, and
    // limits that leave the curve whole, cut it and reach -1.
    const struct {
        int32_t order;
        float fs;
        float sensitivity;
        float limitBase;
    } cases[] = {{12, 44100.0f, 15.0f, 3.5f},  {12, 44100.0f, 30.0f, 1.0f}, {12, 48000.0f, 0.5f, 5.0f},
                 {11, 44100.0f, 15.0f, 3.5f},  {10, 44100.0f, 8.0f, 2.0f},  {9, 44100.0f, 15.0f, 3.5f},
                 {12, 192000.0f, 15.0f, 3.5f}, {4, 44100.0f, 15.0f, 3.5f}};
    int32_t limited = 0;
    for (const auto& c : cases) {
        const int32_t n = 1 << c.order;
        const int32_t bins = n / 2 + 1;
        std::vector<float> curve(bins);
        for (int32_t k = 0; k < bins; ++k)
            curve[k] = (k % 7 == 0) ? 0.0f : 0.25f + 1.5f * std::sin(0.01f * k) * std::sin(0.01f * k);
        for (const size_t start : {10000u, 55000u, 90000u}) {
            for (int32_t ch = 0; ch < 2; ++ch) {
                SCOPED_TRACE(testing::Message() << "order " << c.order << " fs " << c.fs << " sensitivity "
                                                << c.sensitivity << " start " << start << " channel " << ch);
                const std::vector<float> spectrum = musicSpectrum(x, ch, start, c.order);
                std::vector<float> magnitude(bins);
                for (int32_t k = 0; k < bins; ++k) magnitude[k] = plainMagnitude(spectrum.data(), k);
                std::vector<float> ratio(bins, -1.0f), gain(bins, -1.0f);
                std::vector<float> plainRatio(bins, -2.0f), plainGain(bins, -2.0f);
                limitCurveByTonality(magnitude.data(), n, c.fs, c.sensitivity, c.limitBase, curve.data(),
                                     ratio.data(), gain.data());
                plainTonalLimit(spectrum.data(), n, c.fs, c.sensitivity, c.limitBase, curve.data(),
                                plainRatio.data(), plainGain.data());
                int32_t at = -1;
                EXPECT_TRUE(sameBits(ratio.data(), plainRatio.data(), bins, &at)) << "ratio at bin " << at;
                EXPECT_TRUE(sameBits(gain.data(), plainGain.data(), bins, &at)) << "gain at bin " << at;
                for (int32_t k = 0; k < bins; ++k) limited += gain[k] != 1.0f + curve[k] ? 1 : 0;
            }
        }
    }
    // The music's peaks hold the curve back somewhere (else the limit
    // would not be tested).
    EXPECT_GT(limited, 1000);
}

TEST(ClipTonalCurve, StageAnalysisTakesTheLimitFromItsMagnitudes)
{
    const Stereo x = music("music-a.wav", 6.0f, 44100);
    ClipperRig rig;
    rig.settings.controlledDistortion = 1;
    rig.settings.controlledDistortionSensitivity = 15.0f;
    rig.settings.controlledDistortionThreshold = 2.0f;
    std::fill(rig.in.begin(), rig.in.end(), 0.0f);
    for (int c = 0; c < 2; ++c)
        for (int32_t i = 0; i < rig.blockSize(); ++i)
            rig.in[c * kStride + i] = x.channel[c][20000 + i] * rig.window[i];
    rig.runBlock(rig.call());
    // A curve of its own for the second block (the equaliser's is flat).
    const int32_t n = rig.blockSize();
    const int32_t bins = n / 2 + 1;
    float* eq = LaneClipperState::eqCurve(*rig.clipper);
    for (int32_t k = 0; k < bins; ++k) eq[k] = 0.5f + 0.5f * std::cos(0.003f * static_cast<float>(k));
    rig.runBlock(rig.call());
    for (int32_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const ClipStage& stage = *rig.clipper->stage(s);
        ASSERT_NE(StageState::curveValues(stage), nullptr);
        const float* magnitude = StageState::blockMagnitude(stage);
        std::vector<float> ratio(bins), gain(bins);
        // The limit of the stage's own magnitude row, with the settings'
        // sensitivity and threshold (the test above holds the limit itself
        // to its plain form).
        limitCurveByTonality(magnitude, n, 44100.0f, 15.0f, 2.0f, StageState::curveValues(stage),
                             ratio.data(), gain.data());
        int32_t at = -1;
        EXPECT_TRUE(sameBits(StageState::tonalRatio(stage), ratio.data(), bins, &at))
            << "ratio at bin " << at;
        EXPECT_TRUE(sameBits(StageState::curveGainBlock(stage), gain.data(), bins, &at))
            << "gain at bin " << at;
        EXPECT_GT(*std::max_element(ratio.begin(), ratio.end()), 0.1f);
        int32_t limited = 0;
        for (int32_t k = 0; k < bins; ++k) limited += gain[k] != 1.0f + eq[k] ? 1 : 0;
        EXPECT_GT(limited, 10);
    }
}

}  // namespace velorin
