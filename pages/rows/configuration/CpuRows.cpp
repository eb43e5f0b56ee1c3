// The CPU and latency page (latency, quality, threads, the CPU cores of
// every thread, CPU usage meters) and the plug-in page.
#include "model/ModelServices.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"

namespace velorin {

namespace {

constexpr int32_t kManualPreference = 3;

template <int Entry>
int32_t* placementCpu(const RowContext& c)
{
    return c.sources.processor.placement != nullptr ? &c.sources.processor.placement[Entry].cpu : nullptr;
}

template <int Entry>
uint64_t* placementMask(const RowContext& c)
{
    return c.sources.processor.placement != nullptr ? &c.sources.processor.placement[Entry].mask : nullptr;
}

// Lane i: its main thread at 2i, its second thread at 2i + 1.
template <int Second>
int32_t* laneCpu(const RowContext& c)
{
    AffinitySetting* table = c.sources.processor.placement;
    return table != nullptr && c.index >= 0 ? &table[2 * c.index + Second].cpu : nullptr;
}

template <int Second>
uint64_t* laneMask(const RowContext& c)
{
    AffinitySetting* table = c.sources.processor.placement;
    return table != nullptr && c.index >= 0 ? &table[2 * c.index + Second].mask : nullptr;
}

// A lane is active when it runs (index below the thread count) outside the
// vop edition; its second thread also needs the multicore switch (read as
// off while that switch is hidden).
bool laneActive(const RowContext& c)
{
    return c.index < valueOf(c, PARAM_cpu_nof_threads) && c.conditions.vopEdition == 0;
}

bool multicore(const RowContext& c)
{
    const Parameter* p = c.parSet.parameterById(PARAM_ALLOW_MULTICORE_new);
    return p != nullptr && p->enabled != 0 && parameterValue(p) != 0.0;
}

bool secondThreadActive(const RowContext& c)
{
    return laneActive(c) && multicore(c);
}

bool manualPreference(const RowContext& c)
{
    return valueOf(c, PARAM_CPU_PREFERENCES) == kManualPreference;
}

bool notManualPreference(const RowContext& c)
{
    return !manualPreference(c);
}

void applyCpuPreferencesStep(const RowContext& c)
{
    c.parSet.services().applyCpuPreferences(c.parSet);
}

constexpr ParameterRow cpuChoice(int32_t id, const char* label, const char* key, const char* caption, Binding bound)
{
    return {.cls = RowClass::Enum, .id = id, .viewMask = kMask200, .caption = caption, .label = label,
            .key = key, .args = {.scale = 1024, .unknownAllowed = 1, .dynamicList = DynamicList::CpuCores},
            .bound = bound, .active = activeUnlessVop, .flags = kSettingsEntryUnlessVop};
}

constexpr ParameterRow cpuMask(int32_t id, const char* label, const char* key, Binding bound)
{
    return {.cls = RowClass::Hex, .id = id, .viewMask = kMask200, .caption = "Mask", .label = label,
            .key = key, .args = {.decimals = 16, .format = "%llX", .style = 5}, .bound = bound,
            .active = activeUnlessVop, .flags = kSettingsEntryUnlessVop};
}

constexpr ParameterRow cpuMeter(int32_t id, const char* caption, DisplaySource source)
{
    ParameterRow row;
    row.cls = RowClass::DisplayOne;
    row.id = id;
    row.viewMask = kMask200;
    row.caption = caption;
    row.args.format = "%.1f %%";
    row.args.meter = {.style = 2, .range = 100, .offset = 0, .grid = 25, .subStep = 5, .source = source,
                      .byteA = 0, .byteB = 0, .colour = 34, .value64 = 0, .intValue = -1, .byteC = 1};
    row.flags = kActiveFollowsVisibility;
    return row;
}

// The usage meter of each processing lane (a loop row: pass i shows lane i).
constexpr ParameterRow laneCpuMeter()
{
    ParameterRow row = cpuMeter(ID_CPU_ACTUAL_INTERNAL_THREAD_0, nullptr, DisplaySource::LaneCpuUsage0);
    row.idStep = 1;
    row.caption = {"Thread %d", Numbering::IndexPlus1};
    row.args.meter.sourcePerIndex = 1;
    return row;
}

constexpr ParameterRow plainCheck(int32_t id, const char* label, const char* key, const char* caption, Binding bound)
{
    return {.cls = RowClass::Bool, .id = id, .viewMask = kMask200, .caption = caption, .label = label,
            .key = key, .bound = bound};
}

constexpr ParameterRow kCpuRows[] = {
    page(ID_SUBLEVEL_GLOBAL_CPU, kMask200, 1, "CPU", "CPU & Latency"),
    heading(ID_OPEN_VNK_RESOURCES, kMask200, "Resource usage"),
    heading(ID_OPEN_VNK_RESOURCES_APP, kMask200, "Application"),
    heading(ID_OPEN_VNK_RESOURCES_CPU, kMask200, "Resource allocation"),
    heading(ID_OPEN_VNK_RESOURCES_CPU_PROCESS, kMask200, "Processing"),
    heading(ID_OPEN_VNK_RESOURCES_CPU_GUI, kMask200, "Graphical User Interface"),
    heading(ID_OPEN_VNK_RESOURCES_CPU_WEB, kMask200, "Webserver"),
    heading(ID_OPEN_VNK_RESOURCES_CPU_IO, kMask200, "I/O"),
    heading(ID_OPEN_VNK_IO_CPU, kMask200, "Processing resources"),
    heading(ID_OPEN_CPU_AND_LATENCY, kMask200, "CPU and latency"),
    {.cls = RowClass::Enum, .id = PARAM_CPU_PRESETS, .viewMask = kMask200, .caption = "CPU usage",
     .label = "CPU preset", .key = "GlobCPUS", .args = {.scale = 256, .dynamicList = DynamicList::CpuPresets},
     .bound = configurationField<&ConfigurationSettings::cpuPresets>(), .active = activeUnlessVop,
     .flags = kNoSettingsEntry, .saveMode = 0},
    {.cls = RowClass::Enum, .id = PARAM_CPU_PREFERENCES, .viewMask = kMask200,
     .caption = "Processing thread distribution", .label = "CPU preferences", .key = "GlobCPUP",
     .args = {.scale = 256, .list = &cpuPreferenceOptions},
     .bound = processorField<&ProcessorFields::cpuPreference>(), .active = activeUnlessVop,
     .flags = kSettingsEntryUnlessVop},
    {.cls = RowClass::Enum, .id = PARAM_CPU_OPT_THRGHPT, .viewMask = kMask200,
     .caption = "Number of CPU cores", .label = "CPU opt throughput", .key = "GlobCPUT",
     .args = {.scale = 256, .unknownAllowed = 1, .dynamicList = DynamicList::ThroughputCores},
     .bound = processorField<&ProcessorFields::throughputChoice>(),
     .flags = kActiveFollowsVisibility | kSettingsEntryUnlessVop},
    {.cls = RowClass::Enum, .id = PARAM_CPU_OPT_LATENCY, .viewMask = kMask200,
     .caption = "Number of CPU cores", .label = "CPU opt latency", .key = "GlobCPUL",
     .args = {.scale = 256, .unknownAllowed = 1, .dynamicList = DynamicList::LatencyCores},
     .bound = processorField<&ProcessorFields::latencyChoice>(),
     .flags = kActiveFollowsVisibility | kSettingsEntryUnlessVop},
    when(standaloneOnly,
         withFlags(kActiveFollowsVisibility | kFromPresetsUnlessVop,
                   plainCheck(PARAM_CPU_MULTIPLE, "No affinities", "GlobCPUM", "Assign threads to preferred CPU cores",
                              configurationField<&ConfigurationSettings::cpuMultiple>()))),
    sectionRow(SettingsSection::GlobalProcessing),
    {.cls = RowClass::Enum, .id = PARAM_QualityLatency_BlockSize, .viewMask = kMask200,
     .caption = "Processing latency", .label = "Latency (samples)", .key = "GlobLate",
     .args = {.scale = 20, .list = &latencyBlockSizeOptions},
     .bound = processorField<&ProcessorFields::blockOrder>(), .active = alwaysActive},
    {.cls = RowClass::Float, .id = PARAM_QualityLatency_Quality2, .viewMask = kMask200,
     .caption = "Audio quality", .label = "CPU usage - Quality (new style)", .key = "GlobQual",
     .args = {.kind = TYPE_FLOAT, .decimals = 0, .minimum = 0.2, .maximum = 1.5, .scale = 2, .curve = 1,
              .displayScale = kShownInPercent, .format = "%3.f%%"},
     .bound = configurationField<&ConfigurationSettings::quality>(), .active = activeUnlessVop,
     .flags = kSettingsEntryUnlessVop},
    {.cls = RowClass::Enum, .id = PARAM_block_heavy_processing, .viewMask = kMask200, .caption = "Limit CPU",
     .label = "Block heavy CPU processing", .key = "BlockHea",
     .args = {.scale = 16, .list = &heavyProcessingLimitOptions},
     .bound = processorField<&ProcessorFields::heavyProcessingLimit>(), .active = activeUnlessVop,
     .flags = kSettingsEntryUnlessVop},
    sectionRow(SettingsSection::Configuration),
    withActive(activeUnlessVop,
               withFlags(kSettingsEntryUnlessVop,
                         plainCheck(PARAM_process_at_38K, "Ignore high frequencies", "Glob38K",
                                    "Don't process high frequencies above lowpass filter",
                                    configurationField<&ConfigurationSettings::ignoreHighFrequencies>()))),
    withFlags(kNoSettingsEntry,
              plainCheck(PARAM_process_at_38K_auto_target, "Ignore high frequencies automatic frequency", "Glob38KA",
                         "Automatic frequency", configurationField<&ConfigurationSettings::ignoreHighFrequenciesAuto>())),
    {.cls = RowClass::Int, .id = PARAM_process_at_38K_target, .viewMask = kMask200, .caption = "Frequency",
     .label = "Ignore high frequencies above", .key = "Glob38KF",
     .args = {.kind = TYPE_INT, .minimum = 16000, .maximum = 24000, .scale = 192000, .format = "%d Hz"},
     .bound = configurationField<&ConfigurationSettings::ignoreHighFrequenciesAbove>(),
     .flags = kNoSettingsEntry},
    when(notWix, {.cls = RowClass::Bool, .id = OUTPUT_FM_RF_On, .viewMask = kMask200,
                  .caption = "Hide CPU heavy monitoring",
                  .label = "CPU usage - Show GUI elements that are CPU heavy", .key = "VwRf",
                  .args = {.inverted = 1},
                  .bound = configurationField<&ConfigurationSettings::showCpuHeavyDisplays>(),
                  .active = alwaysActive}),
    heading(ID_OPEN_AFFINITY0, kMask200, "I/O - CPU core selection"),
    cpuChoice(PARAM_CPU_AFFINITY_INPUT_E, "Affinity Input - list", "GlobAInp", "Audio input thread CPU core",
              field<&placementCpu<kPlacementInputThread>>()),
    cpuMask(PARAM_CPU_AFFINITY_INPUT, "Affinity Input", "GlobAInM", field<&placementMask<kPlacementInputThread>>()),
    cpuChoice(PARAM_CPU_AFFINITY_COLLECT_E, "Affinity Recombine - list", "GlobACol",
              "Audio recombination thread CPU core", field<&placementCpu<kPlacementCollectThread>>()),
    cpuMask(PARAM_CPU_AFFINITY_COLLECT, "Affinity Recombine", "GlobACoM",
            field<&placementMask<kPlacementCollectThread>>()),
    heading(ID_OPEN_AFFINITY1, kMask200, "GUI - CPU core selection"),
    cpuChoice(PARAM_CPU_AFFINITY_GUI_E, "Affinity GUI - list", "GlobAGui", "GUI Thread CPU core",
              field<&placementCpu<kPlacementGui>>()),
    cpuMask(PARAM_CPU_AFFINITY_GUI, "Affinity GUI", "GlobAGuM", field<&placementMask<kPlacementGui>>()),
    cpuChoice(PARAM_CPU_AFFINITY_SERVER_E, "Affinity Server - list", "GlobASer", "Server thread CPU core",
              field<&placementCpu<kPlacementServer>>()),
    cpuMask(PARAM_CPU_AFFINITY_SERVER, "Affinity Server", "GlobASeM", field<&placementMask<kPlacementServer>>()),
    heading(ID_OPEN_AFFINITY, kMask200, "Processing - CPU core selection"),
    {.cls = RowClass::Enum, .id = PARAM_cpu_nof_threads, .viewMask = kMask200,
     .caption = "Parallel threads (adds latency)", .label = "CPU threads", .key = "GlobTHRD",
     .args = {.scale = 1024, .list = &cpuThreadOptions},
     .bound = processorField<&ProcessorFields::laneCount>(), .active = activeUnlessVop,
     .flags = kSettingsEntryUnlessVop},
    withActive(activeUnlessVop,
               withFlags(kSettingsEntryUnlessVop,
                         plainCheck(PARAM_ALLOW_MULTICORE_new, "Allow multicore processing (new)", "GlobMCor",
                                    "Use subthread per channel", processorField<&ProcessorFields::workers>()))),
    {.cls = RowClass::DisplayText, .id = PARAM_CPU_AFFINITY_1, .viewMask = kMask200,
     .caption = "Main thread CPU core", .args = {.kind = TYPE_DISPLAYTEXT, .format = "", .maxLength = 0},
     .bound = constantText(""), .flags = kActiveFollowsVisibility},
    {.cls = RowClass::DisplayText, .id = PARAM_CPU_AFFINITY_2, .viewMask = kMask200,
     .caption = "Second thread CPU core", .args = {.kind = TYPE_DISPLAYTEXT, .format = "", .maxLength = 0},
     .bound = constantText(""), .flags = kActiveFollowsVisibility},
    loopRow(kProcessingLanes),
    {.cls = RowClass::Enum, .id = PARAM_CPU_AFFINITY_NORM_1_E_NEW_0, .idStep = 1, .viewMask = kMask200,
     .caption = {"Processing main CPU core thread %d", Numbering::IndexPlus1},
     .label = {"Affinity Processing main - list", Numbering::SuffixFromSecond},
     .key = {"GlobEN1%d", Numbering::Index}, .args = {.scale = 1024, .dynamicList = DynamicList::CpuCores},
     .bound = field<&laneCpu<0>>(), .flags = kActiveFollowsVisibility | kSettingsEntryUnlessVop},
    {.cls = RowClass::Hex, .id = PARAM_CPU_AFFINITY_NORM_1_NEW_0, .idStep = 1, .viewMask = kMask200,
     .caption = "Mask", .label = {"Affinity Processing main", Numbering::SuffixFromSecond},
     .key = {"GlobAN1%d", Numbering::Index}, .args = {.decimals = 16, .format = "%llX", .style = 5},
     .bound = field<&laneMask<0>>(), .active = laneActive, .flags = kSettingsEntryUnlessVop},
    {.cls = RowClass::Enum, .id = PARAM_CPU_AFFINITY_NORM_2_E_NEW_0, .idStep = 1, .viewMask = kMask200,
     .caption = {"Processing second thread %d", Numbering::IndexPlus1},
     .label = {"Affinity Processing secondary - list", Numbering::SuffixFromSecond},
     .key = {"GlobEN2%d", Numbering::Index}, .args = {.scale = 1024, .dynamicList = DynamicList::CpuCores},
     .bound = field<&laneCpu<1>>(), .active = secondThreadActive, .flags = kSettingsEntryUnlessVop},
    {.cls = RowClass::Hex, .id = PARAM_CPU_AFFINITY_NORM_2_NEW_0, .idStep = 1, .viewMask = kMask200,
     .caption = "Mask", .label = {"Affinity Processing secondary", Numbering::SuffixFromSecond},
     .key = {"GlobAN2%d", Numbering::Index}, .args = {.decimals = 16, .format = "%llX", .style = 5},
     .bound = field<&laneMask<1>>(), .active = secondThreadActive, .flags = kSettingsEntryUnlessVop},
    loopEnd(),
    withActive(manualPreference,
               heading(ID_OPEN_PER_THREAD_SETTINGS_ALWAYS, kMask200, "Threads and CPU core selection")),
    withActive(notManualPreference, heading(ID_OPEN_PER_THREAD_SETTINGS, kMask200, "Threads and CPU core selection")),
    heading(ID_OPEN_SHARED_PER_THREAD_SETTINGS, kMask200, "Threads and CPU core selection"),
    heading(ID_OPEN_VNK_CPU_AND_LATENCY_VIEW, kMask200, "CPU usage"),
    heading(ID_OPEN_CPU_AND_LATENCY_VIEW, kMask200, "Percentage of time in processing"),
    loopRow(kProcessingLanes),
    laneCpuMeter(),
    loopEnd(),
    cpuMeter(ID_CPU_ACTUAL, "CPU usage", DisplaySource::TotalCpuUsage),
    heading(ID_OPEN_CPU_AND_LATENCY_VIEW2, kMask200, "Percentage of time in GUI display"),
    cpuMeter(ID_CPU_GUI, "CPU usage (GUI)", DisplaySource::GuiCpuUsage),
    stepRow(applyCpuPreferencesStep),
};

constexpr ParameterRow plugInLevel(int32_t id, const char* label, const char* key, double minimum, double maximum,
                                   const char* format, Binding bound)
{
    return {.cls = RowClass::FloatDb, .id = id, .viewMask = kMask20, .caption = label, .label = label,
            .key = key,
            .args = {.decimals = 2, .minimum = minimum, .maximum = maximum, .scale = 100, .curve = 1,
                     .reference = 1, .displayScale = kShownInPercent, .format = format}, .bound = bound};
}

constexpr ParameterRow kPluginRows[] = {
    sectionRow(SettingsSection::Configuration),
    page(ID_SUBLEVEL_GLOBAL_PLUGIN, kMask20, 1, "Plug-in", "Plug-in"),
    heading(ID_OPEN_HOST, kMask20, "Host"),
    heading(ID_OPEN_HOST_GUI_SYNC, kMask20, "GUI time synchronization"),
    heading(ID_OPEN_HOST_WINAMP_BUG_FIX, kMask20, "Winamp start-of-new-track bug workaround"),
    {.cls = RowClass::Float, .id = PARAM_AudioDisplaySynchronization_Time, .viewMask = kMask20,
     .caption = "Synchronize display with audio: Plug-in host latency",
     .label = "Display synchronization - External delay before audio is played ()", .key = "GlobDSyT",
     .args = {.kind = TYPE_FLOAT, .decimals = 2, .minimum = 0, .maximum = 10, .scale = 10, .curve = 1,
              .displayScale = kShownAsIs, .format = "%.02f sec"},
     .bound = configurationField<&ConfigurationSettings::displaySyncTime>(), .saveMode = 1},
    heading(ID_OPEN_INPUTSOUNDCARD_GAIN, kMask20, "Low input level correction"),
    plugInLevel(PARAM_INPUT1_Gain_PLUGIN, "Gain", "ScInGain", 1, 40, "%+.1f dB",
                configurationField<&ConfigurationSettings::pluginInputGain>()),
    plugInLevel(PARAM_INPUT1_Gain_Balance_PLUGIN, "Balance", "ScInGaiB", 0.71, 1.41, "%+.2f dB",
                configurationField<&ConfigurationSettings::pluginInputBalance>()),
    heading(ID_OPEN_PLUGIN_LEVEL, kMask20, "Plug-in output"),
    plugInLevel(PARAM_PostAmp_Plugin, "Plug-in output level", "MainPosP", 0, 1, "%+.2f dB (%.1f%%)",
                configurationField<&ConfigurationSettings::pluginOutputLevel>()),
};

}  // namespace

RowTable cpuRows()
{
    return rowTable(kCpuRows);
}

RowTable pluginRows()
{
    return rowTable(kPluginRows);
}

}  // namespace velorin
