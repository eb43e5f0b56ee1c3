// Shared by the fuzz targets: a property check that stops the run with a
// message (libFuzzer then keeps the input), and the one entry every target
// defines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>
#include <fcntl.h>

// The sanitizers' report stream, where a sanitizer runtime is linked in.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace velorin::fuzz {

// Where property failures are reported: the standard error the process
// started with, kept aside by silenceStandardError.
inline int& reportDescriptor()
{
    static int descriptor = 2;
    return descriptor;
}

// The code under test reports bad input on standard error; thousands of
// runs a second under libFuzzer would only fill the terminal with it.
// Property failures and sanitizer reports still go to the standard error
// the process started with. Runs over a corpus keep standard error as it is.
inline void silenceStandardError()
{
    static bool done = false;
#if !defined(VELORIN_LIBFUZZER)
    done = true;
#endif
    if (done)
        return;
    done = true;
    reportDescriptor() = dup(2);
    if (__sanitizer_set_report_fd)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(reportDescriptor())));
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 2);
        close(null);
    }
}

[[noreturn]] inline void propertyFailed(const char* file, int line, const char* condition)
{
    char text[512];
    const int n = std::snprintf(text, sizeof text, "%s:%d: property failed: %s\n", file, line, condition);
    if (n > 0)
        (void)!write(reportDescriptor(), text, static_cast<size_t>(n) < sizeof text ? n : sizeof text - 1);
    std::abort();
}

}  // namespace velorin::fuzz

#define FUZZ_CHECK(condition)                                                  \
    do {                                                                       \
        if (!(condition))                                                      \
            ::velorin::fuzz::propertyFailed(__FILE__, __LINE__, #condition);   \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
