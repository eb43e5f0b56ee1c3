// initParSet and buildParSet: the tree in its fixed order of builders, with
// the markers between page groups and the two translation resets.
#include <arpa/inet.h>
#include <dirent.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/CpuFeatures.h"
#include "core/EditionMarkers.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "pages/PageBuilders.h"
#include "pages/PageSources.h"
#include "pages/RowHelpers.h"
#include "pages/TreeBuilder.h"
#include "pages/rows/processing/MultibandBandTables.h"
#include "params/PEnum.h"
#include "settings/Translation.h"

namespace velorin {

namespace {

constexpr ParameterRow kProcessingEndRows[] = {
    marker(ID_BEGIN_PROCESSING_END, "---PROCESSING END---"),
    marker(ID_BEGIN_AUDIO_END, "---AUDIO END---"),
};

constexpr ParameterRow kSignalEndRows[] = {
    marker(ID_BEGIN_AUDIOFM_END, "---AUDIO/FM END---"),
    marker(ID_BEGIN_ALLSETTINGS_END, "---ALLSETTINGS END---"),
};

// The CPU presets: key and text of the preset, the core-count list it also
// joins (true: throughput) and that list's key and text.
struct CpuPresetRow {
    const char* key;
    const char* text;
    bool throughput;
    const char* coreKey;
    const char* coreText;
};

constexpr CpuPresetRow kCpuPresetRows[kCpuChoiceCount] = {
    {"User defined", "User defined", false, nullptr, nullptr},
    {"1 core", "1 processing core", true, "1", "1 Core - single thread (no optimization)"},
    {"1 core Hyperthreading", "1 Hyperthreaded processing core, optimized for latency", false, "1 SMT",
     "1 Physical core - 2 threads"},
    {"2 core Hyperthreading", "2 Hyperthreaded processing cores, optimized for latency", false, "2 SMT",
     "2 Cores - 4 threads"},
    {"3 core Hyperthreading", "3 Hyperthreaded processing cores, optimized for latency", false, "3 SMT",
     "3 Cores - 6 threads"},
    {"4 core Hyperthreading", "4 Hyperthreaded processing cores, optimized for latency", false, "4 SMT",
     "4 Cores - 8 threads"},
    {"2 cores latency", "2 Processing cores, optimized for latency", false, "2", "2 Cores - 2 threads"},
    {"4 cores latency", "4 Processing cores, optimized for latency", false, "4", "4 Cores - 4 threads"},
    // Settings files know this option by its key, "12", although it is the
    // six-core latency preset.
    {"12 cores latency", "6 Processing cores, optimized for latency", false, "6", "6 Cores - 6 threads"},
    {"1 core ht performance", "1 Hyperthreaded processing core, optimized for throughput", true, "1 SMT",
     "1 Physical core - 2 threads"},
    {"2 cores performance", "2 Processing cores, optimized for throughput", true, "2", "2 Cores - 2 threads"},
    {"3 cores performance", "3 processing cores, optimized for throughput", true, "3", "3 Cores - 3 threads"},
    {"4 cores performance", "4 processing cores, optimized for throughput", true, "4", "4 Cores - 4 threads"},
    {"5 cores performance", "5 processing cores, optimized for throughput", true, "5", "5 Cores - 5 threads"},
    {"6 cores performance", "6 processing cores, optimized for throughput", true, "6", "6 Cores - 6 threads"},
    {"7 cores performance", "7 processing cores, optimized for throughput", true, "7", "7 Cores - 7 threads"},
};

// The pages of the reset command list, in its order.
constexpr int32_t kResetPages[] = {
    ID_SUBLEVEL_GLOBAL,
    ID_SUBLEVEL_IO,
    ID_SUBLEVEL_BIMP,
    ID_SUBLEVEL_TOP1,
    ID_SUBLEVEL_TOP2,
    ID_SUBLEVEL_PNR,
    ID_SUBLEVEL_DECLIPPER,
    ID_SUBLEVEL_DELOSSIFIER,
    ID_SUBLEVEL_PHONEBOOSTER,
    ID_SUBLEVEL_NOISE,
    ID_OPEN_FMNOISE,
    ID_SUBLEVEL_VOICEDETECTION,
    ID_SUBLEVEL_NATURALYDYNAMICS3,
    ID_SUBLEVEL_AGC,
    ID_SUBLEVEL_STEREO_AZIMUTH,
    ID_SUBLEVEL_STEREO_BOOST,
    ID_SUBLEVEL_STEREO_IMAGE,
    ID_SUBLEVEL_STEREO_DELAY,
    ID_SUBLEVEL_STEREO_REVERB,
    ID_SUBLEVEL_STEREO,
    ID_SUBLEVEL_EQ,
    ID_SUBLEVEL_MULTIBAND3,
    ID_SUBLEVEL_MULTIBAND5,
    ID_SUBLEVEL_BASSPELTO,
    ID_SUBLEVEL_NCME,
    ID_SUBLEVEL_NCME_BASS,
    ID_SUBLEVEL_LLB,
    ID_SUBLEVEL_MULTIBAND,
    ID_SUBLEVEL_BANDPASS,
    ID_SUBLEVEL_HIYF,
    ID_SUBLEVEL_PHASEROTATION,
    ID_SUBLEVEL_SINGLEBAND2,
    ID_SUBLEVEL_SINGLEBAND,
    ID_SUBLEVEL_BIYF,
    ID_SUBLEVEL_BASSBOOST,
    ID_SUBLEVEL_BASSCLIPPER,
    ID_SUBLEVEL_BASSEFFECTS,
    ID_SUBLEVEL_LIMITINGCLIPPING,
    ID_SUBLEVEL_FINALLIMITER,
    ID_SUBLEVEL_LOUDNESS,
    ID_SUBLEVEL_FM,
    ID_SUBLEVEL_FM_SIGNAL,
    ID_SUBLEVEL_FM_RDS,
    ID_SAVE_AUDIO,
    ID_SAVE_AUDIOFM,
};

// Pages whose reset command reads "Reset all <caption in lower case> settings".
bool resetsAll(int32_t id)
{
    return id == ID_SUBLEVEL_TOP1 || id == ID_SUBLEVEL_GLOBAL || id == ID_SUBLEVEL_NOISE ||
           id == ID_SUBLEVEL_LIMITINGCLIPPING || id == ID_SUBLEVEL_TOP2 || id == ID_SUBLEVEL_BASSEFFECTS;
}

bool hasLanguageExtension(const char* name)
{
    const size_t n = std::strlen(name);
    if (n <= 4) return false;
    const char* extension = name + n - 4;
    return extension[0] == '.' && std::tolower(static_cast<unsigned char>(extension[1])) == 'v' &&
           std::tolower(static_cast<unsigned char>(extension[2])) == 'n' &&
           std::tolower(static_cast<unsigned char>(extension[3])) == 'l';
}

void addLanguage(OptionVectorList& list, const char* fileName)
{
    if (!hasLanguageExtension(fileName)) return;
    const std::string name(fileName, std::strlen(fileName) - 4);
    list.add(list.count(), name.c_str(), name.c_str());
}

}  // namespace

RowTable processingEndRows()
{
    return rowTable(kProcessingEndRows);
}

RowTable signalEndRows()
{
    return rowTable(kSignalEndRows);
}

bool pagesHold(std::span<const PageTable> pages, const ParameterRow* row)
{
    for (PageTable page : pages) {
        const RowTable table = page();
        if (row >= table.begin() && row < table.end()) return true;
    }
    return false;
}

void runRows(PageBuild& build, const RowTable& table)
{
    TreeBuilder builder(build.parSet, build.sources, build.section, build.counter);
    builder.run(table);
}

// ---- the builders ----

void buildOverviewPage(PageBuild& build)
{
    runRows(build, overviewRows());
}

void buildSkinPage(PageBuild& build)
{
    runRows(build, skinRows());
}

void buildCpuPage(PageBuild& build)
{
    runRows(build, cpuRows());
    runRows(build, pluginRows());
}

void buildGlobalPages(PageBuild& build)
{
    runRows(build, globalRows());
    buildSkinPage(build);
    runRows(build, systemRows());
    buildCpuPage(build);
    // The scheduler page only in the standard edition.
    if (build.parSet.conditions.standardEdition != 0) runRows(build, schedulerRows());
    build.section = settingsSection(SettingsSection::Configuration);
}

void buildIoPages(PageBuild& build)
{
    for (PageTable page : kIoPages) runRows(build, page());
}

// Page groups that come with their own work; their place in the order stays.
void buildRepairPages(PageBuild& build)
{
    for (PageTable page : kRepairPages) runRows(build, page());
}

void buildBassHighsClippingPages(PageBuild& build)
{
    for (PageTable page : kBassHighsClippingPages) runRows(build, page());
}
// The FM signal pages, the current data page (RDS) and the AM and HD pages.
void buildSignalPages(PageBuild& build)
{
    for (PageTable page : kSignalPages) runRows(build, page());
}

void buildProcessingPages(PageBuild& build)
{
    for (PageTable page : kProcessingPages) runRows(build, page());
    build.section = settingsSection(SettingsSection::Stereo);
}

void buildButtonsPage(PageBuild& build)
{
    runRows(build, buttonsRows());
}

// ---- the tree ----

TreeConditions treeConditions(const Model* model, const PageSources& sources)
{
    TreeConditions c;
    c.standalone = model != nullptr ? model->standalone : 1;
    c.standardEdition = standardEdition ? 1 : 0;
    c.vopEdition = vopEdition ? 1 : 0;
    c.wixEdition = wixEdition ? 1 : 0;
    const bool fm = sources.processor.fmMode != nullptr && *sources.processor.fmMode != 0;
    c.fmMode = fm ? 1 : 0;
    c.codecOutput = sources.codecAllowed != 0 && fm && sources.sse2 != 0 ? 1 : 0;
    return c;
}

void buildParSet(ParSet& parSet, const PageSources& sources)
{
    LabelRecord section;
    makeLabelRecord(section, "FAKE DUMMY", nullptr);
    uint32_t counter = 0;
    PageBuild build{parSet, counter, section, sources};
    buildOverviewPage(build);
    buildGlobalPages(build);
    buildIoPages(build);
    buildRepairPages(build);
    buildProcessingPages(build);
    buildBassHighsClippingPages(build);
    parSet.savedParameterCount = static_cast<int32_t>(counter);
    runRows(build, processingEndRows());
    parSet.loadTranslation(nullptr, nullptr);
    buildSignalPages(build);
    parSet.savedParameterCount = static_cast<int32_t>(counter);
    runRows(build, signalEndRows());
    parSet.loadTranslation(nullptr, nullptr);
    buildButtonsPage(build);
}

void initParSet(ParSet& parSet, const PageSources& sources)
{
    // 1. The tree's own state.
    for (int32_t& index : parSet.idToIndex) index = -1;
    parSet.lastVisitedPage = ID_SUBLEVEL_TOP2;
    for (int v = 0; v < ParSet::kViews; ++v) {
        parSet.showMasks[v] = 0xFFFFFFFFu;
        parSet.editMasks[v] = 0xFFFFFFFFu;
    }
    parSet.conditions = treeConditions(sources.model, sources);
    if (parSet.codecOutputCount < 1) parSet.codecOutputCount = 1;
    auto state = std::make_unique<PageState>();
    state->sources = &sources;
    parSet.attachment = std::move(state);
    // 2. and 3. The run-time option lists.
    buildCpuPresetList(parSet);
    buildCpuMaskList(parSet);
    buildNetworkInterfaceList(parSet, sources);
    buildLanguageList(parSet, sources);
    // 4.
    buildParSet(parSet, sources);
    // 5.-7.
    buildResetCommandList(parSet);
    for (int module : {0, 2, 3, 4, 5}) parSet.services().setDefaultBandFrequencies(parSet, module, true);
    parSet.refreshAllViewFlags();
}

// ---- the run-time option lists ----

void buildCpuPresetList(ParSet& parSet)
{
    PageState* state = pageStateOf(parSet);
    if (state == nullptr) return;
    for (int i = 0; i < kCpuChoiceCount; ++i) {
        if (!cpuChoices[i].available) continue;
        const CpuPresetRow& row = kCpuPresetRows[i];
        const char* suffix = cpuChoices[i].sharedWithIo ? " (shared with I/O)" : "";
        const std::string text = std::string(row.text) + (i == 0 ? "" : suffix);
        state->cpuPresets.add(i, row.key, text.c_str());
        if (row.coreKey == nullptr) continue;
        const std::string coreText = std::string(row.coreText) + suffix;
        (row.throughput ? state->throughputCores : state->latencyCores).add(i, row.coreKey, coreText.c_str());
    }
}

void buildCpuMaskList(ParSet& parSet)
{
    PageState* state = pageStateOf(parSet);
    if (state == nullptr) return;
    state->cpuCores.add(kAffinityAllCpus, "Any", "Any");
    const int cores = processorCount < 32 ? processorCount : 32;
    for (int n = 0; n < cores; ++n) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", n);
        state->cpuCores.add(n, text, text);
    }
    state->cpuCores.add(kAffinityUseMask, "Use mask", "Use mask");
}

void buildNetworkInterfaceList(ParSet& parSet, const PageSources& sources)
{
    PageState* state = pageStateOf(parSet);
    if (state == nullptr) return;
    state->networkInterfaces.clear();
    state->networkInterfaces.append(0, "Automatic", "Automatic");
    NetworkInterfaceSource* interfaces = sources.interfaces;
    const int32_t count = interfaces != nullptr ? interfaces->count() : 0;
    for (int32_t i = 0; i < count; ++i) {
        char name[64] = {};
        char address[64] = {};
        if (!interfaces->interface(i, name, sizeof name, address, sizeof address) || address[0] == '\0')
            continue;
        in_addr parsed{};
        const int32_t value = inet_pton(AF_INET, address, &parsed) == 1
                                  ? static_cast<int32_t>(ntohl(parsed.s_addr))
                                  : 0;
        if (!vopEdition) {
            state->networkInterfaces.append(value, name, name);
        } else if (std::strcmp(name, "bond0") == 0) {
            state->networkInterfaces.append(value, "ETH 1/2", "ETH 1/2");
        } else if (std::strcmp(name, "enp5s0") == 0) {
            state->networkInterfaces.append(value, "ETH 4", "ETH 4");
        }
    }
}

void buildLanguageList(ParSet& parSet, const PageSources& sources)
{
    PageState* state = pageStateOf(parSet);
    if (state == nullptr) return;
    state->languages.add(0, "Standard (English)", "Standard (English)");
    for (int i = 0; i < builtInLanguageCount(); ++i)
        addLanguage(state->languages, builtInLanguage(i).fileName);
    if (sources.languageFolder == nullptr) return;
    DIR* folder = opendir(sources.languageFolder);
    if (folder == nullptr) return;
    while (const dirent* entry = readdir(folder)) addLanguage(state->languages, entry->d_name);
    closedir(folder);
}

void buildResetCommandList(ParSet& parSet)
{
    PageState* state = pageStateOf(parSet);
    if (state == nullptr) return;
    FixedOptionList& list = state->resetCommands;
    list.clear();
    // The three whole-range commands close the list: the pages leave room
    // for them, so the factory reset is always offered.
    constexpr int kPageRoom = PageState::kResetCommandCapacity - 3;
    for (int32_t id : kResetPages) {
        const Parameter* page = parSet.parameterById(id);
        if (page == nullptr) continue;
        if (list.count() >= kPageRoom) break;
        std::string text;
        if (resetsAll(id)) {
            std::string caption = page->caption();
            for (char& ch : caption) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            text = "Reset all " + caption + " settings";
        } else {
            text = std::string("Reset ") + page->caption() + " settings";
        }
        text = text.substr(0, 204);
        list.append(id, text.c_str(), text.c_str());
    }
    list.append(ID_SAVE_AUDIO, "Reset all audio settings", "Reset all audio settings");
    list.append(ID_SAVE_AUDIOFM, "Reset all audio and FM settings", "Reset all audio and FM settings");
    list.append(ID_SAVE_ALLSETTINGS, "Reset all settings (factory reset)",
                "Reset all settings (factory reset)");
    if (auto* reset = dynamic_cast<PEnum*>(parSet.parameterById(ID_ENUMACTION_RESET))) reset->reapplyValue();
}

}  // namespace velorin
