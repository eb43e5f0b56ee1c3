// Real music for the signal tests: the stereo 16-bit WAV files of tests/data
// read into float frames at the internal scale (+-32,768), and a windowed-sinc
// resampler that brings them to the multiplex rates.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velorin {

// Interleaved stereo frames of a 16-bit PCM WAV file (its chunks walked);
// empty when the file cannot be read or is of another kind.
inline std::vector<float> readStereoWave(const std::string& path, int32_t* rate = nullptr)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t p) {
        return b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (static_cast<uint32_t>(b[p + 3]) << 24);
    };
    auto u16 = [&](size_t p) { return static_cast<uint32_t>(b[p] | (b[p + 1] << 8)); };
    std::vector<float> frames;
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return frames;
    bool pcm16Stereo = false;
    for (size_t p = 12; p + 8 <= b.size();) {
        const uint32_t size = u32(p + 4);
        const size_t body = p + 8;
        if (std::memcmp(b.data() + p, "fmt ", 4) == 0 && body + 16 <= b.size()) {
            pcm16Stereo = u16(body) == 1 && u16(body + 2) == 2 && u16(body + 14) == 16;
            if (rate) *rate = static_cast<int32_t>(u32(body + 4));
        } else if (std::memcmp(b.data() + p, "data", 4) == 0 && pcm16Stereo) {
            const size_t count = std::min<size_t>(size, b.size() - body) / 2;
            frames.resize(count & ~size_t{1});
            for (size_t i = 0; i < frames.size(); ++i)
                frames[i] = static_cast<float>(static_cast<int16_t>(u16(body + 2 * i)));
            return frames;
        }
        p = body + size + (size & 1);
    }
    return frames;
}

// Interleaved stereo frames from one rate to another (rates in whole Hz):
// a Blackman-windowed sinc of 48 taps per phase, cut off at 45 % of the
// lower rate.
inline std::vector<float> resampleStereo(const std::vector<float>& in, int32_t from, int32_t to)
{
    auto gcd = [](int64_t a, int64_t b) {
        while (b) {
            const int64_t t = a % b;
            a = b;
            b = t;
        }
        return a;
    };
    const int64_t g = gcd(from, to);
    const int64_t up = to / g;      // output steps per input step
    const int64_t down = from / g;  // input advance per output step, in 1/up
    constexpr int32_t kTaps = 48;
    constexpr int32_t kHalfTaps = kTaps / 2;
    const double cutoff = 0.45 * std::min(from, to) / static_cast<double>(from);  // cycles per input sample
    std::vector<double> table(static_cast<size_t>(up) * kTaps);
    for (int64_t phase = 0; phase < up; ++phase) {
        const double frac = static_cast<double>(phase) / static_cast<double>(up);
        for (int32_t k = 0; k < kTaps; ++k) {
            const double x = (k - kHalfTaps + 1) - frac;  // input sample offset from the output point
            const double s = x == 0.0 ? 2.0 * cutoff : std::sin(2.0 * M_PI * cutoff * x) / (M_PI * x);
            const double w = (x + kTaps / 2.0) / kTaps;
            const double blackman = 0.42 - 0.5 * std::cos(2.0 * M_PI * w) + 0.08 * std::cos(4.0 * M_PI * w);
            table[phase * kTaps + k] = s * (w > 0.0 && w < 1.0 ? blackman : 0.0);
        }
    }
    const int64_t frames = static_cast<int64_t>(in.size() / 2);
    const int64_t outFrames = frames * up / down;
    std::vector<float> out(static_cast<size_t>(2 * outFrames));
    for (int64_t j = 0; j < outFrames; ++j) {
        const int64_t position = j * down;
        const int64_t i0 = position / up;
        const double* h = &table[(position % up) * kTaps];
        double l = 0.0;
        double r = 0.0;
        for (int32_t k = 0; k < kTaps; ++k) {
            const int64_t i = i0 + k - kTaps / 2 + 1;
            if (i < 0 || i >= frames) continue;
            l += h[k] * in[2 * i];
            r += h[k] * in[2 * i + 1];
        }
        out[2 * j] = static_cast<float>(l);
        out[2 * j + 1] = static_cast<float>(r);
    }
    return out;
}

}  // namespace velorin
