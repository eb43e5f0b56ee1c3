#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/PresetEntry.h"
#include "settings/SettingsTree.h"
#include "settings/SublevelTree.h"

namespace velorin {

namespace {

constexpr int32_t kOther = SublevelNode::kIdCount;

// Page ids of the test tree.
enum : int32_t {
    GLOBAL = 10178,
    SKIN = 200,
    SYSTEM = 201,
    REPAIR = 10177,
    DECLIP = 300,
    DECLIP_INPUT = 301,
    DECLIP_RESTORE = 302,
    PROCESSING = 10707,
    DYNAMICS = 400,
    MB1 = 401,
    MB2 = 402,
    STATS = 403,
    OLD = 404,
    SIGNAL = 14604,
};

// Pages in creation order, with whether saved settings follow each page.
struct PageRow {
    int32_t id;
    int level;
    const char* group;
    bool hidden;
    bool saved;
};

constexpr PageRow kPages[] = {
    {GLOBAL, 0, "Configuration", false, true},  // own settings, then sub-pages
    {SKIN, 1, "Skinning", false, true},
    {SYSTEM, 1, nullptr, false, true},
    {REPAIR, 0, "Repair", false, false},
    {DECLIP, 1, "Declipper", false, true},
    {DECLIP_INPUT, 2, nullptr, false, true},
    {DECLIP_RESTORE, 2, nullptr, false, true},
    {PROCESSING, 0, "Processing", false, false},
    {DYNAMICS, 1, nullptr, false, false},
    {MB1, 2, "Multiband Compressor 1", false, true},
    {MB2, 2, "Multiband Compressor 2", false, true},
    {STATS, 1, nullptr, false, false},  // after a deeper page: back up two levels
    {OLD, 1, "Old", true, true},        // hidden
    {SIGNAL, 0, "Broadcasting", false, true},
};

void build(SublevelTree& tree)
{
    for (const PageRow& row : kPages) {
        tree.addPage(nullptr, row.id, row.level, row.group, row.hidden);
        if (row.saved) tree.noteSavedEntry();
    }
    tree.finish();
}

std::vector<int32_t> ids(const std::vector<SublevelNode*>& nodes)
{
    std::vector<int32_t> out;
    for (const SublevelNode* n : nodes) out.push_back(n->id);
    return out;
}

std::vector<uint16_t> serialized(const SublevelTree& tree)
{
    std::vector<uint16_t> words(256);
    WordWriter w{words.data(), words.size()};
    tree.serialize(w);
    EXPECT_FALSE(w.overflow);
    words.resize(w.position);
    return words;
}

// A preset entry whose header holds the given contents lines.
PresetEntry entryWith(const std::vector<std::pair<std::string, std::string>>& lines)
{
    SettingsTree t;
    t.setValue(kPresetInfoSection, kPresetInfoName, "x");
    for (const auto& [key, value] : lines) t.setValue(kPresetInfoSection, key, value);
    PresetEntry e(0, 0);
    readPresetInfo("x", t, e.info);
    return e;
}

class SublevelTreeTest : public testing::Test {
protected:
    void SetUp() override { build(tree); }
    SublevelNode* node(int32_t id) { return tree.findById(id); }
    SublevelTree tree;
};

}  // namespace

TEST_F(SublevelTreeTest, PagesFindTheirParentsByLevelAndGroupPagesGetAnOtherSettingsNode)
{
    EXPECT_EQ(ids(tree.roots()), (std::vector<int32_t>{GLOBAL, REPAIR, PROCESSING, SIGNAL}));
    // Own settings before sub-pages: the other-settings node comes first.
    EXPECT_EQ(ids(node(GLOBAL)->children), (std::vector<int32_t>{GLOBAL + kOther, SKIN, SYSTEM}));
    EXPECT_EQ(node(GLOBAL)->otherNode, node(GLOBAL)->children[0]);
    EXPECT_EQ(ids(node(DECLIP)->children),
              (std::vector<int32_t>{DECLIP + kOther, DECLIP_INPUT, DECLIP_RESTORE}));
    // STATS (level 1) after MB2 (level 2) is a sibling of DYNAMICS.
    EXPECT_EQ(ids(node(PROCESSING)->children), (std::vector<int32_t>{DYNAMICS, STATS, OLD}));
    EXPECT_EQ(ids(node(DYNAMICS)->children), (std::vector<int32_t>{MB1, MB2}));
    // No own settings, so no other-settings node.
    EXPECT_EQ(node(REPAIR)->otherNode, nullptr);
    EXPECT_EQ(node(PROCESSING)->otherNode, nullptr);
    EXPECT_EQ(tree.nodeCount(), 16u);

    // Holds-settings flags: own, or from a child that is not hidden.
    EXPECT_TRUE(node(REPAIR)->holdsSettings);
    EXPECT_TRUE(node(DYNAMICS)->holdsSettings);
    EXPECT_TRUE(node(PROCESSING)->holdsSettings);
    EXPECT_FALSE(node(STATS)->holdsSettings);
    EXPECT_TRUE(node(OLD)->holdsSettings);

    SublevelTree onlyHidden;
    onlyHidden.addPage(nullptr, 1, 0, "A");
    onlyHidden.addPage(nullptr, 2, 1, "B", true);
    onlyHidden.noteSavedEntry();
    onlyHidden.finish();
    EXPECT_FALSE(onlyHidden.findById(1)->holdsSettings);
}

TEST_F(SublevelTreeTest, FindByIdCountsIdsModuloAndPrefersThePageNode)
{
    EXPECT_EQ(node(GLOBAL)->id, GLOBAL);
    EXPECT_EQ(tree.findById(GLOBAL + kOther), node(GLOBAL));
    EXPECT_EQ(node(MB2)->id, MB2);
    EXPECT_EQ(tree.findById(12345), nullptr);
}

TEST_F(SublevelTreeTest, SerializeWritesThreeWordsPerNodeDepthFirst)
{
    SublevelTree single;
    single.addPage(nullptr, 70000, 0, nullptr);
    single.finish();
    std::vector<uint16_t> words(8);
    WordWriter w{words.data(), words.size()};
    single.roots()[0]->serialize(w);
    ASSERT_EQ(w.position, 3u);
    EXPECT_EQ(words[0], 70000 & 0xFFFF);
    EXPECT_EQ(words[1], 1);
    EXPECT_EQ(words[2], 0);

    // The static record: root count, then each root's subtree in pre-order.
    std::vector<uint16_t> expected{4};
    auto add = [&](int32_t id, uint16_t childCount) {
        expected.push_back(static_cast<uint16_t>(id & 0xFFFF));
        expected.push_back(static_cast<uint16_t>(id >> 16));
        expected.push_back(childCount);
    };
    add(GLOBAL, 3), add(GLOBAL + kOther, 0), add(SKIN, 0), add(SYSTEM, 0);
    add(REPAIR, 1), add(DECLIP, 3), add(DECLIP + kOther, 0), add(DECLIP_INPUT, 0), add(DECLIP_RESTORE, 0);
    add(PROCESSING, 3), add(DYNAMICS, 2), add(MB1, 0), add(MB2, 0), add(STATS, 0), add(OLD, 0);
    add(SIGNAL, 0);
    EXPECT_EQ(serialized(tree), expected);

    std::vector<uint16_t> small(5);
    WordWriter shortWriter{small.data(), small.size()};
    tree.serialize(shortWriter);
    EXPECT_TRUE(shortWriter.overflow);
    EXPECT_EQ(shortWriter.position, 5u);
}

TEST_F(SublevelTreeTest, SelectionTestsUseStateCodesPerViewAndStateSet)
{
    // Every record starts selected.
    EXPECT_FALSE(tree.isUnselected(MB1, 0, 0));
    EXPECT_FALSE(tree.isUnselected(MB1, 11, 1));

    struct Case {
        uint16_t code;
        bool unselected;
    };
    for (Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, false}, Case{7, true}}) {
        node(MB1)->setState(4, 0, c.code);
        EXPECT_EQ(tree.isUnselected(MB1, 4, 0), c.unselected) << c.code;
    }
    node(MB1)->setState(4, 0, kSublevelOff);
    EXPECT_FALSE(tree.isUnselected(MB1, 5, 0));  // other view
    EXPECT_FALSE(tree.isUnselected(MB1, 4, 1));  // other state set
    node(MB1)->setState(4, 1, kSublevelOff);
    EXPECT_TRUE(tree.isUnselected(MB1, 4, 7));  // any non-zero mode is set 1

    // Unknown ids and slots answer "selected"; the out flag stays untouched.
    EXPECT_FALSE(tree.isUnselected(999, 4, 0));
    EXPECT_FALSE(tree.isUnselected(MB1, -1, 0));
    EXPECT_FALSE(tree.isUnselected(MB1, 12, 0));
    bool flag = true;
    EXPECT_FALSE(node(PROCESSING)->testUnselected(0, GLOBAL, 0, &flag));
    EXPECT_TRUE(flag);
}

TEST_F(SublevelTreeTest, AlternativeLookUpAnswersAGroupPageByItsOtherSettingsNode)
{
    node(GLOBAL)->setState(2, 0, kSublevelOn);
    node(GLOBAL)->otherNode->setState(2, 0, kSublevelOff);
    EXPECT_FALSE(tree.isUnselectedAlt(2, GLOBAL, 0, false));
    EXPECT_TRUE(tree.isUnselectedAlt(2, GLOBAL, 0, true));
    EXPECT_TRUE(tree.isUnselected(GLOBAL + kOther, 2, 0));
    // A page without an other-settings node answers for itself.
    node(SKIN)->setState(2, 0, kSublevelOff);
    EXPECT_TRUE(tree.isUnselectedAlt(2, SKIN, 0, true));
    EXPECT_FALSE(tree.isUnselectedAlt(2, SYSTEM, 0, true));
}

TEST_F(SublevelTreeTest, GroupStatesFollowTheirChildrenThatHoldSettings)
{
    const int v = 3;
    tree.setAllStates(v, 0, kSublevelOff);
    node(MB1)->setState(v, 0, kSublevelOn);
    node(STATS)->setState(v, 0, kSublevelOn);  // holds no settings: not counted
    tree.applyStates(v);
    EXPECT_EQ(node(DYNAMICS)->state(v, 0), kSublevelPartly);
    EXPECT_EQ(node(PROCESSING)->state(v, 0), kSublevelPartly);

    node(MB2)->setState(v, 0, kSublevelOn);
    node(OLD)->setState(v, 0, kSublevelOff);  // hidden: not counted
    tree.applyStates(v);
    EXPECT_EQ(node(DYNAMICS)->state(v, 0), kSublevelAllOn);
    EXPECT_EQ(node(PROCESSING)->state(v, 0), kSublevelAllOn);

    tree.setAllStates(v, 0, kSublevelOff);
    tree.applyStates(v);
    EXPECT_EQ(node(PROCESSING)->state(v, 0), kSublevelOff);
    // A page without counted children keeps its own state.
    node(STATS)->setState(v, 0, kSublevelOn);
    tree.applyStates(v);
    EXPECT_EQ(node(STATS)->state(v, 0), kSublevelOn);
    // Other views are untouched.
    EXPECT_EQ(node(PROCESSING)->state(v + 1, 0), kSublevelOn);
}

TEST_F(SublevelTreeTest, ClientSelectionIsReadInSerializeOrder)
{
    const int v = 1;
    const size_t n = tree.nodeCount();
    std::vector<uint16_t> values(n + 2, kSublevelOff);
    values[0] = 99;  // not part of the selection
    // Node order: GLOBAL, GLOBAL other, SKIN, SYSTEM, REPAIR, DECLIP, ... : select SKIN and MB1.
    values[1 + 2] = kSublevelOn;
    values[1 + 11] = kSublevelOn;
    int position = 1;
    ASSERT_TRUE(
        tree.applyStatesAll(v, nullptr, 0, values.data(), static_cast<int>(values.size()), &position));
    EXPECT_EQ(position, static_cast<int>(1 + n));
    EXPECT_FALSE(tree.isUnselected(SKIN, v, 0));
    EXPECT_FALSE(tree.isUnselected(MB1, v, 0));
    EXPECT_TRUE(tree.isUnselected(MB2, v, 0));
    EXPECT_TRUE(tree.isUnselectedAlt(v, GLOBAL, 0, true));
    EXPECT_EQ(node(GLOBAL)->state(v, 0), kSublevelPartly);

    // Too few values: nothing changes.
    position = 3;
    EXPECT_FALSE(tree.applyStatesAll(v, nullptr, 0, values.data(), static_cast<int>(n), &position));
    EXPECT_EQ(position, 3);
    EXPECT_FALSE(tree.isUnselected(SKIN, v, 0));
    position = 0;
    EXPECT_FALSE(
        tree.applyStatesAll(12, nullptr, 0, values.data(), static_cast<int>(values.size()), &position));

    // A load selects only what the preset holds.
    std::vector<uint16_t> all(n, kSublevelOn);
    PresetEntry preset = entryWith(
        {{"Contains Processing settings", "1"}, {"Contains Multiband Compressor 2 settings", "1"}});
    position = 0;
    ASSERT_TRUE(tree.applyStatesAll(v, &preset, 0, all.data(), static_cast<int>(n), &position));
    EXPECT_TRUE(tree.isUnselected(MB1, v, 0));
    EXPECT_FALSE(tree.isUnselected(MB2, v, 0));
    EXPECT_TRUE(tree.isUnselected(SKIN, v, 0));

    // A save records the selected groups in the entry.
    PresetEntry fresh(-1, 1);
    std::vector<uint16_t> some(n, kSublevelOff);
    some[1] = kSublevelOn;   // GLOBAL's own settings
    some[11] = kSublevelOn;  // MB1
    position = 0;
    ASSERT_TRUE(tree.applyStatesAll(v, &fresh, 1, some.data(), static_cast<int>(n), &position));
    EXPECT_TRUE(fresh.info.contentsListed);
    EXPECT_EQ(fresh.info.groups, (std::vector<std::string>{"Configuration", "other Configuration",
                                                           "Processing", "Multiband Compressor 1"}));
}

TEST_F(SublevelTreeTest, SavedContentsLinesMarkTheSamePagesWhenEvaluated)
{
    const int v = 6;
    tree.setAllStates(v, 0, kSublevelOff);
    node(MB1)->setState(v, 0, kSublevelOn);
    node(DECLIP_INPUT)->setState(v, 0, kSublevelOn);
    SettingsTree saved;
    tree.recordContents(saved, v);
    const SettingsTree::Section* info = saved.findSection(kPresetInfoSection);
    ASSERT_NE(info, nullptr);
    auto value = [&](const char* key) {
        auto it = info->find(std::string_view(key));
        return it == info->end() ? std::string("missing") : it->second;
    };
    EXPECT_EQ(value("Contains Processing settings"), "1");
    EXPECT_EQ(value("Contains Multiband Compressor 1 settings"), "1");
    EXPECT_EQ(value("Contains Multiband Compressor 2 settings"), "0");
    EXPECT_EQ(value("Contains Repair settings"), "1");
    EXPECT_EQ(value("Contains Declipper settings"), "1");
    EXPECT_EQ(value("Contains other Declipper settings"), "0");
    EXPECT_EQ(value("Contains Configuration settings"), "0");
    EXPECT_EQ(value("Contains other Configuration settings"), "0");
    EXPECT_EQ(value("Contains Broadcasting settings"), "0");
    EXPECT_EQ(value("Contains Old settings"), "0");

    PresetEntry preset(-1, 0);
    readPresetInfo("p.vnx", saved, preset.info);
    const int w = 9;
    enumeratePresetTree(tree, w, preset);
    EXPECT_TRUE(node(PROCESSING)->mark);
    EXPECT_TRUE(node(MB1)->mark);
    EXPECT_FALSE(node(MB2)->mark);
    EXPECT_FALSE(node(GLOBAL)->mark);
    EXPECT_FALSE(node(SIGNAL)->mark);
    // The declipper's pages without a group go with its own settings (not held).
    EXPECT_FALSE(node(DECLIP_INPUT)->mark);
    EXPECT_EQ(node(MB1)->state(w, 0), kSublevelOn);
    EXPECT_EQ(node(MB2)->state(w, 0), kSublevelOff);
    EXPECT_EQ(node(PROCESSING)->state(w, 0), kSublevelPartly);

    // A preset without contents lines holds everything.
    PresetEntry legacy = entryWith({});
    enumeratePresetTree(tree, w, legacy);
    for (int32_t id : {GLOBAL, SKIN, MB2, SIGNAL, DECLIP_INPUT}) EXPECT_TRUE(node(id)->mark) << id;
    EXPECT_EQ(node(PROCESSING)->state(w, 0), kSublevelAllOn);
}

TEST_F(SublevelTreeTest, StatesArePackedFourToAWordLowBitsFirst)
{
    const int v = 0;
    SublevelNode& declip = *node(DECLIP);  // 4 nodes: DECLIP, its other node, INPUT, RESTORE
    declip.setState(v, 0, kSublevelPartly);
    declip.otherNode->setState(v, 0, kSublevelOff);
    node(DECLIP_INPUT)->setState(v, 0, kSublevelAllOn);
    std::vector<uint16_t> words(4);
    WordWriter w{words.data(), words.size()};
    NibblePacker packer(w);
    packSublevelStates(*node(REPAIR), v, packer);  // 5 nodes: REPAIR first
    packer.close();
    ASSERT_EQ(w.position, 2u);
    EXPECT_EQ(words[0], 0x3012);  // REPAIR 2, DECLIP 1, other 0, INPUT 3
    EXPECT_EQ(words[1], 0x0002);  // RESTORE 2, closed

    PresetEntry preset = entryWith({{"Contains Repair settings", "1"},
                                    {"Contains Declipper settings", "1"},
                                    {"Contains other Declipper settings", "1"}});
    enumeratePresetTree(tree, v, preset);
    w.position = 0;
    NibblePacker selection(w);
    packSublevelSelection(*node(PROCESSING), v, selection);  // 6 nodes, none held
    packSublevelSelection(*node(REPAIR), v, selection);      // 5 nodes, all held
    selection.close();
    ASSERT_EQ(w.position, 3u);
    EXPECT_EQ(words[0], 0x0000);
    EXPECT_EQ(words[1], 0x7700);  // REPAIR 3|4, DECLIP 3|4
    EXPECT_EQ(words[2], 0x0666);  // other, INPUT, RESTORE: 2|4
}

}  // namespace velorin
