#include "model/SettingsTextReport.h"

#include <cstdio>
#include <string>

#include "model/Parameter.h"
#include "settings/PrintableText.h"

namespace velorin {

namespace {

thread_local SettingsTextReport* currentReport = nullptr;

// A text for a message: at most 60 bytes of it, what is not printable
// escaped.
std::string printable(const char* text)
{
    return printableText(text != nullptr ? text : "", 60);
}

}  // namespace

SettingsTextReport::SettingsTextReport() : previous_(currentReport)
{
    currentReport = this;
}

SettingsTextReport::~SettingsTextReport()
{
    currentReport = previous_;
}

SettingsTextReport* SettingsTextReport::active()
{
    return currentReport;
}

void SettingsTextReport::report(const Parameter& parameter, const char* text, SettingsReading reading,
                                const char* stored, const char* choices)
{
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
        if (choices != nullptr && choices[0] != '\0')
            std::fprintf(stderr, "Settings: [%s] %s=%s is not an option, stored %s (options: %s)\n",
                         section ? section : "", key ? key : "", shown.c_str(), kept.c_str(),
                         printableText(choices, 200).c_str());
        else
            std::fprintf(stderr, "Settings: [%s] %s=%s is not an option, stored %s\n", section ? section : "",
                         key ? key : "", shown.c_str(), kept.c_str());
        break;
    case SettingsReading::Accepted: return;
    }
    ++reported;
}

}  // namespace velorin
