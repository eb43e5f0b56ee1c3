// The AM output's "Pre-emphasize output" through the program on music: with
// the AM pre-emphasis on, the output leaves pre-emphasised by the NRSC
// modified 75 us curve. Each row runs music-a.wav with a settings file and
// measures, with a windowed FFT of the test's own, a band level of the
// output against a reference run that differs in the one switch; the
// expected rise comes from the curve's own formula, evaluated here.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "support/ProgramSpectrum.h"

namespace velorin {

namespace {

using namespace program_spectrum;

// The NRSC curve in dB at f Hz: a 75 us rise, levelled off by an 18.293 us
// term towards 75 / 18.293.
double nrscDb(double hz)
{
    const auto term = [hz](double tauUs) {
        const double w = 2.0 * std::numbers::pi * tauUs * 1e-6 * hz;
        return 1.0 + w * w;
    };
    return 10.0 * std::log10(term(75.0) / term(18.293));
}

// Within 0.3 dB of the curve at the band's geometric centre.
Range nearCurve(Band band)
{
    const double db = nrscDb(std::sqrt(band.low * band.high));
    return {db - 0.3, db + 0.3};
}

const std::string kAm = "[Common]\nExtra loudness - Enabled=1\n[AM Transmitter]\nAM Enabled=1\n";
const std::string kAmPreemphasis = kAm + "AM modified 75us Pre-emphasis=1\n";
const std::string kOutputSwitch = "Pre-emphasized AM output=1\n";

}  // namespace

TEST(AmOutputProgram, PreEmphasizedOutputRaisesTheHighsByTheAmCurveWithTheAmPreemphasisOnly)
{
    const std::string on = kAmPreemphasis + kOutputSwitch;
    std::vector<Row> rows;
    // Inside the AM low-pass (4500 Hz): the curve's 75 us part.
    for (const Band band :
         {Band{150, 300}, Band{900, 1100}, Band{1800, 2200}, Band{2700, 3300}, Band{3600, 4200}})
        rows.push_back({"inside the AM band", on, kAmPreemphasis, band, nearCurve(band)});
    // Without the AM low-pass the highs show the level-off: about 10 dB at
    // 10 kHz, where 75 us alone would give 13.7 dB.
    const std::string wide = "AM lowpass enabled=0\n";
    for (const Band band : {Band{6000, 7000}, Band{9000, 11000}})
        rows.push_back(
            {"the level-off above the AM band", on + wide, kAmPreemphasis + wide, band, nearCurve(band)});
    // The switch is greyed without the AM pre-emphasis and does nothing
    // there; without the AM output (FM off, AM off) it does nothing either.
    const std::string noAm = "[Common]\nExtra loudness - Enabled=1\n[AM Transmitter]\n"
                             "AM modified 75us Pre-emphasis=1\n";
    rows.push_back(
        {"AM output, its pre-emphasis off", kAm + kOutputSwitch, kAm, {3000, 4000}, {-0.001, 0.001}});
    rows.push_back({"no AM output", noAm + kOutputSwitch, noAm, {3000, 4000}, {-0.001, 0.001}});
    expectRows(rows, "am-preemphasis-output");
}

}  // namespace velorin
