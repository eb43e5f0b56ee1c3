// BS.412's "Multiply 30.0 sec by" through the program, with the power
// limiter engaged (the FM output on, the music driven 4 dB): 45 s of
// music-a and music-b looped, 20 dB down from 31 s on. The 30-second
// window's weighted level can lead the predicted level only once the window
// has (nearly) filled, and after the step, when it holds the louder past
// that the shorter windows have left. So a multiplier of 0.97 or 0.5 in
// place of the exported 0.881 leaves every output sample of the first 25 s
// as it is, and after the step the larger one lowers the multiplex power
// (the gain rises more slowly back) and the smaller one raises it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "app/DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr size_t kRate = 44100;
constexpr size_t kSeconds = 45;
constexpr size_t kStepSecond = 31;
constexpr const char* kInput = "bs412-window-music.wav";

const std::string kLimiter =
    "[Common]\nExtra loudness - Enabled=0\n"
    "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\nRDS encoder enabled=1\nPre-emphasize=0\n"
    "[BS412]\nEnabled=1\nInput amplification=1.584893192\nTarget maximum level (dB)=0\n";

const Bytes& outputOf(const std::string& multiplier)
{
    static SettingsRuns runs("bs412-window-");
    static std::once_flag once;
    std::call_once(once, [] {
        const size_t piece = 14 * kRate;
        const std::vector<double> a = testFileExcerpt("music-a.wav", piece);
        const std::vector<double> b = testFileExcerpt("music-b.wav", piece);
        ASSERT_EQ(a.size(), 2 * piece);
        ASSERT_EQ(b.size(), 2 * piece);
        std::vector<double> x(2 * kSeconds * kRate);
        for (size_t i = 0; i < x.size(); ++i) {
            const size_t at = i % (4 * piece);
            x[i] = (at < 2 * piece ? a[at] : b[at - 2 * piece]) * (i < 2 * kStepSecond * kRate ? 1.0 : 0.1);
        }
        writeFile(kInput, makeWave(encodeSamples(x, 32, true), 32, true, false).whole());
    });
    return runs.output(kLimiter + (multiplier.empty() ? "" : "Multiply 30.0 sec by=" + multiplier + "\n"),
                       kInput);
}

std::vector<double> samples(const Bytes& wav)
{
    const size_t head = makeWave({}, 32, true, false).head.size();
    return wav.size() > head ? decodeSamples(wav, head, (wav.size() - head) / 4, 32, true)
                             : std::vector<double>{};
}

// The second of the first sample pair that differs, or -1.
double firstDifference(const std::vector<double>& x, const std::vector<double>& y)
{
    for (size_t i = 0; i < std::min(x.size(), y.size()); ++i)
        if (x[i] != y[i]) return static_cast<double>(i / 2) / kRate;
    return -1.0;
}

// The multiplex power (mid squared plus half the side squared) over
// [from, to) seconds, in dB.
double mpxPowerDb(const std::vector<double>& y, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t t = from * kRate; t < to * kRate && 2 * t + 1 < y.size(); ++t) {
        const double mid = 0.5 * (y[2 * t] + y[2 * t + 1]);
        const double side = 0.5 * (y[2 * t] - y[2 * t + 1]);
        sum += mid * mid + 0.5 * side * side;
    }
    return 10.0 * std::log10(sum + 1e-30);
}

}  // namespace

TEST(Bs412WindowMultiplierProgram, ThirtySecondMultiplierActsOnceItsWindowHasFilled)
{
    const std::vector<std::string> multipliers = {"", "0.97", "0.5"};
    runSideBySide(multipliers.size(), [&](size_t i) { outputOf(multipliers[i]); });
    const std::vector<double> factory = samples(outputOf(""));
    ASSERT_EQ(factory.size(), 2 * kSeconds * kRate);
    const std::vector<double> larger = samples(outputOf("0.97"));
    const std::vector<double> smaller = samples(outputOf("0.5"));
    for (const std::vector<double>* y : {&larger, &smaller}) {
        const double first = firstDifference(factory, *y);
        EXPECT_GT(first, 25.0) << "the 30-second window led before it could fill";
    }
    const double base = mpxPowerDb(factory, kSeconds - 10, kSeconds);
    EXPECT_LT(mpxPowerDb(larger, kSeconds - 10, kSeconds), base - 0.01);
    EXPECT_GT(mpxPowerDb(smaller, kSeconds - 10, kSeconds), base + 0.01);
}

}  // namespace velorin
