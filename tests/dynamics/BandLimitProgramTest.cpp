// Multiband 1 with band engines ("Digital") from a settings file, on real
// music 15.6 dB up: full feedback, burst protection, 2 ms look-ahead, peak
// detection, 32-bit float output. A band limited at the page's lowest limit
// (-18.06 dBFS) stays within 0.1 dB of its limit after its gain, block by
// block, and the program writes the same file with one lane and with four.
// The band pages' limit levels and both look-ahead keys reach the band
// records a file names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "dynamics/MultibandDynamics.h"
#include "support/MusicFiles.h"
#include "tests/app/DriverTestSupport.h"
#include "tests/app/InProcessRun.h"

namespace velorin {

namespace {

using namespace driver_test;

constexpr int32_t kBands = 5;
constexpr float kLimit = 4096.0f;  // -18.06 dBFS at +-32768: the slider's lowest limit
constexpr float kLimitOff = 2050000.0f;

// Bands 1, 3 and 5 limited; 2 and 4 unlimited ("off").
bool limited(int32_t b)
{
    return b % 2 == 0;
}

std::string settingsText(int32_t lanes)
{
    std::string s = "[Multiband Compressor 3]\nEnabled=1\nCompressor Type=Old\nNumber of bands=5\n";
    for (int32_t b = 1; b <= kBands; ++b) {
        const std::string n = std::to_string(b);
        s += "Feedback band " + n + "=1\nFast Attack enabled band " + n + "=1\nLook-ahead time band " + n +
             "=2\nDetection type band " + n + "=Peak\nLimit level band " + n + "=" +
             (limited(b - 1) ? "4096" : "off") + "\n";
    }
    return s + "[Velorin Configuration]\nCPU threads=" + std::to_string(lanes) + "\n";
}

// Seconds 1 to 2.5 of a music file 15.6 dB up, as 32-bit floats (no clipping).
void writeLoudExcerpt(const std::string& music, const std::string& path)
{
    int32_t rate = 0;
    const std::vector<float> wave = readStereoWave(std::string(VELORIN_TEST_DATA) + "/" + music, &rate);
    ASSERT_EQ(rate, 44100);
    const size_t first = 2 * 44100, count = std::min(wave.size() - first, size_t{2 * 66150});
    std::vector<double> v(count);
    for (size_t i = 0; i < count; ++i) v[i] = 6.0 * wave[first + i] / 32768.0;
    writeFile(path, makeWave(encodeSamples(v, 32, true), 32, true, false).whole());
}

// The program's sample entry, looking at Multiband 1 after each call that
// may end a block: per band, the peak of its audio and of its audio after
// its gain over the block's committed part.
class BandWatch : public SampleProcessor {
public:
    BandWatch(SampleProcessor& entry, Processor& processor) : entry_(entry), processor_(processor) {}

    float processSampleForcing(float sample, bool force, int32_t channel, float sampleRate) override
    {
        const float out = entry_.processSampleForcing(sample, force, channel, sampleRate);
        if (channel == 1) look();
        return out;
    }
    void processFrames(float* samples, int32_t frames, bool forceFirst, float sampleRate) override
    {
        entry_.processFrames(samples, frames, forceFirst, sampleRate);
        look();
    }
    void updateProcessingState(float sampleRate) override { entry_.updateProcessingState(sampleRate); }
    int32_t totalLatency() const override { return entry_.totalLatency(); }
    float inputChannelGain(int32_t channel) const override { return entry_.inputChannelGain(channel); }
    void setRunMode(int32_t mode) override { entry_.setRunMode(mode); }
    void setRunModeGain(float gain) override { entry_.setRunModeGain(gain); }
    float& progressAccumulator() override { return entry_.progressAccumulator(); }
    float progressIncrement() const override { return entry_.progressIncrement(); }
    ConsoleLevels& consoleLevels() override { return entry_.consoleLevels(); }
    void storeConsoleLevels() override { entry_.storeConsoleLevels(); }

    float bandPeak[kBands] = {};
    float outputPeak[kBands] = {};
    int32_t blocks = 0;
    int32_t looks = 0;
    std::vector<int32_t> labels;

private:
    void look()
    {
        const ProcessingChain* chain = processor_.chains[0];
        const MultibandDynamics* m = chain ? chain->multiband1.get() : nullptr;
        if (!m || m->runningBandCount() != kBands || !m->bandEngine(0)) return;
        const BandEngine& first = *m->bandEngine(0);
        const int32_t commit = first.blockLength() - first.blockOverlap();
        // A block is new when its first band samples differ from the last seen.
        const float* g0 = m->bandAudioRow(0, 0);
        ++looks;
        if (commit <= 0 || std::equal(g0, g0 + kMark, mark_)) return;
        std::copy(g0, g0 + kMark, mark_);
        ++blocks;
        labels.clear();
        for (int32_t b = 0; b < kBands; ++b) {
            labels.push_back(m->bandEngine(b) ? m->bandEngine(b)->memberLabel() : -1);
            for (int32_t c = 0; c < 2; ++c) {
                const float* x = m->bandAudioRow(b, c);
                const float* g = m->bandGainRow(b, c);
                for (int32_t i = 0; i < commit; ++i) {
                    bandPeak[b] = std::max(bandPeak[b], std::fabs(x[i]));
                    outputPeak[b] = std::max(outputPeak[b], std::fabs(x[i] * g[i]));
                }
            }
        }
    }

    static constexpr int32_t kMark = 8;
    SampleProcessor& entry_;
    Processor& processor_;
    float mark_[kMark] = {};
};

void writeText(const std::string& path, const std::string& text)
{
    writeFile(path, Bytes(text.begin(), text.end()));
}

double dbOver(float peak)
{
    return 20.0 * std::log10(peak / kLimit);
}

}  // namespace

TEST(BandLimitProgram, LimitedBandsHoldTheirLevelAndLanesAgree)
{
    for (const char* music : {"music-a.wav", "music-b.wav"}) {
        SCOPED_TRACE(music);
        const std::string in = std::string("band-limit-") + music;
        writeLoudExcerpt(music, in);

        // In process, inline, watching the bands.
        writeText("band-limit-0.vnx", settingsText(1));
        bool loaded = false;
        std::unique_ptr<BandWatch> watch;
        const int code = runInProcessThrough(
            in, "band-limit-inline.wav", 0,
            [](Processor& p) {
                MultibandSettings& mb = p.settings->multiband1;
                ASSERT_EQ(mb.engineKind, 1);
                for (int32_t b = 0; b < kBands; ++b) {
                    EXPECT_EQ(mb.bandEngine[b]->feedback, 1.0f);
                    EXPECT_EQ(mb.bandEngine[b]->detectionType, 0);
                    EXPECT_EQ(mb.bandCompressor[b]->fastAttackOn, 1);
                    EXPECT_EQ(mb.bandCompressor[b]->lookaheadMs, 2.0f);
                    EXPECT_EQ(mb.bandEngine[b]->limitLevel, limited(b) ? kLimit : kLimitOff);
                }
            },
            [](Processor&) {}, "band-limit-0.vnx", &loaded,
            [&](SampleProcessor& entry, Processor& p) -> SampleProcessor& {
                watch = std::make_unique<BandWatch>(entry, p);
                return *watch;
            });
        ASSERT_TRUE(loaded);
        ASSERT_EQ(code, 0);
        ASSERT_GT(watch->blocks, 30) << watch->looks;
        for (int32_t label : watch->labels)
            EXPECT_TRUE(label >= 41 && label <= 44) << label;  // look-ahead members with burst protection
        for (int32_t b = 0; b < kBands; ++b) {
            SCOPED_TRACE(b + 1);
            if (limited(b)) {
                EXPECT_GT(dbOver(watch->bandPeak[b]), 1.0);  // the limit matters
                EXPECT_LE(dbOver(watch->outputPeak[b]), 0.1);
            }
            std::printf("%s band %d: band %+.2f dB, output %+.2f dB (over the limit)\n", music, b + 1,
                        dbOver(watch->bandPeak[b]), dbOver(watch->outputPeak[b]));
        }

        // The program, one lane and four: the same bytes.
        std::string out[2];
        for (int32_t lanes : {1, 4}) {
            const std::string settings = "band-limit-" + std::to_string(lanes) + ".vnx";
            writeText(settings, settingsText(lanes));
            out[lanes / 4] = "band-limit-out-" + std::to_string(lanes) + ".wav";
            const RunResult r = velorin({"-q", "-s", settings, "-b", "32f", in, out[lanes / 4]});
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        const Bytes one = readFile(out[0]);
        EXPECT_GT(one.size(), 500000u);
        EXPECT_TRUE(one == readFile(out[1]));
    }
}

// Every band's limit level and both look-ahead keys of a file reach that
// band's records: "Look-ahead time" the band engine's (the "Digital" type),
// "Lookahead (ms)" the band's gain engine (the other types).
TEST(BandLimitProgram, FileKeysReachEveryBandsRecords)
{
    struct Key {
        const char* section;
        const char* key;
        double (*valueOf)(int32_t band);  // band from 0
        float (*field)(const Processor&, int32_t band);
    };
    const Key keys[] = {
        {"[Multiband Compressor 3]", "Limit level band ", [](int32_t b) { return 4096.0 * (b + 1); },
         [](const Processor& p, int32_t b) { return p.settings->multiband1.bandEngine[b]->limitLevel; }},
        {"[Multiband Compressor 3]", "Look-ahead time band ", [](int32_t b) { return 0.25 * (b + 1); },
         [](const Processor& p, int32_t b) { return p.settings->multiband1.bandCompressor[b]->lookaheadMs; }},
        {"[Multiband Compressor 3]", "Lookahead (ms) band ", [](int32_t b) { return 0.5 * (b + 1); },
         [](const Processor& p, int32_t b) { return p.settings->multiband1.bandAgc[b]->lookaheadMs; }},
        {"[Multiband Compressor 5]", "Limit level band ", [](int32_t b) { return 2048.0 * (b + 1); },
         [](const Processor& p, int32_t b) { return p.settings->multiband2.bandEngine[b]->limitLevel; }},
        {"[Multiband Compressor 5]", "Lookahead (ms) band ", [](int32_t b) { return 0.5 * (b + 1); },
         [](const Processor& p, int32_t b) { return p.settings->multiband2.bandAgc[b]->lookaheadMs; }},
    };
    std::string text;
    for (const char* section : {"[Multiband Compressor 3]", "[Multiband Compressor 5]"}) {
        text += std::string(section) + "\n";
        for (const Key& k : keys) {
            if (std::string(k.section) != section) continue;
            for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
                char value[32];
                std::snprintf(value, sizeof value, "%g", k.valueOf(b));
                text += k.key + std::to_string(b + 1) + "=" + value + "\n";
            }
        }
    }
    writeText("band-keys.vnx", text);
    writeFile("band-keys-in.wav",
              makeWave(encodeSamples(testSignal(441), 16, false), 16, false, false).whole());
    bool loaded = false;
    const int code = runInProcess(
        "band-keys-in.wav", "band-keys-out.wav", 0,
        [&](Processor& p) {
            for (const Key& k : keys) {
                for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
                    SCOPED_TRACE(std::string(k.section) + " " + k.key + std::to_string(b + 1));
                    EXPECT_FLOAT_EQ(k.field(p, b), static_cast<float>(k.valueOf(b)));
                }
            }
        },
        [](Processor&) {}, "band-keys.vnx", &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(code, 0);
}

}  // namespace velorin
