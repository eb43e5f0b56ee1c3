#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/BackgroundThreads.h"
#include "app/PresetScheduler.h"
#include "app/UsageText.h"
#include "model/ParSet.h"

namespace velorin {

namespace {

constexpr int32_t kDay = 86400;

void setEntry(PresetScheduler& s, int index, const char* time, const char* path)
{
    std::strncpy(s.entryTexts[index], time, PresetScheduler::kEntryTextSize - 1);
    std::strncpy(s.presetPaths[index], path, PresetScheduler::kPathSize - 1);
}

int32_t at(int day, int hour, int minute = 0)
{
    return (day * 24 + hour) * 3600 + minute * 60;
}

}  // namespace

TEST(PresetScheduler, SecondOfWeekStartsOnMonday)
{
    struct tm t = {};
    t.tm_wday = 1;  // Monday
    EXPECT_EQ(secondOfWeek(t), 0);
    t.tm_wday = 0;  // Sunday
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    EXPECT_EQ(secondOfWeek(t), kSecondsPerWeek - 1);
}

TEST(PresetScheduler, TimeTextsAndOrder)
{
    PresetScheduler s;
    setEntry(s, 0, "Fri 18:00", "friday.vnx");
    setEntry(s, 3, "mon 8", "monday.vnx");
    setEntry(s, 5, "tu,th 7:45", "tuth.vnx");
    setEntry(s, 6, "Saturday SUNDAY 12:5", "weekend.vnx");
    s.rebuild();
    ASSERT_EQ(s.timeCount, 1 + 1 + 2 + 2);
    const int32_t expected[] = {at(0, 8), at(1, 7, 45), at(3, 7, 45), at(4, 18), at(5, 12, 5), at(6, 12, 5)};
    for (int i = 0; i < s.timeCount; ++i) EXPECT_EQ(s.times[i].secondOfWeek, expected[i]) << i;
    EXPECT_EQ(s.times[0].entryIndex, 3);
    EXPECT_EQ(s.times[3].entryIndex, 0);

    // A text without a day is every day.
    PresetScheduler daily;
    setEntry(daily, 2, "6:30", "daily.vnx");
    daily.rebuild();
    ASSERT_EQ(daily.timeCount, 7);
    for (int d = 0; d < 7; ++d) EXPECT_EQ(daily.times[d].secondOfWeek, at(d, 6, 30));
}

TEST(PresetScheduler, PresetDueAt)
{
    PresetScheduler s;
    setEntry(s, 0, "mon 08:00", "monday.vnx");
    setEntry(s, 1, "fri 18:00", "friday.vnx");
    s.rebuild();
    char path[PresetScheduler::kPathSize];

    // Tuesday: the Monday entry; Monday 07:00: the last record of the
    // previous week.
    ASSERT_TRUE(s.presetDueAt(at(1, 10), path));
    EXPECT_STREQ(path, "monday.vnx");
    EXPECT_EQ(s.currentIndex(), 0);
    ASSERT_TRUE(s.presetDueAt(at(0, 7), path));
    EXPECT_STREQ(path, "friday.vnx");
    EXPECT_EQ(s.currentIndex(), 1);

    // A record at Monday 00:00:00 is only taken as the last record.
    PresetScheduler midnight;
    setEntry(midnight, 0, "mon 0:00", "zero.vnx");
    setEntry(midnight, 1, "wed 12:00", "wed.vnx");
    midnight.rebuild();
    ASSERT_TRUE(midnight.presetDueAt(at(1, 0), path));
    EXPECT_STREQ(path, "wed.vnx");

    // A load-now entry wins over the time table; the highest one is taken.
    s.loadNow[0] = 1;
    s.loadNow[1] = 1;
    s.rebuild();
    ASSERT_TRUE(s.presetDueAt(at(1, 10), path));
    EXPECT_STREQ(path, "friday.vnx");

    PresetScheduler empty;
    empty.rebuild();
    EXPECT_FALSE(empty.presetDueAt(at(2, 2), path));
    EXPECT_EQ(empty.currentIndex(), -1);
}

// The scheduler body loads a due preset once and the watched file when it
// changes; without a parameter tree nothing is loaded but the state moves on.
TEST(PresetScheduler, SchedulerStepLoadsOnce)
{
    ProgramStatics statics;
    ProcessorSchedule schedule;
    schedule.scheduler.enabled = 1;
    setEntry(schedule.scheduler, 0, "12:00", "noon.vnx");
    schedule.scheduler.loadNow[0] = 1;
    schedule.scheduler.rebuild();
    runSchedulerStep(statics, schedule, nullptr);
    EXPECT_STREQ(statics.lastScheduledPreset, "noon.vnx");
    EXPECT_EQ(schedule.lastLoadedIndex, 0);
    EXPECT_EQ(schedule.lastLoadResult, 0);
    schedule.lastLoadedIndex = -7;
    runSchedulerStep(statics, schedule, nullptr);
    EXPECT_EQ(schedule.lastLoadedIndex, -7);  // the same preset is not loaded again

    std::strcpy(schedule.watchedPath, "watched.vnx");
    schedule.watch = 1;
    runSchedulerStep(statics, schedule, nullptr);
    EXPECT_EQ(statics.watchedMtime, -1);
    {
        std::ofstream("watched.vnx") << "[a]\nb=1\n";
    }
    runSchedulerStep(statics, schedule, nullptr);
    EXPECT_GT(statics.watchedMtime, 0);
    unlink("watched.vnx");
}

TEST(PresetScheduler, NoticeReply)
{
    ProgramStatics statics;
    EXPECT_FALSE(takeNoticeReply(statics, "OK no notice"));
    EXPECT_FALSE(takeNoticeReply(statics, "NO!x"));
    EXPECT_EQ(statics.noticeAvailable, 0);
    EXPECT_TRUE(takeNoticeReply(statics, "OK!Version 2 is out"));
    EXPECT_STREQ(statics.noticeText, "Version 2 is out");
    EXPECT_EQ(statics.noticeAvailable, 1);
    // The threads exist and are never started.
    EXPECT_EQ(statics.webThread.handle.load(), pthread_t{0});
    EXPECT_EQ(statics.schedulerThread.handle.load(), pthread_t{0});
    EXPECT_STREQ(statics.webThread.name, "WebThread");
    EXPECT_STREQ(statics.schedulerThread.name, "GUI Scheduler thread");
}

// The web thread asks the services it was built with for the notice and
// shows what the reply carries; the statics' destructor frees the web server
// through them.
TEST(PresetScheduler, TheWebThreadUsesTheServicesOfTheStatics)
{
    struct Recorded {
        std::string requestPath;
        std::string shown;
        int serversFreed = 0;
    };
    class WebServices : public BackgroundServices {
    public:
        explicit WebServices(Recorded& recorded) : recorded_(recorded) {}
        bool fetchNotice(const char* requestPath, char* reply, int size) override
        {
            recorded_.requestPath = requestPath;
            std::snprintf(reply, static_cast<size_t>(size), "%s", "OK!Maintenance tonight");
            return true;
        }
        void showNotice(ParSet*, const char* text) override { recorded_.shown = text; }
        void destroyWebServer(HttpServer*) override { ++recorded_.serversFreed; }

    private:
        Recorded& recorded_;
    };

    Recorded recorded;
    auto* statics = new ProgramStatics(std::make_unique<WebServices>(recorded));
    webThreadMain(*statics);
    EXPECT_EQ(recorded.requestPath, std::string("/message/") + kVersionText);
    EXPECT_STREQ(statics->noticeText, "Maintenance tonight");
    EXPECT_EQ(recorded.shown, "Maintenance tonight");

    statics->checkDisabled = 1;
    recorded.requestPath.clear();
    webThreadMain(*statics);
    EXPECT_TRUE(recorded.requestPath.empty()) << "a disabled check asks nothing";

    statics->webServer = reinterpret_cast<HttpServer*>(statics);  // never dereferenced
    destroyProgramStatics(statics);
    EXPECT_EQ(recorded.serversFreed, 1);
}

}  // namespace velorin
