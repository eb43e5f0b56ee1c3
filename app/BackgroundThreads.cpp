#include "app/BackgroundThreads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/Application.h"
#include "app/UsageText.h"
#include "core/TimedLocks.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"

namespace velorin {

bool BackgroundServices::fetchNotice(const char*, char*, int)
{
    return false;
}

void BackgroundServices::showNotice(ParSet*, const char*)
{}

void BackgroundServices::destroyWebServer(HttpServer*)
{}

ProgramStatics::ProgramStatics(std::unique_ptr<BackgroundServices> backgroundServices)
    : services(backgroundServices != nullptr ? std::move(backgroundServices)
                                             : std::make_unique<BackgroundServices>())
    , webThread(
          1, "WebThread", [this] { webThreadMain(*this); }, false, false, true)
    , schedulerThread(
          0, "GUI Scheduler thread", [this] { schedulerThreadMain(*this); }, false, false, true)
{
    sem_init(&schedulerSignal, 0, 0);
}

ProgramStatics::~ProgramStatics()
{
    schedulerThread.stopRequested = true;
    sem_post(&schedulerSignal);
    schedulerThread.stop();
    webThread.stop();
    sem_destroy(&schedulerSignal);
}

namespace {

int64_t modificationTime(const char* path)
{
    struct stat info;
    if (stat(path, &info) != 0) return -1;
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

}  // namespace

void runSchedulerStep(ProgramStatics& statics, ProcessorSchedule& schedule, ParSet* parSet)
{
    if (schedule.watch && schedule.watchedPath[0] != 0) {
        const int64_t mtime = modificationTime(schedule.watchedPath);
        if (mtime != statics.watchedMtime) {
            statics.watchedMtime = mtime;
            if (mtime >= 0 && parSet != nullptr)
                parSet->loadSettingsFile(0, schedule.watchedPath,
                                         schedule.watchTotal ? ID_SAVE_TOTALINI : ID_SAVE_AUDIOFM, false, 0);
        }
    }
    if (!schedule.scheduler.enabled) return;
    char path[PresetScheduler::kPathSize] = {};
    if (!schedule.scheduler.presetDueNow(path)) return;
    if (std::strncmp(path, statics.lastScheduledPreset, PresetScheduler::kPathSize - 1) == 0) return;
    std::memcpy(statics.lastScheduledPreset, path, sizeof path);
    bool loaded = false;
    if (parSet != nullptr)
        loaded = parSet->loadSettingsFile(
            0, path, schedule.scheduler.loadTotal ? ID_SAVE_TOTALINI : ID_SAVE_AUDIOFM, false, 0);
    schedule.lastLoadResult = loaded ? 1 : 0;
    schedule.lastLoadedIndex = schedule.scheduler.currentIndex();
}

void schedulerThreadMain(ProgramStatics& statics)
{
    while (!statics.schedulerThread.stopRequested) {
        bool timedOut = false;
        semWaitTimed1s(&statics.schedulerSignal, &timedOut);
        if (statics.schedulerThread.stopRequested) break;
        if (statics.staticModel.processor() == nullptr) continue;
        ProcessorSchedule* schedule = applicationSchedule(&statics.staticModel);
        if (schedule != nullptr) runSchedulerStep(statics, *schedule, statics.staticModel.parSet());
    }
}

bool takeNoticeReply(ProgramStatics& statics, const char* reply)
{
    if (std::strncmp(reply, "OK", 2) != 0 || reply[2] != '!') return false;
    std::strncpy(statics.noticeText, reply + 3, sizeof statics.noticeText - 1);
    statics.noticeText[sizeof statics.noticeText - 1] = 0;
    statics.noticeAvailable = 1;
    statics.services->showNotice(statics.staticModel.parSet(), statics.noticeText);
    return true;
}

void webThreadMain(ProgramStatics& statics)
{
    if (!statics.checkDisabled) {
        char requestPath[64];
        snprintf(requestPath, sizeof requestPath, "/message/%s", kVersionText);
        if (statics.services->fetchNotice(requestPath, statics.replyBuffer, sizeof statics.replyBuffer))
            takeNoticeReply(statics, statics.replyBuffer);
    }
    usleep(200 * 1000);
}

void destroyProgramStatics(ProgramStatics* statics)
{
    if (statics == nullptr) return;
    HttpServer* server = statics->webServer;
    statics->webServer = nullptr;
    if (server != nullptr) statics->services->destroyWebServer(server);
    delete statics;
}

}  // namespace velorin
