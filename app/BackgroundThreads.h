// The program statics record and the two background threads it holds: the
// "GUI Scheduler thread", which loads presets by the weekly schedule and
// reloads a watched settings file when it changes, and the "WebThread",
// which asks the maker's message server for a notice. The console program
// constructs both and never starts them; their bodies behave the same in a
// build that does.
#pragma once

#include <semaphore.h>

#include <cstdint>
#include <memory>

#include "app/PresetScheduler.h"
#include "core/VN_Thread.h"
#include "model/Model.h"

namespace velorin {

class HttpServer;
class ParSet;
class Processor;

// The processor's part of the scheduling: its schedule, the watched settings
// file and the outcome of the last scheduled load.
struct ProcessorSchedule {
    PresetScheduler scheduler;
    char watchedPath[PresetScheduler::kPathSize] = {};
    uint8_t watch = 0;       // reload the watched file when it changes
    uint8_t watchTotal = 0;  // load it as total settings
    int32_t lastLoadedIndex = -1;
    uint8_t lastLoadResult = 0;
};

// What the thread bodies need of the web parts. This base stands for a
// program without them: no notice is fetched or shown, and no web server is
// freed.
class BackgroundServices {
public:
    BackgroundServices() = default;
    virtual ~BackgroundServices() = default;
    BackgroundServices(const BackgroundServices&) = delete;
    BackgroundServices& operator=(const BackgroundServices&) = delete;

    // Asks the message server for its notice at the request path; the reply
    // (at most size - 1 bytes, terminated) goes to reply. False on failure.
    virtual bool fetchNotice(const char* requestPath, char* reply, int size);
    // Shows a notice text in the new-version warning.
    virtual void showNotice(ParSet* parSet, const char* text);
    // Destroys and frees a web server.
    virtual void destroyWebServer(HttpServer* server);
};

struct ProgramStatics {
    static constexpr int kReplySize = 1024;
    static constexpr int kNoticeSize = 1022;

    // Without services the fallbacks of BackgroundServices answer.
    explicit ProgramStatics(std::unique_ptr<BackgroundServices> services = nullptr);
    ~ProgramStatics();
    ProgramStatics(const ProgramStatics&) = delete;
    ProgramStatics& operator=(const ProgramStatics&) = delete;

    // Declared first: outlives the threads and the model.
    std::unique_ptr<BackgroundServices> services;
    void* context = nullptr;
    Model staticModel;          // never filled
    uint8_t checkDisabled = 0;  // the web check asks nothing
    uint8_t noticeAvailable = 0;
    VN_Thread webThread;  // "WebThread"
    HttpServer* webServer = nullptr;
    int64_t watchedMtime = -1;  // -1: the watched file was unreadable
    char lastScheduledPreset[PresetScheduler::kPathSize] = {};
    char replyBuffer[kReplySize] = {};
    char noticeText[kNoticeSize] = {};
    VN_Thread schedulerThread;  // "GUI Scheduler thread"
    sem_t schedulerSignal;
};

// One pass of the scheduler body: the watched file, then the schedule.
void runSchedulerStep(ProgramStatics& statics, ProcessorSchedule& schedule, ParSet* parSet);
// The thread bodies.
void schedulerThreadMain(ProgramStatics& statics);
void webThreadMain(ProgramStatics& statics);

// Takes a reply of the message server: "OK" and "!" as the third character
// make the rest the notice. True when a notice was taken.
bool takeNoticeReply(ProgramStatics& statics, const char* reply);

// Its process-exit destructor: the web server, the semaphore, the two
// thread objects and the model.
void destroyProgramStatics(ProgramStatics* statics);

}  // namespace velorin
