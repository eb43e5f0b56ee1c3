// The multiplex signal's peak on real music: both files at 192 kHz, the
// channels limited to the audio share of the multiplex (86.5 % with a 9 %
// pilot and 4.5 % RDS) at the 4x rate, framed as a processing lane frames
// them (the synthesis window, a quarter of the amplitude), encoded with the
// block's carriers and overlap-added after the output stage's weighting.
// The sum of its parts never exceeds 100 % by more than the frames' 0.5 %.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "FmTestSupport.h"
#include "support/MusicFiles.h"

namespace velorin {

using namespace fmtest;

TEST(MpxPeak, MusicLimitedToTheAudioShareStaysWithinFullScale)
{
    constexpr float kRate = 192000.0f;
    constexpr float kAudioShare = 0.865f;
    // Half the multiplex test time per file.
    const double seconds = mpxTestSeconds() / 2.0;
    for (const char* name : {"music-a.wav", "music-b.wav"}) {
        SCOPED_TRACE(name);
        int32_t fileRate = 0;
        const std::vector<float> source = readStereoWave(std::string(VELORIN_TEST_DATA) + "/" + name,
                                                         &fileRate);
        ASSERT_EQ(fileRate, 44100);
        // As many seconds as asked for, the file repeated.
        std::vector<float> music;
        const size_t wanted = static_cast<size_t>(2.0 * seconds * 44100.0);
        while (music.size() < wanted) music.insert(music.end(), source.begin(), source.end());
        music.resize(wanted);
        std::vector<float> x = resampleStereo(music, 44100, 192000);
        // Loud: the music up 12 dB, then limited to the audio share.
        const float limit = kAudioShare * 32767.0f;
        for (float& v : x) v = std::clamp(4.0f * v, -limit, limit);

        EncoderPair e;
        CompositeFrame frame(14, kRate);
        e.generator->setRdsEnabled(true);
        e.generator->setRate(kRate);
        PrbsSource bits;
        e.generator->setBitSource(&bits);
        const CarrierSettings s = carriersOn(false);
        const int32_t n = frame.length();
        const int32_t h = frame.hop();
        const float* w = frame.window();
        const float* a = frame.ratio();
        const int64_t frames = static_cast<int64_t>(x.size() / 2);
        std::vector<float> out(static_cast<size_t>(frames + n), 0.0f);
        std::vector<float> left(n), right(n);
        for (int64_t start = 0; start + n <= frames; start += h) {
            e.synthesize(s, frame);
            for (int32_t i = 0; i < n; ++i) {
                left[i] = 0.25f * w[i] * x[2 * (start + i)];
                right[i] = 0.25f * w[i] * x[2 * (start + i) + 1];
            }
            e.lane->encode(FramePart::WholeBlock, left.data(), right.data(), n / 4, 0);
            for (int32_t i = 0; i < n; ++i) out[start + i] += 2.0f * a[i] * left[i];
        }
        // From the second frame on (the first overlaps nothing) until the
        // last whole one.
        double peak = 0.0;
        for (int64_t t = n; t + n < frames; ++t)
            peak = std::max(peak, std::fabs(static_cast<double>(out[t])));
        const double percent = 100.0 * peak / 32767.0;
        RecordProperty(std::string("peak_percent_") + name, std::to_string(percent));
        EXPECT_LE(percent, 100.5);
        EXPECT_GE(percent, 95.0);  // the limit was reached
    }
}

}  // namespace velorin
