// The FM transmitter's output switches through build/velorin on music: the
// FM low-pass ("FM lowpass enabled", "FM lowpass frequency") takes the
// highs above its frequency out, and "Output is pre-emphasized" decides
// whether the FM output without stereo or RDS leaves pre-emphasised (50 us)
// or flat. Band powers come from a plain DFT of the input and the output.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DriverTestSupport.h"

namespace velorin {

namespace {

using namespace driver_test;

constexpr double kRate = 44100.0;
constexpr size_t kFrames = 5 * 44100;

// The power of channel 0 of interleaved pairs in [lo, hi) Hz: the sum of
// DFT bin powers every 50 Hz over seconds 1 to 4.
double bandPower(const std::vector<double>& x, double lo, double hi)
{
    const size_t from = static_cast<size_t>(kRate), count = static_cast<size_t>(3 * kRate);
    double total = 0.0;
    for (double f = lo; f < hi; f += 50.0) {
        const double w = 2.0 * M_PI * f / kRate;
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < count; ++i) {
            const double v = x[2 * (from + i)];
            re += v * std::cos(w * static_cast<double>(i));
            im += v * std::sin(w * static_cast<double>(i));
        }
        total += re * re + im * im;
    }
    return total;
}

// The output's band power against the input's, in dB.
double bandGainDb(const std::vector<double>& in, const std::vector<double>& out, double lo, double hi)
{
    return 10.0 * std::log10(bandPower(out, lo, hi) / bandPower(in, lo, hi));
}

class FmOutputProgram : public testing::Test {
protected:
    void SetUp() override
    {
        writeFloatMusicExcerpt(input, kFrames);
        const Bytes wav = readFile(input);
        in = decodeSamples(wav, makeWave({}, 32, true, false).head.size(), 2 * kFrames, 32, true);
    }

    // The output of a run with these FM transmitter lines.
    std::vector<double> run(const std::string& fmLines)
    {
        const std::string text = "[Common]\nExtra loudness - Enabled=1\n[FM Transmitter]\nEnabled=1\n" +
                                 fmLines;
        writeFile(settings, Bytes(text.begin(), text.end()));
        const RunResult r = velorin({input, output, "-s", settings, "-q"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const Bytes wav = readFile(output);
        const size_t head = makeWave({}, 32, true, false).head.size();
        if (wav.size() < head + 8 * kFrames) return {};
        return decodeSamples(wav, head, 2 * kFrames, 32, true);
    }

    const std::string input = "fm-output-in.wav", output = "fm-output-out.wav", settings = "fm-output.vnx";
    std::vector<double> in;
};

}  // namespace

// Stereo on, no pre-emphasis: with the low-pass at 10 kHz the band from 12
// to 15 kHz is clearly lower than with the low-pass off (about 8 dB on these
// seconds: the chain's low-pass path works through the clipper's band
// limits), and the band from 1 to 5 kHz is the same.
TEST_F(FmOutputProgram, LowpassTakesTheHighsAboveItsFrequencyOut)
{
    const std::string common = "Stereo encoder enabled=1\nPre-emphasize=0\n";
    const std::vector<double> off = run(common + "FM lowpass enabled=0\n");
    const std::vector<double> at10k = run(common + "FM lowpass enabled=1\nFM lowpass frequency=10000\n");
    ASSERT_FALSE(off.empty());
    ASSERT_FALSE(at10k.empty());
    const double highs = bandGainDb(in, at10k, 12000.0, 15000.0) - bandGainDb(in, off, 12000.0, 15000.0);
    const double mids = bandGainDb(in, at10k, 1000.0, 5000.0) - bandGainDb(in, off, 1000.0, 5000.0);
    EXPECT_LT(highs, -5.0);
    EXPECT_NEAR(mids, 0.0, 0.5);
    RecordProperty("highs_db", std::to_string(highs));
}

// FM alone with 50 us pre-emphasis: pre-emphasised, 12 to 15 kHz rises
// against 1 to 2 kHz by about the emphasis (+12 dB at 13.5 kHz against
// +0.5 dB at 1.5 kHz, less what the limiting takes); flat, it stays within
// 2 dB of the input's balance.
TEST_F(FmOutputProgram, OutputIsPreEmphasizedOnlyWhenItSaysSo)
{
    const std::string common = "Pre-emphasize=1\nPre-emphasis time=50\n";
    const std::vector<double> emphasised = run(common + "Output is pre-emphasized=1\n");
    const std::vector<double> flat = run(common + "Output is pre-emphasized=0\n");
    ASSERT_FALSE(emphasised.empty());
    ASSERT_FALSE(flat.empty());
    const auto tilt = [this](const std::vector<double>& out) {
        return bandGainDb(in, out, 12000.0, 15000.0) - bandGainDb(in, out, 1000.0, 2000.0);
    };
    EXPECT_GT(tilt(emphasised), 8.0);
    EXPECT_NEAR(tilt(flat), 0.0, 2.0);
    RecordProperty("emphasised_tilt_db", std::to_string(tilt(emphasised)));
    RecordProperty("flat_tilt_db", std::to_string(tilt(flat)));
}

}  // namespace velorin
