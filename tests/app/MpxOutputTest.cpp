// The FM multiplex signal of the whole program: a built application fed at
// 192 kHz with FM, stereo, RDS and RDS2 on (emphasis off unless a test turns
// it on), its composite output rings captured by the collect step's tap and
// measured by the test's own references: the pilot's level and the carriers'
// phases against it, a pilot-referenced stereo decoder, an RDS demodulator
// (57 kHz from three times the pilot phase, biphase and differential
// decoding) that must return the bits of the encoder's data source, the
// BS.412 power against the RMS history, the lane counts, the program output
// and the RF spectrum display.
//
// The music runs last a few seconds in the suite; scripts/mpx-long.sh runs
// them for a minute (VELORIN_MPX_SECONDS).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MpxRig.h"
#include "app/Application.h"
#include "app/Processor.h"
#include "app/StaticSetup.h"
#include "chain/ProcessorSettings.h"
#include "dsp/DisplayHistory.h"
#include "dsp/RfSpectrumMask.h"
#include "dsp/RmsHistory.h"
#include "engine/FrameWork.h"
#include "engine/ProcessorTeardown.h"
#include "fm/FmTestSupport.h"
#include "fm/RdsGenerator.h"
#include "model/Model.h"
#include "support/MusicFiles.h"

namespace velorin {

using namespace fmtest;
using namespace mpxtest;

namespace {

// The phase of a double-sideband carrier at `harmonic` x the pilot phase,
// relative to sin(harmonic x theta); the sign of the modulation is not
// known, so the result is modulo 180 degrees (in -90 .. 90).
double carrierPhaseDegrees(const std::vector<float>& x, size_t from, size_t count, double pilotPhase,
                           double harmonic)
{
    const std::vector<double> h = lowPassTaps(4000.0, 255);
    const std::vector<double> i = demodulate(x, from, count, pilotPhase, harmonic, false, h);
    const std::vector<double> q = demodulate(x, from, count, pilotPhase, harmonic, true, h);
    double iq = 0.0;
    double ii = 0.0;
    for (size_t k = 0; k < i.size(); ++k) {
        iq += i[k] * q[k];
        ii += i[k] * i[k];
    }
    double degrees = std::atan2(iq, ii) * 180.0 / M_PI;
    return std::remainder(degrees, 180.0);
}

// Errors of the decoded bits against the sent ones at the best alignment.
int64_t bitErrors(const std::vector<uint8_t>& decoded, const std::vector<uint8_t>& sent)
{
    int64_t best = static_cast<int64_t>(decoded.size());
    for (size_t shift = 0; shift + decoded.size() <= sent.size(); ++shift) {
        int64_t errors = 0;
        for (size_t k = 0; k < decoded.size() && errors < best; ++k) errors += decoded[k] != sent[shift + k];
        best = std::min(best, errors);
        if (best == 0) break;
    }
    return best;
}

double powerDbr(const std::vector<float>& x, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i) sum += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(sum / static_cast<double>(count)) - decibels(kReferenceRms);
}

// The samples the RMS history holds: whole blocks of 1,024, the newest
// `filled` of them before the partial block at the end.
double historyDbr(const RmsHistory& history, const std::vector<float>& x, size_t from, double* reference)
{
    float fill = 0.0f;
    const double read = history.read(&fill);
    const size_t fed = x.size() - from;
    const size_t blocks = static_cast<size_t>(history.filledBlocks());
    const size_t end = from + fed / RmsHistory::kBlockSamples * RmsHistory::kBlockSamples;
    *reference = powerDbr(x, end - blocks * RmsHistory::kBlockSamples, blocks * RmsHistory::kBlockSamples);
    return decibels(read);
}

}  // namespace

// Music: the pilot's level and phase, the subcarriers' phases, the RDS data
// and the BS.412 power.
TEST(MpxOutput, MusicCarriesPilotSubcarriersAndTheRdsDataLockedToThePilot)
{
    const double seconds = mpxTestSeconds(1.5);
    const std::vector<float> music = musicAt192k(seconds / 2.0);
    MpxRig rig(1);
    const int64_t frames = static_cast<int64_t>(music.size() / 2);
    rig.run(
        [&](int64_t t, float* l, float* r) {
            *l = music[2 * t];
            *r = music[2 * t + 1];
        },
        frames);
    rig.finish();
    const std::vector<float>& x = rings.ring[0][0];
    ASSERT_EQ(rings.rate, kRate);
    ASSERT_GT(x.size(), static_cast<size_t>(0.9 * frames));
    // The carriers over (at most) the first five seconds after the start.
    const size_t from = static_cast<size_t>(0.25 * kRate);
    const size_t count = std::min(x.size() - from - 16384, static_cast<size_t>(5.0 * kRate));

    const Tone pilot = lockIn(x.data() + from, static_cast<int64_t>(count), kPilotHz, kRate, 1,
                              static_cast<int64_t>(from));
    const double pilotDb = decibels(pilot.amplitude / (0.09 * kFullScale));
    const double subcarrierDegrees = carrierPhaseDegrees(x, from, count, pilot.phase, 2.0);
    const double rdsDegrees = carrierPhaseDegrees(x, from, count, pilot.phase, 3.0);
    EXPECT_NEAR(pilotDb, 0.0, 0.05);
    EXPECT_NEAR(subcarrierDegrees, 0.0, 1.0);
    EXPECT_NEAR(rdsDegrees, 0.0, 1.0);
    RecordProperty("pilot_error_db", std::to_string(pilotDb));
    RecordProperty("subcarrier_phase_degrees", std::to_string(subcarrierDegrees));
    RecordProperty("rds_phase_degrees", std::to_string(rdsDegrees));

    // RDS: every bit from 0.1 s on (after the data filters' delay).
    const size_t rdsFrom = static_cast<size_t>(0.1 * kRate);
    const std::vector<uint8_t> decoded = decodeRds(x, rdsFrom, x.size() - rdsFrom - 16384, pilot.phase);
    ASSERT_GT(decoded.size(), static_cast<size_t>(1000 * seconds));
    EXPECT_EQ(bitErrors(decoded, rig.bits.sent[0]), 0);
    RecordProperty("rds_bits_decoded", std::to_string(decoded.size()));
    // The RDS2 streams ran beside it.
    for (int s = 1; s < kRdsStreams; ++s)
        EXPECT_NEAR(static_cast<double>(rig.bits.sent[s].size()),
                    static_cast<double>(rig.bits.sent[0].size()), 2.0);

    // BS.412: the RMS history and the test's sum over the same samples.
    double reference = 0.0;
    const double history = historyDbr(*rig.p->rmsHistory, x, 0, &reference);
    EXPECT_NEAR(history, reference, 0.05);
    RecordProperty("mpx_power_dbr", std::to_string(reference));
    RecordProperty("rms_history_dbr", std::to_string(history));
}

// The pilot alone: its BS.412 power and its RF spectrum.
TEST(MpxOutput, PilotAloneReadsMinusNineDecibelsRelativeAndShowsItsBesselLines)
{
    MpxRig rig(0);
    rig.settings->fm.rdsEncoder = 0;
    rig.run(silence, static_cast<int64_t>(0.5 * kRate));
    // From here on the frames are steady (inline lanes: the collect step
    // has run for every block handed over).
    rig.p->rmsHistory->clear();
    const size_t from = rings.ring[0][0].size();
    rig.run(silence, static_cast<int64_t>(1.0 * kRate));
    rig.finish();
    const std::vector<float>& x = rings.ring[0][0];
    double reference = 0.0;
    const double history = historyDbr(*rig.p->rmsHistory, x, from, &reference);
    EXPECT_NEAR(history, -8.99, 0.02);
    EXPECT_NEAR(reference, -8.99, 0.02);
    RecordProperty("pilot_power_history_dbr", std::to_string(history));
    RecordProperty("pilot_power_sum_dbr", std::to_string(reference));

    // The RF spectrum: carrier and first sidebands of beta = 0.3553.
    const RfSpectrumMask& mask = *rig.p->displayHistory->rfMask();
    ASSERT_GT(mask.frameCount(), 10);
    EXPECT_NEAR(decibels(mask.displayValues()[127]), -0.28, 1.0);
    RecordProperty("rf_carrier_db", std::to_string(decibels(mask.displayValues()[127])));
    for (int32_t side : {-1, 1}) {
        float peak = 0.0f;
        for (int32_t j = 127 + side * 14; j != 127 + side * 18; j += side)
            peak = std::max(peak, mask.displayValues()[j]);
        EXPECT_NEAR(decibels(peak), -15.15, 1.0) << side;
        RecordProperty(side < 0 ? "rf_lower_19k_db" : "rf_upper_19k_db", std::to_string(decibels(peak)));
    }
}

// Tones: a pilot-referenced stereo decoder separates them at the audio's
// share of the multiplex, and the program output carries no pilot.
TEST(MpxOutput, StereoDecoderSeparatesTheChannelsAndTheProgramOutputHasNoPilot)
{
    MpxRig rig(1);
    rig.settings->fm.rdsEncoder = 0;
    const double amplitude = 0.25 * kFullScale;
    std::vector<float> output;
    rig.run(
        [&](int64_t t, float* l, float* r) {
            *l = static_cast<float>(amplitude * std::sin(kTwoPi * 1000.0 * t / kRate));
            *r = static_cast<float>(amplitude * std::sin(kTwoPi * 10000.0 * t / kRate));
        },
        static_cast<int64_t>(1.0 * kRate), &output);
    rig.finish();
    const std::vector<float>& x = rings.ring[0][0];
    const size_t from = static_cast<size_t>(0.25 * kRate);
    const int64_t count = static_cast<int64_t>(0.5 * kRate);
    const Tone pilot = lockIn(x.data() + from, count, kPilotHz, kRate, 1, static_cast<int64_t>(from));
    // left = sum + difference, right = sum - difference, the difference
    // from 2 x sin(2 theta).
    std::vector<float> left(count), right(count);
    for (int64_t i = 0; i < count; ++i) {
        const double theta = kTwoPi * kPilotHz * static_cast<double>(from + i) / kRate + pilot.phase;
        const double sum = x[from + i];
        const double difference = 2.0 * x[from + i] * std::sin(2.0 * theta);
        left[i] = static_cast<float>(sum + difference);
        right[i] = static_cast<float>(sum - difference);
    }
    const double l1 = lockIn(left.data(), count, 1000.0, kRate).amplitude;
    const double r10 = lockIn(right.data(), count, 10000.0, kRate).amplitude;
    const double l10 = lockIn(left.data(), count, 10000.0, kRate).amplitude;
    const double r1 = lockIn(right.data(), count, 1000.0, kRate).amplitude;
    // Each channel at the audio's share of the multiplex: what the pilot
    // leaves of full deviation.
    const double share = 1.0 - 0.01 * rig.settings->fm.pilotLevel;
    EXPECT_NEAR(decibels(l1 / amplitude), decibels(share), 0.1);
    EXPECT_NEAR(decibels(r10 / amplitude), decibels(share), 0.1);
    EXPECT_LE(decibels(r1 / l1), -40.0);
    EXPECT_LE(decibels(l10 / r10), -40.0);
    RecordProperty("separation_1k_db", std::to_string(decibels(l1 / r1)));
    RecordProperty("separation_10k_db", std::to_string(decibels(r10 / l10)));

    // The output file keeps the chain output: no 19 kHz line (below
    // -100 dBFS).
    for (int c = 0; c < 2; ++c) {
        const Tone line = lockIn(output.data() + 2 * from + c, count, kPilotHz, kRate, 2);
        EXPECT_LT(decibels(line.amplitude / 32768.0), -100.0) << c;
    }
}

// RDS alone at its level, and in quadrature with the pilot's third harmonic.
TEST(MpxOutput, RdsLevelAndQuadratureMode)
{
    {
        MpxRig rig(1);
        rig.settings->fm.stereoEncoder = 0;
        rig.settings->fm.rds2Encoder = 0;
        rig.run(silence, static_cast<int64_t>(0.6 * kRate));
        rig.finish();
        const std::vector<float>& x = rings.ring[0][0];
        double peak = 0.0;
        for (size_t i = static_cast<size_t>(0.2 * kRate); i + 16384 < x.size(); ++i)
            peak = std::max(peak, std::fabs(static_cast<double>(x[i])));
        // 4.5 % of full scale: 3.375 kHz of deviation.
        EXPECT_NEAR(peak / kFullScale, 0.045, 0.045 * 0.05);
        RecordProperty("rds_peak_percent", std::to_string(100.0 * peak / kFullScale));
    }
    {
        MpxRig rig(1);
        rig.settings->fm.rdsQuadrature = 1;
        rig.run(silence, static_cast<int64_t>(0.6 * kRate));
        rig.finish();
        const std::vector<float>& x = rings.ring[0][0];
        const size_t from = static_cast<size_t>(0.2 * kRate);
        const size_t count = x.size() - from - 16384;
        const Tone pilot = lockIn(x.data() + from, static_cast<int64_t>(count), kPilotHz, kRate, 1,
                                  static_cast<int64_t>(from));
        // +-90 degrees: the sign of the data is not known.
        EXPECT_NEAR(std::fabs(carrierPhaseDegrees(x, from, count, pilot.phase, 3.0)), 90.0, 1.0);
        EXPECT_EQ(rig.bits.sent[0].empty(), false);
    }
}

// The second ring carries the emphasised composite: +10.36 dB at 10 kHz for
// 50 us and +13.66 dB for 75 us.
TEST(MpxOutput, EmphasisedRingOverThePlainRingAtTenKilohertz)
{
    struct Case {
        int32_t mode;
        double db;
    };
    for (const Case& c : {Case{0, 10.36}, Case{1, 13.66}}) {
        SCOPED_TRACE(c.mode);
        MpxRig rig(1);
        rig.settings->fm.rdsEncoder = 0;
        rig.settings->fm.preemphasisOn = 1;
        rig.settings->outputEmphasis.mode = c.mode;
        rig.run(
            [](int64_t t, float* l, float* r) {
                *l = *r = static_cast<float>(0.05 * kFullScale * std::sin(kTwoPi * 10000.0 * t / kRate));
            },
            static_cast<int64_t>(0.5 * kRate));
        rig.finish();
        const size_t from = static_cast<size_t>(0.2 * kRate);
        const int64_t count = static_cast<int64_t>(0.2 * kRate);
        ASSERT_GE(rings.ring[1][0].size(), from + count);
        const double plain = lockIn(rings.ring[0][0].data() + from, count, 10000.0, kRate).amplitude;
        const double emphasised = lockIn(rings.ring[1][0].data() + from, count, 10000.0, kRate).amplitude;
        EXPECT_NEAR(decibels(emphasised / plain), c.db, 0.1);
        RecordProperty("emphasis_db_mode_" + std::to_string(c.mode),
                       std::to_string(decibels(emphasised / plain)));
    }
}

// The lane count changes nothing in the composite signal but for the
// chain's noise floor against denormals (below 1e-9 of full scale, drawn by
// each lane's thread from its own generator).
TEST(MpxOutput, LaneCountsGiveTheSameComposite)
{
    const std::vector<float> music = musicAt192k(0.4);
    const int64_t frames = static_cast<int64_t>(music.size() / 2);
    std::vector<float> first;
    for (int32_t lanes : {0, 1, 3, 7}) {
        SCOPED_TRACE(lanes);
        std::vector<float> composite;
        {
            MpxRig rig(lanes);
            rig.run(
                [&](int64_t t, float* l, float* r) {
                    *l = music[2 * t];
                    *r = music[2 * t + 1];
                },
                frames);
            rig.finish();
            composite = rings.ring[0][0];
        }
        if (first.empty()) {
            first = composite;
            continue;
        }
        // Whole blocks in the same order: the same samples from the start,
        // as far as both runs collected them.
        const size_t common = std::min(first.size(), composite.size());
        ASSERT_GT(common, static_cast<size_t>(0.5 * frames));
        double worst = 0.0;
        for (size_t i = 0; i < common; ++i)
            worst = std::max(worst, std::fabs(static_cast<double>(first[i]) - composite[i]));
        EXPECT_LT(worst, 1.0 / 16.0);  // a sixteenth of a 16-bit step
        RecordProperty("largest_difference_lanes_" + std::to_string(lanes), std::to_string(worst));
    }
}

}  // namespace velorin
