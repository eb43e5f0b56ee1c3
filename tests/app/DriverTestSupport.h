// Helpers of the console driver's tests: running the program as a process
// with its standard streams in files, and building WAV and raw PCM files.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace velorin {

namespace driver_test {

using Bytes = std::vector<uint8_t>;

struct RunResult {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

inline Bytes readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::string readText(const std::string& path)
{
    const Bytes b = readFile(path);
    return std::string(b.begin(), b.end());
}

inline void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool fileExists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Runs argv (argv[0] is the program) with standard input from stdinPath
// ("/dev/null" when empty); standard output and error are captured.
inline RunResult runProgram(const std::vector<std::string>& args, const std::string& stdinPath = "")
{
    // Atomic: tests run several programs side by side from their own threads.
    static std::atomic<int> counter{0};
    const std::string outPath = "run-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".out";
    const std::string errPath = outPath + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    RunResult result;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = readText(outPath);
    result.err = readText(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return result;
}

// The program with its arguments.
inline RunResult velorin(const std::vector<std::string>& args, const std::string& stdinPath = "")
{
    std::vector<std::string> all{VELORIN_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram(all, stdinPath);
}

// A shell command line (for pipes).
inline RunResult shell(const std::string& command)
{
    return runProgram({"/bin/sh", "-c", command});
}

inline void put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void put32(Bytes& b, uint32_t v)
{
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

inline void putChunk(Bytes& b, const char* id, const Bytes& body)
{
    b.insert(b.end(), id, id + 4);
    put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2) b.push_back(0);
}

inline Bytes formatBody(int bits, bool isFloat, int rate = 44100)
{
    Bytes f;
    put16(f, isFloat ? 3 : 1);
    put16(f, 2);
    put32(f, static_cast<uint32_t>(rate));
    put32(f, static_cast<uint32_t>(rate * 2 * bits / 8));
    put16(f, static_cast<uint32_t>(2 * bits / 8));
    put16(f, static_cast<uint32_t>(bits));
    return f;
}

// Stereo test signal at full scale 1.0: a sine on the left, noise on the
// right, amplitude a.
inline std::vector<double> testSignal(size_t frames, double a = 0.5, unsigned seed = 3)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> noise(-a, a);
    std::vector<double> v(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        v[2 * i] = a * std::sin(2.0 * M_PI * 997.0 * static_cast<double>(i) / 44100.0);
        v[2 * i + 1] = noise(gen);
    }
    return v;
}

// Samples (full scale 1.0) in a format; integers rounded to their step.
inline Bytes encodeSamples(const std::vector<double>& values, int bits, bool isFloat)
{
    Bytes b;
    for (double v : values) {
        uint32_t word;
        if (isFloat) {
            const float f = static_cast<float>(v);
            std::memcpy(&word, &f, 4);
        } else {
            const double half = std::ldexp(1.0, bits - 1);
            double q = std::nearbyint(v * half);
            q = std::fmax(-half, std::fmin(half - 1, q));
            word = static_cast<uint32_t>(static_cast<int64_t>(q));
        }
        for (int i = 0; i < bits / 8; ++i) b.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
    return b;
}

// Samples of a format back to full scale 1.0.
// A file shorter than asked for gives only the samples it holds.
inline std::vector<double> decodeSamples(const Bytes& b, size_t offset, size_t count, int bits, bool isFloat)
{
    const int bytes = bits / 8;
    const size_t held = b.size() > offset ? (b.size() - offset) / static_cast<size_t>(bytes) : 0;
    std::vector<double> v(std::min(count, held));
    count = v.size();
    for (size_t i = 0; i < count; ++i) {
        uint32_t word = 0;
        for (int k = 0; k < bytes; ++k) word |= static_cast<uint32_t>(b[offset + i * bytes + k]) << (8 * k);
        if (isFloat) {
            float f;
            std::memcpy(&f, &word, 4);
            v[i] = f;
        } else {
            int64_t s = static_cast<int32_t>(word << (32 - bits)) >> (32 - bits);
            v[i] = static_cast<double>(s) / std::ldexp(1.0, bits - 1);
        }
    }
    return v;
}

// A WAV file: RIFF header, format chunk, optional chunks before and after
// the data chunk.
struct WaveParts {
    Bytes head;  // everything before the audio bytes
    Bytes audio;
    Bytes trailer;  // chunks after the data chunk
    Bytes whole() const
    {
        Bytes b = head;
        b.insert(b.end(), audio.begin(), audio.end());
        b.insert(b.end(), trailer.begin(), trailer.end());
        return b;
    }
};

inline WaveParts makeWave(const Bytes& audio, int bits, bool isFloat, bool withChunks)
{
    WaveParts w;
    Bytes& h = w.head;
    h = {'R', 'I', 'F', 'F'};
    put32(h, 0);  // patched below
    h.insert(h.end(), {'W', 'A', 'V', 'E'});
    putChunk(h, "fmt ", formatBody(bits, isFloat));
    if (withChunks)
        putChunk(h, "LIST", Bytes{'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 3, 0, 0, 0, 'v', 'n', 0, 0});
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    put32(h, static_cast<uint32_t>(audio.size()));
    w.audio = audio;
    if (withChunks) {
        putChunk(w.trailer, "cue ", Bytes{1, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0});
        putChunk(w.trailer, "note", Bytes{'o', 'd', 'd'});
    }
    const uint32_t riffSize = static_cast<uint32_t>(h.size() + audio.size() + w.trailer.size() - 8);
    for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
    return w;
}

// The first `frames` frames of the 16-bit stereo test file `source`,
// interleaved, full scale 1; empty when the file holds fewer.
inline std::vector<double> testFileExcerpt(const std::string& source, size_t frames)
{
    const Bytes wav = readFile(std::string(VELORIN_TEST_DATA) + "/" + source);
    size_t at = 12;
    while (at + 8 <= wav.size() && std::memcmp(&wav[at], "data", 4) != 0) {
        const uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                              static_cast<uint32_t>(wav[at + 7]) << 24;
        at += 8 + size + (size & 1);
    }
    if (at + 8 + 4 * frames > wav.size()) return {};
    return decodeSamples(wav, at + 8, 2 * frames, 16, false);
}

// The first `frames` frames of music-a.wav (16-bit stereo), interleaved, full
// scale 1; empty when the file holds fewer.
inline std::vector<double> musicExcerpt(size_t frames)
{
    return testFileExcerpt("music-a.wav", frames);
}

// The first `frames` frames of the 16-bit stereo test file `source` as a
// 32-bit float WAV at `path` (a test fails when the file holds fewer).
inline void writeFloatExcerpt(const std::string& source, const std::string& path, size_t frames)
{
    const std::vector<double> x = testFileExcerpt(source, frames);
    ASSERT_FALSE(x.empty()) << source << " holds fewer than " << frames << " frames";
    writeFile(path, makeWave(encodeSamples(x, 32, true), 32, true, false).whole());
}

// The first `frames` frames of music-a.wav (16-bit stereo) as a 32-bit float WAV.
inline void writeFloatMusicExcerpt(const std::string& path, size_t frames)
{
    const std::vector<double> music = musicExcerpt(frames);
    if (music.empty()) return;
    writeFile(path, makeWave(encodeSamples(music, 32, true), 32, true, false).whole());
}

// The mono sum of a 32-bit float stereo WAV (the program's output, or an
// input written by writeFloatExcerpt).
inline std::vector<double> monoOfFloatWav(const Bytes& wav)
{
    const size_t head = makeWave({}, 32, true, false).head.size();
    if (wav.size() <= head) return {};
    const std::vector<double> x = decodeSamples(wav, head, (wav.size() - head) / 4, 32, true);
    std::vector<double> m(x.size() / 2);
    for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5 * (x[2 * i] + x[2 * i + 1]);
    return m;
}

// Per window of `window` samples from sample `from` on: the level of
// `out` over that of `in` in dB (NaN where the input's mean power is under
// `quietPower`, too quiet to tell).
inline std::vector<double> windowLevelRatiosDb(const std::vector<double>& out, const std::vector<double>& in,
                                               size_t from, size_t window, double quietPower)
{
    std::vector<double> ratios;
    const size_t n = std::min(out.size(), in.size());
    for (size_t at = from; at + window <= n; at += window) {
        double eo = 0.0, ei = 0.0;
        for (size_t k = at; k < at + window; ++k) {
            eo += out[k] * out[k];
            ei += in[k] * in[k];
        }
        ratios.push_back(ei > quietPower * static_cast<double>(window) ? 10.0 * std::log10((eo + 1e-30) / ei)
                                                                       : NAN);
    }
    return ratios;
}

// The program's output of the settings text `settings` on `input`, through
// the files `name`.vnx and `name`.wav (removed after). The run must end
// with 0 and take every key of the text: a key the program does not take,
// or takes at another value ("Settings:" on its error stream), fails the
// test.
inline Bytes settingsRunOutput(const std::string& settings, const std::string& input, const std::string& name)
{
    writeFile(name + ".vnx", Bytes(settings.begin(), settings.end()));
    const RunResult r = velorin({"-q", "-s", name + ".vnx", input, name + ".wav"});
    EXPECT_EQ(r.exitCode, 0) << settings << r.err;
    EXPECT_EQ(r.err.find("Settings:"), std::string::npos) << settings << r.err;
    Bytes out = readFile(name + ".wav");
    unlink((name + ".vnx").c_str());
    unlink((name + ".wav").c_str());
    return out;
}

// The outputs of settings texts on inputs, each pair run once (the first
// ask starts the run; runs of several threads go side by side). `prefix`
// names the runs' files.
class SettingsRuns {
public:
    explicit SettingsRuns(std::string prefix) : prefix_(std::move(prefix)) {}

    const Bytes& output(const std::string& settings, const std::string& input)
    {
        std::shared_future<Bytes> run;
        {
            std::lock_guard<std::mutex> hold(lock_);
            auto it = runs_.find({settings, input});
            if (it == runs_.end()) {
                const std::string name = prefix_ + std::to_string(runs_.size());
                auto job = [settings, input, name] { return settingsRunOutput(settings, input, name); };
                it = runs_
                         .emplace(std::make_pair(settings, input),
                                  std::async(std::launch::async, job).share())
                         .first;
            }
            run = it->second;
        }
        return run.get();
    }

private:
    std::string prefix_;
    std::mutex lock_;
    std::map<std::pair<std::string, std::string>, std::shared_future<Bytes>> runs_;
};

// Runs job(i) for i in 0..count-1 on six threads, so that program runs
// overlap (a test starts its runs before its checks read them).
inline void runSideBySide(size_t count, const std::function<void(size_t)>& job)
{
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (size_t i = next++; i < count; i = next++) job(i);
        });
    for (std::thread& thread : threads) thread.join();
}

// True when a 32-bit float WAV written by the program holds samples and every one is finite.
inline bool allSamplesFinite(const Bytes& wav)
{
    const WaveParts layout = makeWave({}, 32, true, false);
    if (wav.size() <= layout.head.size()) return false;
    for (size_t at = layout.head.size(); at + 4 <= wav.size(); at += 4) {
        float v;
        std::memcpy(&v, &wav[at], 4);
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// The root mean square of a 32-bit float WAV at 44.1 kHz stereo the
// program wrote, from half a second in.
inline double floatWavRms(const Bytes& wav)
{
    const size_t head = makeWave({}, 32, true, false).head.size();
    const size_t count = (wav.size() - head) / 4;
    const std::vector<double> x = decodeSamples(wav, head, count, 32, true);
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = 2 * 22050; i < x.size(); ++i, ++n) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(std::max<size_t>(n, 1)));
}

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace driver_test

}  // namespace velorin
