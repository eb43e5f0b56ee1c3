// CPU preferences: the user picks throughput or latency and one of 16
// numbered choices for it; applying the preference sets the staged lane
// count, the chain-worker switch and the CPU placement of every thread, and
// mirrors them into the CPU parameters the web client shows. Also the
// conversion of the legacy CPU preset setting and the uptime status text.
#pragma once

#include <cstdint>
#include <ctime>

#include "app/Application.h"

namespace velorin {

class ParSet;
struct GpsStatus;

// Parameters of the CPU settings (ids of the parameter tree).
enum CpuParameterId : int32_t {
    kCpuPresetsParameter = 6695,       // PARAM_CPU_PRESETS (legacy)
    kCpuPreferencesParameter = 8042,   // PARAM_CPU_PREFERENCES
    kCpuLatencyParameter = 8043,       // PARAM_CPU_OPT_LATENCY
    kCpuThroughputParameter = 8044,    // PARAM_CPU_OPT_THRGHPT
    kCpuMultipleParameter = 6696,      // PARAM_CPU_MULTIPLE: pin threads to CPUs
    kCpuThreadCountParameter = 4042,   // PARAM_cpu_nof_threads
    kAllowMulticoreParameter = 416,    // PARAM_ALLOW_MULTICORE_new
    kLaneCpuParameter0 = 4058,         // PARAM_CPU_AFFINITY_NORM_1_E_NEW_0 .. _7
    kWorkerCpuParameter0 = 4074,       // PARAM_CPU_AFFINITY_NORM_2_E_NEW_0 .. _7
    kInputCpuParameter = 4092,         // PARAM_CPU_AFFINITY_INPUT_E
    kCollectCpuParameter = 4094,       // PARAM_CPU_AFFINITY_COLLECT_E
    kWebInterfaceCpuParameter = 3009,  // PARAM_CPU_AFFINITY_GUI_E
    kWebServerCpuParameter = 3010,     // PARAM_CPU_AFFINITY_SERVER_E
    kUptimeParameter = 12262,          // NOSAVEPARAM_SWUPTIME
};

constexpr int32_t kCpuNotPinned = 1022;
constexpr int32_t kUnknownCpuValue = -9999;

// The CPU that pairs with CPU 0 (its hyper-thread sibling), from the CPU
// topology; half the processor count when the topology cannot be read.
int32_t cpuSiblingOffset();

// The legacy CPU preset into preference and choice.
void convertLegacyCpuPreset(ParSet* parSet, CpuPreferenceState& state);

// The preference into the staged lane count, workers and placement table.
// primary: the instance is the primary one (only it pins threads).
void applyCpuPreferences(ParSet* parSet, CpuPreferenceState& state, bool primary, int32_t siblingOffset);

// applyCpuPreferences with the application's CPU state of the tree's model,
// then the processor's staged lane count; nothing outside an application.
void applyApplicationCpuPreferences(ParSet& parSet);

// "%d day%s, %d:%02d:%02d" of the time since the first call; into the
// ParSet's uptime text and the uptime parameter.
// Then the RDS2 logo status, the RDS group counters, the MPX display's
// range and, with a codec output, the GPS status.
void updateStatusTexts(ParSet* parSet);

// The GPS status page's lamps and texts from the stamper's status; the
// stamper's rate is scaled by rateRatio (the processor's decimation).
struct GpsStatusTexts {
    uint8_t lock = 0, nmea = 0, pulse = 0, delay = 0, streamTime = 0;
    char timeStamp[64] = {};
    char encoderOffset[64] = {};
    char stamperRate[64] = {};
};
void formatGpsStatus(const GpsStatus& status, double rateRatio, GpsStatusTexts& out);
// The uptime text of a number of seconds.
void formatUptime(int64_t seconds, char* text, size_t size);

}  // namespace velorin
