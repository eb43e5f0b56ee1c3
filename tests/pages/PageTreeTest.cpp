#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "TreeTestSupport.h"
#include "model/ParameterIds.h"
#include "pages/PageActions.h"
#include "pages/PageRules.h"
#include "pages/TreeBuilder.h"
#include "pages/rows/processing/MultibandBandTables.h"
#include "params/PBool.h"
#include "params/PDisplayText.h"
#include "params/PEnum.h"
#include "params/PFloat.h"
#include "params/PInt.h"
#include "params/PListManager.h"
#include "params/PString.h"
#include "settings/SettingsTree.h"
#include "settings/Translation.h"

namespace velorin {

namespace {

// ---- the id table ----

TEST(IdTable, AscendingUniqueWithinTheRange)
{
    std::set<std::string> names;
    int named = 0;
    for (int id = 0; id < ID_IDCOUNT; ++id) {
        const std::string name = parameterIdName(id);
        if (name == "Unknown ID") continue;
        ++named;
        EXPECT_TRUE(names.insert(name).second) << name << " names two ids";
        EXPECT_EQ(parameterIdByName(name.c_str()), id) << name;
    }
    EXPECT_EQ(named, parameterIdNameCount());
    EXPECT_STREQ(parameterIdName(ID_IDCOUNT), "ID_IDCOUNT");
    EXPECT_STREQ(parameterIdName(-1), "ID_NONE");
    std::printf("id table: %d named ids\n", named);
}

// Every number the pages give with its name, as checked in, is the enum's.
TEST(IdTable, GivenNumbersAreTheEnumerations)
{
    std::ifstream in(std::string(VELORIN_TEST_DATA) + "/given-ids.tsv");
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        int number = -1;
        fields >> name >> number;
        ++lines;
        EXPECT_STREQ(parameterIdName(number), name.c_str()) << number;
    }
    EXPECT_GT(lines, 6000);
}

TEST(IdTable, SpotValues)
{
    EXPECT_EQ(ID_VnHelpBox, 14461);
    EXPECT_EQ(ID_SUBLEVEL_TOP2, 10707);
    EXPECT_EQ(ID_QUANDOR_KOEK_ERRORS, 11086);
    EXPECT_EQ(ID_ENUMACTION_RESET_WEB, 15002);
    EXPECT_EQ(ID_SAVE_AUDIO, 10384);
    EXPECT_EQ(ID_SAVE_AUDIOFM, 10385);
    EXPECT_EQ(ID_SAVE_ALLSETTINGS, 10386);
    for (int n = 0; n < 100; ++n) {
        EXPECT_EQ(parameterIdName(4217 + n), "PARAM_CRVX_Enabled_" + std::to_string(n));
    }
    for (int n = 0; n < 30; ++n) {
        EXPECT_EQ(parameterIdName(9912 + n), "PARAM_CRVX_MulticastTTL_" + std::to_string(n));
    }
    EXPECT_STRNE(parameterIdName(9942), "PARAM_CRVX_MulticastTTL_30");
}

// ---- the tree ----

struct BuilderCounts {
    int overview = 0;
    int global = 0;
    int io = 0;
    int processing = 0;
    int buttons = 0;
};

BuilderCounts countsOf(const BuiltTree& tree)
{
    BuilderCounts c;
    c.overview = tree.indexOf(ID_BEGIN_ALLSETTINGS_START);
    const int ioStart = tree.indexOf(ID_SUBLEVEL_GLOBAL_WEB) >= 0 ? tree.indexOf(ID_SUBLEVEL_GLOBAL_WEB)
                                                                  : tree.indexOf(ID_SUBLEVEL_IO);
    c.global = ioStart - c.overview;
    // The I/O pages end where the audio pages begin (or, without them, at
    // the processing pages); the processing pages end where the bass pages
    // begin.
    const int processingStart = tree.indexOf(ID_OPEN_PHASE_EFFECTS);
    const int ioEnd = tree.indexOf(ID_OPEN_VNK_HOME_NAME) >= 0 ? tree.indexOf(ID_OPEN_VNK_HOME_NAME)
                                                               : processingStart;
    c.io = ioEnd - ioStart;
    const int processingEnd = tree.indexOf(ID_SUBLEVEL_BASSEFFECTS) >= 0
                                  ? tree.indexOf(ID_SUBLEVEL_BASSEFFECTS)
                                  : tree.indexOf(ID_BEGIN_PROCESSING_END);
    c.processing = processingEnd - processingStart;
    c.buttons = tree.size() - tree.indexOf(ID_SUBLEVEL_BUTTONS);
    return c;
}

TEST(PageTree, CountsPerBuilder)
{
    // The processing pages are the same in every edition.
    constexpr int kProcessing = 4173;
    struct Case {
        const char* name;
        TreeOptions options;
        BuilderCounts counts;
    } cases[] = {
        {"standard", {}, {62, 214, 903, kProcessing, 134}},
        // The vop and wix markers are OEM edition markers: no scheduler page.
        {"vop", {.vop = true}, {62, 155, 74, kProcessing, 134}},
        {"wix", {.wix = true}, {62, 154, 903, kProcessing, 134}},
        {"standalone off", {.standalone = false}, {60, 204, 898, kProcessing, 133}},
        {"OEM edition", {.oem = true}, {62, 155, 903, kProcessing, 134}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltTree tree(c.options);
        const BuilderCounts counts = countsOf(tree);
        EXPECT_EQ(counts.overview, c.counts.overview);
        EXPECT_EQ(counts.global, c.counts.global);
        EXPECT_EQ(counts.io, c.counts.io);
        EXPECT_EQ(counts.processing, c.counts.processing);
        EXPECT_EQ(counts.buttons, c.counts.buttons);
        EXPECT_EQ(firstUnrecordedParameter(*tree.parSet), -1);
    }
}

TEST(PageTree, PageSizes)
{
    BuiltTree standard;
    EXPECT_EQ(standard.indexOf(ID_SUBLEVEL_SYSTEM_INSTANCE) - standard.indexOf(ID_SUBLEVEL_SKINNING), 18);
    EXPECT_EQ(standard.indexOf(ID_SUBLEVEL_GLOBAL_WEB) - standard.indexOf(ID_SUBLEVEL_GLOBAL_SCHEDULER), 59);
    EXPECT_EQ(standard.indexOf(ID_SUBLEVEL_GLOBAL_SCHEDULER) - standard.indexOf(ID_SUBLEVEL_GLOBAL_PLUGIN),
              10);
    EXPECT_EQ(standard.indexOf(ID_SUBLEVEL_CRVX_PHR_RECOVERY) - standard.indexOf(PARAM_CRVX_Enabled_0), 830);
    BuiltTree small({.standalone = false});
    EXPECT_EQ(small.indexOf(ID_SUBLEVEL_SYSTEM_INSTANCE) - small.indexOf(ID_SUBLEVEL_SKINNING), 9);
    EXPECT_EQ(small.indexOf(PARAM_CPU_MULTIPLE), -1);
    EXPECT_EQ(small.indexOf(PARAM_WARNING_CLOSE), -1);
    // Without the close question its setting stays inactive.
    EXPECT_EQ(small.indexOf(PARAM_close_dontshow), -1);
    EXPECT_EQ(small.indexOf(PARAM_warning_extreme_dontshow),
              small.indexOf(PARAM_naturaldynamics_reset_dontshow) + 1);
    // The tree starts at the I/O page without the web interface page.
    EXPECT_EQ(small.indexOf(ID_SUBLEVEL_GLOBAL_WEB), -1);
    BuiltTree vop({.vop = true});
    EXPECT_EQ(vop.indexOf(ID_SUBLEVEL_CRVX_GPS), -1);
    EXPECT_EQ(vop.byId(PARAM_CRVX_Port_0)->kind, TYPE_ENUM);
    EXPECT_EQ(standard.byId(PARAM_CRVX_Port_0)->kind, TYPE_DEC);
    BuiltTree wix({.wix = true});
    EXPECT_EQ(wix.indexOf(OUTPUT_FM_RF_On), -1);
    EXPECT_EQ(wix.indexOf(ID_OPEN_AFFINITY0), standard.indexOf(ID_OPEN_AFFINITY0) - 1);
}

// The tree once more, expanded from the rows by this test: every position of
// the creation order holds the id and kind its row gives.
void expand(const RowTable& table, const BuiltTree& tree, int32_t index,
            std::vector<std::pair<int, int>>& out, const ParameterRow* first, const ParameterRow* last)
{
    const TreeConditions& conditions = tree.parSet->conditions;
    for (const ParameterRow* row = first; row < last; ++row) {
        const bool wanted = row->created == nullptr || row->created(conditions);
        if (row->op == RowOp::LoopBegin) {
            int depth = 0;
            const ParameterRow* end = row;
            for (; end < last; ++end) {
                if (end->op == RowOp::LoopBegin) ++depth;
                if (end->op == RowOp::LoopEnd && --depth == 0) break;
            }
            if (wanted) {
                const RowContext context{*tree.parSet, tree.sources, conditions, index, -1, nullptr};
                const int passes = row->countRule != nullptr ? row->countRule(context) : row->count;
                for (int pass = 0; pass < passes; ++pass)
                    expand(table, tree, row->indexMap != nullptr ? row->indexMap(pass) : pass, out, row + 1,
                           end);
            }
            row = end;
            continue;
        }
        if (row->op != RowOp::Parameter || !wanted) continue;
        if (index >= 0 && (index < row->firstIndex || index >= row->endIndex)) continue;
        const int id = rowId(*row, index);
        int kind = rowClassKind(row->cls);
        if (row->cls == RowClass::Warning && row->args.title == nullptr) kind = TYPE_WARNINGMINI;
        out.emplace_back(id, kind);
    }
}

// The tables of a page group's pages, in order.
std::vector<RowTable> pageTables(std::span<const PageTable> pages)
{
    std::vector<RowTable> tables;
    for (PageTable page : pages) tables.push_back(page());
    return tables;
}

std::vector<RowTable> joined(std::initializer_list<std::vector<RowTable>> parts)
{
    std::vector<RowTable> tables;
    for (const std::vector<RowTable>& part : parts) tables.insert(tables.end(), part.begin(), part.end());
    return tables;
}

TEST(PageTree, RowsExpandToTheCreationOrder)
{
    const std::vector<RowTable> tables = joined(
        {{overviewRows(), globalRows(), skinRows(), systemRows(), cpuRows(), pluginRows(), schedulerRows()},
         pageTables(kIoPages),
         pageTables(kRepairPages),
         pageTables(kProcessingPages),
         pageTables(kBassHighsClippingPages),
         {processingEndRows()},
         pageTables(kSignalPages),
         {signalEndRows(), buttonsRows()}});
    struct Case {
        const char* name;
        TreeOptions options;
    } cases[] = {{"standard", {}},
                 {"vop", {.vop = true}},
                 {"wix", {.wix = true}},
                 {"standalone off", {.standalone = false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltTree tree(c.options);
        std::vector<std::pair<int, int>> expected;
        for (const RowTable& table : tables) {
            if (table.rows == schedulerRows().rows && tree.parSet->conditions.standardEdition == 0) continue;
            expand(table, tree, -1, expected, table.begin(), table.end());
        }
        ASSERT_EQ(expected.size(), tree.parSet->creationOrder.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const Parameter* p = tree.parSet->creationOrder[i];
            ASSERT_EQ(p->id, expected[i].first) << "position " << i << " " << parameterIdName(p->id);
            ASSERT_EQ(p->kind, expected[i].second) << "position " << i << " " << parameterIdName(p->id);
        }
    }
}

TEST(PageTree, MarkersAndTheFullSettingsRange)
{
    BuiltTree tree;
    const int processingEnd = tree.indexOf(ID_BEGIN_PROCESSING_END);
    EXPECT_EQ(tree.indexOf(ID_BEGIN_AUDIO_END), processingEnd + 1);
    EXPECT_EQ(tree.indexOf(ID_BEGIN_ALLSETTINGS_END), tree.indexOf(ID_BEGIN_AUDIOFM_END) + 1);
    EXPECT_EQ(tree.parSet->savedParameterCount, tree.indexOf(ID_BEGIN_AUDIOFM_END));
    EXPECT_GT(tree.indexOf(ID_SUBLEVEL_BUTTONS), tree.indexOf(ID_BEGIN_ALLSETTINGS_END));
    int first = 0;
    int last = 0;
    tree.parSet->saveKindRange(ID_SAVE_TOTALINI, &first, &last);
    EXPECT_EQ(last, tree.indexOf(ID_BEGIN_AUDIOFM_END));
    EXPECT_STREQ(tree.byId(ID_BEGIN_AUDIO_END)->caption(), "---AUDIO END---");
}

TEST(PageTree, SectionsAndKeys)
{
    BuiltTree tree;
    const struct {
        int32_t id;
        const char* section;
        const char* name;
        const char* key;
    } rows[] = {
        {PARAM_Bypass, "Velorin Configuration", "Bypass Velorin", "GlobByps"},
        {PARAM_SKIN_MAIN_DARK, "Skin and sizes", "Title bar color", "ColDark"},
        {PARAM_FONT_PT_HEADER_WEB, "Skin and sizes", "Font pt Header (web", "webHead"},
        {ID_PRESETTRESK_ACTIVE_CONFIG, "Preset info", "Config source", "ActConf"},
        {PARAM_QualityLatency_BlockSize, "Common", "Latency (samples)", "GlobLate"},
        {PARAM_process_at_38K, "Velorin Configuration", "Ignore high frequencies", "Glob38K"},
        {PARAM_CRVX_Version, "Quandor Corvex", "Quandor Corvex  version", "CRVXVers"},
        {PARAM_CRVX_Enabled_0 + 5, "Quandor Corvex", "Quandor Corvex Enabled 5", "CRVOn5"},
        {PARAM_CRVX_Decoder_Port_RistMode_0 + 5, "Quandor Corvex", "Quandor Corvex Port RIST mode 5",
         "CRVXRM05"},
        {PARAM_CRVX_MulticastTTL_0 + 7, "Quandor Corvex", "Quandor Corvex Multicast TTL 7", "CRMT007"},
        {NOSAVEPARAM_PollVnxTimeScheduleTime_0, "Velorin Dynamic Settings", "Schedule time 0", "GlPS   0"},
        {NOSAVEPARAM_PollVnxTimeSchedule_Test_0 + 11, "Velorin Dynamic Settings", "Test scheduler 11",
         "GlTT  11"},
        {PARAM_CPU_AFFINITY_NORM_1_E_NEW_0, "Velorin Configuration", "Affinity Processing main - list",
         "GlobEN10"},
        {PARAM_CPU_AFFINITY_NORM_1_E_NEW_0 + 1, "Velorin Configuration", "Affinity Processing main - list 2",
         "GlobEN11"},
        {PARAM_WebServer_Whitelist, "Velorin Configuration", "Whitelist", "WebWhite"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(parameterIdName(r.id));
        const Parameter* p = tree.byId(r.id);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->settingsSectionName(), r.section);
        EXPECT_STREQ(p->settingsKey(0), r.name);
        EXPECT_STREQ(p->shortKey(), r.key);
    }
    for (const Parameter* p : tree.parSet->creationOrder) EXPECT_LE(std::strlen(p->shortKey()), 8u) << p->id;
    // The builders leave the codec section current, and their keys of nine
    // or more characters would have been printed.
    EXPECT_STREQ(tree.byId(PARAM_GPO0)->settingsSectionName(), "Quandor Corvex");
}

// ---- start states ----

TEST(PageTree, LaneStartStates)
{
    struct Case {
        int threads;
        bool multicore;
    } cases[] = {{2, false}, {3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threads);
        TreeOptions options;
        BuiltTree tree(options);
        // The lane rules read the thread count and the multicore switch by id.
        setParameterValue(tree.byId(PARAM_cpu_nof_threads), c.threads);
        setParameterValue(tree.byId(PARAM_ALLOW_MULTICORE_new), c.multicore ? 1 : 0);
        for (int lane = 0; lane < 7; ++lane) {
            const RowPosition& main =
                tree.parSet->rowPositions[tree.indexOf(PARAM_CPU_AFFINITY_NORM_1_NEW_0 + lane)];
            const RowPosition& second =
                tree.parSet->rowPositions[tree.indexOf(PARAM_CPU_AFFINITY_NORM_2_NEW_0 + lane)];
            const RowContext context{*tree.parSet, tree.sources, tree.parSet->conditions, lane, -1, nullptr};
            EXPECT_EQ(main.row->active(context), lane < c.threads) << lane;
            EXPECT_EQ(second.row->active(context), lane < c.threads && c.multicore) << lane;
            EXPECT_EQ(main.index, lane);
        }
    }
}

TEST(PageTree, ConditionalCaptionsAndStates)
{
    BuiltTree fm;
    EXPECT_STREQ(fm.byId(ID_OPEN_VNK_IO_LATENCY_FMNORMAL)->caption(), "FM / HD");
    EXPECT_EQ(fm.byId(ID_SUBLEVEL_CRVX)->active, 1);
    BuiltTree audio({.fm = false});
    EXPECT_STREQ(audio.byId(ID_OPEN_VNK_IO_LATENCY_FMNORMAL)->caption(), "Audio");
    // Without FM/MPX the codec output cannot exist: no codec page.
    EXPECT_EQ(audio.indexOf(ID_SUBLEVEL_CRVX), -1);
    // The warning and question settings are active once their dialog binds them.
    EXPECT_EQ(fm.byId(PARAM_low_latency_quality_warning_dontshow)->active, 1);
    EXPECT_EQ(fm.byId(PARAM_multiband3mic_reset_dontshow)->active, 0);
    EXPECT_EQ(fm.byId(PARAM_close_dontshow)->active, 1);
}

TEST(PageTree, BandQuestionOptionsInOrder)
{
    BuiltTree tree;
    auto* setting = dynamic_cast<PEnum*>(tree.byId(PARAM_multiband_reset_dontshow));
    ASSERT_NE(setting, nullptr);
    const OptionList* list = setting->optionList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    const std::pair<int, const char*> expected[] = {
        {0, "Always ask"}, {7, "Always set to default"}, {1, "Always keep settings"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->item(i)->value, expected[i].first);
        EXPECT_STREQ(list->item(i)->displayText(), expected[i].second);
    }
    auto* warning = dynamic_cast<PEnum*>(tree.byId(PARAM_bs412_quality_warning_dontshow));
    ASSERT_NE(warning->optionList(), nullptr);
    EXPECT_STREQ(warning->optionList()->item(1)->key(), "1");
    EXPECT_EQ(warning->optionList()->item(1)->value, 4);
}

// The language list: English, the 25 built-in languages in table order,
// then every ".vnl" file of the language folder, also one named like a
// built-in language (it is listed again after the built-in entries).
TEST(PageTree, LanguageListTakesTheBuiltInLanguagesThenTheFolderFiles)
{
    char folder[] = "/tmp/velorin-languages-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string base = std::string(folder) + "/";
    for (const char* name : {"German (Deutsch).vnl", "Pirate.vnl", "notes.txt"})
        std::ofstream(base + name) << "Presets = x\n";

    TreeOptions options;
    options.languageFolder = folder;
    BuiltTree tree(options);
    const OptionVectorList& list = pageStateOf(*tree.parSet)->languages;
    ASSERT_EQ(list.count(), 1 + builtInLanguageCount() + 2);
    EXPECT_STREQ(list.item(0)->text(), "Standard (English)");
    for (int i = 0; i < builtInLanguageCount(); ++i) {
        std::string name = builtInLanguage(i).fileName;
        name.resize(name.size() - 4);
        EXPECT_EQ(list.item(1 + i)->text(), name);
    }
    std::set<std::string> fromFolder;
    for (int i = 1 + builtInLanguageCount(); i < list.count(); ++i) {
        EXPECT_EQ(list.item(i)->value, i);
        fromFolder.insert(list.item(i)->text());
    }
    EXPECT_EQ(fromFolder, (std::set<std::string>{"German (Deutsch)", "Pirate"}));

    for (const char* name : {"German (Deutsch).vnl", "Pirate.vnl", "notes.txt"})
        std::remove((base + name).c_str());
    rmdir(folder);
}

TEST(PageTree, CodecDisplays)
{
    struct Case {
        int delay;
        int overhead;
        uint8_t encoder;
        const char* text;
    } cases[] = {
        {10, 4, 1, "Minimum required decoder latency for error correction: 0.2 seconds"},
        {100, 1, 1, "Minimum required decoder latency for error correction: 1.2 seconds"},
        {100, 0, 1, ""},
        {100, 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        BuiltTree probe;
        probe.settings->codec.redundancyDelay = c.delay;
        probe.settings->codec.redundancyCount = c.overhead;
        probe.settings->codec.enabled = c.encoder;
        // A second tree over the changed settings record.
        auto* tree = new ParSet(&probe.model);
        initParSet(*tree, probe.sources);
        auto* info = dynamic_cast<PDisplayText*>(tree->parameterById(NOSAVEPARAM_CRVX_FEC_INFO));
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->text(), c.text);
        delete tree;
    }
    BuiltTree tree;
    auto* average = dynamic_cast<PString*>(tree.byId(NOSAVEPARAM_CRVX_STATS_AVG_BITRATE));
    EXPECT_STREQ(average->text(), "Waiting for sufficient data");
    // Protection on without a key: the note is active; with a key it is greyed.
    const RowPosition& note = tree.parSet->rowPositions[tree.indexOf(NOSAVEPARAM_CRVX_NOHASH)];
    const RowContext context{*tree.parSet, tree.sources, tree.parSet->conditions, -1, -1, nullptr};
    setParameterValue(tree.byId(PARAM_CRVX_PasswordProtectStream), 1);
    EXPECT_TRUE(note.row->active(context));
    dynamic_cast<PString*>(tree.byId(PARAM_CRVX_Key))->setText("0123456789abcdef0123456789abcdef");
    EXPECT_FALSE(note.row->active(context));
}

// The meter bars' rules read the stage placements of later pages by id.
TEST(PageTree, MeterBarRules)
{
    BuiltTree tree;
    auto ruleOf = [&](int32_t id) { return tree.parSet->rowPositions[tree.indexOf(id)].row->active; };
    const RowContext context{*tree.parSet, tree.sources, tree.parSet->conditions, -1, -1, nullptr};
    // Without the bass pages every bar starts greyed.
    for (int32_t id :
         {ID_OPEN_BASSPELTO_OUT3_0, ID_OPEN_BASSPELTO_OUT3_3, ID_OPEN_WB_AMP_3, ID_OPEN_BIYF_SBB_1})
        EXPECT_FALSE(ruleOf(id)(context)) << parameterIdName(id);
    // With the immersive bass at place 3 and on, only its bar is active.
    LabelRecord section;
    makeLabelRecord(section, "Test", nullptr);
    auto add = [&](int32_t id, int64_t value) {
        // A row of the bass pages takes the value; without them, a stand-in.
        if (Parameter* row = tree.byId(id)) {
            setParameterValue(row, static_cast<double>(value));
            return;
        }
        auto* p = new PInt(tree.parSet, 0x200000002ull, id, TYPE_INT, 0, 10, 1, value, "", &section, nullptr,
                           "", "%d");
        tree.parSet->registerParameter(p, static_cast<int>(tree.parSet->creationOrder.size()));
        tree.parSet->rowPositions.push_back({});
    };
    add(PARAM_BassPelto_place, 3);
    add(PARAM_BassPelto_Enabled, 1);
    add(PARAM_Agc_Type12, 1);
    add(PARAM_DualbandEnabled_PRE, 1);
    const int32_t bars[] = {ID_OPEN_BASSPELTO_OUT3_0, ID_OPEN_BASSPELTO_OUT3_1, ID_OPEN_BASSPELTO_OUT3_2,
                            ID_OPEN_BASSPELTO_OUT3_3, ID_OPEN_BASSPELTO_OUT3_4, ID_OPEN_BASSPELTO_OUT3_5};
    for (int place = 0; place < 6; ++place) EXPECT_EQ(ruleOf(bars[place])(context), place == 3) << place;
    // AGC type 1: the AGC meter is greyed whatever the pre-AGC switch holds.
    EXPECT_FALSE(ruleOf(PARAM_AGC_Display_DBS)(context));
}

TEST(PageTree, ScheduleItemInUseIsMarked)
{
    BuiltTree tree;
    // The item in use at build time (none in the default record).
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ(parameterValue(tree.byId(NOSAVEPARAM_PollVnxTimeSchedule_Active_0 + n)), 0.0) << n;
    EXPECT_FALSE(tree.byId(NOSAVEPARAM_PollVnxTimeSchedule_Active_0)->isEditableInView(0));
    EXPECT_FALSE(tree.byId(NOSAVEPARAM_PollVnxTimeSchedule_Test_0)->isSaved());
}

// ---- settings files ----

SettingsTree fullFileOf(const BuiltTree& tree)
{
    SettingsTree file;
    tree.parSet->writeSettingsTree(file, ID_SAVE_TOTALINI, 0, -1);
    return file;
}

// The file names exactly the sections of the saved rows of its range.
TEST(PageTree, FullFileSectionsComeFromTheRows)
{
    BuiltTree tree;
    std::set<std::string> fromRows;
    for (int i = 0; i < tree.parSet->savedParameterCount; ++i) {
        Parameter* p = tree.parSet->creationOrder[static_cast<size_t>(i)];
        // A row with a settings name; rows without one write nothing.
        const char* name = p->settingsEntryCount() > 0 ? p->settingsKey(0) : nullptr;
        if (p->isSaved() && name != nullptr && name[0] != '\0') fromRows.insert(p->settingsSectionName());
    }
    const SettingsTree file = fullFileOf(tree);
    std::set<std::string> written;
    for (const auto& [name, section] : file.sections()) written.insert(name);
    EXPECT_EQ(written, fromRows);
}

// Every saved value moved to a random value of its range (a random option
// for lists) reads back into a fresh tree as the same file.
TEST(PageTree, RandomValuesRoundTrip)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        BuiltTree first;
        int moved = 0;
        for (int i = 0; i < first.parSet->savedParameterCount; ++i) {
            Parameter* p = first.parSet->creationOrder[static_cast<size_t>(i)];
            if (!p->isSaved() || p->settingsEntryCount() != 1) continue;
            std::string text;
            if (auto* e = dynamic_cast<PEnum*>(p)) {
                const OptionList* list = e->optionList();
                if (list == nullptr || list->count() == 0) continue;
                text = list->item(static_cast<int>(random() % static_cast<unsigned>(list->count())))->key();
            } else if (dynamic_cast<PBool*>(p) != nullptr) {
                text = std::to_string(random() % 2);
            } else if (auto* n = dynamic_cast<PInt*>(p); n != nullptr && n->hasLimits()) {
                const int64_t span = n->maximum64() - n->minimum64();
                text = std::to_string(n->minimum64() +
                                      static_cast<int64_t>(random() % static_cast<uint64_t>(span + 1)));
            } else if (auto* f = dynamic_cast<PFloat*>(p)) {
                std::uniform_real_distribution<float> in(f->minimum(), f->maximum());
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%.9g", in(random));
                text = buffer;
            } else {
                continue;
            }
            p->setFromSettingsText(0, text.c_str());
            ++moved;
        }
        EXPECT_GT(moved, 500);
        const SettingsTree a = fullFileOf(first);
        BuiltTree second;
        ASSERT_TRUE(second.parSet->applySettingsTree(a, ID_SAVE_TOTALINI, false, -1));
        const SettingsTree b = fullFileOf(second);
        EXPECT_EQ(a.sections(), b.sections());
    }
}

}  // namespace

}  // namespace velorin
