// An RDS encoder on its own, driven bit by bit as the bit clock would, with
// a fixed clock, and the tests' receiver on its output.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fm/RdsEncoder.h"
#include "support/RdsTestDecoder.h"
#include "support/TestSupport.h"

namespace velorin {

namespace rdstest {

constexpr int64_t kDay = 86400;
// 2025-01-01 00:00:00 UTC in seconds since 1970.
constexpr int64_t k20250101 = 20089 * kDay;

class FixedClock : public RdsClock {
public:
    FixedClock(int64_t utcMs, int32_t offset) : utc(utcMs), offset(offset) {}
    int64_t utcMilliseconds() override { return utc; }
    int32_t offsetHalfHours() override { return offset; }
    int64_t utc;
    int32_t offset;
};

// The time of bit b of the main stream: origin + b x 1,000 / 1,187.5 ms.
inline int64_t msAtBit(int64_t originMs, int64_t bit)
{
    return originMs + bit * 16 / 19;
}

struct EncoderRig {
    explicit EncoderRig(int64_t utcMs = (k20250101 + 12 * 3600 + 34 * 60) * 1000, int32_t offset = 2)
        : clock(utcMs, offset)
    {
        encoder = std::make_unique<RdsEncoder>();
        encoder->setClock(&clock);
    }
    ~EncoderRig() { encoder.reset(); }

    // Lets the workers publish what they were given.
    void settle() { ASSERT_TRUE(encoder->waitForWorkers(5000)); }

    // The next `bits` bits of a stream.
    std::vector<uint8_t> pull(int64_t bits, int32_t stream = 0)
    {
        std::vector<uint8_t> out(static_cast<size_t>(bits));
        for (int64_t i = 0; i < bits; ++i) out[static_cast<size_t>(i)] = encoder->nextBit(stream, -1);
        if (stream == 0) sent.insert(sent.end(), out.begin(), out.end());
        return out;
    }

    // Decodes every main-stream bit pulled so far.
    Receiver receive(Decoded* decoded = nullptr)
    {
        Decoded d = decodeGroups(sent);
        Receiver r;
        for (size_t k = 0; k < d.groups.size(); ++k) r.feed(d.groups[k], static_cast<int64_t>(k));
        if (decoded) *decoded = d;
        return r;
    }

    FixedClock clock;
    std::unique_ptr<RdsEncoder> encoder;
    std::vector<uint8_t> sent;
};

// A file that starts like a PNG (or JPEG) image, `size` bytes in all.
inline std::string imageFile(const std::string& name, size_t size, bool png = true, uint32_t seed = 1)
{
    std::string bytes = png ? std::string("\x89PNG\r\n\x1a\n", 8) : std::string("\xFF\xD8\xFF\xE0", 4);
    std::mt19937 random(seed);
    while (bytes.size() < size) bytes += static_cast<char>(random());
    bytes.resize(size);
    writeFile(name, bytes);
    return name;
}

// Threads of the process whose kernel name is `name`.
inline int threadsNamed(const std::string& name)
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string text;
            std::getline(comm, text);
            if (text == name) ++count;
        }
        closedir(dir);
    }
    return count;
}

// Polls for up to two seconds until `expected` threads carry the name (a
// new thread names itself once it runs; an ended one may linger a moment).
inline bool threadsNamedSettleAt(const std::string& name, int expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (threadsNamed(name) != expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return threadsNamed(name) == expected;
}

}  // namespace rdstest

}  // namespace velorin
