// The program run on the first seconds of music-a.wav with a settings file,
// and band levels of its output by a windowed FFT of the test's own: for the
// tests that hold a control to the change its caption promises.
#pragma once

#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/DriverTestSupport.h"
#include "tests/support/RadixTwoFft.h"

namespace velorin::program_spectrum {

constexpr double kRate = 44100.0;

// The output of `settings` on the first `frames` frames of music-a.wav (as
// 32-bit float), its two channels summed, full scale 1; each settings text
// runs once per test program. `tag` names the files.
inline const std::vector<double>& musicOutput(const std::string& settings, const std::string& tag,
                                              size_t frames = 8 * 44100)
{
    using namespace driver_test;
    static std::map<std::pair<std::string, size_t>, std::vector<double>> done;
    const auto key = std::make_pair(settings, frames);
    if (auto it = done.find(key); it != done.end()) return it->second;
    const std::string input = tag + "-in-" + std::to_string(frames) + ".wav";
    if (!fileExists(input)) writeFloatMusicExcerpt(input, frames);
    const std::string name = tag + "-" + std::to_string(done.size());
    writeFile(name + ".vnx", Bytes(settings.begin(), settings.end()));
    const RunResult r = velorin({"-q", "-s", name + ".vnx", input, name + ".wav"});
    EXPECT_EQ(r.exitCode, 0) << settings << r.err;
    std::vector<double> mono;
    const Bytes wav = readFile(name + ".wav");
    const size_t head = makeWave({}, 32, true, false).head.size();
    if (r.exitCode == 0 && wav.size() >= head + 8 * frames) {
        const std::vector<double> x = decodeSamples(wav, head, 2 * frames, 32, true);
        for (size_t i = 0; i + 1 < x.size(); i += 2) mono.push_back(x[i] + x[i + 1]);
    }
    EXPECT_EQ(mono.size(), frames) << settings;
    return done.emplace(key, std::move(mono)).first->second;
}

// In place forward radix-2 transform of a power-of-two length.
inline void fft(std::vector<std::complex<double>>& a)
{
    radixTwoTransform(a, -1);
}

// Level in dB of the band [low, high) Hz: Hann frames of 8192 samples, half
// overlapping, from the second second on (the processing has settled).
inline double bandDb(const std::vector<double>& x, double low, double high)
{
    constexpr size_t kN = 8192;
    double sum = 0.0;
    for (size_t at = 44100; at + kN <= x.size(); at += kN / 2) {
        std::vector<std::complex<double>> a(kN);
        for (size_t i = 0; i < kN; ++i)
            a[i] = x[at + i] * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kN));
        fft(a);
        for (size_t k = 0; k <= kN / 2; ++k) {
            const double hz = static_cast<double>(k) * kRate / kN;
            if (hz >= low && hz < high) sum += std::norm(a[k]);
        }
    }
    return 10.0 * std::log10(sum + 1e-30);
}

struct Band {
    double low;
    double high;
};

struct Range {
    double low;
    double high;
};

// One control against a reference run that differs in it alone: the change
// of a band's level it must make.
struct Row {
    const char* what;
    std::string settings;
    std::string reference;
    Band band;
    Range change;  // dB of the band in the run over the reference
};

inline void expectRows(const std::vector<Row>& rows, const std::string& tag)
{
    for (const Row& row : rows) {
        const double change = bandDb(musicOutput(row.settings, tag), row.band.low, row.band.high) -
                              bandDb(musicOutput(row.reference, tag), row.band.low, row.band.high);
        EXPECT_GE(change, row.change.low) << row.what;
        EXPECT_LE(change, row.change.high) << row.what;
    }
}

}  // namespace velorin::program_spectrum
