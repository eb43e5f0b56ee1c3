#include "pages/PageActions.h"

#include <sodium.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "chain/ProcessorSettings.h"
#include "core/RelaxedValue.h"
#include "fm/RdsEncoder.h"
#include "fm/RdsGenerator.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "pages/PageRules.h"
#include "pages/PageSources.h"
#include "pages/TreeBuilder.h"
#include "params/PBool.h"
#include "params/PEnum.h"
#include "params/PInt.h"
#include "params/PPresets.h"
#include "params/PString.h"
#include "settings/PresetLibrary.h"

namespace velorin {

namespace {

constexpr int kEventInformation = 0;
constexpr int kEventError = 2;
constexpr size_t kKeyBytes = 16;
constexpr unsigned long long kHashOperations = 4;
constexpr size_t kHashMemory = 33554432;

ParSet& treeOf(ParameterOwner& owner)
{
    return static_cast<ParSet&>(owner);
}

const PageSources* sourcesOf(ParSet& parSet)
{
    PageState* state = pageStateOf(parSet);
    return state != nullptr ? state->sources : nullptr;
}

template <class T>
T* find(ParSet& parSet, int32_t id)
{
    return dynamic_cast<T*>(parSet.parameterById(id));
}

void setTextOf(ParSet& parSet, int32_t id, const char* text)
{
    if (auto* p = find<PString>(parSet, id)) p->setTextDirect(text);
}

const char* textOf(ParSet& parSet, int32_t id)
{
    auto* p = find<PString>(parSet, id);
    return p != nullptr ? p->text() : "";
}

void setNumber(ParSet& parSet, int32_t id, double value)
{
    setParameterValue(parSet.parameterById(id), value);
}

double numberOf(ParSet& parSet, int32_t id)
{
    return parameterValue(parSet.parameterById(id));
}

void presentAndTaken(ParSet& parSet, int32_t id, bool present)
{
    if (Parameter* p = parSet.parameterById(id)) {
        p->setActive(present);
        p->takeChangeFlag(kSummaryIndex);
    }
}

void postEvent(const PageSources& sources, int kind, const char* text)
{
    if (sources.codec != nullptr) sources.codec->postEvent(kind, text);
}

void bandDefaults(void* parSet, int module, bool reset)
{
    auto* tree = static_cast<ParSet*>(parSet);
    if (tree != nullptr) tree->services().setDefaultBandFrequencies(*tree, module, reset);
}

// The schedule item families.
constexpr int32_t kScheduleTime = NOSAVEPARAM_PollVnxTimeScheduleTime_0;
constexpr int32_t kScheduleFile = NOSAVEPARAM_PollVnxTimeScheduleFile_0;
constexpr int32_t kScheduleTest = NOSAVEPARAM_PollVnxTimeSchedule_Test_0;
constexpr int32_t kScheduleActive = NOSAVEPARAM_PollVnxTimeSchedule_Active_0;

// The codec destination families, in the order of an entry.
constexpr int kTtlDestinations = 30;
constexpr int32_t kDestinationFamilies[] = {
    PARAM_CRVX_Enabled_0,
    PARAM_CRVX_IP_0,
    PARAM_CRVX_Port_0,
    PARAM_CRVX_MulticastTTL_0,
    PARAM_CRVX_Interface_0,
    PARAM_CRVX_RIST_0,
    PARAM_CRVX_Decoder_Port_RistMode_0,
    PARAM_EncoderDecoder_RIST_AdvancedURL_0,
    PARAM_CRVX_NAME_0,
};

// The parameters of one EON item, in the order an item is copied; item n
// is the first item's id plus n.
constexpr int32_t kEonItemFamilies[] = {
    PARAM_UECP_EonOn_S000,       PARAM_UECP_EonPsnSelection_S000, PARAM_UECP_EonPsnPi_S000,
    PARAM_UECP_EonPsnPs_S000,    PARAM_UECP_EonPsnPty_S000,       PARAM_PSN_SendPIN_S000,
    PARAM_UECP_EonPsnPin_S000,   PARAM_UECP_EonPsnTp_S000,        PARAM_UECP_EonPsnTa_S000,
    PARAM_PSN_SendLinkage_S000,  PARAM_UECP_EonPsnLink_S000,      PARAM_UECP_EonPsnAf_S000,
    PARAM_PSN_SendBurst14B_S000,
};

}  // namespace

bool isStreamKeyText(const char* text)
{
    if (text == nullptr || std::strlen(text) != 2 * kKeyBytes) return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

// ---- buttons ----

void visitWebsiteAction(void*, int)
{}

void exportLanguageTemplate(void* context, int)
{
    const auto* sources = static_cast<const PageSources*>(context);
    if (sources == nullptr || sources->model == nullptr || sources->model->parSet() == nullptr) return;
    const char* folder = sources->languageFolder != nullptr ? sources->languageFolder : ".";
    const char* fallback = sources->fallbackFolder != nullptr ? sources->fallbackFolder : ".";
    sources->model->parSet()->exportTranslation(folder, fallback);
}

void resetMedianDisplays(void* context, int)
{
    auto* tree = static_cast<ParSet*>(context);
    if (tree != nullptr) tree->services().resetGainHistograms(*tree, true);
}

void deriveStreamKeyFromPassword(void* context, int)
{
    const auto* sources = static_cast<const PageSources*>(context);
    if (sources == nullptr || sources->model == nullptr || sources->model->parSet() == nullptr) return;
    ParSet& tree = *sources->model->parSet();
    const char* password = textOf(tree, NOSAVEPARAM_CRVX_Password);
    if (password[0] == '\0' && sources->settings != nullptr) password = sources->settings->codec.password;
    if (password[0] == '\0') {
        postEvent(*sources, kEventError, "Failed to derive key from password: the password is empty");
        return;
    }
    if (sodium_init() < 0) {
        postEvent(*sources, kEventError, "Failed to derive key from password");
        return;
    }
    unsigned char salt[crypto_pwhash_SALTBYTES];
    randombytes_buf(salt, sizeof salt);
    unsigned char key[kKeyBytes];
    if (crypto_pwhash(key, sizeof key, password, std::strlen(password), salt, kHashOperations, kHashMemory,
                      crypto_pwhash_ALG_ARGON2I13) != 0) {
        postEvent(*sources, kEventError, "Failed to derive key from password");
        return;
    }
    char hex[2 * kKeyBytes + 1];
    if (sodium_bin2hex(hex, sizeof hex, key, sizeof key) == nullptr) {
        sodium_memzero(key, sizeof key);
        postEvent(*sources, kEventError, "Failed to convert new key to hexadecimal format");
        return;
    }
    sodium_memzero(key, sizeof key);
    postEvent(*sources, kEventInformation,
              "New authentication key created. Set the key of the settings file on your server and all your "
              "clients so that they can authenticate the stream.");
    // The tree takes the new key and an empty password; the store walk that
    // follows the press writes both into the codec block (the password's
    // whole field cleared) and hands the key to the codec.
    setTextOf(tree, PARAM_CRVX_Key, hex);
    setTextOf(tree, NOSAVEPARAM_CRVX_Password, "");
    sodium_memzero(hex, sizeof hex);
    tree.markUpdatePending();
}

void activateStreamKey(void* context, int)
{
    const auto* sources = static_cast<const PageSources*>(context);
    if (sources == nullptr || sources->model == nullptr || sources->model->parSet() == nullptr) return;
    ParSet& tree = *sources->model->parSet();
    if (tree.parameterById(PARAM_CRVX_Key) == nullptr) return;
    const char* typed = textOf(tree, NOSAVEPARAM_CRVX_Hash);
    if (typed[0] == '\0' && sources->settings != nullptr) typed = sources->settings->codec.hash;
    if (!isStreamKeyText(typed)) return;
    // A key of 32 hexadecimal digits is one the codec takes. The tree takes
    // it and an empty hash; the store walk that follows the press writes
    // both into the codec block (the hash's whole field cleared) and hands
    // the key to the codec.
    char key[2 * kKeyBytes + 1] = {};
    std::snprintf(key, sizeof key, "%s", typed);
    setTextOf(tree, PARAM_CRVX_Key, key);
    setTextOf(tree, NOSAVEPARAM_CRVX_Hash, "");
    sodium_memzero(key, sizeof key);
    tree.markUpdatePending();
}

void resetCodecMeasurements(void* context, int)
{
    if (auto* codec = static_cast<CodecOutputHooks*>(context)) codec->resetMeasurements();
}

void clearRecentPresets(void* context, int)
{
    auto* model = static_cast<Model*>(context);
    if (model == nullptr || model->presetLibrary == nullptr) return;
    model->presetLibrary->clearRecent();
    if (model->parSet() != nullptr) {
        if (auto* presets = find<PPresets>(*model->parSet(), ID_ENUMACTION_PRESETTRESK)) {
            presets->markListChanged();
            presets->markAllChanged(1);
        }
    }
}

void clearDehummerTraining(void* context, int)
{
    const auto* sources = static_cast<const PageSources*>(context);
    if (sources == nullptr || sources->model == nullptr || sources->model->parSet() == nullptr) return;
    // The press marks the button; the store walk that follows it asks the
    // dehummers to forget their data (they clear their histories and arrays
    // at their next block).
    if (Parameter* button = sources->model->parSet()->parameterById(PARAM_PNR_RESET)) {
        button->markAllChanged(1);
        sources->model->parSet()->markUpdatePending();
    }
}

void resetRdsCounters(void* context, int)
{
    const auto* sources = static_cast<const PageSources*>(context);
    if (sources == nullptr || sources->rdsGenerator == nullptr) return;
    if (RdsEncoder* encoder = sources->rdsGenerator->encoder()) encoder->resetGroupCounters();
}

// ---- dialog answers ----

void turnOffLegacyAgcBass(void* context, int)
{
    auto* model = static_cast<Model*>(context);
    if (model == nullptr || model->parSet() == nullptr) return;
    setNumber(*model->parSet(), PARAM_PreCompBass_on, 0);
}

void updateLegacyClipperModes(void* context, int view)
{
    auto* model = static_cast<Model*>(context);
    if (model == nullptr || model->parSet() == nullptr) return;
    ParSet& tree = *model->parSet();
    if (auto* legacyHighs = find<PBoolBase>(tree,
                                            PARAM_loudHighsGapProtection_high_frequency_priority_legacy_on))
        legacyHighs->setFromClient(view, false);
    if (auto* legacyImd = find<PBoolBase>(tree, PARAM_clipper_bass_high_imd_reduction_legacy)) {
        bool off = false;
        if (legacyImd->validateValue(off) && legacyImd->setValue(off)) {
            if (legacyImd->confirmDialogId != -1) tree.showDialog(legacyImd->confirmDialogId, view, true);
            tree.requestUpdateAndSave();
        }
    }
}

void requestClose(void* context, int)
{
    // The console program has no host object that could close.
    (void)context;
}

void resetBandsMultiband1(void* p, int)
{
    bandDefaults(p, 0, true);
}
void resetFrequenciesMultiband1(void* p, int)
{
    bandDefaults(p, 0, false);
}
void resetBandsMultiband2(void* p, int)
{
    bandDefaults(p, 2, true);
}
void resetFrequenciesMultiband2(void* p, int)
{
    bandDefaults(p, 2, false);
}
void resetBandsAutoEq(void* p, int)
{
    bandDefaults(p, 4, true);
}
void resetFrequenciesAutoEq(void* p, int)
{
    bandDefaults(p, 4, false);
}
void resetBandsBassEq(void* p, int)
{
    bandDefaults(p, 5, true);
}
void resetFrequenciesBassEq(void* p, int)
{
    bandDefaults(p, 5, false);
}
void resetBandsNaturalDynamics(void* p, int)
{
    bandDefaults(p, 3, true);
}
void resetFrequenciesNaturalDynamics(void* p, int)
{
    bandDefaults(p, 3, false);
}

// ---- the time schedule ----

void clearScheduleItem(ParameterOwner& owner, int, int item)
{
    ParSet& tree = treeOf(owner);
    setTextOf(tree, kScheduleTime + item, "");
    setTextOf(tree, kScheduleFile + item, "");
    setNumber(tree, kScheduleTest + item, 0);
    setNumber(tree, kScheduleActive + item, 0);
}

void moveScheduleItem(ParameterOwner& owner, int from, int to)
{
    ParSet& tree = treeOf(owner);
    const std::string time = textOf(tree, kScheduleTime + from);
    const std::string file = textOf(tree, kScheduleFile + from);
    setTextOf(tree, kScheduleTime + to, time.c_str());
    setTextOf(tree, kScheduleFile + to, file.c_str());
    setNumber(tree, kScheduleTest + to, numberOf(tree, kScheduleTest + from));
    setNumber(tree, kScheduleActive + to, numberOf(tree, kScheduleActive + from));
    const PageSources* sources = sourcesOf(tree);
    if (sources != nullptr && sources->processor.scheduleActive != nullptr) {
        int32_t& inUse = *sources->processor.scheduleActive;
        if (inUse == from)
            inUse = to;
        else if (inUse == to)
            inUse = -1;
    }
}

void setScheduleItemPresent(ParameterOwner& owner, int item, bool present)
{
    ParSet& tree = treeOf(owner);
    for (int32_t family : {kScheduleTime, kScheduleFile, kScheduleTest, kScheduleActive})
        presentAndTaken(tree, family + item, present);
}

ListEntryCallbacks scheduleItemCallbacks()
{
    ListEntryCallbacks callbacks;
    callbacks.clearEntry = clearScheduleItem;
    callbacks.moveEntry = moveScheduleItem;
    callbacks.entryPresent = setScheduleItemPresent;
    return callbacks;
}

// ---- EON items ----

void clearEonItem(ParameterOwner& owner, int, int n)
{
    ParSet& tree = treeOf(owner);
    for (int32_t family : kEonItemFamilies) {
        if (Parameter* p = tree.parameterById(family + n)) p->resetTo(-1, ValueCopy::Default, true);
    }
}

void moveEonItem(ParameterOwner& owner, int from, int to)
{
    ParSet& tree = treeOf(owner);
    for (int32_t family : kEonItemFamilies) {
        if (find<PString>(tree, family + from) != nullptr) {
            const std::string text = textOf(tree, family + from);
            setTextOf(tree, family + to, text.c_str());
        } else {
            setNumber(tree, family + to, numberOf(tree, family + from));
        }
    }
}

void setEonItemPresent(ParameterOwner& owner, int n, bool present)
{
    ParSet& tree = treeOf(owner);
    setNumber(tree, PARAM_UECP_EonOn_S000 + n, present ? 1.0 : 0.0);
    for (int32_t family : kEonItemFamilies) presentAndTaken(tree, family + n, present);
}

// ---- codec destinations ----

void clearCodecDestination(ParameterOwner& owner, int, int n)
{
    ParSet& tree = treeOf(owner);
    setNumber(tree, familyMemberId(PARAM_CRVX_Enabled_0, n), 0);
    setTextOf(tree, familyMemberId(PARAM_CRVX_IP_0, n), "");
    setNumber(tree, familyMemberId(PARAM_CRVX_Port_0, n), 8854);
    if (n < kTtlDestinations) setNumber(tree, familyMemberId(PARAM_CRVX_MulticastTTL_0, n), 1);
    setNumber(tree, familyMemberId(PARAM_CRVX_Interface_0, n), 0);
    setNumber(tree, familyMemberId(PARAM_CRVX_RIST_0, n), 0);
    setNumber(tree, familyMemberId(PARAM_CRVX_Decoder_Port_RistMode_0, n), 21);
    setTextOf(tree, familyMemberId(PARAM_EncoderDecoder_RIST_AdvancedURL_0, n), kDefaultRistUrl);
    setTextOf(tree, familyMemberId(PARAM_CRVX_NAME_0, n), "");
    const PageSources* sources = sourcesOf(tree);
    if (sources != nullptr && sources->codec != nullptr) sources->codec->resetDestination(n);
}

void moveCodecDestination(ParameterOwner& owner, int from, int to)
{
    ParSet& tree = treeOf(owner);
    setNumber(tree, familyMemberId(PARAM_CRVX_Enabled_0, to),
              numberOf(tree, familyMemberId(PARAM_CRVX_Enabled_0, from)));
    const std::string address = textOf(tree, familyMemberId(PARAM_CRVX_IP_0, from));
    setTextOf(tree, familyMemberId(PARAM_CRVX_IP_0, to), address.c_str());
    setNumber(tree, familyMemberId(PARAM_CRVX_Port_0, to),
              numberOf(tree, familyMemberId(PARAM_CRVX_Port_0, from)));
    setNumber(tree, familyMemberId(PARAM_CRVX_Interface_0, to),
              numberOf(tree, familyMemberId(PARAM_CRVX_Interface_0, from)));
    setNumber(tree, familyMemberId(PARAM_CRVX_RIST_0, to),
              numberOf(tree, familyMemberId(PARAM_CRVX_RIST_0, from)));
    setNumber(tree, familyMemberId(PARAM_CRVX_Decoder_Port_RistMode_0, to),
              numberOf(tree, familyMemberId(PARAM_CRVX_Decoder_Port_RistMode_0, from)));
    const std::string url = textOf(tree, familyMemberId(PARAM_EncoderDecoder_RIST_AdvancedURL_0, from));
    setTextOf(tree, familyMemberId(PARAM_EncoderDecoder_RIST_AdvancedURL_0, to), url.c_str());
    const std::string name = textOf(tree, familyMemberId(PARAM_CRVX_NAME_0, from));
    setTextOf(tree, familyMemberId(PARAM_CRVX_NAME_0, to), name.c_str());
    if (from < kTtlDestinations && to < kTtlDestinations)
        setNumber(tree, familyMemberId(PARAM_CRVX_MulticastTTL_0, to),
                  numberOf(tree, familyMemberId(PARAM_CRVX_MulticastTTL_0, from)));
    else if (to < kTtlDestinations)
        setNumber(tree, familyMemberId(PARAM_CRVX_MulticastTTL_0, to), 1);
    const PageSources* sources = sourcesOf(tree);
    if (sources != nullptr && sources->codec != nullptr) sources->codec->copyDestination(from, to);
}

void setCodecDestinationPresent(ParameterOwner& owner, int n, bool present)
{
    ParSet& tree = treeOf(owner);
    for (int32_t family : kDestinationFamilies) {
        if (family == PARAM_CRVX_MulticastTTL_0 && n >= kTtlDestinations) continue;
        presentAndTaken(tree, family + n, present);
    }
}

bool codecDestinationDeletable(ParameterOwner& owner, int n)
{
    return numberOf(treeOf(owner), familyMemberId(PARAM_CRVX_Enabled_0, n)) == 0.0;
}

ListEntryCallbacks codecDestinationCallbacks()
{
    ListEntryCallbacks callbacks;
    callbacks.clearEntry = clearCodecDestination;
    callbacks.moveEntry = moveCodecDestination;
    callbacks.entryPresent = setCodecDestinationPresent;
    callbacks.mayDelete = codecDestinationDeletable;
    return callbacks;
}

}  // namespace velorin
