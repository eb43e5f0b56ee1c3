// "Auto-detect and fix phase inversion" and its sensitivity through the
// program, on ten seconds of the mid of music-a.wav with the second channel
// turned against the first: wholly inverted, inverted 4 dB down (a level
// difference, whose measured phase offset lies between the sensitivities
// 126 and 155 degrees), or turned by 165 degrees (a phase offset, made in the
// test on the whole excerpt's spectrum). The output's channel correlation,
// measured in the test, shows the fix: it stays negative over the first four
// seconds (the trigger time is five) and turns positive once the fix has
// flipped the second channel; a sensitivity the material stays below leaves
// it negative.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "app/DriverTestSupport.h"
#include "support/RadixTwoFft.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr size_t kRate = 44100;
constexpr size_t kFrames = 10 * kRate;

using Complex = std::complex<double>;

// x with every frequency's phase moved by `degrees`.
std::vector<double> turned(const std::vector<double>& x, double degrees)
{
    size_t n = 1;
    while (n < x.size()) n <<= 1;
    std::vector<Complex> a(n);
    for (size_t i = 0; i < x.size(); ++i) a[i] = x[i];
    radixTwoTransform(a, -1);
    const Complex up = std::polar(1.0, degrees * M_PI / 180.0);
    for (size_t k = 1; k < n / 2; ++k) {
        a[k] *= up;
        a[n - k] *= std::conj(up);
    }
    a[0] *= up.real();
    a[n / 2] *= up.real();
    radixTwoTransform(a, 1);
    std::vector<double> y(x.size());
    for (size_t i = 0; i < y.size(); ++i) y[i] = a[i].real() / static_cast<double>(n);
    return y;
}

enum class Form { Inverted, InvertedQuieter, Turned165 };

const char* formName(Form f)
{
    return f == Form::Inverted          ? "inverted"
           : f == Form::InvertedQuieter ? "inverted 4 dB down"
                                        : "turned 165 deg";
}

// The input file of a form: the music's mid at 0.7 on the left, the
// second channel from it.
std::string inputOf(Form form)
{
    static std::once_flag once[3];
    const std::string path = std::string("phase-fix-") + std::to_string(static_cast<int>(form)) + ".wav";
    std::call_once(once[static_cast<int>(form)], [&] {
        const std::vector<double> music = musicExcerpt(kFrames);
        ASSERT_EQ(music.size(), 2 * kFrames);
        std::vector<double> mid(kFrames);
        for (size_t t = 0; t < kFrames; ++t) mid[t] = 0.35 * (music[2 * t] + music[2 * t + 1]);
        const std::vector<double> second = form == Form::Turned165 ? turned(mid, 165.0) : mid;
        const double gain = form == Form::InvertedQuieter ? -std::pow(10.0, -4.0 / 20.0) : -1.0;
        std::vector<double> x(2 * kFrames);
        for (size_t t = 0; t < kFrames; ++t) {
            x[2 * t] = mid[t];
            x[2 * t + 1] = form == Form::Turned165 ? second[t] : gain * mid[t];
        }
        writeFile(path, makeWave(encodeSamples(x, 32, true), 32, true, false).whole());
    });
    return path;
}

// The correlation of the output's channels over [from, to) seconds.
double correlation(const Bytes& wav, double from, double to)
{
    const size_t head = makeWave({}, 32, true, false).head.size();
    if (wav.size() <= head) return NAN;
    const std::vector<double> y = decodeSamples(wav, head, (wav.size() - head) / 4, 32, true);
    double lr = 0.0, ll = 0.0, rr = 0.0;
    const size_t a = static_cast<size_t>(from * kRate),
                 b = std::min(static_cast<size_t>(to * kRate), y.size() / 2);
    for (size_t t = a; t < b; ++t) {
        lr += y[2 * t] * y[2 * t + 1];
        ll += y[2 * t] * y[2 * t];
        rr += y[2 * t + 1] * y[2 * t + 1];
    }
    return ll > 0.0 && rr > 0.0 ? lr / std::sqrt(ll * rr) : NAN;
}

struct Case {
    Form form;
    bool fixOn;
    int sensitivity;  // degrees; 0 leaves the exported 155
    bool flips;
};

std::string settingsOf(const Case& c)
{
    std::string s = "[Stereo]\nAuto-detect and fix phase inversion=" + std::string(c.fixOn ? "1" : "0") +
                    "\n";
    if (c.sensitivity != 0)
        s += "Auto detect and fix phase inversion - sensitivity=" + std::to_string(c.sensitivity) + "\n";
    return s;
}

}  // namespace

// Whole inversion is fixed at the exported sensitivity and not without the
// fix, nor at 180 degrees (a phase offset never lies above it); on partly
// inverted material the sensitivity decides: 126 degrees flips what 155
// leaves.
TEST(PhaseInversionFixProgram, FlipsTheSecondChannelAfterTheTriggerTimeAsTheSensitivitySays)
{
    const std::vector<Case> cases = {
        {Form::Inverted, true, 0, true},           {Form::Inverted, false, 0, false},
        {Form::Inverted, true, 180, false},        {Form::InvertedQuieter, true, 126, true},
        {Form::InvertedQuieter, true, 155, false}, {Form::Turned165, true, 126, true},
        {Form::Turned165, true, 155, false},
    };
    for (Form f : {Form::Inverted, Form::InvertedQuieter, Form::Turned165}) inputOf(f);
    SettingsRuns runs("phase-fix-run-");
    runSideBySide(cases.size(), [&](size_t i) { runs.output(settingsOf(cases[i]), inputOf(cases[i].form)); });
    for (const Case& c : cases) {
        const Bytes& out = runs.output(settingsOf(c), inputOf(c.form));
        SCOPED_TRACE(std::string(formName(c.form)) + ", " + settingsOf(c));
        const double before = correlation(out, 1.0, 4.0);
        const double after = correlation(out, 6.5, 10.0);
        // The input's correlation: -1 for the inversions, cos 165 deg for the turn.
        EXPECT_LT(before, -0.85);
        if (c.flips)
            EXPECT_GT(after, 0.85);
        else
            EXPECT_LT(after, -0.85);
    }
}

}  // namespace velorin
