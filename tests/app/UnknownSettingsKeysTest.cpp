// The report of a settings text's lines that no parameter reads, on the
// program's whole parameter tree: the lines and their order are those of the
// report that collects every (section, key) pair the saved parameters name.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "settings/PrintableText.h"
#include "settings/SettingsTree.h"
#include "support/InlineApplication.h"

namespace velorin {
namespace {

void addNames(std::set<std::string>& names, const LabelRecord* label, const char* plain)
{
    if (label != nullptr && label->count > 0) {
        names.insert(label->name);
        if (label->count > 1 && label->alternativeName[0] != '\0') names.insert(label->alternativeName);
    } else if (plain != nullptr && plain[0] != '\0') {
        names.insert(plain);
    }
}

// Every pair the saved parameters name, then the tree's lines outside it.
std::string reportByPairs(const ParSet& parSet, const SettingsTree& tree)
{
    std::set<std::pair<std::string, std::string>> known;
    for (Parameter* entry : parSet.creationOrder) {
        if (!entry->isSaved()) continue;
        const int count = entry->settingsEntryCount();
        if (count <= 0) continue;
        std::set<std::string> sections;
        addNames(sections, entry->settingsSectionLabel(), entry->settingsSectionName());
        for (int element = 0; element < count; ++element) {
            std::set<std::string> keys;
            addNames(keys, entry->settingsKeyLabel(element), entry->settingsKey(element));
            for (const std::string& section : sections)
                for (const std::string& key : keys) known.emplace(section, key);
        }
    }
    std::ostringstream out;
    int unknown = 0;
    for (const auto& [sectionName, section] : tree.sections()) {
        if (sectionName == "Preset info" || sectionName == "Recent presets" ||
            sectionName.rfind("PNR ", 0) == 0)
            continue;
        for (const auto& [key, value] : section) {
            if (known.count({sectionName, key}) != 0) continue;
            if (++unknown <= 20)
                out << "Settings: unknown key [" << printableText(sectionName) << "] " << printableText(key)
                    << " ignored\n";
        }
    }
    if (unknown > 20) out << "Settings: " << unknown - 20 << " more unknown keys ignored\n";
    return out.str();
}

// The report's lines of what applySettingsTree writes to stderr.
std::string reportOfApplying(ParSet& parSet, const SettingsTree& tree)
{
    testing::internal::CaptureStderr();
    parSet.applySettingsTree(tree, ID_SAVE_TOTALINI, false, -1);
    std::istringstream err(testing::internal::GetCapturedStderr());
    std::string report;
    for (std::string line; std::getline(err, line);) {
        if (line.rfind("Settings: unknown key", 0) == 0 ||
            line.find("more unknown keys ignored") != std::string::npos)
            report += line + "\n";
    }
    return report;
}

TEST(UnknownSettingsKeys, ReportHasTheLinesOfThePairsForm)
{
    InlineApplication app;
    ParSet& parSet = *app.model->parSet();
    SettingsTree full;
    parSet.writeSettingsTree(full, ID_SAVE_TOTALINI, 0, -1);
    ASSERT_GT(full.valueCount(), 1000u);

    // A whole save and a few strangers: unknown keys in known sections, an
    // unknown section, a key of one section under another, the sections
    // other readers take, an empty section name and key.
    SettingsTree few = full;
    const std::string firstSection = few.sections().begin()->first;
    const std::string lastSection = few.sections().rbegin()->first;
    const std::string lastKey = few.sections().rbegin()->second.begin()->first;
    few.setValue(firstSection, "No such key", "1");
    few.setValue(firstSection, lastKey, "1");
    few.setValue(lastSection, "\x1b[2J", "1");
    few.setValue("No such section", lastKey, "1");
    few.setValue("Preset info", "Anything", "1");
    few.setValue("PNR training", "Anything", "1");
    few.setValue("", "", "1");
    few.setValue(lastSection, "", "1");
    const std::string fewReport = reportByPairs(parSet, few);
    EXPECT_NE(fewReport.find("No such key"), std::string::npos);
    EXPECT_EQ(fewReport.find("more unknown"), std::string::npos);
    EXPECT_EQ(reportOfApplying(parSet, few), fewReport);

    // Every section with the keys of the section after it: most pairs are
    // unknown, some are known in both; the count line tells their number.
    SettingsTree crossed;
    const SettingsTree::Sections& sections = full.sections();
    for (auto it = sections.begin(); it != sections.end(); ++it) {
        auto next = std::next(it) == sections.end() ? sections.begin() : std::next(it);
        for (const auto& [key, value] : it->second) crossed.setValue(it->first, key, value);
        for (const auto& [key, value] : next->second) crossed.setValue(it->first, key, value);
    }
    const std::string crossedReport = reportByPairs(parSet, crossed);
    EXPECT_NE(crossedReport.find("more unknown keys ignored"), std::string::npos);
    EXPECT_EQ(reportOfApplying(parSet, crossed), crossedReport);
}

}  // namespace
}  // namespace velorin
