#include "app/StaticSetup.h"

#include <cstdlib>

#include "app/BackgroundThreads.h"
#include "core/AssertLog.h"
#include "core/CpuFeatures.h"
#include "core/EditionMarkers.h"
#include "core/FftSpecs.h"
#include "model/GlobalModelRecord.h"
#include "pages/HelpTexts.h"
#include "pages/options/OptionLists.h"

namespace velorin {

AffinitySetting processCpuPlacement[kProcessPlacementEntries];
AffinitySetting processCodecPlacement[kProcessPlacementEntries];

namespace {

ProgramStatics* statics = nullptr;
int32_t initCount = 0;
pthread_once_t staticsOnce = PTHREAD_ONCE_INIT;

void destroyStatics()
{
    ProgramStatics* record = statics;
    statics = nullptr;
    destroyProgramStatics(record);
}

void buildStatics()
{
    probeEditionMarkers();
    initOptionLists();
    initHelpTexts();
    for (int i = 0; i < kProcessPlacementEntries; ++i) {
        processCpuPlacement[i] = AffinitySetting{0, 0, 0};
        processCodecPlacement[i] = AffinitySetting{0, 0, 0};
    }
    initGlobalModelRecord();
    statics = new ProgramStatics();
    clearActivityText();
    atexit(destroyStatics);
}

// Runs the set-up before main.
struct StaticInitialiser {
    StaticInitialiser() { initProgramStatics(); }
} staticInitialiser;

}  // namespace

void initProgramStatics()
{
    pthread_once(&staticsOnce, buildStatics);
}

ProgramStatics* programStatics()
{
    initProgramStatics();
    return statics;
}

void initProcessing(bool quiet)
{
    ++initCount;
    initIppOnce();
    initFftSpecs();
    detectCpu(quiet);
}

void shutdownProcessing()
{
    releaseFftSpecs();
    --initCount;
}

int32_t processingInitCount()
{
    return initCount;
}

void setActivityText(const char* text)
{
    setLastMessage(text != nullptr ? text : "", false);
}

FILE* openFile(const char* name, const char* mode)
{
    if (name == nullptr || mode == nullptr) return nullptr;
    return fopen64(name, mode);
}

pthread_mutex_t* initRecursiveMutex(pthread_mutex_t* mutex)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    return mutex;
}

}  // namespace velorin
