#include "model/SettingsTextReport.h"

#include <cstdio>
#include <string>

#include "model/Parameter.h"

namespace velorin {

namespace {

thread_local SettingsTextReport* currentReport = nullptr;

// A text for a message: printable bytes, at most 60 of them.
std::string printable(const char* text) {
    std::string out;
    for (const char* p = text != nullptr ? text : ""; *p != '\0' && out.size() < 60; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return out;
}

}  // namespace

SettingsTextReport::SettingsTextReport() : previous_(currentReport) { currentReport = this; }

SettingsTextReport::~SettingsTextReport() { currentReport = previous_; }

SettingsTextReport* SettingsTextReport::active() { return currentReport; }

void SettingsTextReport::report(const Parameter& parameter, const char* text, SettingsReading reading,
                                const char* stored) {
    const char* section = parameter.settingsSectionName();
    const char* key = parameter.settingsKey(0);
    const std::string shown = printable(text);
    const std::string kept = printable(stored);
    switch (reading) {
    case SettingsReading::NotANumber:
        ++refused;
        std::fprintf(stderr, "Settings: [%s] %s=%s is not a number, value kept\n", section ? section : "",
                     key ? key : "", shown.c_str());
        break;
    case SettingsReading::Clamped:
        std::fprintf(stderr, "Settings: [%s] %s=%s out of range, stored %s\n", section ? section : "",
                     key ? key : "", shown.c_str(), kept.c_str());
        break;
    case SettingsReading::NoOption:
        std::fprintf(stderr, "Settings: [%s] %s=%s is not an option, stored %s\n", section ? section : "",
                     key ? key : "", shown.c_str(), kept.c_str());
        break;
    case SettingsReading::Accepted:
        return;
    }
    ++reported;
}

}  // namespace velorin
