#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "DriverTestSupport.h"
#include "app/MessageList.h"
#include "app/Processor.h"
#include "chain/ProcessorSettings.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterKinds.h"
#include "params/PQuandorKoekError.h"
#include "support/SettingsFixture.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr int64_t kNow = 1700000000LL * 1000000000LL;

std::string jsonOf(PQuandorKoekError& list)
{
    static char buffer[kJsonReplyCapacity];
    buffer[0] = 0;
    JsonReply reply{buffer};
    list.writeJson(reply);
    return buffer;
}

// A model with a parameter tree that holds the message list.
struct ListModel {
    ListModel()
    {
        parSet = new ParSet(&model);
        model.attachParSet(parSet);
        list = new PQuandorKoekError(parSet, ~0ull, kMessageListId);
        parSet->registerParameter(list, 0);
    }
    ~ListModel()
    {
        model.attachParSet(nullptr);
        delete parSet;
    }
    Model model;
    ParSet* parSet = nullptr;
    PQuandorKoekError* list = nullptr;
};

}  // namespace

TEST(MessageList, CodesTextsAndOverflow)
{
    PQuandorKoekError list(nullptr, ~0ull, kMessageListId);
    EXPECT_EQ(list.kind, TYPE_QUANDORKOEKERROR);
    EXPECT_EQ(list.post("", -3, kNow), -1);  // nothing for an empty text

    // The same code twice: count 1, the newest text.
    EXPECT_EQ(list.post("first", -3, kNow), 0);
    EXPECT_EQ(list.post("second", -3, kNow), 0);
    EXPECT_EQ(list.slots[0].count, 1);
    EXPECT_EQ(list.slots[0].text, "second");
    // The same text with another code: counted, the code stays.
    EXPECT_EQ(list.post("second", -4, kNow), 0);
    EXPECT_EQ(list.slots[0].count, 2);
    EXPECT_EQ(list.slots[0].code, -3);
    EXPECT_EQ(list.lastChangeKind, kChangeKindValueSet);
    EXPECT_EQ(list.valueChanged[kSummaryIndex], 1);
    EXPECT_EQ(list.valueChanged[3], 1);

    // 63 regular slots, then the overflow slot.
    for (int i = 1; i < 63; ++i)
        EXPECT_EQ(list.post(("message " + std::to_string(i)).c_str(), 100 + i, kNow), i);
    EXPECT_EQ(list.post("one too many", 999, kNow), 63);
    EXPECT_EQ(list.slots[63].text, "Cannot display any more errors");
    EXPECT_EQ(list.slots[63].code, -1);
    // A known text is still counted in its slot.
    EXPECT_EQ(list.post("message 7", 5, kNow), 7);
    EXPECT_EQ(list.slots[7].count, 2);
}

TEST(MessageList, JsonMembers)
{
    PQuandorKoekError list(nullptr, ~0ull, kMessageListId);
    list.post("line one\nline \"two\"\r", -5, kNow);
    list.post(std::string(300, 'x').c_str(), -4, kNow);
    const std::string json = jsonOf(list);
    char stamp[32];
    formatPostingTime(kNow, stamp, sizeof stamp);
    // Line breaks become backslash and n; quotes are escaped.
    EXPECT_EQ(
        json.rfind(", \"0\": { \"count\": 1, \"text\": \"line one\\nline \\\"two\\\"\\n\", \"timestamp\": \"",
                   0),
        0u)
        << json;
    EXPECT_NE(json.find(std::string("\", \"timestamp\": \"") + stamp + "\" }"), std::string::npos);
    // A long text stops once the copy passed 255 characters.
    EXPECT_NE(json.find(", \"1\": { \"count\": 1, \"text\": \"" + std::string(256, 'x') + "\""),
              std::string::npos);
    EXPECT_EQ(std::string(stamp).size(), 19u);
}

TEST(MessageList, AddErrorMessageFindsTheList)
{
    {
        ListModel m;
        addErrorMessage(&m.model, kNoiseGateNotice, kNoiseGateNoticeCode);
        EXPECT_EQ(m.list->slots[0].code, kNoiseGateNoticeCode);
        EXPECT_EQ(m.list->slots[0].text, kNoiseGateNotice);
    }
    Model bare;
    testing::internal::CaptureStderr();
    addErrorMessage(&bare, "lost", -5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not find PQuandorKoekError parameter\n");
}

// The autostart entry starts the program by its real path; the first check
// only records the state; switching off deletes the entry.
// The dehummer warning shows while learned data exists that the processing
// format does not match, and hides without learned data.
TEST(MessageList, DehummerFormatWarning)
{
    ListModel m;
    SettingsPtr settings = makeSettings();
    Processor processor;
    processor.settings = settings.get();
    m.model.attachProcessor(&processor, nullptr, "");
    Parameter* warning = new Parameter(m.parSet, ~0ull, 10706, TYPE_WARNING, "Dehummer");
    m.parSet->registerParameter(warning, 1);
    DehummerSettings& d = settings->dehummer1;
    d.dataReady = 1;
    d.instance[0].valid = 1;
    checkWarnings(&m.model, 0);
    EXPECT_EQ(warning->shownInView[0], 0);
    d.instance[0].valid = 0;  // a block of another format
    checkWarnings(&m.model, 0);
    EXPECT_EQ(warning->shownInView[0], 1);
    d.dataReady = 0;  // "Clear training data"
    checkWarnings(&m.model, 0);
    EXPECT_EQ(warning->shownInView[0], 0);
    m.model.attachProcessor(nullptr, nullptr, "");
}

TEST(MessageList, AutostartEntry)
{
    char folder[] = "xdgXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string config = std::filesystem::current_path().string() + "/" + folder;
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string entry = config + "/autostart/velo_rin.desktop";

    Model model;
    updateAutostart(&model, true, 5.0f, "velo_rin", "/opt/velorin/bin/velorin");
    EXPECT_FALSE(fileExists(entry));
    updateAutostart(&model, false, 5.0f, "velo_rin", "/opt/velorin/bin/velorin");
    updateAutostart(&model, true, 2.5f, "velo_rin", "/opt/velorin/bin/velorin");
    ASSERT_TRUE(fileExists(entry));
    EXPECT_EQ(readText(entry),
              "[Desktop Entry]\nType=Application\nExec=\"/opt/velorin/bin/velorin\" -DELAY2.5\n"
              "Hidden=false\nNoDisplay=false\nX-GNOME-Autostart-enabled=true\n"
              "Name=Quandor Velorin\nComment=Start Quandor Velorin at login\n");
    // A delay of 1000 s or more gives no delay argument.
    updateAutostart(&model, true, 1000.0f, "velo_rin", "/opt/velorin/bin/velorin");
    EXPECT_TRUE(contains(readText(entry), "Exec=\"/opt/velorin/bin/velorin\"\n"));
    updateAutostart(&model, false, 1000.0f, "velo_rin", "/opt/velorin/bin/velorin");
    EXPECT_FALSE(fileExists(entry));

    // Without the program's path no entry is written.
    testing::internal::CaptureStderr();
    updateAutostart(&model, true, 0.0f, "velo_rin", "");
    EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(), "could not create file"));
    EXPECT_FALSE(fileExists(entry));

    unsetenv("XDG_CONFIG_HOME");
    updateAutostart(&model, false, 0.0f, "velo_rin", "/x");
    testing::internal::CaptureStderr();
    updateAutostart(&model, true, 0.0f, "velo_rin", "/x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: Autostart with Linux not set, system does not appear to support XDG.\n");
}

}  // namespace velorin
