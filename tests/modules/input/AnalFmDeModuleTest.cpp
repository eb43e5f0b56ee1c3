// The speech detection against a plain double-precision model of its steps
// (ring, 2,048-point Hann frames every 512 samples by a direct DFT, the
// stereo check and the vowel/sibilance analysis), on white noise and on real
// music with a noisy difference signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/AlignedAlloc.h"
#include "dsp/FftWorkMemory.h"
#include "modules/input/AnalFmDeModule.h"
#include "modules/input/VoiceDetectionSettings.h"
#include "support/TestSupport.h"

namespace velorin {

template <>
struct ModuleStateAccess<AnalFmDeModule> {
    static auto& stereoState(AnalFmDeModule& m) { return m.stereoState; }
    static auto& readPosition(AnalFmDeModule& m) { return m.readPosition; }
    static auto& writePosition(AnalFmDeModule& m) { return m.writePosition; }
    static auto& channelState(AnalFmDeModule& m) { return m.channelState; }
};
using SpeechState = ModuleStateAccess<AnalFmDeModule>;

namespace {

constexpr int kStride = AnalFmDeModule::kStride;
constexpr int kN = 2048;
constexpr int kBins = 1024;
constexpr int kRing = 16384;

// The detection's steps in double precision, written out plainly.
class Reference {
public:
    explicit Reference(const VoiceDetectionSettings& s) : s_(s), cos_(kN), sin_(kN), window_(kN)
    {
        for (int j = 0; j < kN; ++j) {
            cos_[j] = std::cos(2.0 * M_PI * j / kN);
            sin_[j] = std::sin(2.0 * M_PI * j / kN);
            window_[j] = 0.5 * (1.0 - std::cos(2.0 * M_PI * (j + 0.5) / kN));
        }
        for (auto& r : ring_) r.assign(kRing, 0.0);
    }

    double block(const std::vector<float>& x, int channels, int length, int overlap,
                 const std::vector<float>& v, double fs)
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
        return voice_;
    }

private:
    struct Channel {
        double peakVowel = 0, peakSibilance = 0, slow = 1, vowel = 1, sibilance = 1, voice = 0;
    };

    void frame(int channels, double fs)
    {
        std::vector<double> re[2], im[2];
        for (int c = 0; c < channels; ++c) {
            std::vector<double> t(kN);
            for (int k = 0; k < kN; ++k) t[k] = ring_[c][(rp_ + k) % kRing] * window_[k];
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

        double speech = 1.0;
        if (s_.monoOn) {
            if (channels < 2) {
                stereo_ = 0.0;
            } else {
                double tsum = 0, dsum = 0;
                for (int k = 0; k < kBins; ++k) {
                    tsum += re[0][k] * re[0][k] + im[0][k] * im[0][k] + re[1][k] * re[1][k] +
                            im[1][k] * im[1][k];
                    const double dr = re[0][k] - re[1][k];
                    const double di = im[0][k] - im[1][k];
                    dsum += dr * dr + di * di;
                }
                const double t = std::sqrt(tsum) / 1024.0;
                const double d = std::sqrt(dsum) / 1024.0;
                const double g = std::min(t / s_.levelReference, 1.0) * 512.0 / (fs * s_.monoAdjustSeconds);
                const double a = std::pow(10.0, 0.05 * s_.stereoMusicAbove);
                const double b = std::pow(10.0, -0.05 * s_.stereoVoiceBelow);
                double floor = 0, step = -0.5;
                if (t > 0) {
                    const double x = d / t * b;
                    floor = x <= 2 ? std::max(x - 1, 0.0) : 1.0;
                    step = x <= 2 ? floor - 0.5 : 0.5;
                }
                const double y = d / 32768.0 / a;
                if (y <= 2) floor *= std::max(y - 1, 0.0);
                stereo_ = std::min(std::max(floor, stereo_ + 2 * step * g), 1.0);
            }
            speech = 1.0 - stereo_;
        }
        if (!s_.sibilanceOn) {
            voice_ = speech;
            return;
        }
        const double e = 44100.0 / fs;
        const double p1 = std::pow(0.9, e), p2 = std::pow(0.99, e), p3 = std::pow(0.99875, e);
        const double rate = 512.0 / (fs * s_.levelAdjustSeconds);
        auto bin = [&](double f) { return static_cast<int>(std::min(1024.0, std::trunc(f / fs * 2048.0))); };
        double voiceSum = 0;
        for (int c = 0; c < channels; ++c) {
            Channel& st = channels_[c];
            auto energy = [&](double lo, double hi) {
                double sum = 0;
                for (int k = bin(lo); k < bin(hi); ++k) sum += re[c][k] * re[c][k] + im[c][k] * im[c][k];
                return std::sqrt(sum);
            };
            const double ev = energy(s_.vowelsStart, s_.vowelsStop);
            const double es = energy(s_.sibilancesStart, s_.sibilancesStop);
            st.slow = st.slow * p3 + 0.001 * ev;
            st.peakVowel = std::max({p1 * st.peakVowel + 0.1 * ev, p2 * st.peakVowel, 0.25 * st.slow});
            st.peakSibilance = std::max({p1 * st.peakSibilance + 0.1 * es, 0.075 * st.peakVowel,
                                         p2 * st.peakSibilance, 0.25 * st.slow});
            st.peakVowel = std::max(st.peakVowel, 0.075 * st.peakSibilance);
            const double rV = ev / st.peakVowel;
            const double rS = es / st.peakSibilance * s_.sibilanceMultiplier;
            if (rV > s_.vowelThreshold) {
                const double q = std::min((rV - s_.vowelThreshold) / (1 - s_.vowelThreshold), 1.0) * rate;
                st.sibilance = st.sibilance * (1 - q) + q * rS;
            }
            if (rS > s_.sibilanceThreshold) {
                const double q = std::min((rS - s_.sibilanceThreshold) / (1 - s_.sibilanceThreshold), 1.0) *
                                 rate;
                st.vowel = st.vowel * (1 - q) + q * rV;
            }
            const double m = std::max(st.vowel, st.sibilance);
            double d = 0;
            if (m < s_.voiceThreshold)
                d = 2 * (1 - m / s_.voiceThreshold);
            else if (m > s_.musicThreshold)
                d = -16 * std::min(m - s_.musicThreshold, 1.0);
            st.voice = std::clamp(st.voice + d * 512.0 / (fs * s_.decisionSeconds), 0.0, 1.0);
            voiceSum += st.voice;
        }
        voice_ = speech * voiceSum / channels;
    }

    const VoiceDetectionSettings& s_;
    std::vector<double> cos_, sin_, window_;
    std::vector<double> ring_[2];
    int wp_ = 0, rp_ = 0;
    double stereo_ = 1.0, voice_ = 0;
    Channel channels_[2];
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
    for (float& v : x) v = dist(gen);
    return x;
}

double rmsOf(const std::vector<float>& x)
{
    double sum = 0;
    for (float v : x) sum += static_cast<double>(v) * v;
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
            window[static_cast<size_t>(l - o) + static_cast<size_t>(i)] = static_cast<float>(1.0 - s * s);
        }
    }
};

class SpeechDetection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFftSpecs();
        ASSERT_TRUE(work.allocate(false));
        module = makeAligned<AnalFmDeModule>(&settings);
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
            if (channels > 1) x[static_cast<size_t>(kStride) + static_cast<size_t>(i)] = s.right[start + i];
        }
        return x;
    }

    float run(const std::vector<float>& x, const Geometry& g, int channels, float fs)
    {
        AnalysisTables tables;
        tables.analysisRatio = const_cast<float*>(g.window.data());
        BlockInfo info;
        info.frameLength = g.length;
        info.overlap = g.overlap;
        info.overlapsHalf = g.overlap > g.length / 2;
        info.sampleRate = fs;
        info.tables = &tables;
        BlockContext c = velorin::blockOf(const_cast<float*>(x.data()), channels, info, &work);
        c.length = g.length;
        module->process(c);
        return module->voiceResult();
    }

    // Every block's output against the model; returns the outputs.
    std::vector<float> compare(const Stream& s, const Geometry& g, int channels, float fs, double tolerance)
    {
        Reference reference(settings);
        std::vector<float> outputs;
        const size_t blocks = (s.size() - static_cast<size_t>(g.length)) /
                              static_cast<size_t>(g.length - g.overlap);
        for (size_t b = 0; b < blocks; ++b) {
            const std::vector<float> x = blockOf(s, g, b, channels);
            const float out = run(x, g, channels, fs);
            const double expected = reference.block(x, channels, g.length, g.overlap, g.window, fs);
            EXPECT_NEAR(out, expected, tolerance) << "block " << b;
            if (std::fabs(out - expected) > tolerance) break;
            outputs.push_back(out);
        }
        return outputs;
    }

    VoiceDetectionSettings settings;
    FftWorkMemory work;
    AlignedPtr<AnalFmDeModule> module;
};

// Identical channels: the difference is 0, so the stereo state falls from 1
// by one hop of its time constant per frame and the result (the stereo check
// alone) rises to 1. Then loud anti-phase channels (ratio and level both
// more than twice their limits) put the state back to 1 at once.
TEST_F(SpeechDetection, StereoStateFallsOnMonoAndJumpsOnAStrongDifference)
{
    const float fs = 44100.0f;
    settings.on = 1;
    settings.sibilanceOn = 0;
    settings.monoAdjustSeconds = 0.25f;
    const Geometry g(2048, 1024);
    const Stream mono = fromSumAndDifference(whiteNoise(40000, 16000.0f, 1), std::vector<float>(40000, 0.0f));
    const std::vector<float> out = compare(mono, g, 2, fs, 1e-5);
    ASSERT_GT(out.size(), 30u);
    const double step = 512.0 / (fs * settings.monoAdjustSeconds);
    EXPECT_EQ(out[0], 0.0f) << "no frame before 2,048 samples";
    EXPECT_NEAR(out[1], step, 1e-5) << "one frame";
    EXPECT_NEAR(out[2], 3.0 * step, 1e-5) << "two more frames";
    EXPECT_EQ(out.back(), 1.0f);
    EXPECT_EQ(SpeechState::stereoState(*module), 0.0f);
    EXPECT_EQ(module->stereoMeter(), 1.0f);

    const std::vector<float> noise = whiteNoise(10000, 50000.0f, 2);
    const Stream antiPhase = fromSumAndDifference(std::vector<float>(10000, 0.0f), noise);
    // Six blocks: a gradual rise would reach about half of the way.
    for (size_t b = 0; b < 6; ++b) run(blockOf(antiPhase, g, b, 2), g, 2, fs);
    EXPECT_EQ(SpeechState::stereoState(*module), 1.0f);
    EXPECT_EQ(module->voiceResult(), 0.0f);
}

// Music as L+R with white noise 20 dB below it as L-R, both analyses on,
// the sibilance band's end above half the sample rate: the result follows
// the model block by block and moves.
TEST_F(SpeechDetection, MusicWithNoisyDifferenceFollowsTheModel)
{
    const float fs = 44100.0f;
    settings.on = 1;
    settings.monoAdjustSeconds = 0.3f;
    settings.stereoVoiceBelow = -15.0f;  // the difference counts as mono
    settings.sibilancesStop = 30000.0f;  // clamped to the last bin
    settings.voiceThreshold = 2.5f;      // the decision moves at the levels music gives
    settings.musicThreshold = 3.0f;
    settings.decisionSeconds = 0.2f;
    const std::vector<float> m = musicSum(40000);
    ASSERT_EQ(m.size(), 40000u);
    const Stream s = fromSumAndDifference(m, whiteNoise(m.size(), static_cast<float>(0.1 * rmsOf(m)), 3));
    const Geometry g(2048, 1024);
    const std::vector<float> out = compare(s, g, 2, fs, 2e-4);
    ASSERT_GT(out.size(), 30u);
    const auto [low, high] = std::minmax_element(out.begin(), out.end());
    EXPECT_GT(*high - *low, 0.1f);
    EXPECT_GE(*low, 0.0f);
    EXPECT_LE(*high, 1.0f);
}

// Without the stereo check and the analysis, and with one channel (whose
// stereo state is 0 after every frame), the result is 1 once a frame is
// analysed; without the check the stereo state is left as it was.
TEST_F(SpeechDetection, OneWithoutTheAnalysesAndWithOneChannel)
{
    const float fs = 48000.0f;
    settings.on = 1;
    settings.sibilanceOn = 0;
    const Stream s = fromSumAndDifference(whiteNoise(12000, 8000.0f, 4), whiteNoise(12000, 4000.0f, 5));
    const Geometry g(2048, 1024);
    struct Case {
        const char* name;
        uint8_t monoOn;
        int channels;
        float stereoState;
    };
    for (const Case& c : {Case{"stereo check off", 0, 2, 0.5f}, Case{"one channel", 1, 1, 0.0f}}) {
        module->reset();
        settings.monoOn = c.monoOn;
        SpeechState::stereoState(*module) = 0.5f;
        run(blockOf(s, g, 0, c.channels), g, c.channels, fs);
        EXPECT_EQ(module->voiceResult(), 0.0f) << c.name << ": no frame yet";
        run(blockOf(s, g, 1, c.channels), g, c.channels, fs);
        EXPECT_EQ(module->voiceResult(), 1.0f) << c.name;
        EXPECT_EQ(SpeechState::stereoState(*module), c.stereoState) << c.name;
    }
}

// Small blocks: no frame is taken before the ring holds 2,048 new samples,
// and the read position then trails the write position by 1,536 to 2,047.
TEST_F(SpeechDetection, NoFrameBeforeTheRingHoldsOne)
{
    const float fs = 48000.0f;
    settings.on = 1;
    settings.sibilanceOn = 0;
    const Stream s = fromSumAndDifference(whiteNoise(8000, 8000.0f, 6), std::vector<float>(8000, 0.0f));
    const Geometry g(512, 256);
    for (size_t b = 0; b < 7; ++b) {
        run(blockOf(s, g, b, 2), g, 2, fs);
        EXPECT_EQ(SpeechState::readPosition(*module), 0) << "block " << b;
        EXPECT_EQ(module->voiceResult(), 0.0f) << "block " << b;
    }
    for (size_t b = 7; b < 20; ++b) {
        run(blockOf(s, g, b, 2), g, 2, fs);
        const int trail = (SpeechState::writePosition(*module) - SpeechState::readPosition(*module)) &
                          AnalFmDeModule::kRingMask;
        EXPECT_GE(trail, 1536) << "block " << b;
        EXPECT_LT(trail, 2048) << "block " << b;
    }
    EXPECT_GT(module->voiceResult(), 0.0f);
    EXPECT_LT(module->voiceResult(), 1.0f);
}

// Peak trackers at 0 (the slow level underflowed in a long digital silence)
// on a silent input leave the band levels as they are: no NaN reaches the
// result. Settings a file or a request may hold (not finite, 0, huge) give
// finite results in 0..1.
TEST_F(SpeechDetection, SilenceAndBadSettingsGiveFiniteResults)
{
    const float fs = 44100.0f;
    settings.on = 1;
    const Geometry g(2048, 1024);
    const std::vector<float> silence(2 * kStride, 0.0f);
    for (AnalFmDeModule::ChannelState& c : SpeechState::channelState(*module)) {
        c.peakVowel = c.peakSibilance = c.slowLevel = 0.0f;
        c.vowelLevel = 0.7f;
        c.sibilanceLevel = 0.3f;
    }
    for (int b = 0; b < 4; ++b) run(silence, g, 2, fs);
    ASSERT_GT(SpeechState::readPosition(*module), 0);
    EXPECT_EQ(SpeechState::channelState(*module)[0].vowelLevel, 0.7f);
    EXPECT_EQ(SpeechState::channelState(*module)[1].sibilanceLevel, 0.3f);
    EXPECT_TRUE(std::isfinite(module->voiceResult()));

    const Stream s = fromSumAndDifference(whiteNoise(30000, 8000.0f, 8), whiteNoise(30000, 800.0f, 9));
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    for (float v : {0.0f, -1.0f, 1e30f, -1e30f, nan, inf, -inf}) {
        module->reset();
        VoiceDetectionSettings bad;
        bad.on = 1;
        for (float VoiceDetectionSettings::*field :
             {&VoiceDetectionSettings::levelReference, &VoiceDetectionSettings::monoAdjustSeconds,
              &VoiceDetectionSettings::stereoVoiceBelow, &VoiceDetectionSettings::stereoMusicAbove,
              &VoiceDetectionSettings::vowelsStart, &VoiceDetectionSettings::vowelsStop,
              &VoiceDetectionSettings::sibilancesStart, &VoiceDetectionSettings::sibilancesStop,
              &VoiceDetectionSettings::vowelThreshold, &VoiceDetectionSettings::sibilanceThreshold,
              &VoiceDetectionSettings::sibilanceMultiplier, &VoiceDetectionSettings::levelAdjustSeconds,
              &VoiceDetectionSettings::voiceThreshold, &VoiceDetectionSettings::musicThreshold,
              &VoiceDetectionSettings::decisionSeconds})
            bad.*field = v;
        settings = bad;
        for (size_t b = 0; b < 20; ++b) run(blockOf(s, g, b, 2), g, 2, fs);
        EXPECT_TRUE(module->voiceResult() >= 0.0f && module->voiceResult() <= 1.0f)
            << "every control at " << v;
        for (float meter : {module->vowelsMeter(), module->sibilanceMeter(), module->maximumMeter(),
                            module->decisionMeter()})
            EXPECT_TRUE(std::isfinite(meter)) << "every control at " << v;
    }
}

}  // namespace

}  // namespace velorin
