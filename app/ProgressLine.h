// One-line progress display of the console: the input position in KiB and
// a text level meter of 24 characters for the input pair and the output
// pair of console levels, rewritten in place with carriage returns.
#pragma once

#include <cstdint>
#include <cstdio>

namespace velorin {

// The four console levels of the level meters (input pair, output pair) at
// the internal scale; -1 means not updated since the last line.
struct ConsoleLevels {
    float values[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    bool fresh() const { return values[0] >= 0 && values[1] >= 0 && values[2] >= 0 && values[3] >= 0; }
};

// Formats the line (without the second carriage return) into text of at
// least 256 characters.
void formatProgressLine(char* text, int64_t bytePosition, const ConsoleLevels& levels);
// Prints the line and another carriage return, and marks the levels used.
void printProgressLine(int64_t bytePosition, ConsoleLevels& levels, FILE* out = stderr);
// The step made every 4,096 bytes of sample position: once the accumulator
// reached 1.0, a line when the meters have new values; then the increment.
void progressStep(int64_t bytePosition, float& accumulator, float increment, ConsoleLevels& levels,
                  bool quiet, FILE* out = stderr);
// Unless quiet: one more line at the end of a pass (when the meters have
// new values), then the line is blanked.
void printFinalProgress(int64_t inputSize, float& accumulator, ConsoleLevels& levels, bool quiet,
                        FILE* out = stderr);

}  // namespace velorin
