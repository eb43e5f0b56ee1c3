// The dialog, list-manager, string, message-list and codec-key behaviours of
// a built tree that clients and files rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "model/ParameterIds.h"
#include "pages/PageActions.h"
#include "pages/PageBuilders.h"
#include "pages/TreeBuilder.h"
#include "params/GraphBuffer.h"
#include "params/PDialog.h"
#include "params/PInt.h"
#include "params/PListManager.h"
#include "params/PQuandorKoekError.h"
#include "params/PString.h"

namespace velorin {

namespace {

std::string jsonOf(Parameter& p)
{
    static char buffer[kJsonReplyCapacity];
    buffer[0] = '\0';
    JsonReply reply{buffer, sizeof buffer, 0};
    p.writeJson(reply);
    return buffer;
}

PString& stringAt(BuiltTree& tree, int32_t id)
{
    auto* p = dynamic_cast<PString*>(tree.byId(id));
    EXPECT_NE(p, nullptr) << parameterIdName(id);
    return *p;
}

TEST(TreeClasses, JsonTextsAreEscaped)
{
    BuiltTree tree;
    PString& ip = stringAt(tree, PARAM_CRVX_IP_0);
    ip.setText("a\"b\\c\n");
    EXPECT_NE(jsonOf(ip).find("\"value\": \"a\\\"b\\\\c\\n\""), std::string::npos) << jsonOf(ip);

    auto* messages = dynamic_cast<PQuandorKoekError*>(tree.byId(ID_QUANDOR_KOEK_ERRORS));
    ASSERT_NE(messages, nullptr);
    messages->post("quote \" and \\ here", 7, 1);
    const std::string json = jsonOf(*messages);
    EXPECT_NE(json.find("quote \\\" and \\\\ here"), std::string::npos) << json;
}

TEST(TreeClasses, MessageListRemovesOnlyByNumber)
{
    BuiltTree tree;
    auto* messages = dynamic_cast<PQuandorKoekError*>(tree.byId(ID_QUANDOR_KOEK_ERRORS));
    ASSERT_NE(messages, nullptr);
    messages->post("first", 1, 1);
    messages->post("second", 2, 2);
    const struct {
        const char* text;
        int countAfter;
    } cases[] = {{"abc", 2}, {"", 2}, {"1x", 2}, {"64", 2}, {"-2", 2}, {"0", 1}, {"-1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        messages->setFromClientText(0, c.text);
        int used = 0;
        for (const auto& slot : messages->slots) used += slot.count != 0 ? 1 : 0;
        EXPECT_EQ(used, c.countAfter);
    }
}

// A warning answered with the button number left out reads it as 0: it
// closes and nothing else is pressed.
TEST(TreeClasses, WarningPressWithOneNumberCloses)
{
    BuiltTree tree;
    auto* warning = dynamic_cast<PWarning*>(tree.byId(PARAM_WARNING_LATENCY));
    ASSERT_NE(warning, nullptr);
    warning->setShown(0, true);
    const uint16_t words[] = {1, 1};
    EXPECT_EQ(warning->handleClientCommand(words, 2, 0, nullptr), 1);
    EXPECT_FALSE(warning->isShown(0));
    const uint16_t none[] = {1};
    EXPECT_EQ(warning->handleClientCommand(none, 1, 0, nullptr), 0);
}

// Compacting a list with gaps moves the entries and their used flags to the
// front.
TEST(TreeClasses, ListCompactionMovesUsedFlags)
{
    BuiltTree tree;
    auto* list = dynamic_cast<PListManager*>(tree.byId(PARAM_LISTMANAGER_TIMESCHEDULE));
    ASSERT_NE(list, nullptr);
    list->resetTo(-1, ValueCopy::Default, false);  // entries are marked used one by one from here
    stringAt(tree, NOSAVEPARAM_PollVnxTimeScheduleTime_0 + 3).setText("mon 10:30");
    stringAt(tree, NOSAVEPARAM_PollVnxTimeScheduleTime_0 + 5).setText("22:45");
    list->markUsed(3);
    list->markUsed(5);
    ASSERT_EQ(list->usedCount(), 2);
    list->compact(0);
    EXPECT_TRUE(list->isUsed(0));
    EXPECT_TRUE(list->isUsed(1));
    EXPECT_FALSE(list->isUsed(3));
    EXPECT_FALSE(list->isUsed(5));
    EXPECT_EQ(list->usedCount(), 2);
    EXPECT_STREQ(stringAt(tree, NOSAVEPARAM_PollVnxTimeScheduleTime_0).text(), "mon 10:30");
    EXPECT_STREQ(stringAt(tree, NOSAVEPARAM_PollVnxTimeScheduleTime_0 + 1).text(), "22:45");
    EXPECT_STREQ(stringAt(tree, NOSAVEPARAM_PollVnxTimeScheduleTime_0 + 3).text(), "");
}

// The stream key from a password: 32 hexadecimal characters, a fresh salt
// each time, the password cleared; an empty password makes no key. The
// press changes the tree only (the program's store walk follows it).
TEST(TreeClasses, StreamKeyFromPassword)
{
    BuiltTree tree;
    PString& password = stringAt(tree, NOSAVEPARAM_CRVX_Password);
    PString& key = stringAt(tree, PARAM_CRVX_Key);
    key.setText("");
    tree.settings->codec.streamKey[0] = '\0';
    tree.settings->codec.password[0] = '\0';
    password.setText("");
    deriveStreamKeyFromPassword(&tree.sources, 0);
    EXPECT_STREQ(key.text(), "");

    password.setText("secret");
    deriveStreamKeyFromPassword(&tree.sources, 0);
    const std::string first = key.text();
    ASSERT_EQ(first.size(), 32u);
    for (char c : first) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << first;
    EXPECT_STREQ(password.text(), "");
    // The block is the store walk's to write (this tree has no walkers).
    EXPECT_STREQ(tree.settings->codec.streamKey, "");

    password.setText("secret");
    deriveStreamKeyFromPassword(&tree.sources, 0);
    EXPECT_NE(std::string(key.text()), first);  // another salt
    // The password and the new-key text never go into settings files.
    EXPECT_FALSE(password.isSaved());
    EXPECT_FALSE(tree.byId(NOSAVEPARAM_CRVX_Hash)->isSaved());
}

// A dense window: each column spans the rows of its highest and lowest
// samples, as drawing every sample of it would.
TEST(TreeClasses, WaveColumnsSpanTheirSamples)
{
    const int32_t width = 1024;
    const int32_t height = 300;
    for (int32_t n : {16 * width, 100003}) {
        SCOPED_TRACE(n);
        std::mt19937 random(static_cast<unsigned>(n));
        std::uniform_real_distribution<float> level(-40000.0f, 40000.0f);
        std::vector<float> samples(static_cast<size_t>(n));
        for (float& x : samples) x = level(random);
        GraphBuffer buffer;
        ASSERT_TRUE(buffer.reserve(n, false));
        buffer.renderColumns(RenderWindow{samples.data(), n, nullptr, 0}, width, height, 0);
        const int32_t margin = static_cast<int32_t>(std::lround((height + 1) / 7.0));
        const int32_t drawing = height - 2 * margin - 1;
        const int32_t middleRow = margin + drawing / 2;  // a whole row, as the renderer's
        const float middle = static_cast<float>(middleRow);
        const float units = static_cast<float>(drawing) / 65536.0f;
        auto rowOf = [&](float x) {
            return std::clamp(static_cast<int32_t>(middle - x * units), 0, height - 1);
        };
        const double perColumn = static_cast<double>(n) / width;
        for (int32_t c = 0; c < width; ++c) {
            const auto start = static_cast<size_t>(std::ceil(c * perColumn));
            const auto end = std::min(static_cast<size_t>(std::ceil((c + 1) * perColumn)), samples.size());
            int32_t top = height;
            int32_t bottom = -1;
            for (size_t i = start; i < end; ++i) {
                top = std::min(top, rowOf(samples[i]));
                bottom = std::max(bottom, rowOf(samples[i]));
            }
            ASSERT_EQ(buffer.records[static_cast<size_t>(c)].minima[1], top) << c;
            ASSERT_EQ(buffer.records[static_cast<size_t>(c)].maxima[1], bottom) << c;
        }
    }
}

// An owner whose processor refuses the action lock.
class BusyOwner : public ParameterOwner {
public:
    Model* ownerModel() override { return nullptr; }
    uint32_t viewShowMask(int) const override { return ~0u; }
    uint32_t viewEditMask(int) const override { return ~0u; }
    bool processorBypassed() const override { return false; }
    void markUpdatePending() override {}
    void requestUpdateAndSave() override {}
    bool lockHigherLevelAction() override { return locks; }
    void unlockHigherLevelAction() override { ++unlocks; }
    bool locks = false;
    int unlocks = 0;
};

int actionRuns = 0;
void countRun(void*, int)
{
    ++actionRuns;
}

// A pressed button runs its action; it unlocks only a lock it took.
TEST(TreeClasses, ButtonUnlocksOnlyWhatItLocked)
{
    for (bool locks : {false, true}) {
        SCOPED_TRACE(locks);
        BusyOwner owner;
        owner.locks = locks;
        PQuestion question(&owner, 0x100000001ull, PARAM_WARNING_AGCBASS, nullptr, "Title", "Text");
        question.addButton("Yes", false, true, DialogAction{countRun, nullptr}, 1);
        actionRuns = 0;
        question.setShown(0, true);
        const uint16_t words[] = {1, 1};
        EXPECT_EQ(question.handleClientCommand(words, 2, 0, nullptr), 1);
        EXPECT_EQ(actionRuns, 1);
        EXPECT_EQ(owner.unlocks, locks ? 1 : 0);
        EXPECT_FALSE(question.isShown(0));
    }
}

// With every page of the processor present the reset chooser is full, and
// its last three commands, the factory reset among them, are still there.
TEST(TreeClasses, ResetListKeepsTheFactoryReset)
{
    BuiltTree tree;
    LabelRecord section;
    makeLabelRecord(section, "Test", nullptr);
    for (int32_t id = 0; id < ID_IDCOUNT; ++id) {
        if (tree.byId(id) != nullptr) continue;
        auto* p = new PInt(tree.parSet, 0x200000002ull, id, TYPE_INT, 0, 10, 1, 0, "Page", &section, nullptr,
                           "", "%d");
        tree.parSet->registerParameter(p, tree.size());
        tree.parSet->rowPositions.push_back({});
    }
    buildResetCommandList(*tree.parSet);
    const FixedOptionList& list = pageStateOf(*tree.parSet)->resetCommands;
    ASSERT_EQ(list.count(), PageState::kResetCommandCapacity);
    EXPECT_EQ(list.item(list.count() - 3)->value, ID_SAVE_AUDIO);
    EXPECT_EQ(list.item(list.count() - 2)->value, ID_SAVE_AUDIOFM);
    EXPECT_EQ(list.item(list.count() - 1)->value, ID_SAVE_ALLSETTINGS);
    EXPECT_STREQ(list.item(list.count() - 1)->displayText(), "Reset all settings (factory reset)");
}

}  // namespace

}  // namespace velorin
