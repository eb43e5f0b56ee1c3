// Helpers shared by the test programs: the shared FFT specs, seeded
// uniform values, whole files as text, the text a function prints to a stream, and the threads of the
// process.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/FftSpecs.h"

namespace velorin {

// The shared specs, created once for the test program.
inline void ensureFftSpecs()
{
    static std::once_flag once;
    std::call_once(once, [] { initFftSpecs(); });
}

// n values drawn uniformly from [lo, hi) by a generator seeded with seed.
inline std::vector<float> randomValues(size_t n, float lo, float hi, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(lo, hi);
    std::vector<float> v(n);
    for (float& x : v) x = u(rng);
    return v;
}

// The 16-bit samples of a canonical WAV file's data chunk, interleaved, at
// the internal scale of +-32768 (an odd last sample dropped); empty when the
// file cannot be read.
inline std::vector<float> waveSamples(const std::string& path)
{
    std::vector<float> samples;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return samples;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
    fclose(f);
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const uint32_t size = bytes[pos + 4] | bytes[pos + 5] << 8 | bytes[pos + 6] << 16 |
                              bytes[pos + 7] << 24;
        if (std::memcmp(&bytes[pos], "data", 4) == 0) {
            const size_t n = std::min<size_t>(size, bytes.size() - pos - 8) / 2;
            samples.resize(n & ~size_t(1));
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<int16_t>(bytes[pos + 8 + 2 * i] | bytes[pos + 9 + 2 * i] << 8);
            break;
        }
        pos += 8 + size + (size & 1);
    }
    return samples;
}

// A copy of x hard-clipped at +-level.
inline std::vector<float> clipped(const std::vector<float>& x, float level)
{
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) y[i] = std::clamp(x[i], -level, level);
    return y;
}

// The test's home folder (its scratch folder; "." without HOME).
inline std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    return home ? home : ".";
}

// The whole file; empty when it cannot be read.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Everything written to the stream so far, read from its start.
inline std::string readAllFrom(std::FILE* stream)
{
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
    return text;
}

// What print(FILE*) writes, through a temporary file.
template <class Print>
std::string printedBy(Print&& print)
{
    std::FILE* out = std::tmpfile();
    print(out);
    std::string text = readAllFrom(out);
    std::fclose(out);
    return text;
}

// Threads of this process.
inline int threadCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ++count;
        }
        closedir(dir);
    }
    return count;
}

// A thread that has ended may still be listed for a moment while the kernel
// finishes its exit: the count is polled for up to two seconds.
inline bool threadCountSettlesAt(int expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (threadCount() != expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return threadCount() == expected;
}

}  // namespace velorin
