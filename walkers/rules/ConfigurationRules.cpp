// The overview, global, skin, CPU and scheduler pages: a processing preset
// record changed by a client is looked up in the preset library; a language
// chosen by a client is loaded in the walk that first sees the change; a
// legacy CPU preset chosen by a client becomes a CPU preference; the CPU
// preference falls back to "User defined" when its option no longer offers
// a choice, and becomes the per-thread preference when a thread setting
// changes; a schedule entry switched to test is the only one tested.
#include "model/Model.h"
#include "pages/PageRules.h"
#include "params/PEnum.h"
#include "params/PListManager.h"
#include "settings/PresetLibrary.h"
#include "walkers/ParameterWalkers.h"

namespace velorin {

namespace {

const ParameterRow& rowOf(const RowContext& c)
{
    return *c.parSet.rowPositions[static_cast<size_t>(c.parSet.indexOfId(c.parameter->id))].row;
}

// The hash follows the name of the active processing preset: once both are
// stored, a change of either (by a client, or by a load) looks the preset up
// again, which also renames the current preset. Both flags are taken.
void storeProcessingPresetHash(const RowContext& c)
{
    storeToBinding(c, rowOf(c));
    Parameter* name = c.parSet.parameterById(ID_PRESETTRESK_ACTIVE_PROCESSING);
    const bool nameChanged = name != nullptr && name->takeChangeFlag(kSummaryIndex) != 0;
    const bool hashChanged = c.parameter->takeChangeFlag(kSummaryIndex) != 0;
    PresetLibrary* library = c.sources.model != nullptr ? c.sources.model->presetLibrary : nullptr;
    if ((nameChanged || hashChanged) && library != nullptr) library->resolveActive(kPresetClassProcessing);
}

void convertLegacyCpuPreset(const RowContext& c)
{
    c.parSet.services().convertLegacyCpuPreset(c.parSet);
}

void loadChosenLanguage(const RowContext& c)
{
    auto* language = static_cast<PEnum*>(c.parameter);
    // The first option is the built-in English.
    const bool english = parameterValue(language) == 0.0;
    c.parSet.loadTranslation(c.sources.languageFolder, english ? nullptr : language->keyText());
}

constexpr double kUserDefined = 0.0;
constexpr double kThroughputPreference = 1.0;
constexpr double kLatencyPreference = 2.0;
constexpr double kPerThreadPreference = 3.0;
constexpr double kSingleChoice = 1.0;

// After the latency option (the last of preference, throughput and latency
// option): a preference whose option was set to the single choice returns to
// user defined. The flags of the three rows are taken here.
void storeLatencyOption(const RowContext& c)
{
    storeToBinding(c, rowOf(c));
    Parameter* preference = c.parSet.parameterById(PARAM_CPU_PREFERENCES);
    Parameter* throughput = c.parSet.parameterById(PARAM_CPU_OPT_THRGHPT);
    if (preference == nullptr || throughput == nullptr) return;
    const bool p = preference->takeChangeFlag(kSummaryIndex) != 0;
    const bool t = throughput->takeChangeFlag(kSummaryIndex) != 0;
    const bool l = c.parameter->takeChangeFlag(kSummaryIndex) != 0;
    const double chosen = parameterValue(preference);
    bool reset = false;
    if ((l || p) && parameterValue(c.parameter) == kSingleChoice && chosen == kLatencyPreference) reset = true;
    if ((t || p) && parameterValue(throughput) == kSingleChoice && chosen == kThroughputPreference) reset = true;
    if (reset) {
        setParameterValue(preference, kUserDefined);
        preference->takeChangeFlag(kSummaryIndex);
    }
}

void perThreadPreference(const RowContext& c)
{
    setParameterValue(c.parSet.parameterById(PARAM_CPU_PREFERENCES), kPerThreadPreference);
}

// A changed schedule entry is in use, and the schedule is rebuilt after the
// walk.
void scheduleEntryChanged(const RowContext& c)
{
    c.parSet.scheduleChanged = 1;
    if (auto* list = dynamic_cast<PListManager*>(c.parSet.parameterById(PARAM_LISTMANAGER_TIMESCHEDULE)))
        if (c.index >= 0) list->markUsed(c.index);
}

// The test flag of one schedule entry: switched on, it is the only one on.
void exclusiveScheduleTest(const RowContext& c)
{
    scheduleEntryChanged(c);
    if (parameterValue(c.parameter) == 0.0) return;
    auto* list = dynamic_cast<PListManager*>(c.parSet.parameterById(PARAM_LISTMANAGER_TIMESCHEDULE));
    const int32_t entries = list != nullptr ? list->maximum() : 0;
    for (int32_t i = 0; i < entries; ++i) {
        if (i == c.index) continue;
        Parameter* other = c.parSet.parameterById(familyMemberId(NOSAVEPARAM_PollVnxTimeSchedule_Test_0, i));
        if (other != nullptr && parameterValue(other) != 0.0) {
            setParameterValue(other, 0);
            other->takeChangeFlag(kSummaryIndex);
        }
    }
}

constexpr uint8_t kStore = walkerBit(Walker::Store);

constexpr WalkerRules threadSetting(int32_t id, int32_t count = 1)
{
    return onChange(id, perThreadPreference, kStore, count);
}

constexpr WalkerRules scheduleRule(int32_t id, RowAction action)
{
    return onChange(id, action, kStore, kScheduleItems);
}

constexpr WalkerRules kRules[] = {
    {.id = ID_PRESETTRESK_ACTIVE_PROCESSING_H, .store = storeProcessingPresetHash},
    onChange(PARAM_CPU_PRESETS, convertLegacyCpuPreset, kAllWalkers),
    {.id = PARAM_CPU_OPT_LATENCY, .store = storeLatencyOption},
    threadSetting(PARAM_CPU_AFFINITY_INPUT_E),
    threadSetting(PARAM_CPU_AFFINITY_INPUT),
    threadSetting(PARAM_CPU_AFFINITY_COLLECT_E),
    threadSetting(PARAM_CPU_AFFINITY_COLLECT),
    threadSetting(PARAM_CPU_AFFINITY_GUI_E),
    threadSetting(PARAM_CPU_AFFINITY_GUI),
    threadSetting(PARAM_CPU_AFFINITY_SERVER_E),
    threadSetting(PARAM_CPU_AFFINITY_SERVER),
    threadSetting(PARAM_cpu_nof_threads),
    threadSetting(PARAM_ALLOW_MULTICORE_new),
    threadSetting(PARAM_CPU_AFFINITY_NORM_1_E_NEW_0, kProcessingLanes),
    threadSetting(PARAM_CPU_AFFINITY_NORM_1_NEW_0, kProcessingLanes),
    threadSetting(PARAM_CPU_AFFINITY_NORM_2_E_NEW_0, kProcessingLanes),
    threadSetting(PARAM_CPU_AFFINITY_NORM_2_NEW_0, kProcessingLanes),
    scheduleRule(NOSAVEPARAM_PollVnxTimeScheduleTime_0, scheduleEntryChanged),
    scheduleRule(NOSAVEPARAM_PollVnxTimeScheduleFile_0, scheduleEntryChanged),
    scheduleRule(NOSAVEPARAM_PollVnxTimeSchedule_Test_0, exclusiveScheduleTest),
    onChange(PARAM_Language, loadChosenLanguage, walkerBit(Walker::Store) | walkerBit(Walker::Greying)),
};

}  // namespace

WalkerRuleTable configurationWalkerRules()
{
    return walkerRuleTable(kRules);
}

}  // namespace velorin
