// Reports of settings texts that do not read cleanly: while a report exists
// on a thread (the settings reader makes one around applying a text), value
// parameters report texts they refuse, clamp or cannot find an option for,
// one line each on standard error, and refused texts are counted.
#pragma once

#include <cstdint>

namespace velorin {

class Parameter;

// How a settings text reads as a value.
enum class SettingsReading : uint8_t {
    Accepted,
    Clamped,     // out of range: the nearest end of the range is stored
    NotANumber,  // nothing parsed, NaN or infinite: the value is kept
    NoOption,    // a key no option has: the enumeration's fallback is stored
};

// While one exists on a thread, settings texts that do not read cleanly are
// reported on standard error, one line each ("Settings: [section] key=text
// ..."), and refused texts are counted.
class SettingsTextReport {
public:
    SettingsTextReport();
    ~SettingsTextReport();
    SettingsTextReport(const SettingsTextReport&) = delete;
    SettingsTextReport& operator=(const SettingsTextReport&) = delete;

    int refused = 0;
    int reported = 0;

    // The report of the calling thread, or null.
    static SettingsTextReport* active();
    // `choices`: the texts that would have been taken (an enumeration's
    // keys or their range), shown after a text that is not an option.
    void report(const Parameter& parameter, const char* text, SettingsReading reading, const char* stored,
                const char* choices = nullptr);

private:
    SettingsTextReport* previous_;
};

}  // namespace velorin
