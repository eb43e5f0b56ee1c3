// A processor settings record owned by a test, built as the application
// builds it: construction, then the factory values.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "chain/ProcessorSettings.h"

namespace velorin {

struct SettingsDeleter {
    void operator()(ProcessorSettings* s) const { ProcessorSettings::destroy(s); }
};
using SettingsPtr = std::unique_ptr<ProcessorSettings, SettingsDeleter>;

inline SettingsPtr makeSettings()
{
    SettingsPtr s(ProcessorSettings::create());
    EXPECT_NE(s, nullptr);
    if (s) s->setDefaults();
    return s;
}

}  // namespace velorin
