// Helpers shared by the test programs: the shared FFT specs, whole files as
// text, the text a function prints to a stream, and the threads of the
// process.
#pragma once

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "framework/base/FftSpecs.h"

namespace velorin {

// The shared specs, created once for the test program.
inline void ensureFftSpecs()
{
    static std::once_flag once;
    std::call_once(once, [] { initFftSpecs(); });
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
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, n);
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
            if (entry->d_name[0] != '.')
                ++count;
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
