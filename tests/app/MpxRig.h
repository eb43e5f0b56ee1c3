// The whole program as an FM multiplex source at 192 kHz: a built
// application with FM, stereo, RDS and RDS2 on (emphasis off), fed sample by
// sample, its composite output rings captured by the collect step's tap;
// the music of the test files at 192 kHz; and the tests' own references to
// measure it: a pilot-locked carrier demodulator and an RDS demodulator
// (biphase and differential decoding) that returns a stream's bits.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Processor.h"
#include "app/StaticSetup.h"
#include "chain/ProcessorSettings.h"
#include "engine/FrameWork.h"
#include "engine/ProcessorTeardown.h"
#include "fm/FmTestSupport.h"
#include "fm/RdsGenerator.h"
#include "model/Model.h"
#include "support/MusicFiles.h"

namespace velorin {

namespace mpxtest {

using namespace fmtest;

constexpr float kRate = 192000.0f;
constexpr double kFullScale = 32767.0;
constexpr double kReferenceRms = 5869.85;  // 0 dBr of BS.412
constexpr double kPilotHz = 19000.0;

// The composite rings as the collect step hands them out. The reserved
// names are the loop variables of the copy constructor clang writes for the
// array member:
// NOLINTNEXTLINE(bugprone-reserved-identifier)
struct Rings {
    std::vector<float> ring[2][2];  // ring 0 and 1, channels 0 and 1
    float rate = 0.0f;
};
inline Rings rings;

inline void tapRings(int32_t ring, const float* frames, int32_t count, float rate)
{
    for (int32_t i = 0; i < count; ++i) {
        rings.ring[ring][0].push_back(frames[2 * i]);
        rings.ring[ring][1].push_back(frames[2 * i + 1]);
    }
    rings.rate = rate;
}

using Signal = std::function<void(int64_t t, float* left, float* right)>;

// A built application with the FM output on; the RDS data are the PRBS,
// or with `prbs` off the application's own RDS encoder.
class MpxRig {
public:
    explicit MpxRig(int32_t lanes, bool prbs = true)
    {
        rings = Rings();
        initProcessing();
        model = new Model();
        createApplication(model, ApplicationOptions());
        p = model->processor();
        settings = p->settings;
        p->stagedLaneCount[0] = lanes;
        p->copyStagedSettings();
        FmOutputSettings& fm = settings->fm;
        fm.enabled = 1;
        fm.stereoEncoder = 1;
        fm.rdsEncoder = 1;
        fm.rds2Encoder = 1;
        fm.preemphasisOn = 0;
        fm.pilotLevel = 9.0f;
        fm.rdsLevel = 4.5f;
        if (prbs) p->rdsGenerator->setBitSource(&bits);
        FrameWork::compositeTap = tapRings;
    }
    ~MpxRig()
    {
        FrameWork::compositeTap = nullptr;
        model->stop();
        delete model;
        shutdownProcessing();
    }
    MpxRig(const MpxRig&) = delete;
    MpxRig& operator=(const MpxRig&) = delete;

    // Frames t0 .. t0 + count - 1 of the signal through the processor; the
    // program output is appended to output when given.
    void run(const Signal& signal, int64_t count, std::vector<float>* output = nullptr)
    {
        p->updateRequest.store(1);
        for (int64_t t = next; t < next + count; ++t) {
            float left = 0.0f;
            float right = 0.0f;
            signal(t, &left, &right);
            p->processSample(left, 0, kRate);
            p->processSample(right, 1, kRate);
            if (output) {
                output->push_back(left);
                output->push_back(right);
            }
        }
        next += count;
    }

    // Stops the lanes and the collect thread: from here on the captured
    // rings stay as they are (the processor's objects live on).
    void finish() { stopFramePath(p->framework); }

    Model* model = nullptr;
    Processor* p = nullptr;
    ProcessorSettings* settings = nullptr;
    PrbsSource bits;
    int64_t next = 0;
};

inline void silence(int64_t, float* l, float* r)
{
    *l = *r = 0.0f;
}

// Music of both files at 192 kHz, a then b, each `seconds` long (the files
// repeated as needed), twice as loud.
inline std::vector<float> musicAt192k(double seconds)
{
    std::vector<float> all;
    for (const char* name : {"music-a.wav", "music-b.wav"}) {
        const std::vector<float> file = readStereoWave(std::string(VELORIN_TEST_DATA) + "/" + name);
        std::vector<float> part;
        const size_t wanted = static_cast<size_t>(2.0 * seconds * 44100.0);
        while (part.size() < wanted && !file.empty()) part.insert(part.end(), file.begin(), file.end());
        part.resize(wanted);
        const std::vector<float> up = resampleStereo(part, 44100, 192000);
        all.insert(all.end(), up.begin(), up.end());
    }
    for (float& v : all) v = std::clamp(2.0f * v, -32767.0f, 32767.0f);
    return all;
}

// ---- The test's references ----

// Blackman-windowed sinc low-pass taps with unity gain at DC.
inline std::vector<double> lowPassTaps(double cutoffHz, int32_t taps, double rate = kRate)
{
    std::vector<double> h(taps);
    double sum = 0.0;
    const double fc = cutoffHz / rate;
    for (int32_t k = 0; k < taps; ++k) {
        const double x = k - (taps - 1) / 2.0;
        const double s = x == 0.0 ? 2.0 * fc : std::sin(kTwoPi * fc * x) / (M_PI * x);
        const double w = 0.42 - 0.5 * std::cos(kTwoPi * k / (taps - 1)) +
                         0.08 * std::cos(2 * kTwoPi * k / (taps - 1));
        h[k] = s * w;
        sum += h[k];
    }
    for (double& v : h) v /= sum;
    return h;
}

// x times 2 sin (or cos) of `harmonic` times the pilot phase, low-passed:
// the in-phase (quadrature) baseband of a carrier locked to the pilot.
// Sample j of the result belongs to x[from + j + delay], delay = taps / 2.
inline std::vector<double> demodulate(const std::vector<float>& x, size_t from, size_t count,
                                      double pilotPhase, double harmonic, bool cosine,
                                      const std::vector<double>& h, double rate = kRate)
{
    std::vector<double> product(count);
    for (size_t i = 0; i < count; ++i) {
        const double theta = harmonic *
                             (kTwoPi * kPilotHz * static_cast<double>(from + i) / rate + pilotPhase);
        product[i] = 2.0 * x[from + i] * (cosine ? std::cos(theta) : std::sin(theta));
    }
    const size_t taps = h.size();
    std::vector<double> out(count - taps + 1);
    for (size_t j = 0; j < out.size(); ++j) {
        double s = 0.0;
        for (size_t k = 0; k < taps; ++k) s += h[k] * product[j + k];
        out[j] = s;
    }
    return out;
}

// The main RDS stream's bits (at the composite rate `rate`), demodulated
// from 57 kHz at three times the pilot phase and decoded: each bit period correlated with one sine period
// (biphase), at the bit timing with the largest correlation; the symbol
// signs differentially decoded.
// A carrier at another multiple of the pilot (the RDS2 streams) is locked to
// the pilot's phase only up to a multiple of its own quarter period: given a
// harmonic, the carrier's phase is found from the in-phase and quadrature
// products (the long axis of the two-point constellation).
inline std::vector<uint8_t> decodeRds(const std::vector<float>& x, size_t from, size_t count,
                                      double pilotPhase, double harmonic = 3.0, double rate = kRate)
{
    const std::vector<double> h = lowPassTaps(3000.0, 255, rate);
    std::vector<double> b = demodulate(x, from, count, pilotPhase, harmonic, false, h, rate);
    if (harmonic != 3.0) {
        const std::vector<double> q = demodulate(x, from, count, pilotPhase, harmonic, true, h, rate);
        double iq = 0.0;
        double spread = 0.0;
        for (size_t k = 0; k < b.size(); ++k) {
            iq += b[k] * q[k];
            spread += b[k] * b[k] - q[k] * q[k];
        }
        const double psi = 0.5 * std::atan2(2.0 * iq, spread);
        for (size_t k = 0; k < b.size(); ++k) b[k] = b[k] * std::cos(psi) + q[k] * std::sin(psi);
    }
    const double period = 16.0 * rate / kPilotHz;  // 161.68 samples at 192 kHz
    const int32_t p = static_cast<int32_t>(std::lround(period));
    int64_t bits = static_cast<int64_t>((b.size() - 2 * p) / period);
    auto symbols = [&](double offset, std::vector<double>* out) {
        double energy = 0.0;
        for (int64_t k = 0; k < bits; ++k) {
            const int64_t start = static_cast<int64_t>(std::lround(offset + k * period));
            double c = 0.0;
            for (int32_t j = 0; j < p; ++j) c += b[start + j] * std::sin(kTwoPi * j / period);
            energy += std::fabs(c);
            if (out) out->push_back(c);
        }
        return energy;
    };
    // The bit timing from the first thousand bits.
    const int64_t allBits = bits;
    bits = std::min<int64_t>(allBits, 1000);
    double best = 0.0;
    double bestOffset = 0.0;
    for (int32_t offset = 0; offset < p; ++offset) {
        const double e = symbols(offset, nullptr);
        if (e > best) {
            best = e;
            bestOffset = offset;
        }
    }
    bits = allBits;
    std::vector<double> c;
    symbols(bestOffset, &c);
    std::vector<uint8_t> decoded;
    for (size_t k = 1; k < c.size(); ++k) decoded.push_back((c[k] > 0.0) != (c[k - 1] > 0.0) ? 1 : 0);
    return decoded;
}

}  // namespace mpxtest

}  // namespace velorin
