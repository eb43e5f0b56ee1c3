// Process-wide set-up of the console program: the statics built before main
// runs (placement tables, the global model record, the program statics with
// their unstarted threads), the initProcessing / shutdownProcessing bracket
// around a run, and three small helpers of the driver.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <cstdio>

#include "core/AffinitySetting.h"

namespace velorin {

struct ProgramStatics;

// Placement tables that exist once per process (all zero).
constexpr int kProcessPlacementEntries = 16;
extern AffinitySetting processCpuPlacement[kProcessPlacementEntries];
extern AffinitySetting processCodecPlacement[kProcessPlacementEntries];

// Builds the process-wide objects once and registers their destruction at
// exit: first the edition flags, the option lists with the settings sections
// and the help texts, then the rest; runs before main through a static
// initialiser, and is safe to call again.
void initProgramStatics();
ProgramStatics* programStatics();

// Counts a run: initialises the signal-processing kit once, creates the
// shared FFT specs and checks the CPU's AVX2 support (quiet: without its
// notices).
void initProcessing(bool quiet = false);
// Releases the shared FFT specs; ends the bracket of initProcessing.
void shutdownProcessing();
// initProcessing calls not yet matched by shutdownProcessing.
int32_t processingInitCount();

// Copies at most 1,023 characters into the activity-text buffer.
void setActivityText(const char* text);

// Opens a file with large-file support; null on failure (the caller prints
// its own message).
FILE* openFile(const char* name, const char* mode);

// Initialises the mutex as a recursive mutex and returns it.
pthread_mutex_t* initRecursiveMutex(pthread_mutex_t* mutex);

}  // namespace velorin
