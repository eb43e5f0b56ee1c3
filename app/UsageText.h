// The console program's own texts: the banner line, the long usage text of
// -h and the short usage text that follows every command-line error. All of
// them go to standard error (or the stream given).
#pragma once

#include <cstdio>

namespace velorin {

// Version text of the program, shown in the banner line.
extern const char* const kVersionText;

// One line naming the program, its version and its maker (without line end).
const char* bannerText();
// The banner line with its line end.
void printBanner(FILE* out = stderr);
// The banner line followed by an empty line: the start of every error and
// of the help text.
void printBannerAndEmptyLine(FILE* out = stderr);

void printLongUsage(const char* programName, FILE* out = stderr);
void printShortUsage(const char* programName, FILE* out = stderr);

}  // namespace velorin
