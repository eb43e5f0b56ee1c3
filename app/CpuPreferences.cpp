#include "app/CpuPreferences.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/CodecRuntime.h"
#include "app/Processor.h"
#include "codec/CorvexContext.h"
#include "codec/GpsTime.h"
#include "core/CpuFeatures.h"
#include "core/RelaxedValue.h"
#include "fm/RdsEncoder.h"
#include "fm/RdsGenerator.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "pages/PageRules.h"
#include "pages/PageSources.h"
#include "pages/TreeBuilder.h"
#include "params/PDisplayText.h"
#include "params/PGraphDisplays.h"
#include "params/TextBuffer.h"

namespace velorin {

namespace {

constexpr int kMaxLanes = 8;

// One CPU of the choice table: value (+ H when plusH); with a sibling flag
// the alternative instead when sAlternative is set.
struct CpuCell {
    int8_t value;
    bool plusH;
    bool sAlternative;
    int8_t alternative;
    bool alternativePlusH;
};

constexpr CpuCell cpu(int value, bool plusH = false)
{
    return {static_cast<int8_t>(value), plusH, false, 0, false};
}
// s ? alternative : value
constexpr CpuCell sibling(int value, bool plusH, int alternative, bool alternativePlusH)
{
    return {static_cast<int8_t>(value), plusH, true, static_cast<int8_t>(alternative), alternativePlusH};
}

struct CpuChoiceRow {
    int32_t lanes;  // -1: unchanged (choice 0)
    bool workers;
    CpuCell laneCpus[7];
    CpuCell workerCpus[4];
};

constexpr bool H = true;

const CpuChoiceRow kChoiceRows[kCpuChoiceCount] = {
    {-1, false, {}, {}},
    {1, false, {sibling(1, false, 0, false)}, {}},
    {1, true, {sibling(1, false, 0, false)}, {sibling(1, H, 0, H)}},
    {2, true, {cpu(1), sibling(2, false, 0, false)}, {sibling(2, H, 0, H), cpu(1, H)}},
    {3, true, {cpu(1), cpu(2), sibling(3, false, 0, false)}, {cpu(2, H), sibling(3, H, 0, H), cpu(1, H)}},
    {4,
     true,
     {cpu(1), cpu(2), cpu(3), sibling(4, false, 0, false)},
     {sibling(4, H, 0, H), cpu(1, H), cpu(2, H), cpu(3, H)}},
    {1, true, {cpu(1)}, {sibling(2, false, 0, false)}},
    {2, true, {cpu(1), cpu(3)}, {cpu(2), sibling(4, false, 0, false)}},
    {3, true, {cpu(1), cpu(3), cpu(5)}, {cpu(2), cpu(4), sibling(6, false, 0, false)}},
    {2, false, {sibling(1, false, 0, false), sibling(1, H, 0, H)}, {}},
    {2, false, {cpu(1), sibling(2, false, 0, false)}, {}},
    {3, false, {cpu(1), cpu(2), sibling(3, false, 0, false)}, {}},
    {4, false, {cpu(1), cpu(2), cpu(3), sibling(4, false, 0, false)}, {}},
    {5, false, {cpu(1), cpu(2), cpu(3), cpu(4), sibling(5, false, 0, false)}, {}},
    {6, false, {cpu(1), cpu(2), cpu(3), cpu(4), cpu(5), sibling(6, false, 0, false)}, {}},
    {7, false, {cpu(1), cpu(2), cpu(3), cpu(4), cpu(5), cpu(6), sibling(7, false, 0, false)}, {}},
};

int32_t cellCpu(const CpuCell& cell, bool s, int32_t h, bool pinned)
{
    if (!pinned) return kCpuNotPinned;
    if (cell.sAlternative && s) return cell.alternative + (cell.alternativePlusH ? h : 0);
    return cell.value + (cell.plusH ? h : 0);
}

Parameter* find(ParSet* parSet, int32_t id)
{
    return parSet != nullptr ? parSet->parameterById(id) : nullptr;
}

// The parameter's value (not its normalised slider form).
int32_t valueOf(Parameter* p, int32_t fallback)
{
    return p != nullptr ? static_cast<int32_t>(parameterValue(p)) : fallback;
}

void setValue(ParSet* parSet, int32_t id, int32_t value)
{
    if (Parameter* p = find(parSet, id)) setParameterValue(p, value);
}

void clearClientChange(ParSet* parSet, int32_t id)
{
    if (Parameter* p = find(parSet, id)) p->takeChangeFlag(kSummaryIndex);
}

void clearClientChanges(ParSet* parSet)
{
    for (int32_t id :
         {kCpuThreadCountParameter, kAllowMulticoreParameter, kInputCpuParameter, kCollectCpuParameter,
          kWebInterfaceCpuParameter, kWebServerCpuParameter, kCpuPreferencesParameter})
        clearClientChange(parSet, id);
    for (int k = 0; k < kMaxLanes; ++k) {
        clearClientChange(parSet, kLaneCpuParameter0 + k);
        clearClientChange(parSet, kWorkerCpuParameter0 + k);
    }
}

bool offered(int32_t choice)
{
    return choice >= 0 && choice < kCpuChoiceCount && cpuChoices[choice].available;
}

}  // namespace

int32_t cpuSiblingOffset()
{
    const int32_t half = processorCount > 1 ? processorCount / 2 : 0;
    FILE* f = fopen("/sys/devices/system/cpu/cpu0/topology/thread_siblings_list", "r");
    if (f == nullptr) return half;
    char text[128] = {};
    const bool read = fgets(text, sizeof text, f) != nullptr;
    fclose(f);
    if (!read) return half;
    // "0,4", "0-1" or "0": the first CPU other than 0.
    for (char* p = text; *p != 0;) {
        char* end = nullptr;
        const long n = strtol(p, &end, 10);
        if (end == p) {
            ++p;
            continue;
        }
        if (n > 0) return static_cast<int32_t>(n);
        p = end;
    }
    return half;
}

void convertLegacyCpuPreset(ParSet* parSet, CpuPreferenceState& state)
{
    Parameter* presets = find(parSet, kCpuPresetsParameter);
    Parameter* preference = find(parSet, kCpuPreferencesParameter);
    if (presets == nullptr || preference == nullptr) return;
    const int32_t v = valueOf(presets, kUnknownCpuValue);
    if (v == kUnknownCpuValue) {
        fprintf(stderr, "Legacy CPU preset has an unknown value %d, defaulting preference to %d", v,
                state.cpuPreference);
        return;
    }
    if (v >= 9 && v <= 15) {
        state.cpuPreference = 1;
        setParameterValue(preference, 1);
        state.throughputChoice = v;
        setValue(parSet, kCpuThroughputParameter, v);
    } else if (v >= 2 && v <= 8) {
        state.cpuPreference = 2;
        setParameterValue(preference, 2);
        state.latencyChoice = v;
        setValue(parSet, kCpuLatencyParameter, v);
    } else if (v == 0) {
        state.cpuPreference = 3;
        setParameterValue(preference, 3);
    } else if (v == 1) {
        state.cpuPreference = 0;
        setParameterValue(preference, 0);
    }
}

void applyCpuPreferences(ParSet* parSet, CpuPreferenceState& state, bool primary, int32_t h)
{
    const int32_t preference = valueOf(find(parSet, kCpuPreferencesParameter), state.cpuPreference);
    int32_t choice = 0;
    if (preference == 0) {
        choice = 1;
    } else if (preference == 1 || preference == 2) {
        const bool throughput = preference == 1;
        const int32_t id = throughput ? kCpuThroughputParameter : kCpuLatencyParameter;
        Parameter* p = find(parSet, id);
        choice = valueOf(p, kUnknownCpuValue);
        if (p == nullptr || choice == kUnknownCpuValue || !offered(choice)) {
            choice = throughput ? defaultCpuThroughputChoice() : defaultCpuLatencyChoice();
            if (p != nullptr) setParameterValue(p, choice);
        }
        (throughput ? state.throughputChoice : state.latencyChoice) = choice;
        if (choice < 1 || choice > 15) {
            clearClientChange(parSet, kCpuPreferencesParameter);
            return;
        }
    } else {
        if (preference == 3) setValue(parSet, kCpuPresetsParameter, 0);
        clearClientChanges(parSet);
        return;
    }

    // 2.
    setValue(parSet, kCpuPresetsParameter, choice);
    state.cpuPresetsCopy = choice;

    // 3. The threads around the lanes.
    Parameter* multiple = find(parSet, kCpuMultipleParameter);
    const bool pinned = primary && multiple != nullptr && parameterValue(multiple) != 0.0;
    const int32_t roleCpu = pinned ? 0 : kCpuNotPinned;
    const struct {
        int entry;
        int32_t parameter;
    } roles[] = {{kPlacementInput, kInputCpuParameter},
                 {kPlacementCollect, kCollectCpuParameter},
                 {kPlacementWebInterface, kWebInterfaceCpuParameter},
                 {kPlacementWebServer, kWebServerCpuParameter}};
    for (const auto& role : roles) {
        state.staged[role.entry].cpu = roleCpu;
        setValue(parSet, role.parameter, roleCpu);
    }

    // 4. The lanes and their workers.
    const CpuChoiceRow& row = kChoiceRows[choice];
    const bool s = cpuChoices[choice].sharedWithIo;
    if (row.lanes > 0) {
        state.stagedLaneCount = row.lanes;
        state.stagedWorkers = row.workers ? 1 : 0;
        for (int k = 0; k < row.lanes; ++k) {
            state.staged[2 * k].cpu = cellCpu(row.laneCpus[k], s, h, pinned);
            if (row.workers && k < 4) state.staged[2 * k + 1].cpu = cellCpu(row.workerCpus[k], s, h, pinned);
        }
    }
    if (choice == 1) {
        for (int32_t id : {kCpuLatencyParameter, kCpuThroughputParameter}) {
            Parameter* p = find(parSet, id);
            if (p != nullptr && valueOf(p, 0) == 1) {
                setParameterValue(p, 0);
                (id == kCpuLatencyParameter ? state.latencyChoice : state.throughputChoice) = 0;
            }
        }
    }

    // 5. Mirror into the parameters.
    setValue(parSet, kCpuThreadCountParameter, state.stagedLaneCount);
    setValue(parSet, kAllowMulticoreParameter, state.stagedWorkers);
    for (int k = 0; k < state.stagedLaneCount && k < kMaxLanes; ++k) {
        setValue(parSet, kLaneCpuParameter0 + k, state.staged[2 * k].cpu);
        if (state.stagedWorkers) setValue(parSet, kWorkerCpuParameter0 + k, state.staged[2 * k + 1].cpu);
    }

    // 6.
    clearClientChanges(parSet);
}

void applyApplicationCpuPreferences(ParSet& parSet)
{
    Model* model = parSet.model;
    CpuPreferenceState* state = applicationCpuState(model);
    if (state == nullptr) return;
    applyCpuPreferences(&parSet, *state, model->isPrimaryInstance != 0, cpuSiblingOffset());
    if (Processor* processor = model->processor())
        publishField(processor->stagedLaneCount[0], static_cast<int32_t>(state->stagedLaneCount));
}

void formatUptime(int64_t seconds, char* text, size_t size)
{
    const int64_t days = seconds / 86400;
    const int64_t rest = seconds % 86400;
    snprintf(text, size, "%d day%s, %d:%02d:%02d", static_cast<int>(days), days == 1 ? "" : "s",
             static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
}

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int kRdsGroupTypes = 16;
constexpr int32_t kRds2EncoderParameter = 9144;  // PARAM_FM_Rds2Encoder
constexpr int32_t kFmEnabledParameter = 103;     // PARAM_FM_Enabled
constexpr int32_t kMpxDisplayParameter = 10251;  // OUTPUT_FM_MPX
constexpr int32_t kRds2LogoStatusParameter = 14721;
constexpr int32_t kGroupCountA = 11444;  // NOSAVEPARAM_RDS_COUNT_0A, + group type
constexpr int32_t kGroupCountB = 11461;  // NOSAVEPARAM_RDS_COUNT_0B
constexpr int32_t kGpsLockParameter = 1119;
constexpr int32_t kNmeaParameter = 1120;
constexpr int32_t kGpsTimeStampParameter = 1121;
constexpr int32_t kGpsOffsetParameter = 1118;
constexpr int32_t kStamperRateParameter = 1117;

void showText(ParSet& parSet, int32_t id, const char* text)
{
    if (auto* display = dynamic_cast<PDisplayText*>(parSet.parameterById(id))) display->setText(text);
}

bool shownAndOn(ParSet& parSet, int32_t id)
{
    const Parameter* p = parSet.parameterById(id);
    return p != nullptr && p->enabled != 0 && parameterValue(p) != 0.0;
}

void updateRds2LogoStatus(ParSet& parSet, RdsGenerator& rds)
{
    int32_t logo = 0, version = 0, size = 0;
    const int32_t result = rds.getRds2Status(&logo, &version, &size);
    char* text = parSet.rds2LogoStatus;
    const size_t room = sizeof parSet.rds2LogoStatus;
    switch (result) {
    case 0: std::snprintf(text, room, "Sending Logo %d, version %d, %d bytes", logo, version, size); break;
    case -1: std::snprintf(text, room, "Logo file could not be opened, sending 0's"); break;
    case -2: std::snprintf(text, room, "Logo file too big, sending 0's"); break;
    case -3: std::snprintf(text, room, "Sending 0's"); break;
    case -4: std::snprintf(text, room, "Sending random bits"); break;
    default: return;
    }
    showText(parSet, kRds2LogoStatusParameter, text);
}

// "0" for none, else the count and its share of all groups sent.
void updateGroupCounts(ParSet& parSet, const RdsEncoder& encoder)
{
    int64_t counts[2][kRdsGroupTypes];
    int64_t total = 0;
    for (int version = 0; version < 2; ++version) {
        for (int type = 0; type < kRdsGroupTypes; ++type) {
            counts[version][type] = encoder.groupCount(type, version);
            total += counts[version][type];
        }
    }
    char text[48];
    for (int version = 0; version < 2; ++version) {
        for (int type = 0; type < kRdsGroupTypes; ++type) {
            const int64_t n = counts[version][type];
            if (n == 0)
                std::snprintf(text, sizeof text, "0");
            else
                std::snprintf(text, sizeof text, "%lld (%.1f%%)", static_cast<long long>(n),
                              100.0 * static_cast<double>(n) / static_cast<double>(total));
            showText(parSet, (version == 0 ? kGroupCountA : kGroupCountB) + type, text);
        }
    }
}

void updateMpxRange(ParSet& parSet)
{
    auto* mpx = dynamic_cast<PMpx*>(parSet.parameterById(kMpxDisplayParameter));
    if (mpx == nullptr) return;
    if (!shownAndOn(parSet, kFmEnabledParameter))
        mpx->setMaxFrequency(24000);
    else
        mpx->setMaxFrequency(shownAndOn(parSet, kRds2EncoderParameter) ? 80000 : 62000);
}

void updateGpsStatus(ParSet& parSet, const GpsStatus& status, double rateRatio)
{
    GpsStatusTexts texts;
    formatGpsStatus(status, rateRatio, texts);
    const uint8_t bytes[5] = {texts.lock, texts.nmea, texts.pulse, texts.delay, texts.streamTime};
    std::memcpy(parSet.statusBytes, bytes, sizeof bytes);
    copyBounded(parSet.gpsTimeStamp, sizeof parSet.gpsTimeStamp, texts.timeStamp);
    copyBounded(parSet.gpsEncoderOffset, sizeof parSet.gpsEncoderOffset, texts.encoderOffset);
    copyBounded(parSet.stamperSampleRate, sizeof parSet.stamperSampleRate, texts.stamperRate);
    setParameterValue(parSet.parameterById(kGpsLockParameter), texts.lock);
    setParameterValue(parSet.parameterById(kNmeaParameter), texts.nmea);
    showText(parSet, kGpsTimeStampParameter, parSet.gpsTimeStamp);
    showText(parSet, kGpsOffsetParameter, parSet.gpsEncoderOffset);
    showText(parSet, kStamperRateParameter, parSet.stamperSampleRate);
}

}  // namespace

void updateStatusTexts(ParSet* parSet)
{
    if (parSet == nullptr) return;
    static struct timespec start = {0, 0};
    static bool started = false;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!started) {
        start = now;
        started = true;
    }
    formatUptime(now.tv_sec - start.tv_sec, parSet->uptimeText, sizeof parSet->uptimeText);
    showText(*parSet, kUptimeParameter, parSet->uptimeText);

    Model* model = parSet->model;
    Processor* processor = model != nullptr ? model->processor() : nullptr;
    RdsGenerator* rds = processor != nullptr ? processor->rdsGenerator : nullptr;
    if (rds != nullptr) {
        updateRds2LogoStatus(*parSet, *rds);
        if (RdsEncoder* encoder = rds->encoder()) updateGroupCounts(*parSet, *encoder);
    }
    updateMpxRange(*parSet);
    const PageState* state = pageStateOf(*parSet);
    auto* codec = state != nullptr && state->sources != nullptr
                      ? dynamic_cast<CodecRuntime*>(state->sources->codec)
                      : nullptr;
    if (codec != nullptr) {
        const int32_t decimation = processor != nullptr ? readField(processor->decimation) : 1;
        updateGpsStatus(*parSet, codec->system().context().gpsStatus(), decimation > 1 ? decimation : 1);
    }
}

void formatGpsStatus(const GpsStatus& status, double rateRatio, GpsStatusTexts& out)
{
    out.lock = status.state == 1 ? 1 : 0;
    out.nmea = status.inSync ? 1 : 0;
    out.pulse = status.pulse ? 1 : 0;
    out.delay = status.delay ? 1 : 0;
    out.streamTime = status.streamTime ? 1 : 0;
    const int64_t pulse = status.stampedSecond % kSecondsPerDay;
    const int64_t nmea = status.latestNmeaSecond % kSecondsPerDay;
    int64_t apart = (nmea - pulse) % kSecondsPerDay;
    if (apart < 0) apart += kSecondsPerDay;
    if (apart > kSecondsPerDay / 2) apart = kSecondsPerDay - apart;
    auto clock = [](int64_t t, const char* suffix, char* text, size_t size) {
        std::snprintf(text, size, "%d:%02d:%02d%s", static_cast<int>(t / 3600), static_cast<int>(t / 60 % 60),
                      static_cast<int>(t % 60), suffix);
    };
    if (apart < 5 || (out.nmea != 0 && pulse <= 4))
        clock(pulse, "", out.timeStamp, sizeof out.timeStamp);
    else
        clock(nmea, " (not matched to pulse)", out.timeStamp, sizeof out.timeStamp);
    std::snprintf(out.encoderOffset, sizeof out.encoderOffset, "%.3f seconds",
                  static_cast<double>(status.meanOffset));
    if (out.nmea != 0) {
        double rate = static_cast<double>(status.stamperRate) * rateRatio;
        if (rate > 38300.0 && rate < 38500.0) rate *= 5.0;
        std::snprintf(out.stamperRate, sizeof out.stamperRate, "%.1f samples", rate);
    } else {
        out.stamperRate[0] = '\0';
    }
}

}  // namespace velorin
