// The RF bandwidth limiter of the FM path in the whole program: the
// application at 192 kHz with FM, stereo, RDS and RDS2 on, the clipper, the
// composite clipping, the RF limiter and its strict post filter switched on
// by a settings file through their page keys, fed loud music; its composite
// (ring 0, as the collect step hands it out) measured by the test's own
// transmitter model: the composite interpolated to 768 kHz (windowed sinc),
// frequency-modulated in double precision (32,767 = 75 kHz) and analysed
// with Gaussian-windowed DFTs against the SM.1268 mask written out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "MpxRig.h"
#include "model/SettingsFileIo.h"

namespace velorin {

using namespace mpxtest;

namespace {

constexpr double kRf = 4.0 * 192000.0;  // the RF model's rate; the carrier at 192 kHz

double maskDb(double f)
{
    const double k = f / 1000.0;
    if (f <= 107500.0 || f > 170000.0) return -100.0;
    if (f <= 124000.0) return 15.0 + (k - 107.5) * 15.0 / 16.5;
    if (f <= 152500.0)
        return 30.0 + (k - 124.0) * 10.0 / 28.5 + (f >= 141500.0 ? (k - 141.5) * 0.45 / 11.0 : 0.0);
    return 40.45;
}

// The worst excess over the mask (dB; negative: inside) of the composite
// x[from, to) at 192 kHz.
double worstExcessDb(const std::vector<float>& x, size_t from, size_t to)
{
    // x4 interpolation: a Kaiser-windowed sinc of 64 taps per phase; the
    // value at n + p / 4 is the sum of x[n + k] h_p[k].
    constexpr int kTaps = 64;
    constexpr int kCentre = kTaps / 2;
    double h[4][kTaps];
    for (int p = 0; p < 4; ++p) {
        for (int k = 0; k < kTaps; ++k) {
            const double t = p / 4.0 - (k - kCentre);
            const double sinc = t == 0.0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
            const double u = t / (kCentre + 1);
            h[p][k] = sinc * std::cyl_bessel_i(0.0, 8.0 * std::sqrt(std::max(0.0, 1.0 - u * u))) /
                      std::cyl_bessel_i(0.0, 8.0);
        }
    }
    const size_t count = to - from;
    std::vector<double> rf(4 * count);
    double phase = 0.0;
    for (size_t n = 0; n < count; ++n) {
        for (int p = 0; p < 4; ++p) {
            double v = 0.0;
            for (int k = 0; k < kTaps; ++k) {
                const int64_t j = static_cast<int64_t>(from + n) + k - kCentre;
                if (j >= 0 && j < static_cast<int64_t>(x.size())) v += x[j] * h[p][k];
            }
            const double deviation = 75000.0 * v / 32767.0;
            rf[4 * n + p] = std::sin(phase);
            phase = std::fmod(phase + 2.0 * M_PI * (192000.0 - deviation) / kRf, 2.0 * M_PI);
        }
    }
    // 256-point Gaussian windows (width 1 / 4.6 of the half length), bins
    // of 3 kHz, the carrier in bin 64.
    std::vector<double> window(256);
    double sum = 0.0;
    for (int i = 0; i < 256; ++i) {
        const double u = (i - 127.5) / (127.5 / 4.6);
        window[i] = std::exp(-0.5 * u * u);
        sum += window[i];
    }
    std::vector<int> bins;
    std::vector<double> allowed;
    for (int k = 0; k < 128; ++k) {
        const double l = maskDb(std::fabs(k - 64) * 3000.0);
        if (l < 0.0) continue;
        bins.push_back(k);
        allowed.push_back(0.5 * sum * std::pow(10.0, -l / 20.0));
    }
    std::vector<double> c(256), s(256), v(256);
    for (int i = 0; i < 256; ++i) {
        c[i] = std::cos(2.0 * M_PI * i / 256.0);
        s[i] = std::sin(2.0 * M_PI * i / 256.0);
    }
    double worst = -100.0;
    for (size_t r = 0; r + 256 <= rf.size(); r += 48) {
        for (int i = 0; i < 256; ++i) v[i] = rf[r + i] * window[i];
        for (size_t b = 0; b < bins.size(); ++b) {
            double re = 0.0;
            double im = 0.0;
            for (int i = 0; i < 256; ++i) {
                const int t = (bins[b] * i) & 255;
                re += v[i] * c[t];
                im -= v[i] * s[t];
            }
            worst = std::max(worst, 20.0 * std::log10(std::hypot(re, im) / allowed[b] + 1e-30));
        }
    }
    return worst;
}

struct ProgramRun {
    std::vector<float> composite;
    std::vector<float> output;
};

// The program on `music` with the settings file's switches: `strict` sets
// the FM path's strict post filter (the RF limiter of the final composite),
// `rfLimiter` the RF bandwidth limiter itself (the lane clipper's mask
// passes and the FM path).
ProgramRun runProgram(const std::vector<float>& music, bool strict, int32_t lanes, bool composite = true,
                      bool rfLimiter = true, bool rds = true, const std::string& compositeLines = "",
                      float* extraDrive = nullptr)
{
    MpxRig rig(lanes);
    const std::string file = "composite-fm-path.vnx";
    const std::string text =
        std::string("[Clipper]\nExtra loudness - Enabled=1\n") +
        "[Composite Clipper]\nUse composite clipping=" + (composite ? "1" : "0") + "\n" + compositeLines +
        "[FM Transmitter]\nExtra loudness - Zezararoze enabled=" + (rfLimiter ? "1" : "0") + "\n" +
        "Extra loudness - Zezararoze - Strict post filter=" + (strict ? "1" : "0") + "\n";
    driver_test::writeFile(file, driver_test::Bytes(text.begin(), text.end()));
    EXPECT_EQ(loadProcessorSettings(rig.model, file.c_str(), 0, false), 1);
    rig.model->services().setParametersFromSettings(*rig.model->parSet());
    std::remove(file.c_str());
    EXPECT_EQ(rig.p->sw.zezararoze, rfLimiter ? 1 : 0);
    EXPECT_EQ(rig.p->sw.compositeClipping, composite ? 1 : 0);
    EXPECT_EQ(rig.settings->laneClipper.strictPostFilter, strict ? 1 : 0);
    if (extraDrive) *extraDrive = rig.settings->laneClipper.compositeExtraDrive;
    // The FM output itself as the FM tests set it (the load leaves the
    // record's FM block to its defaults).
    FmOutputSettings& fm = rig.settings->fm;
    fm.enabled = 1;
    fm.stereoEncoder = 1;
    fm.rdsEncoder = rds ? 1 : 0;
    fm.rds2Encoder = rds ? 1 : 0;
    fm.preemphasisOn = 0;
    fm.pilotLevel = 9.0f;
    fm.rdsLevel = 4.5f;
    ProgramRun run;
    const int64_t frames = static_cast<int64_t>(music.size() / 2);
    rig.run(
        [&](int64_t t, float* l, float* r) {
            *l = music[2 * t];
            *r = music[2 * t + 1];
        },
        frames, &run.output);
    rig.finish();
    run.composite = rings.ring[0][0];
    return run;
}

// One music file at 192 kHz, `seconds` long (repeated as needed), at
// +12 dB (four times as loud, clamped to full scale).
std::vector<float> loudMusicAt192k(const char* name, double seconds)
{
    const std::vector<float> file = readStereoWave(std::string(VELORIN_TEST_DATA) + "/" + name);
    std::vector<float> part;
    const size_t wanted = static_cast<size_t>(2.0 * seconds * 44100.0);
    while (part.size() < wanted && !file.empty()) part.insert(part.end(), file.begin(), file.end());
    part.resize(wanted);
    std::vector<float> music = resampleStereo(part, 44100, 192000);
    for (float& v : music) v = std::clamp(4.0f * v, -32767.0f, 32767.0f);
    return music;
}

double peakPercent(const std::vector<float>& x, size_t from, size_t to)
{
    double peak = 0.0;
    for (size_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(static_cast<double>(x[i])));
    return 100.0 * peak / kFullScale;
}

}  // namespace

// Loud music (+12 dB) with the composite clipping, the RF limiter and its
// strict post filter: the final composite (pilot and RDS included) stays at
// or under full deviation and inside the mask, within 1 dB of this test's
// measurement (its windows and bins are not the limiter's own: over nine
// neighbouring inputs, 1.25 to 2 s of the music at gains 1.8 to 2.2, the
// worst excess it reads is 0.25 to 0.72 dB, and moves by a few hundredths
// of a dB with the rounding of the FFT plans); with the RF limiter off the
// same music leaves the mask by about 9 dB.
TEST(CompositeFmPathProgram, LoudMusicStaysInsideTheRfMaskWithTheLimiter)
{
    std::vector<float> music = musicAt192k(1.5);
    for (float& v : music) v = std::clamp(2.0f * v, -32767.0f, 32767.0f);  // 2 x 2: +12 dB
    const ProgramRun on = runProgram(music, true, 4);
    const ProgramRun off = runProgram(music, true, 4, true, false);
    const size_t from = static_cast<size_t>(0.5 * kRate);
    const size_t to = std::min(on.composite.size(), off.composite.size());
    ASSERT_GT(to, from + static_cast<size_t>(kRate));
    const double withLimiter = worstExcessDb(on.composite, from, to);
    const double without = worstExcessDb(off.composite, from, to);
    const double peak = peakPercent(on.composite, from, to);
    RecordProperty("rf_excess_db_limiter", std::to_string(withLimiter));
    RecordProperty("rf_excess_db_no_limiter", std::to_string(without));
    RecordProperty("peak_deviation_percent_limiter", std::to_string(peak));
    RecordProperty("peak_deviation_percent_no_limiter", std::to_string(peakPercent(off.composite, from, to)));
    EXPECT_LE(withLimiter, 1.0);
    EXPECT_LE(peak, 100.0);
    EXPECT_GT(without, 6.0);

    // Two runs give the same bytes.
    const ProgramRun again = runProgram(music, true, 4);
    ASSERT_EQ(again.composite.size(), on.composite.size());
    EXPECT_TRUE(again.composite == on.composite);
    EXPECT_TRUE(again.output == on.output);
}

// The lane clipper's composite clipping on the same loud music, with the FM
// path's limiter: the peak deviation of the final composite (pilot and RDS
// included) stays at or under full deviation, where without the composite
// clipping the last safety has to hold it, and the RF excess over the mask
// falls with it.
TEST(CompositeFmPathProgram, TheCompositeClippingHoldsThePeakDeviation)
{
    std::vector<float> music = musicAt192k(1.5);
    for (float& v : music) v = std::clamp(2.0f * v, -32767.0f, 32767.0f);
    const ProgramRun on = runProgram(music, true, 4, true);
    const ProgramRun off = runProgram(music, true, 4, false);
    const size_t from = static_cast<size_t>(0.5 * kRate);
    const size_t to = std::min(on.composite.size(), off.composite.size());
    ASSERT_GT(to, from + static_cast<size_t>(kRate));
    const double peakOn = peakPercent(on.composite, from, to);
    const double peakOff = peakPercent(off.composite, from, to);
    const double excessOn = worstExcessDb(on.composite, from, to);
    const double excessOff = worstExcessDb(off.composite, from, to);
    RecordProperty("peak_deviation_percent_composite", std::to_string(peakOn));
    RecordProperty("peak_deviation_percent_no_composite", std::to_string(peakOff));
    RecordProperty("rf_excess_db_composite", std::to_string(excessOn));
    RecordProperty("rf_excess_db_no_composite", std::to_string(excessOff));
    // Without the composite clipping the multiplex runs into full deviation,
    // where the collect step's last safety holds it.
    EXPECT_GT(peakOff, 99.9);
    EXPECT_LE(peakOn, 100.0);
    EXPECT_LT(excessOn, excessOff - 3.0);
}

// Long loud music (+12 dB), each file with and without RDS: the final
// composite as the collect step hands it out, pilot and RDS included,
// never passes full deviation once the limiter has settled.
TEST(CompositeFmPathProgram, TheFinalCompositeWithPilotAndRdsStaysAtFullDeviation)
{
    struct Case {
        const char* file;
        bool rds;
    };
    for (const Case& c : {Case{"music-a.wav", true}, Case{"music-a.wav", false}, Case{"music-b.wav", true},
                          Case{"music-b.wav", false}}) {
        SCOPED_TRACE(std::string(c.file) + (c.rds ? " with RDS" : " without RDS"));
        const ProgramRun run = runProgram(loudMusicAt192k(c.file, 10.0), true, 4, true, true, c.rds);
        const size_t from = static_cast<size_t>(0.5 * kRate);
        ASSERT_GT(run.composite.size(), from + static_cast<size_t>(8.0 * kRate));
        const double peak = peakPercent(run.composite, from, run.composite.size());
        RecordProperty(std::string("peak_") + c.file + (c.rds ? "_rds" : "_no_rds"), std::to_string(peak));
        EXPECT_LE(peak, 100.0);
    }
}

// The composite clipping's extra drive ("Extra drive"): 1.2 drives the
// programme harder into the composite clipper, a denser composite (more
// power) at the same peak deviation; 1 is the same bytes as no line.
TEST(CompositeFmPathProgram, TheExtraDriveMakesTheCompositeDenser)
{
    std::vector<float> music = musicAt192k(1.0);
    for (float& v : music) v = std::clamp(2.0f * v, -32767.0f, 32767.0f);
    float drive = 0.0f;
    const ProgramRun absent = runProgram(music, true, 4, true, true, true, "", &drive);
    EXPECT_EQ(drive, 1.0f);
    const ProgramRun unity = runProgram(music, true, 4, true, true, true,
                                        "Compposite clipping - Extra loudness=1\n", &drive);
    EXPECT_EQ(drive, 1.0f);
    const ProgramRun driven = runProgram(music, true, 4, true, true, true,
                                         "Compposite clipping - Extra loudness=1.2\n", &drive);
    EXPECT_FLOAT_EQ(drive, 1.2f);
    EXPECT_TRUE(unity.composite == absent.composite);
    EXPECT_TRUE(unity.output == absent.output);
    const size_t from = static_cast<size_t>(0.5 * kRate);
    const size_t to = std::min(driven.composite.size(), absent.composite.size());
    ASSERT_GT(to, from + static_cast<size_t>(kRate));
    auto rms = [&](const std::vector<float>& x) {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
        return std::sqrt(sum / static_cast<double>(to - from));
    };
    const double gainDb = 20.0 * std::log10(rms(driven.composite) / rms(absent.composite));
    RecordProperty("composite_rms_gain_db", std::to_string(gainDb));
    RecordProperty("peak_deviation_percent_driven", std::to_string(peakPercent(driven.composite, from, to)));
    EXPECT_GT(gainDb, 0.3);
    EXPECT_LE(peakPercent(driven.composite, from, to), 100.0);
}

// A quiet programme never reaches the mask: the limiter leaves it alone
// (the same output with the strict post filter on and off).
TEST(CompositeFmPathProgram, AQuietProgrammeIsUnchangedByTheLimiter)
{
    std::vector<float> music = musicAt192k(0.75);
    for (float& v : music) v *= 0.1f;
    const ProgramRun on = runProgram(music, true, 1);
    const ProgramRun off = runProgram(music, false, 1);
    ASSERT_EQ(on.output.size(), off.output.size());
    double worst = 0.0;
    for (size_t i = 0; i < on.output.size(); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(on.output[i]) - off.output[i]) / 32768.0);
    EXPECT_LE(worst, 1e-6);
}

}  // namespace velorin
