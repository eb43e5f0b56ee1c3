#include "app/PresetScheduler.h"

#include <cctype>
#include <cstring>

namespace velorin {

namespace {

// Day bits: bit d is day d, Monday = 0.
uint32_t dayOfWord(const char* word, int length)
{
    if (length == 0) return 0;
    if (word[0] == 'm') return 1u << 0;
    if (word[0] == 'w') return 1u << 2;
    if (word[0] == 'f') return 1u << 4;
    if (length >= 2 && word[0] == 't' && word[1] == 'u') return 1u << 1;
    if (length >= 2 && word[0] == 't' && word[1] == 'h') return 1u << 3;
    if (length >= 2 && word[0] == 's' && word[1] == 'a') return 1u << 5;
    if (length >= 2 && word[0] == 's' && word[1] == 'u') return 1u << 6;
    return 0;
}

void copyPath(char* path, const char* source)
{
    std::strncpy(path, source, PresetScheduler::kPathSize - 1);
    path[PresetScheduler::kPathSize - 1] = 0;
}

}  // namespace

int32_t secondOfWeek(const struct tm& local)
{
    const int32_t weekday = local.tm_wday == 0 ? 7 : local.tm_wday;  // Monday 1 .. Sunday 7
    return (weekday - 1) * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

int32_t currentSecondOfWeek()
{
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return secondOfWeek(local);
}

void PresetScheduler::rebuild()
{
    timeCount = 0;
    for (int entry = 0; entry < kEntries; ++entry) {
        const char* text = entryTexts[entry];
        if (text[0] == 0) continue;
        uint32_t days = 0;
        int32_t numbers[2] = {0, 0};
        int number = 0;
        bool inDigits = false;
        char word[kEntryTextSize] = {};
        int wordLength = 0;
        for (int i = 0; i <= kEntryTextSize; ++i) {
            const char c = i < kEntryTextSize ? text[i] : 0;
            const unsigned char u = static_cast<unsigned char>(c);
            if (std::isalpha(u)) {
                if (wordLength < kEntryTextSize - 1) word[wordLength++] = static_cast<char>(std::tolower(u));
            } else if (wordLength > 0) {
                days |= dayOfWord(word, wordLength);
                wordLength = 0;
            }
            if (std::isdigit(u)) {
                if (!inDigits) numbers[number] = 0;  // a new run of digits starts the number again
                numbers[number] = numbers[number] * 10 + (c - '0');
                if (numbers[number] > 100000) numbers[number] = 100000;
                inDigits = true;
            } else {
                inDigits = false;
                if (c == ':' && number < 1) ++number;
            }
            if (c == 0) break;
        }
        if (days == 0) days = 0x7f;  // no day named: every day of the week
        for (int day = 0; day < 7; ++day) {
            if ((days & (1u << day)) == 0 || timeCount >= kMaxTimes) continue;
            TimeRecord& record = times[timeCount++];
            record.valid = 1;
            record.entryIndex = entry;
            record.secondOfWeek = ((numbers[0] + 24 * day) * 60 + numbers[1]) * 60;
        }
    }
    // Ascending order: the largest remaining record goes to the end.
    for (int end = timeCount - 1; end > 0; --end) {
        int largest = 0;
        for (int i = 1; i <= end; ++i) {
            if (times[i].secondOfWeek > times[largest].secondOfWeek) largest = i;
        }
        if (largest != end) {
            const TimeRecord moved = times[largest];
            times[largest] = times[end];
            times[end] = moved;
        }
    }
    forcedIndex = -1;
    for (int entry = 0; entry < kEntries; ++entry) {
        if (loadNow[entry]) forcedIndex = entry;
    }
}

bool PresetScheduler::presetDueNow(char* path)
{
    return presetDueAt(currentSecondOfWeek(), path);
}

bool PresetScheduler::presetDueAt(int32_t now, char* path)
{
    if (forcedIndex >= 0 && forcedIndex < kEntries) {
        copyPath(path, presetPaths[forcedIndex]);
        chosenIndex = forcedIndex;
        return true;
    }
    if (timeCount == 0) {
        chosenIndex = -1;
        return false;
    }
    int chosen = -1;
    for (int i = 0; i < timeCount; ++i) {
        const TimeRecord& record = times[i];
        if (!record.valid || record.secondOfWeek <= 0 || record.secondOfWeek >= now) continue;
        if (chosen < 0 || record.secondOfWeek > times[chosen].secondOfWeek) chosen = i;
    }
    if (chosen < 0) chosen = timeCount - 1;  // the schedule wraps round from the previous week
    const TimeRecord& record = times[chosen];
    if (record.valid && record.entryIndex >= 0 && record.entryIndex < kEntries) {
        copyPath(path, presetPaths[record.entryIndex]);
        chosenIndex = record.entryIndex;
        return true;
    }
    chosenIndex = -1;
    return false;
}

}  // namespace velorin
