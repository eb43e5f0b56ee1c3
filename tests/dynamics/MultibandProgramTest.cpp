// The multiband containers (Natural Dynamics, Multiband 1 and 2, Auto EQ,
// Bass EQ) through the program: one table of settings files, each run by
// build/velorin on 5 s of pink noise, tilted pink noise or music (32-bit
// float in and out) against a reference run, with the direction and size
// of the change its controls' captions give. Levels are measured here from
// the samples: band levels by an averaged FFT of the outputs, loudness as
// the mean square after the first second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/DriverTestSupport.h"
#include "tests/support/ProgramSpectrum.h"

namespace velorin {

namespace {

using namespace driver_test;
using Complex = std::complex<double>;

constexpr int kRate = 44100;
constexpr size_t kFrames = 5 * kRate;

using program_spectrum::fft;

// Stereo noise at -20 dB RMS (full scale 1) whose density falls by 3 dB per
// octave (pink) plus `tiltDbPerOctave`, nothing below 20 Hz; interleaved.
std::vector<double> noise(double tiltDbPerOctave, unsigned seed)
{
    const size_t n = 1 << 18;  // 5.9 s
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal;
    std::vector<double> v(2 * kFrames);
    for (int c = 0; c < 2; ++c) {
        std::vector<Complex> a(n);
        for (size_t k = 1; k < n / 2; ++k) {
            const double f = static_cast<double>(k) * kRate / static_cast<double>(n);
            if (f < 20.0) continue;
            const double amplitude = std::pow(f / 1000.0, -0.5) *
                                     std::pow(10.0, tiltDbPerOctave * std::log2(f / 1000.0) / 20.0);
            a[k] = Complex(normal(gen), normal(gen)) * amplitude;
            a[n - k] = std::conj(a[k]);
        }
        fft(a);
        double sum = 0.0;
        for (const Complex& x : a) sum += x.real() * x.real();
        const double scale = 0.1 / std::sqrt(sum / static_cast<double>(n));
        for (size_t i = 0; i < kFrames; ++i) v[2 * i + c] = a[i].real() * scale;
    }
    return v;
}

// music-a at a gain, its first 5 s; `dropAt` > 0: 20 dB down from that second on.
std::vector<double> music(double gainDb, double dropAt = 0.0)
{
    const Bytes wav = readFile(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    size_t at = 12;
    while (at + 8 <= wav.size() && std::memcmp(&wav[at], "data", 4) != 0) {
        const uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                              static_cast<uint32_t>(wav[at + 7]) << 24;
        at += 8 + size + (size & 1);
    }
    std::vector<double> v = decodeSamples(wav, at + 8, 2 * kFrames, 16, false);
    const double g = std::pow(10.0, gainDb / 20.0);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] *= (dropAt > 0.0 && i >= 2 * static_cast<size_t>(dropAt * kRate)) ? 0.1 * g : g;
    return v;
}

// The samples of a 32-bit float WAV (interleaved stereo).
std::vector<double> samplesOf(const Bytes& wav)
{
    size_t at = 12;
    while (at + 8 <= wav.size() && std::memcmp(&wav[at], "data", 4) != 0) {
        const uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                              static_cast<uint32_t>(wav[at + 7]) << 24;
        at += 8 + size + (size & 1);
    }
    return at + 8 < wav.size() ? decodeSamples(wav, at + 8, (wav.size() - at - 8) / 4, 32, true)
                               : std::vector<double>{};
}

enum class Input { Pink, Tilted, Music, LoudMusic, DroppingMusic };

std::vector<double> inputSamples(Input in)
{
    switch (in) {
    case Input::Pink: return noise(0.0, 7);
    case Input::Tilted: return noise(3.0, 8);  // 3 dB per octave brighter than pink
    case Input::Music: return music(0.0);
    case Input::LoudMusic: return music(6.0);
    case Input::DroppingMusic: return music(10.0, 2.5);
    }
    return {};
}

// The input file of an input, written once.
std::string inputFile(Input in)
{
    const std::string name = "mb-program-in-" + std::to_string(static_cast<int>(in)) + ".wav";
    writeFile(name, makeWave(encodeSamples(inputSamples(in), 32, true), 32, true, false).whole());
    return name;
}

struct ProgramRun {
    Input input;
    std::string settings;  // "": factory settings
    std::vector<double> out;
    RunResult result;
};

// The program on each run's input with its settings, a few at a time.
void runAll(std::vector<ProgramRun>& runs, const std::map<int, std::string>& inputs)
{
    auto one = [&](size_t i) {
        ProgramRun& r = runs[i];
        const std::string stem = "mb-program-" + std::to_string(i);
        std::vector<std::string> args{"-q", "-b", "32f"};
        if (!r.settings.empty()) {
            writeFile(stem + ".vnx", Bytes(r.settings.begin(), r.settings.end()));
            args.insert(args.end(), {"-s", stem + ".vnx"});
        }
        args.insert(args.end(), {inputs.at(static_cast<int>(r.input)), stem + ".wav"});
        // Without a cache folder the program estimates its FFT plans instead
        // of measuring them: every run of the table takes the same plans, quickly.
        std::string command = "env -u HOME -u XDG_CACHE_HOME " VELORIN_BINARY;
        for (const std::string& a : args) command += " '" + a + "'";
        r.result = shell(command);
        r.out = samplesOf(readFile(stem + ".wav"));
        unlink((stem + ".vnx").c_str());
        unlink((stem + ".wav").c_str());
    };
    constexpr size_t kAtOnce = 4;
    for (size_t first = 0; first < runs.size(); first += kAtOnce) {
        std::vector<std::thread> threads;
        for (size_t i = first; i < std::min(first + kAtOnce, runs.size()); ++i) threads.emplace_back(one, i);
        for (std::thread& t : threads) t.join();
    }
}

// ---- Measures (dB unless said) ----

// Power spectrum averaged over both channels from second 2 on (8192-point
// Hann windows, half overlap).
std::vector<double> spectrum(const std::vector<double>& x)
{
    constexpr size_t n = 8192;
    std::vector<double> p(n / 2 + 1);
    const size_t frames = x.size() / 2;
    for (int c = 0; c < 2; ++c)
        for (size_t start = 2 * kRate; start + n <= frames; start += n / 2) {
            std::vector<Complex> a(n);
            for (size_t i = 0; i < n; ++i)
                a[i] = x[2 * (start + i) + c] *
                       (0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / n));
            fft(a);
            for (size_t k = 0; k <= n / 2; ++k) p[k] += std::norm(a[k]);
        }
    return p;
}

// Level within a sixth of an octave around f.
double bandLevel(const std::vector<double>& p, double f)
{
    double sum = 1e-30;
    for (size_t k = 0; k < p.size(); ++k) {
        const double fk = static_cast<double>(k) * kRate / 8192.0;
        if (fk >= f * std::pow(2.0, -1.0 / 12.0) && fk <= f * std::pow(2.0, 1.0 / 12.0)) sum += p[k];
    }
    return 10.0 * std::log10(sum);
}

double meanSquareDb(const std::vector<double>& x, size_t from, size_t to)
{
    double sum = 1e-30;
    to = std::min(to, x.size() / 2);
    for (size_t i = 2 * from; i < 2 * to; ++i) sum += x[i] * x[i];
    return 10.0 * std::log10(sum / static_cast<double>(2 * (to - from)));
}

// The spread (standard deviation, dB) of the levels of consecutive windows
// of `ms` from second 1 on.
double levelSpread(const std::vector<double>& x, double ms)
{
    const size_t w = static_cast<size_t>(ms * kRate / 1000.0);
    std::vector<double> levels;
    for (size_t start = kRate; start + w <= x.size() / 2; start += w)
        levels.push_back(meanSquareDb(x, start, start + w));
    double mean = 0.0;
    for (double l : levels) mean += l;
    mean /= static_cast<double>(levels.size());
    double variance = 0.0;
    for (double l : levels) variance += (l - mean) * (l - mean);
    return std::sqrt(variance / static_cast<double>(levels.size()));
}

enum class Measure {
    Band,       // level at `at` Hz
    Tilt,       // level at 8 kHz minus level at 100 Hz
    Loudness,   // mean square from second 1 on
    Peak,       // largest sample from second 1 on
    Spread,     // spread of `at` ms levels
    Segment,    // mean square of the half second from `at` s on
    Difference  // largest sample difference, full scale 1 (not dB)
};

double measure(Measure m, double at, const std::vector<double>& x)
{
    switch (m) {
    case Measure::Band: return bandLevel(spectrum(x), at);
    case Measure::Tilt: {
        const std::vector<double> p = spectrum(x);
        return bandLevel(p, 8000.0) - bandLevel(p, 100.0);
    }
    case Measure::Loudness: return meanSquareDb(x, kRate, x.size() / 2);
    case Measure::Peak: {
        double peak = 1e-30;
        for (size_t i = 2 * kRate; i < x.size(); ++i) peak = std::max(peak, std::fabs(x[i]));
        return 20.0 * std::log10(peak);
    }
    case Measure::Spread: return levelSpread(x, at);
    case Measure::Segment: {
        const size_t from = static_cast<size_t>(at * kRate);
        return meanSquareDb(x, from, from + kRate / 2);
    }
    case Measure::Difference: return 0.0;
    }
    return 0.0;
}

// ---- Settings texts ----

std::string lines(const std::string& pattern, int first, int last)
{
    std::string s;
    for (int b = first; b <= last; ++b) {
        std::string line = pattern;
        for (size_t p; (p = line.find('#')) != std::string::npos;) line.replace(p, 1, std::to_string(b));
        s += line + "\n";
    }
    return s;
}

// Multiband 1 with five "Digital" bands that never compress pink noise at
// -20 dB, steep slopes and the given lower band edges; band 3 at -6 dB.
std::string steepBands(const char* edges)
{
    std::string s = "[Multiband Compressor 3]\nEnabled=1\nCompressor Type=Old\nNumber of bands=5\n";
    s += lines("Threshold level band #=65536", 1, 5);
    s += lines("Steepness left band #=48", 2, 5) + lines("Steepness right band #=48", 1, 4);
    s += edges;
    return s + "Output Level band 3=0.5\n";
}

// Multiband 1 of a type, compressing music: thresholds -24 dB, ratio 4.
std::string compressing(const char* type, const std::string& more = "")
{
    return std::string("[Multiband Compressor 3]\nEnabled=1\nCompressor Type=") + type +
           "\nNumber of bands=5\n" + lines("Threshold level band #=2048", 1, 5) +
           lines("Ratio band #=4", 1, 5) + more;
}

// Multiband 1 "Digital" that passes music unchanged but for `more`.
std::string passing(const std::string& more)
{
    return "[Multiband Compressor 3]\nEnabled=1\nCompressor Type=Old\nNumber of bands=5\n" +
           lines("Threshold level band #=65536", 1, 5) + more;
}

// Auto EQ with every band at strength 1 and the given limits.
std::string autoEq(const char* cut, const char* boost, const std::string& more = "")
{
    return "[Spectrum Correction]\nEnabled=1\n" + lines("Effect strength band #=1", 1, 5) +
           lines(std::string("Max cut band #=") + cut, 1, 5) +
           lines(std::string("Max boost band #=") + boost, 1, 5) + more;
}

// Bass EQ (three bands: two bass bands and the top band) at strength 1 in
// its bass bands, from -12 to +24 dB, in a mode ("Dorin mode").
std::string bassEqBoosting(int mode, const std::string& more = "")
{
    return "[Spectrum Bass Correction]\nEnabled=1\nDorin mode=" + std::to_string(mode) + "\n" +
           lines("Effect strength band #=1", 1, 2) + lines("Max cut band #=-12", 1, 2) +
           lines("Max boost band #=24", 1, 2) + more;
}

// Multiband 1 or 2 of a type whose bands pass the music's peaks over their
// thresholds (-24 dB) at ratio 1: they act at zero effect.
std::string atRatioOne(const char* section, const char* type)
{
    return std::string("[") + section + "]\nEnabled=1\nCompressor Type=" + type + "\nNumber of bands=5\n" +
           lines("Threshold level band #=2048", 1, 5) + lines("Ratio band #=1", 1, 5);
}

struct Row {
    const char* what;
    Input input;
    std::string reference;  // "" : factory settings
    std::string settings;
    Measure measure;
    double at;
    double low, high;  // the change against the reference (Difference: largest)
};

}  // namespace

TEST(MultibandProgram, EachControlChangesTheProgrammeAsItsCaptionSays)
{
    const char* edges =
        "Center frequency band 1=50\nCenter frequency band 2=800\nCenter frequency band 3=3200\n"
        "Center frequency band 4=12800\nCenter frequency band 5=16000\n";
    const char* moved =
        "Center frequency band 1=50\nCenter frequency band 2=100\nCenter frequency band 3=400\n"
        "Center frequency band 4=1600\nCenter frequency band 5=6400\n";
    const std::string dropProtection = lines("Sudden Drop Protection - band #=1", 1, 5) +
                                       lines("Sudden Drop Protection - Relative Speedup - band #=1", 1, 5);
    const Row rows[] = {
        // Band frequencies are lower edges and the split follows them.
        {"band 3 (3200 to 12800 Hz) at -6 dB dips its middle", Input::Pink, "", steepBands(edges),
         Measure::Band, 6400, -6.5, -5.5},
        {"and leaves band 2 (800 to 3200 Hz) alone", Input::Pink, "", steepBands(edges), Measure::Band, 1600,
         -0.5, 0.5},
        {"moved to 400 to 1600 Hz, the dip moves along", Input::Pink, "", steepBands(moved), Measure::Band,
         800, -6.5, -5.5},
        // Switched on at zero effect the split gives back its input.
        {"Auto EQ on at zero strength", Input::Music, "", "[Spectrum Correction]\nEnabled=1\n",
         Measure::Difference, 0, 0, 1e-5},
        {"Bass EQ on at zero strength", Input::Music, "", "[Spectrum Bass Correction]\nEnabled=1\n",
         Measure::Difference, 0, 0, 1e-5},
        {"Multiband 1 Digital at ratio 1", Input::Music, "", atRatioOne("Multiband Compressor 3", "Old"),
         Measure::Difference, 0, 0, 1e-5},
        {"Multiband 1 Analog at ratio 1", Input::Music, "", atRatioOne("Multiband Compressor 3", "New"),
         Measure::Difference, 0, 0, 1e-5},
        {"Multiband 1 Adaptive at ratio 1", Input::Music, "", atRatioOne("Multiband Compressor 3", "Dynamic"),
         Measure::Difference, 0, 0, 1e-5},
        {"Multiband 2 Adaptive (fully) at ratio 1", Input::Music, "",
         atRatioOne("Multiband Compressor 5", "Dynamic (Full)"), Measure::Difference, 0, 0, 1e-5},
        {"Natural Dynamics at strength 0", Input::Music, "",
         "[Natural Dynamics 2]\nEnabled=1\nGlobal multiplier=0\n", Measure::Difference, 0, 0, 1e-5},
        // Master controls.
        {"Density +6 dB: louder", Input::Music, compressing("New"), compressing("New", "Density=2\n"),
         Measure::Loudness, 0, 1.0, 4.0},
        {"Density +6 dB: denser", Input::Music, compressing("Old"), compressing("Old", "Density=2\n"),
         Measure::Spread, 400, -1.0, -0.04},
        {"Hotter x4 against x0.25: more compact", Input::Music, compressing("New", "Aggressiveness=0.25\n"),
         compressing("New", "Aggressiveness=4\n"), Measure::Spread, 50, -2.0, -0.3},
        {"master attack time x10: slower attacks let peaks through", Input::Music, compressing("Old"),
         compressing("Old", "Attack multiplier=10\n"), Measure::Peak, 0, 0.8, 4.0},
        {"master release time x0.1: faster releases give gain back", Input::Music, compressing("Old"),
         compressing("Old", "Release multiplier=0.1\n"), Measure::Loudness, 0, 0.8, 4.0},
        {"master release hold x10: longer holds keep the gain down", Input::Music, compressing("Old"),
         compressing("Old", "Release Hold multiplier=10\n"), Measure::Loudness, 0, -3.0, -0.4},
        // The Digital type's peak detector falls back over "Peak smoothing",
        // lengthened in the bands centred below "Peak bass detection" by
        // the ratio to the power "Smoothing bass power".
        {"Digital peak smoothing 10 ms: held peaks keep the gain down", Input::Music, compressing("Old"),
         compressing("Old", lines("Peak smoothing band #=10", 1, 5)), Measure::Loudness, 0, -2.0, -0.2},
        {"Digital bass power 5 below 400 Hz: the bass holds its peaks longer", Input::Music,
         compressing("Old", lines("Peak bass detection band #=400", 1, 5)),
         compressing("Old", lines("Peak bass detection band #=400", 1, 5) +
                                lines("Smoothing bass power band #=5", 1, 5)),
         Measure::Band, 100, -5.0, -1.0},
        {"and leaves the highs", Input::Music,
         compressing("Old", lines("Peak bass detection band #=400", 1, 5)),
         compressing("Old", lines("Peak bass detection band #=400", 1, 5) +
                                lines("Smoothing bass power band #=5", 1, 5)),
         Measure::Band, 8000, -0.3, 0.3},
        // Auto EQ and Bass EQ equalise.
        {"Auto EQ strength 1 moves a tilted input toward flat", Input::Tilted, "", autoEq("-12", "12"),
         Measure::Tilt, 0, -22.0, -12.0},
        {"Auto EQ max boost +3 dB limits the lowest band's boost", Input::Tilted, "", autoEq("-3", "3"),
         Measure::Band, 60, 2.0, 3.2},
        {"Auto EQ max cut -3 dB limits the highest band's cut", Input::Tilted, "", autoEq("-3", "3"),
         Measure::Band, 12000, -3.2, -2.0},
        {"Auto EQ flat frequency response keeps the tilt", Input::Tilted, autoEq("-12", "12"),
         autoEq("-12", "12", "Flat band tops=0\nFlat frequency response new=1\n"), Measure::Tilt, 0, 12.0,
         22.0},
        // On the flat (white) input the boost reaches the file whole, close
        // to its 12 dB limit: the cleanup limiter after the multibands, whose
        // reference is the programme before the Bass EQ, lets it through.
        {"Bass EQ strength 1 raises the bass bands toward the top band", Input::Tilted, "",
         "[Spectrum Bass Correction]\nEnabled=1\nDorin mode=1\n" + lines("Effect strength band #=1", 1, 2) +
             lines("Max boost band #=12", 1, 2),
         Measure::Band, 100, 10.5, 12.5},
        // Relative to the top band, the top band's own target sets where it
        // stands against the bass bands: 6 dB higher leaves them 6 dB lower;
        // relative to each other (mode 0) its level and target are ignored.
        {"Bass EQ top band target +6 dB lowers the bass bands by 6 dB", Input::Tilted, bassEqBoosting(1),
         bassEqBoosting(1, "Relative target band 3=65536\n"), Measure::Band, 100, -6.8, -5.2},
        {"and changes nothing with the bass bands relative to each other", Input::Tilted, bassEqBoosting(0),
         bassEqBoosting(0, "Relative target band 3=65536\n"), Measure::Difference, 0, 0, 1e-5},
        // Natural Dynamics at its factory values.
        {"Natural Dynamics switched on expands the music", Input::Music, "",
         "[Natural Dynamics 2]\nEnabled=1\n", Measure::Spread, 400, 0.3, 2.0},
        // Band clippers and sudden drop protection.
        {"clip level band 1 at -18 dB lowers the peaks", Input::LoudMusic, passing(""),
         passing("Clip level band 1=4096\n"), Measure::Peak, 0, -6.0, -0.5},
        {"soft clipping bends below the clip level", Input::LoudMusic, passing("Clip level band 1=4096\n"),
         passing("Clip level band 1=4096\nSoft clipping band 1=1\n"), Measure::Loudness, 0, -2.0, -0.05},
        {"sudden drop protection recovers faster after a drop", Input::DroppingMusic, compressing("New"),
         compressing("New", dropProtection), Measure::Segment, 2.5, 1.0, 8.0},
    };
    // Every distinct run once.
    std::vector<ProgramRun> runs;
    std::map<std::pair<int, std::string>, size_t> index;
    std::map<int, std::string> inputs;
    for (const Row& row : rows)
        for (const std::string* settings : {&row.reference, &row.settings}) {
            const auto key = std::make_pair(static_cast<int>(row.input), *settings);
            if (index.emplace(key, runs.size()).second) runs.push_back({row.input, *settings, {}, {}});
            if (!inputs.count(key.first)) inputs[key.first] = inputFile(row.input);
        }
    runAll(runs, inputs);
    for (const ProgramRun& r : runs) {
        EXPECT_EQ(r.result.exitCode, 0) << r.settings << r.result.err;
        EXPECT_EQ(r.result.err.find("Settings:"), std::string::npos) << r.result.err;  // every key is taken
    }

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto at = [&](const std::string& s) -> const std::vector<double>& {
            return runs[index.at(std::make_pair(static_cast<int>(row.input), s))].out;
        };
        const std::vector<double>& reference = at(row.reference);
        const std::vector<double>& out = at(row.settings);
        ASSERT_EQ(out.size(), reference.size());
        ASSERT_GE(out.size(), 2 * kFrames);
        if (row.measure == Measure::Difference) {
            double largest = 0.0;
            for (size_t i = 0; i < out.size(); ++i)
                largest = std::max(largest, std::fabs(out[i] - reference[i]));
            EXPECT_LE(largest, row.high);
            continue;
        }
        const double change = measure(row.measure, row.at, out) - measure(row.measure, row.at, reference);
        EXPECT_GE(change, row.low);
        EXPECT_LE(change, row.high);
    }
    for (const auto& [in, name] : inputs) unlink(name.c_str());
}

// A hear switch is never saved, so a settings file's hear key is unknown: it
// is reported as ignored and changes nothing. (Heard, the Bass EQ would end
// the programme before Multiband 1's dip.)
TEST(MultibandProgram, AHearKeyInASettingsFileIsIgnoredAsReported)
{
    const char* edges =
        "Center frequency band 1=50\nCenter frequency band 2=800\nCenter frequency band 3=3200\n"
        "Center frequency band 4=12800\nCenter frequency band 5=16000\n";
    const std::string settings = "[Spectrum Bass Correction]\nEnabled=1\n" + steepBands(edges);
    std::vector<ProgramRun> runs = {{Input::Pink, settings, {}, {}},
                                    {Input::Pink, settings + "[Spectrum Bass Correction]\nHear=1\n", {}, {}}};
    const std::map<int, std::string> inputs = {{static_cast<int>(Input::Pink), inputFile(Input::Pink)}};
    runAll(runs, inputs);
    for (const ProgramRun& r : runs) ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    EXPECT_NE(runs[1].result.err.find("Settings: unknown key [Spectrum Bass Correction] Hear ignored"),
              std::string::npos)
        << runs[1].result.err;
    ASSERT_GE(runs[0].out.size(), 2 * kFrames);
    EXPECT_TRUE(runs[1].out == runs[0].out);
    // The dip is there: the programme went through Multiband 1.
    EXPECT_LT(measure(Measure::Band, 6400, runs[0].out), measure(Measure::Band, 1600, runs[0].out) - 3.0);
    unlink(inputs.begin()->second.c_str());
}

}  // namespace velorin
