#include "app/ProgressLine.h"

#include <cstring>

namespace velorin {

namespace {

constexpr float kCharsPerLevel = 0.00076293945f;  // one character per 1/25 of 32768
constexpr int32_t kMeterChars = 24;

void formatPair(char* out, float a, float b)
{
    const float ka = a * kCharsPerLevel;
    const float kb = b * kCharsPerLevel;
    for (int32_t i = 0; i < kMeterChars; ++i) {
        const bool pa = static_cast<float>(i) < ka;
        const bool pb = static_cast<float>(i) < kb;
        out[i] = pa && pb ? '#' : pa ? '^' : pb ? 'v' : '-';
    }
}

}  // namespace

void formatProgressLine(char* text, int64_t bytePosition, const ConsoleLevels& levels)
{
    int n = snprintf(text, 256, "%10lldK ", static_cast<long long>(bytePosition / 1024));
    if (n < 0 || n > 256 - 2 * kMeterChars - 3) n = 0;
    formatPair(text + n, levels.values[0], levels.values[1]);
    n += kMeterChars;
    text[n++] = ' ';
    formatPair(text + n, levels.values[2], levels.values[3]);
    n += kMeterChars;
    text[n++] = '\r';
    text[n] = 0;
}

void printProgressLine(int64_t bytePosition, ConsoleLevels& levels, FILE* out)
{
    char text[256];
    formatProgressLine(text, bytePosition, levels);
    fputs(text, out);
    fputc('\r', out);
    for (float& v : levels.values) v = -1.0f;
}

void progressStep(int64_t bytePosition, float& accumulator, float increment, ConsoleLevels& levels,
                  bool quiet, FILE* out)
{
    if (accumulator >= 1.0f && !quiet) {
        accumulator -= 1.0f;
        if (levels.fresh()) printProgressLine(bytePosition, levels, out);
    }
    accumulator += increment;
}

void printFinalProgress(int64_t inputSize, float& accumulator, ConsoleLevels& levels, bool quiet, FILE* out)
{
    if (quiet) return;
    accumulator -= 1.0f;
    if (levels.fresh()) printProgressLine(inputSize, levels, out);
    char blank[2 * 61 + 1];
    std::memset(blank, ' ', 61);
    std::memset(blank + 61, '\b', 61);
    blank[2 * 61] = 0;
    fputs(blank, out);
}

}  // namespace velorin
