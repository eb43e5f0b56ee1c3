// The FM stereo-noise detector against a plain double-precision model of
// its steps (ring, 2,048-point Hann frames every 512 samples by a direct
// DFT, the stereo check and the band measurement), on white noise and on
// real music with a noisy difference signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dsp/FftWorkMemory.h"
#include "framework/base/AlignedAlloc.h"
#include "modules/input/AnalFmDeModule.h"
#include "modules/input/AnalFmDeSettings.h"
#include "support/TestSupport.h"

namespace velorin {

namespace {

constexpr int kStride = AnalFmDeModule::kStride;
constexpr int kN = 2048;
constexpr int kBins = 1024;
constexpr int kRing = 16384;

// The detector's steps in double precision, written out plainly.
class Reference {
public:
    explicit Reference(const AnalFmDeSettings& s) : s_(s), cos_(kN), sin_(kN), window_(kN)
    {
        for (int j = 0; j < kN; ++j) {
            cos_[j] = std::cos(2.0 * M_PI * j / kN);
            sin_[j] = std::sin(2.0 * M_PI * j / kN);
            window_[j] = 0.5 * (1.0 - std::cos(2.0 * M_PI * (j + 0.5) / kN));
        }
        for (auto& r : ring_)
            r.assign(kRing, 0.0);
        for (Band& b : bands_)
            b = Band{};
    }

    double block(const std::vector<float>& x, int channels, int length, int overlap, const std::vector<float>& v,
                 double fs)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i) {
                double& slot = ring_[c][(wp_ + i) % kRing];
                const double value = static_cast<double>(x[c * kStride + i]) * v[i];
                slot = i < overlap ? slot + value : value;
            }
        wp_ = (wp_ + length - overlap) % kRing;
        int written = (wp_ - rp_ + kRing) % kRing;
        while (written - (kN - 512) >= 512) {
            frame(channels, fs);
            written -= 512;
        }
        return output_;
    }

    double output() const { return output_; }

private:
    struct Band {
        double s0 = 0, s1 = 0, a0 = 1, a1 = 1, t0 = 1, t1 = 1, z = 0;
    };

    void frame(int channels, double fs)
    {
        std::vector<double> re[2], im[2];
        for (int c = 0; c < channels; ++c) {
            std::vector<double> t(kN);
            for (int k = 0; k < kN; ++k)
                t[k] = ring_[c][(rp_ + k) % kRing] * window_[k];
            re[c].assign(kBins + 1, 0.0);
            im[c].assign(kBins + 1, 0.0);
            for (int k = 0; k <= kBins; ++k) {
                double sr = 0, si = 0;
                for (int j = 0; j < kN; ++j) {
                    const int w = (j * k) % kN;
                    sr += t[j] * cos_[w];
                    si -= t[j] * sin_[w];
                }
                re[c][k] = sr;
                im[c][k] = si;
            }
        }
        rp_ = (rp_ + 512) % kRing;

        double out = 1.0;
        if (s_.detector) {
            if (channels < 2) {
                state_ = 0.0;
            } else {
                double esum = 0, ediff = 0;
                for (int k = 0; k <= kBins; ++k) {
                    esum += re[0][k] * re[0][k] + im[0][k] * im[0][k] + re[1][k] * re[1][k] + im[1][k] * im[1][k];
                    const double dr = re[1][k] - re[0][k];
                    const double di = im[1][k] - im[0][k];
                    ediff += dr * dr + di * di;
                }
                const double level = std::sqrt(esum) / 1024.0;
                const double diff = std::sqrt(ediff) / 1024.0;
                const double w = std::min(level / s_.referenceLevel, 1.0) * 512.0 / (fs * s_.timeConstantSeconds);
                const double a = std::pow(10.0, 0.05 * s_.levelThresholdDb);
                const double b = std::pow(10.0, -0.05 * s_.ratioThresholdDb);
                const double c = level > 0 ? std::clamp(diff / level * b - 1.0, 0.0, 1.0) : 0.0;
                const double g = std::clamp(diff / 32768.0 / a - 1.0, 0.0, 1.0);
                state_ = std::min(1.0, std::max(c * g, state_ + 2.0 * w * (c - 0.5)));
                out = 1.0 - state_;
            }
        }
        if (s_.bandMeasurement) {
            const double e = 44100.0 / fs;
            const double k1 = std::pow(0.9, e), k2 = std::pow(0.99, e), k3 = std::pow(0.99875, e);
            const double u = 512.0 / (fs * s_.trackingSeconds);
            auto bin = [&](double f) { return static_cast<int>(std::min(1024.0, std::trunc(f * 2048.0 / fs))); };
            double zSum = 0;
            for (int c = channels - 1; c >= 0; --c) {
                Band& st = bands_[c];
                auto magnitude = [&](double lo, double hi) {
                    double sum = 0;
                    for (int k = bin(lo); k < bin(hi); ++k)
                        sum += re[c][k] * re[c][k] + im[c][k] * im[c][k];
                    return std::sqrt(sum);
                };
                const double m1 = magnitude(s_.band1LowHz, s_.band1HighHz);
                const double m2 = magnitude(s_.band2LowHz, s_.band2HighHz);
                st.a0 = k3 * st.a0 + 0.001 * m1;
                st.s0 = std::max({k1 * st.s0 + 0.1 * m1, k2 * st.s0, 0.25 * st.a0});
                st.a1 = k3 * st.a1 + 0.001 * m1;
                st.s1 = std::max({k1 * st.s1 + 0.1 * m2, 0.075 * st.s0, k2 * st.s1, 0.25 * st.a1});
                st.s0 = std::max(st.s0, 0.075 * st.s1);
                const double q1 = m1 / st.s0;
                const double q2 = m2 / st.s1 * s_.band2Factor;
                if (q1 > s_.band1Threshold) {
                    const double g = std::min((q1 - s_.band1Threshold) / (1.0 - s_.band1Threshold), 1.0) * u;
                    st.t1 = st.t1 * (1.0 - g) + g * q2;
                }
                if (q2 > s_.band2Threshold) {
                    const double g = std::min((q2 - s_.band2Threshold) / (1.0 - s_.band2Threshold), 1.0) * u;
                    st.t0 = st.t0 * (1.0 - g) + g * q1;
                }
                const double v = std::max(st.t0, st.t1);
                double d = 0;
                if (v < s_.raiseBelow)
                    d = 2.0 * (1.0 - v / s_.raiseBelow);
                else if (v > s_.lowerAbove)
                    d = -16.0 * std::min(v - s_.lowerAbove, 1.0);
                st.z = std::clamp(st.z + d * 512.0 / (fs * s_.levelSeconds), 0.0, 1.0);
                zSum += st.z;
            }
            out *= zSum / channels;
        }
        output_ = out;
    }

    const AnalFmDeSettings& s_;
    std::vector<double> cos_, sin_, window_;
    std::vector<double> ring_[2];
    int wp_ = 0, rp_ = 0;
    double state_ = 0, output_ = 0;
    Band bands_[2];
};

// Two channels of a stream, cut into overlapping blocks.
struct Stream {
    std::vector<float> left, right;
    size_t size() const { return left.size(); }
};

// L+R is m, L-R is d.
Stream fromSumAndDifference(const std::vector<float>& m, const std::vector<float>& d)
{
    Stream s;
    s.left.resize(m.size());
    s.right.resize(m.size());
    for (size_t i = 0; i < m.size(); ++i) {
        s.left[i] = 0.5f * (m[i] + d[i]);
        s.right[i] = 0.5f * (m[i] - d[i]);
    }
    return s;
}

std::vector<float> whiteNoise(size_t n, float rms, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<float> dist(0.0f, rms);
    std::vector<float> x(n);
    for (float& v : x)
        v = dist(gen);
    return x;
}

double rmsOf(const std::vector<float>& x)
{
    double sum = 0;
    for (float v : x)
        sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// The music excerpt as L+R at the internal scale (16-bit stereo WAV).
std::vector<float> musicSum(size_t frames)
{
    const std::string wav = readFile(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    size_t at = 12;
    while (at + 8 <= wav.size() && std::memcmp(&wav[at], "data", 4) != 0) {
        uint32_t chunk;
        std::memcpy(&chunk, &wav[at + 4], 4);
        at += 8 + chunk + (chunk & 1);
    }
    at += 8;
    std::vector<float> m;
    for (size_t i = 0; i < frames && at + 4 * i + 4 <= wav.size(); ++i) {
        int16_t l, r;
        std::memcpy(&l, &wav[at + 4 * i], 2);
        std::memcpy(&r, &wav[at + 4 * i + 2], 2);
        m.push_back(static_cast<float>(l) + static_cast<float>(r));
    }
    return m;
}

// Blocks of length L with overlap O = L / 2, accumulated with a sin^2 / cos^2
// crossfade that rebuilds the stream.
struct Geometry {
    int length = 2048;
    int overlap = 1024;
    std::vector<float> window;

    explicit Geometry(int l, int o) : length(l), overlap(o), window(static_cast<size_t>(l), 1.0f)
    {
        for (int i = 0; i < o; ++i) {
            const double s = std::sin(M_PI * (i + 0.5) / (2.0 * o));
            window[static_cast<size_t>(i)] = static_cast<float>(s * s);
            window[static_cast<size_t>(l - o + i)] = static_cast<float>(1.0 - s * s);
        }
    }
};

class AnalFmDe : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFftSpecs();
        ASSERT_TRUE(work.allocate(false));
        module = makeAligned<AnalFmDeModule>("test", &settings);
        ASSERT_TRUE(module);
    }
    void TearDown() override
    {
        module.reset();
        work.release();
    }

    // Block b of the stream (channels 0 and 1 planar).
    std::vector<float> blockOf(const Stream& s, const Geometry& g, size_t b, int channels) const
    {
        std::vector<float> x(2 * kStride, 0.0f);
        const size_t start = b * static_cast<size_t>(g.length - g.overlap);
        for (int i = 0; i < g.length; ++i) {
            x[static_cast<size_t>(i)] = s.left[start + i];
            if (channels > 1)
                x[static_cast<size_t>(kStride + i)] = s.right[start + i];
        }
        return x;
    }

    float run(const std::vector<float>& x, const Geometry& g, int channels, float fs)
    {
        AnalFmDeBlock block;
        block.length = g.length;
        block.overlap = g.overlap;
        block.overlapOverHalf = g.overlap > g.length / 2;
        block.sampleRate = fs;
        block.accumulationWindow = g.window.data();
        return module->analyse(work, block, x.data(), channels);
    }

    // Every block's output against the model; returns the outputs.
    std::vector<float> compare(const Stream& s, const Geometry& g, int channels, float fs, double tolerance)
    {
        Reference reference(settings);
        std::vector<float> outputs;
        const size_t blocks = (s.size() - static_cast<size_t>(g.length)) / static_cast<size_t>(g.length - g.overlap);
        for (size_t b = 0; b < blocks; ++b) {
            const std::vector<float> x = blockOf(s, g, b, channels);
            const float out = run(x, g, channels, fs);
            const double expected = reference.block(x, channels, g.length, g.overlap, g.window, fs);
            EXPECT_NEAR(out, expected, tolerance) << "block " << b;
            if (std::fabs(out - expected) > tolerance)
                break;
            outputs.push_back(out);
        }
        return outputs;
    }

    AnalFmDeSettings settings;
    FftWorkMemory work;
    AlignedPtr<AnalFmDeModule> module;
};

// White noise as L+R, white noise 20 dB below it as L-R: the difference
// counts as noise, the state rises by one time constant's step per hop and
// the output reaches 0 within the time constant of the first frame.
TEST_F(AnalFmDe, StereoCheckSettlesWithinItsTimeConstant)
{
    const float fs = 44100.0f;
    settings.enabled = 1;
    settings.bandMeasurement = 0;
    settings.timeConstantSeconds = 0.25f;
    const size_t n = 30000;
    const Stream s = fromSumAndDifference(whiteNoise(n, 8000.0f, 1), whiteNoise(n, 800.0f, 2));
    const Geometry g(2048, 1024);
    const std::vector<float> out = compare(s, g, 2, fs, 1e-4);
    ASSERT_GT(out.size(), 20u);

    // After block b the ring holds 1,024 (b + 1) samples; the first frame
    // is taken at 2,048 (block 1), and every frame moves the state by one
    // hop of the time constant.
    const double tc = settings.timeConstantSeconds * fs;
    for (size_t b = 0; b < out.size(); ++b) {
        const double written = 1024.0 * static_cast<double>(b + 1);
        if (written < 2048.0) {
            EXPECT_EQ(out[b], 0.0f) << "block " << b << ": no frame yet";
        } else if (written < 2048.0 + 0.5 * tc) {
            EXPECT_GT(out[b], 0.4f) << "block " << b;
        } else if (written >= 2048.0 + tc + 1024.0) {
            EXPECT_NEAR(out[b], 0.0f, 1e-4) << "block " << b;
        }
    }
}

// Music as L+R with white noise 20 dB below it as L-R, both measurements
// on: the output follows the model block by block.
TEST_F(AnalFmDe, MusicWithNoisyDifferenceFollowsTheModel)
{
    const float fs = 44100.0f;
    settings.enabled = 1;
    settings.timeConstantSeconds = 0.3f;
    settings.ratioThresholdDb = -21.0f;  // the difference counts as noise in the quieter frames
    settings.raiseBelow = 2.5f;          // the level factor rises at the trackers' values on music
    settings.lowerAbove = 3.0f;
    settings.levelSeconds = 0.2f;
    const std::vector<float> m = musicSum(40000);
    ASSERT_EQ(m.size(), 40000u);
    const Stream s = fromSumAndDifference(m, whiteNoise(m.size(), static_cast<float>(0.1 * rmsOf(m)), 3));
    const Geometry g(2048, 1024);
    const std::vector<float> out = compare(s, g, 2, fs, 1e-4);
    ASSERT_GT(out.size(), 30u);
    const auto [low, high] = std::minmax_element(out.begin(), out.end());
    EXPECT_GT(*high - *low, 0.1f);  // the level factor and the state move
    EXPECT_GE(*low, 0.0f);
    EXPECT_LE(*high, 1.0f);
}

// The stereo check alone (no band measurement): 1.0 once a frame is
// analysed when it is switched off, and for a one-channel input.
TEST_F(AnalFmDe, OneWithoutTheStereoCheckAndWithOneChannel)
{
    const float fs = 48000.0f;
    settings.enabled = 1;
    settings.bandMeasurement = 0;
    const Stream s = fromSumAndDifference(whiteNoise(12000, 8000.0f, 4), whiteNoise(12000, 4000.0f, 5));
    const Geometry g(2048, 1024);
    struct Case {
        const char* name;
        uint8_t detector;
        int channels;
    };
    for (const Case& c : {Case{"stereo check off", 0, 2}, Case{"one channel", 1, 1}}) {
        module->reset();
        settings.detector = c.detector;
        module->detectorState = 0.5f;
        float out = 0.0f;
        for (size_t b = 0; b < 8; ++b)
            out = run(blockOf(s, g, b, c.channels), g, c.channels, fs);
        EXPECT_EQ(out, 1.0f) << c.name;
        EXPECT_EQ(module->detectorState, c.channels == 1 ? 0.0f : 0.5f) << c.name;
    }
}

// Small blocks: no frame is taken before the ring holds 2,048 new samples,
// and the read position then trails the write position by 1,536 to 2,047.
TEST_F(AnalFmDe, NoFrameBeforeTheRingHoldsOne)
{
    const float fs = 48000.0f;
    settings.enabled = 1;
    settings.bandMeasurement = 0;
    const Stream s = fromSumAndDifference(whiteNoise(8000, 8000.0f, 6), whiteNoise(8000, 800.0f, 7));
    const Geometry g(512, 256);
    for (size_t b = 0; b < 7; ++b) {
        run(blockOf(s, g, b, 2), g, 2, fs);
        EXPECT_EQ(module->readPosition, 0) << "block " << b;
        EXPECT_EQ(module->output, 0.0f) << "block " << b;
    }
    for (size_t b = 7; b < 20; ++b) {
        run(blockOf(s, g, b, 2), g, 2, fs);
        const int trail = (module->writePosition - module->readPosition) & AnalFmDeModule::kRingMask;
        EXPECT_GE(trail, 1536) << "block " << b;
        EXPECT_LT(trail, 2048) << "block " << b;
    }
    EXPECT_GT(module->output, 0.0f);
    EXPECT_LT(module->output, 1.0f);
}

}  // namespace

}  // namespace velorin
