// The current AGC's sudden drop protection through the program: music that
// falls suddenly by 30 dB half way through, with the band's release held back
// by a "Max Release Speed" of 2. While a band's protection is on, its
// "Speedup" lifts the release limit of the band's gain once the gained level
// has fallen below "Start speedup below", so the gain comes back sooner after
// the drop; without the protection the speed-up moves nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr size_t kFrames = 5 * 44100;
constexpr size_t kDrop = kFrames / 2;  // the frame the music falls at

// The first 5 s of music-a.wav, 30 dB down from kDrop on, as a float WAV.
void writeDroppingMusic(const std::string& path)
{
    std::vector<double> music = musicExcerpt(kFrames);
    ASSERT_EQ(music.size(), 2 * kFrames);
    for (size_t i = 2 * kDrop; i < music.size(); ++i) music[i] *= 0.031622777;
    writeFile(path, makeWave(encodeSamples(music, 32, true), 32, true, false).whole());
}

// The current AGC with one band (it runs on band 2's records), a drive of
// +18 dB and its release limited to 2, with more keys of its section; the
// output samples.
const std::vector<double>& outputWith(const std::string& keys)
{
    static std::map<std::string, std::vector<double>> done;
    if (auto it = done.find(keys); it != done.end()) return it->second;
    if (!fileExists("agc-drop-in.wav")) writeDroppingMusic("agc-drop-in.wav");
    const std::string name = "agc-drop-" + std::to_string(done.size());
    const std::string text = "[Pre Compressor]\nEnabled=1\nAGC Type=AGC 2\nNumber of AGC2 "
                             "bands=1\nDrive=8\nMax Release Speed=2\n" +
                             keys;
    writeFile(name + ".vnx", Bytes(text.begin(), text.end()));
    const RunResult r = velorin({"-q", "-s", name + ".vnx", "agc-drop-in.wav", name + ".wav"});
    EXPECT_EQ(r.exitCode, 0) << keys << r.err;
    const Bytes wav = readFile(name + ".wav");
    const size_t head = makeWave({}, 32, true, false).head.size();
    std::vector<double> x;
    if (wav.size() >= head + 8 * kFrames) x = decodeSamples(wav, head, 2 * kFrames, 32, true);
    EXPECT_EQ(x.size(), 2 * kFrames) << keys;
    return done.emplace(keys, std::move(x)).first->second;
}

// The level in dB of frames [from, to) of an output.
double levelDb(const std::vector<double>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = 2 * from; i < std::min(2 * to, x.size()); ++i) sum += x[i] * x[i];
    return 10.0 * std::log10(sum / static_cast<double>(2 * (to - from)) + 1e-30);
}

}  // namespace

TEST(AgcSuddenDropProgram, TheSpeedupShortensTheRecoveryAfterADrop)
{
    const std::string on = "Sudden Drop Protection - band 2=1\n";
    const std::vector<double>& slow = outputWith(on + "Sudden Drop Protection - Speedup - band 2=1\n");
    const std::vector<double>& fast = outputWith(on + "Sudden Drop Protection - Speedup - band 2=8\n");
    ASSERT_EQ(slow.size(), 2 * kFrames);
    ASSERT_EQ(fast.size(), 2 * kFrames);
    // The second after the drop: the faster release has brought more of the
    // gain back.
    const double recovered = levelDb(fast, kDrop + 11025, kDrop + 55125) -
                             levelDb(slow, kDrop + 11025, kDrop + 55125);
    EXPECT_GT(recovered, 1.0);
    EXPECT_LT(recovered, 30.0);
    // Before the drop the music stays at its level, where the speed-up has
    // far less to do than after it.
    const double before = levelDb(fast, 44100, kDrop) - levelDb(slow, 44100, kDrop);
    EXPECT_LT(std::fabs(before), recovered / 2);
}

TEST(AgcSuddenDropProgram, WithoutTheProtectionTheSpeedupMovesNothing)
{
    const std::vector<double>& x1 = outputWith("Sudden Drop Protection - Speedup - band 2=1\n");
    const std::vector<double>& x8 = outputWith("Sudden Drop Protection - Speedup - band 2=8\n");
    ASSERT_EQ(x1.size(), 2 * kFrames);
    EXPECT_EQ(x1, x8);
}

}  // namespace velorin
