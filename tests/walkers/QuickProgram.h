// The program run without a cache folder: its FFT plans are estimated, not
// measured, which keeps a run that only reads and writes settings short.
#pragma once

#include <string>
#include <vector>

#include "app/DriverTestSupport.h"

namespace velorin {

inline driver_test::RunResult velorinWithEstimatedPlans(const std::vector<std::string>& args)
{
    std::string command = "env -u HOME -u XDG_CACHE_HOME " VELORIN_BINARY;
    for (const std::string& a : args) command += " '" + a + "'";
    return driver_test::shell(command);
}

}  // namespace velorin
