// The weekly preset schedule of the processor: up to 32 entries, each a time
// text ("mon wed 8:30", "18" for every day at 18:00) and a preset file; the
// entry whose time came last is the preset due now.
#pragma once

#include <cstdint>
#include <ctime>

namespace velorin {

// Monday 00:00:00 is second 0 of the week.
constexpr int32_t kSecondsPerWeek = 7 * 86400;
int32_t secondOfWeek(const struct tm& local);
// The current second of the week in local time.
int32_t currentSecondOfWeek();

struct PresetScheduler {
    static constexpr int kEntries = 32;
    static constexpr int kEntryTextSize = 32;
    static constexpr int kPathSize = 257;
    static constexpr int kMaxTimes = kEntries * 7;

    struct TimeRecord {
        uint8_t valid = 0;
        int32_t entryIndex = 0;
        int32_t secondOfWeek = 0;
    };

    uint8_t enabled = 0;    // the schedule is active
    uint8_t loadTotal = 0;  // load as total settings instead of the audio and FM settings
    char entryTexts[kEntries][kEntryTextSize] = {};
    char presetPaths[kEntries][kPathSize] = {};
    uint8_t loadNow[kEntries] = {};
    int32_t forcedIndex = -1;  // an entry to load now whatever the time; negative = none
    int32_t chosenIndex = -1;  // entry chosen by the last check; -1 = none
    TimeRecord times[kMaxTimes];
    int32_t timeCount = 0;

    // Rebuilds the time table from the entry texts, in ascending order of
    // the second of the week, and the forced index from the load-now bytes.
    void rebuild();
    // True with the path (kPathSize bytes) of the preset due now.
    bool presetDueNow(char* path);
    // The same for a given second of the week.
    bool presetDueAt(int32_t secondOfWeek, char* path);
    int32_t currentIndex() const { return chosenIndex; }
};

}  // namespace velorin
