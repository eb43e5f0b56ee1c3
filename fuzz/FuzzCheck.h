// Shared by the fuzz targets: a property check that stops the run with a
// message (libFuzzer then keeps the input), and the one entry every target
// defines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The sanitizers' one-line summary, written to their report stream (which
// libFuzzer keeps when it closes the target's standard error); present
// where a sanitizer runtime is linked in. The runtime's own name, hence
// the NOLINT.
extern "C" void __sanitizer_report_error_summary(  // NOLINT(bugprone-reserved-identifier)
    const char* summary) __attribute__((weak));

namespace velorin::fuzz {

[[noreturn]] inline void propertyFailed(const char* file, int line, const char* condition)
{
    char text[512];
    std::snprintf(text, sizeof text, "%s:%d: property failed: %s", file, line, condition);
    std::fprintf(stderr, "%s\n", text);
    if (__sanitizer_report_error_summary) __sanitizer_report_error_summary(text);
    std::abort();
}

}  // namespace velorin::fuzz

#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) ::velorin::fuzz::propertyFailed(__FILE__, __LINE__, #condition); \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
