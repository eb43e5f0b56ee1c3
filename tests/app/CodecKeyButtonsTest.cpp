// The codec page's two key buttons in the program's own tree, pressed as a
// client presses them: the press puts the new key into the tree, and the
// store walk that follows it writes the codec block (the key; the typed
// password or hash cleared to its last byte) and hands the key to the
// running codec. A saved settings text holds the key and neither secret.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/Application.h"
#include "app/Processor.h"
#include "app/StaticSetup.h"
#include "chain/ProcessorSettings.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "pages/PageActions.h"
#include "pages/PageRules.h"
#include "pages/PageSources.h"
#include "pages/TreeBuilder.h"
#include "params/PButton.h"
#include "params/PString.h"
#include "settings/SettingsTree.h"

namespace velorin {

namespace {

// HOME in a folder of the test's own for the life of the object (the
// codec's log goes there).
class OwnHome {
public:
    OwnHome()
    {
        if (const char* old = getenv("HOME")) old_ = old;
        if (mkdtemp(folder_) != nullptr) setenv("HOME", folder_, 1);
    }
    ~OwnHome()
    {
        if (old_.empty())
            unsetenv("HOME");
        else
            setenv("HOME", old_.c_str(), 1);
        if (system((std::string("rm -rf ") + folder_).c_str()) != 0) ADD_FAILURE() << "left " << folder_;
    }

private:
    char folder_[32] = "/tmp/velorin-codec-keys-XXXXXX";
    std::string old_;
};

template <size_t N>
bool allZero(const char (&field)[N])
{
    for (char c : field)
        if (c != '\0') return false;
    return true;
}

// Whether any value of the tree holds `text`.
bool holds(const SettingsTree& tree, const std::string& text)
{
    for (const auto& [name, section] : tree.sections())
        for (const auto& [key, value] : section)
            if (value.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(CodecKeyButtons, APressStoresTheKeyAndClearsTheSecret)
{
    OwnHome home;
    initProcessing();
    Model* model = new Model();
    ApplicationOptions options;
    options.quiet = 1;
    createApplication(model, options);
    ASSERT_NE(model->processor(), nullptr);
    ParSet& tree = *model->parSet();
    CodecDestinationSettings& block = model->processor()->settings->codec;
    const PageSources* sources = pageStateOf(tree)->sources;
    auto text = [&](int32_t id) { return dynamic_cast<PString*>(tree.parameterById(id)); };
    auto press = [&](int32_t id) {
        auto* button = dynamic_cast<PButton*>(tree.parameterById(id));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->enabled) << parameterIdName(id);
        button->setFromClientText(1, "1");
    };
    ASSERT_NE(text(PARAM_CRVX_Key), nullptr);

    // The codec runs (switched on by a client), without a key yet.
    setParameterValue(tree.parameterById(PARAM_CRVX_Encoder_Enabled), 1);
    model->updateModel();
    ASSERT_NE(sources->codec, nullptr);
    EXPECT_EQ(sources->codec->status().protectionPossible, 0);

    // "Password to hash": a client types the password, the update stores it
    // (the button is offered while the block holds one), the press derives
    // the key from it.
    const std::string password = "correct horse battery";
    text(NOSAVEPARAM_CRVX_Password)->setFromClient(1, password.c_str());
    model->updateModel();
    ASSERT_EQ(std::string(block.password), password);
    press(NOSAVEPARAM_CRVX_Password_Apply);
    const std::string derived = text(PARAM_CRVX_Key)->text();
    EXPECT_TRUE(isStreamKeyText(derived.c_str())) << derived;
    EXPECT_EQ(std::string(block.streamKey), derived);
    EXPECT_TRUE(allZero(block.password));
    EXPECT_STREQ(text(NOSAVEPARAM_CRVX_Password)->text(), "");
    EXPECT_EQ(sources->codec->status().protectionPossible, 1);

    // "Activate hash": a typed key, stored by the update and no longer in
    // the tree's text (a load shows the secret back empty): the press takes
    // it from the block.
    const std::string typed = "00112233445566778899aabbccddeeff";
    text(NOSAVEPARAM_CRVX_Hash)->setFromClient(1, typed.c_str());
    model->updateModel();
    ASSERT_EQ(std::string(block.hash), typed);
    model->services().setParametersFromSettings(tree);
    ASSERT_STREQ(text(NOSAVEPARAM_CRVX_Hash)->text(), "");
    press(NOSAVEPARAM_CRVX_Hash_Apply);
    EXPECT_EQ(std::string(text(PARAM_CRVX_Key)->text()), typed);
    EXPECT_EQ(std::string(block.streamKey), typed);
    EXPECT_TRUE(allZero(block.hash));
    EXPECT_EQ(sources->codec->status().protectionPossible, 1);

    // The settings text: the active key, never a secret typed in.
    SettingsTree written;
    tree.writeSettingsTree(written, ID_SAVE_TOTALINI, 0, -1);
    EXPECT_TRUE(holds(written, typed));
    EXPECT_FALSE(holds(written, password));
    EXPECT_FALSE(holds(written, derived));

    model->stop();
    delete model;
    shutdownProcessing();
}

}  // namespace velorin
