#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PagesTestSupport.h"
#include "model/TestTree.h"
#include "params/PFloat.h"
#include "params/PFloatDb.h"
#include "params/PInt.h"

namespace velorin {

namespace {

std::vector<std::string> listedIds()
{
    std::ifstream in(std::string(VELORIN_TEST_DATA) + "/help-ids.txt");
    std::vector<std::string> ids;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) ids.push_back(line);
    }
    return ids;
}

std::vector<std::string> splitNames(const char* ids)
{
    std::vector<std::string> names;
    std::string name;
    for (const char* p = ids;; ++p) {
        if (*p == ' ' || *p == '\0') {
            if (!name.empty()) names.push_back(name);
            name.clear();
            if (*p == '\0') break;
        } else {
            name += *p;
        }
    }
    return names;
}

// The row the pages give an id: its class and caption and, for the rows whose
// range a help text states, the display parameters of the slider.
struct HelpRow {
    std::string kind;
    std::string caption;
    bool hasRange = false;
    int decimals = 0;
    double minimum = 0, maximum = 0, displayScale = 1, multiplier = 1, reference = 0;
    std::string format;
    std::string lowLabel, highLabel;
    double lowThreshold = 0, highThreshold = 0;
};

std::map<std::string, HelpRow> helpRows()
{
    std::ifstream in(std::string(VELORIN_TEST_DATA) + "/help-rows.tsv");
    std::map<std::string, HelpRow> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) f.push_back(cell);
        if (f.size() != 14) {
            ADD_FAILURE() << "bad row: " << line;
            continue;
        }
        HelpRow r;
        r.kind = f[1];
        r.caption = f[2] == "-" ? "" : f[2];
        r.hasRange = f[4] != "-";
        if (r.hasRange) {
            r.decimals = std::atoi(f[3].c_str());
            r.minimum = std::atof(f[4].c_str());
            r.maximum = std::atof(f[5].c_str());
            r.displayScale = std::atof(f[6].c_str());
            r.multiplier = std::atof(f[7].c_str());
            r.reference = f[8] == "-" ? 0.0 : std::atof(f[8].c_str());
            r.format = f[9];
            if (f[10] != "-") r.lowLabel = f[10], r.lowThreshold = std::atof(f[11].c_str());
            if (f[12] != "-") r.highLabel = f[12], r.highThreshold = std::atof(f[13].c_str());
        }
        rows[f[0]] = r;
    }
    return rows;
}

std::string trimmed(std::string s)
{
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The two ends of a row's range as its slider shows them, in the form a help
// text states them: the dB figure alone where the slider adds a second one,
// the micro sign as "&mu;".
std::pair<std::string, std::string> shownRange(const HelpRow& r)
{
    TestTree tree;
    char a[128];
    char b[128];
    std::string low, high;
    if (r.kind == "PInt") {
        PInt p(&tree, kMask, 1, TYPE_INT, static_cast<int64_t>(r.minimum), static_cast<int64_t>(r.maximum), 1,
               static_cast<int64_t>(r.minimum), "k", nullptr, nullptr, "c", r.format.c_str());
        if (!r.lowLabel.empty()) p.setLowLabel(r.lowLabel.c_str(), static_cast<int64_t>(r.lowThreshold));
        if (!r.highLabel.empty()) p.setHighLabel(r.highLabel.c_str(), static_cast<int64_t>(r.highThreshold));
        low = p.formatValue(a, sizeof a, static_cast<int64_t>(r.minimum));
        high = p.formatValue(b, sizeof b, static_cast<int64_t>(r.maximum));
    } else {
        std::unique_ptr<PFloat> p;
        if (r.kind == "PFloatDb") {
            p = std::make_unique<PFloatDb>(&tree, kMask, 1, r.decimals, "k", static_cast<float>(r.minimum),
                                           static_cast<float>(r.maximum), 1.0f, static_cast<float>(r.minimum),
                                           1.0f, static_cast<float>(r.reference),
                                           static_cast<float>(r.displayScale), nullptr, nullptr, "c",
                                           r.format.c_str());
        } else {
            p = std::make_unique<PFloat>(&tree, kMask, 1, TYPE_FLOAT, r.decimals,
                                         static_cast<float>(r.minimum), static_cast<float>(r.maximum), 1.0f,
                                         static_cast<float>(r.minimum), 1.0f,
                                         static_cast<float>(r.displayScale), "k", nullptr, nullptr, "c",
                                         r.format.c_str(), false, false);
        }
        p->setDisplayMultiplier(static_cast<float>(r.multiplier));
        if (!r.lowLabel.empty()) p->setLowLabel(r.lowLabel.c_str(), static_cast<float>(r.lowThreshold));
        if (!r.highLabel.empty()) p->setHighLabel(r.highLabel.c_str(), static_cast<float>(r.highThreshold));
        low = p->formatValue(a, sizeof a, static_cast<float>(r.minimum));
        high = p->formatValue(b, sizeof b, static_cast<float>(r.maximum));
        if (r.kind == "PFloatDb") {
            for (std::string* s : {&low, &high}) {
                size_t second = s->find(" (");
                if (second != std::string::npos) s->erase(second);
            }
        }
    }
    for (std::string* s : {&low, &high}) {
        *s = trimmed(*s);
        for (size_t at = s->find("\xC2\xB5"); at != std::string::npos; at = s->find("\xC2\xB5"))
            s->replace(at, 2, "&mu;");
    }
    return {low, high};
}

// The words of a text, in lower case.
std::set<std::string> words(const std::string& s)
{
    std::set<std::string> out;
    std::string word;
    for (unsigned char ch : s + " ") {
        if (std::isalnum(ch)) {
            word += static_cast<char>(std::tolower(ch));
        } else if (!word.empty()) {
            out.insert(word);
            word.clear();
        }
    }
    return out;
}

}  // namespace

// The data names exactly the listed ids, each once.
TEST(HelpTexts, DataCoversExactlyTheListedIds)
{
    ensurePageStatics();
    const std::vector<std::string> listed = listedIds();
    ASSERT_EQ(listed.size(), 1381u);
    const std::set<std::string> expected(listed.begin(), listed.end());
    ASSERT_EQ(expected.size(), 1381u);
    std::set<std::string> named;
    for (int i = 0; i < helpEntryCount(); ++i) {
        for (const std::string& name : splitNames(helpEntry(i).ids)) {
            EXPECT_TRUE(named.insert(name).second) << name << " has two texts";
            EXPECT_EQ(expected.count(name), 1u) << name << " is not a listed id";
        }
    }
    for (const std::string& name : listed) EXPECT_EQ(named.count(name), 1u) << name << " has no text";
    EXPECT_EQ(listedHelpIdCount(), 1381);
}

// Every id the id table names and the list holds has its text; no other id
// has one. Ids the table does not name yet resolve once it names them.
TEST(HelpTexts, HasHelpIsTheResolvedListedSet)
{
    ensurePageStatics();
    const std::vector<std::string> listed = listedIds();
    const std::set<std::string> expected(listed.begin(), listed.end());
    int resolved = 0;
    for (int id = 0; id < ID_IDCOUNT; ++id) {
        const bool listedId = expected.count(parameterIdName(id)) == 1;
        EXPECT_EQ(hasHelp(id), listedId && id >= 1) << id << " " << parameterIdName(id);
        EXPECT_NE(helpTexts[id], nullptr);
        if (listedId) {
            ++resolved;
            EXPECT_STREQ(helpText(id), helpTextForName(parameterIdName(id)));
        } else {
            EXPECT_STREQ(helpText(id), "");
        }
    }
    EXPECT_EQ(resolvedHelpIdCount(), resolved);
    std::printf("help texts: %d of %d listed ids resolve against the id table\n", resolved,
                listedHelpIdCount());
    // The id table names every listed id.
    EXPECT_EQ(resolved, listedHelpIdCount());
    EXPECT_EQ(resolved, 1381);
    // Outside the id range: the empty text and no help.
    for (int id : {-1, -9999, ID_IDCOUNT, 20000}) {
        EXPECT_STREQ(helpText(id), "");
        EXPECT_FALSE(hasHelp(id));
    }
}

TEST(HelpTexts, QuotedAndSharedTexts)
{
    ensurePageStatics();
    EXPECT_STREQ(
        helpTextForName("PARAM_Bypass"),
        "Turn all processing off. If Bypass is enabled, Velorin does nothing - the audio goes through "
        "unmodified. Bypass is useful to compare the original input with the output, or to turn Velorin "
        "off without having to unload it.");
    EXPECT_EQ(helpTextForName("PARAM_StereoStereoOnly")[0], '\n');
    // The ratio of the five compressors: one text.
    const char* ratio = helpTextForName("PARAM_Singleband2_ratio");
    EXPECT_EQ(std::strncmp(ratio, "Determines how strongly the compressor responds", 47), 0);
    for (const char* name : {"PARAM_Multiband3_ratio_band0", "PARAM_Singleband1_ratio",
                             "PARAM_Multiband5_ratio_band0", "PARAM_Llb_ratio"})
        EXPECT_EQ(helpTextForName(name), ratio) << name;
    // Families: the first member carries the text; left slopes on band 1.
    EXPECT_STRNE(helpTextForName("PARAM_Multiband3_gate_band0"), "");
    EXPECT_STREQ(helpTextForName("PARAM_Multiband3_gate_band1"), "");
    EXPECT_STRNE(helpTextForName("PARAM_Multiband3_steepness_left_band1"), "");
    EXPECT_STREQ(helpTextForName("PARAM_Multiband3_steepness_left_band0"), "");
    EXPECT_STRNE(helpTextForName("PARAM_CRVX_IP_0"), "");
    EXPECT_STREQ(helpTextForName("PARAM_CRVX_IP_1"), "");
    // The help box itself has none.
    EXPECT_STREQ(helpTextForName("ID_VnHelpBox"), "");
    // Resolved ids carry the text of their entry.
    EXPECT_TRUE(hasHelp(PARAM_Multiband3_gate_band0));
    EXPECT_STREQ(helpText(PARAM_Multiband3_ratio_band0), ratio);
    EXPECT_FALSE(hasHelp(PARAM_Multiband3_gate_band0 + 1));
}

// The form of every text: ASCII only, the micro sign as "&mu;", balanced bold
// marks, no placeholder.
TEST(HelpTexts, EveryTextIsWellFormed)
{
    ensurePageStatics();
    const char* placeholders[] = {"TODO", "TBD", "FIXME", "XXX", "%s", "%d", "???", "lorem", "<text>"};
    for (int i = 0; i < helpEntryCount(); ++i) {
        const HelpEntry& entry = helpEntry(i);
        const std::string text = entry.text;
        SCOPED_TRACE(entry.ids);
        ASSERT_FALSE(text.empty());
        for (unsigned char ch : text) {
            EXPECT_LT(ch, 128u) << "not ASCII";
            EXPECT_TRUE(ch >= 32 || ch == '\n') << "control character " << int(ch);
        }
        int depth = 0;
        for (size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1)) {
            if (text.compare(at, 3, "[b]") == 0) {
                EXPECT_EQ(++depth, 1) << "nested [b]";
            }
            if (text.compare(at, 4, "[/b]") == 0) {
                EXPECT_EQ(--depth, 0) << "[/b] without [b]";
            }
        }
        EXPECT_EQ(depth, 0) << "[b] not closed";
        for (const char* p : placeholders) EXPECT_EQ(text.find(p), std::string::npos) << p;
        EXPECT_EQ(text.find("  \n"), std::string::npos) << "blanks before a line break";
        // At least one sentence of its own.
        EXPECT_GE(text.size(), 20u);
    }
}

// A text that states a range states the one that the slider of every id it
// serves shows at its two ends. The rows come from the pages (tests/data);
// the slider classes format them.
TEST(HelpTexts, StatedRangesMatchTheRows)
{
    ensurePageStatics();
    const std::map<std::string, HelpRow> rows = helpRows();
    ASSERT_GT(rows.size(), 1000u);
    int stated = 0;
    for (int i = 0; i < helpEntryCount(); ++i) {
        const HelpEntry& entry = helpEntry(i);
        const std::string text = entry.text;
        const size_t at = text.find("Range: ");
        if (at == std::string::npos) continue;
        SCOPED_TRACE(entry.ids);
        EXPECT_EQ(text.find("Range: ", at + 1), std::string::npos) << "one range per text";
        for (const std::string& name : splitNames(entry.ids)) {
            auto row = rows.find(name);
            if (row == rows.end() || !row->second.hasRange) {
                ADD_FAILURE() << name << " states a range that its row does not give";
                continue;
            }
            const auto [low, high] = shownRange(row->second);
            const std::string sentence = "Range: " + low + " to " + high + ".";
            EXPECT_EQ(text.compare(at, sentence.size(), sentence), 0)
                << name << ": expected \"" << sentence << "\" in \"" << text.substr(at, 80) << "\"";
            ++stated;
        }
    }
    std::printf("help texts: %d ids state a range that matches their row\n", stated);
    EXPECT_GT(stated, 300);
}

// No text is its id's caption alone: it holds words of its own.
TEST(HelpTexts, TextsSayMoreThanTheCaption)
{
    ensurePageStatics();
    const std::map<std::string, HelpRow> rows = helpRows();
    const std::set<std::string> filler = {"the", "a", "an", "of", "to", "and", "or", "is", "in", "on", "for"};
    for (const auto& [name, row] : rows) {
        if (row.caption.empty()) continue;
        const std::set<std::string> caption = words(row.caption);
        int own = 0;
        for (const std::string& w : words(helpTextForName(name))) {
            if (caption.count(w) == 0 && filler.count(w) == 0) ++own;
        }
        EXPECT_GE(own, 2) << name << " says little beyond its caption \"" << row.caption << "\"";
    }
}

}  // namespace velorin
