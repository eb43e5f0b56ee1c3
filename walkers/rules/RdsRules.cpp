// The walker rules of the RDS pages: the current data, the RDS settings, the
// UECP inputs and advanced data, the group sequence and alternative
// frequencies, EON and the UECP remote control.
#include "walkers/rules/SignalRuleKit.h"

namespace velorin {

using namespace signal_rules;

namespace {


// The programme item number: day x 2048 + hour x 64 + minute while it is
// on, -1 off; handed over once when any of its four controls changed.
void pinToGenerator(const RowContext& c)
{
    bool changed = false;
    for (int32_t id : {PARAM_FM_RDS_PIN_ON, PARAM_FM_RDS_PIN_DAY, PARAM_FM_RDS_PIN_HOUR, PARAM_FM_RDS_PIN_MINUTE}) {
        if (Parameter* p = c.parSet.parameterById(id)) changed = p->takeChangeFlag(kSummaryIndex) != 0 || changed;
    }
    RdsGenerator* generator = c.sources.rdsGenerator;
    if (!changed || generator == nullptr) return;
    const double day = valueOf(c, PARAM_FM_RDS_PIN_DAY);
    const double hour = valueOf(c, PARAM_FM_RDS_PIN_HOUR);
    const double minute = valueOf(c, PARAM_FM_RDS_PIN_MINUTE);
    const bool inRange = day >= 1.0 && day <= 31.0 && hour >= 0.0 && hour <= 23.0 && minute >= 0.0 && minute <= 59.0;
    const int32_t pin = valueOf(c, PARAM_FM_RDS_PIN_ON) != 0.0 && inRange
                            ? static_cast<int32_t>(day) * 2048 + static_cast<int32_t>(hour) * 64 +
                                  static_cast<int32_t>(minute)
                            : -1;
    generator->setPin(pin, false);
}
bool rowOn(const RowContext& c) { return parameterValue(c.parameter) != 0.0; }
const char* rowText(const RowContext& c)
{
    const auto* text = dynamic_cast<const PString*>(c.parameter);
    return text != nullptr && text->text() != nullptr ? text->text() : "";
}
void showText(const RowContext& c, const char* text)
{
    if (auto* p = dynamic_cast<PString*>(c.parameter))
        if (std::strcmp(p->text() != nullptr ? p->text() : "", text) != 0)
            p->setText(text);
}

// A text of the copy: its field (size characters and a terminator) and what
// follows a changed text.
struct RdsText {
    char* (*field)(RdsSettingsCopy&, int32_t index);
    int32_t size;
    void (*apply)(RdsGenerator&, RdsEncoder&, int32_t index, const char* text);
};

template <const RdsText& T>
void storeRdsText(const RowContext& c)
{
    RdsGenerator* g = generatorOf(c);
    RdsEncoder* e = encoderOf(c);
    if (g == nullptr || e == nullptr) return;
    char* field = T.field(g->settingsCopy(), c.index);
    if (field == nullptr) return;
    const char* text = rowText(c);
    if (std::strncmp(field, text, static_cast<size_t>(T.size)) == 0) return;
    std::memset(field, 0, static_cast<size_t>(T.size) + 1);
    std::strncpy(field, text, static_cast<size_t>(T.size));
    T.apply(*g, *e, c.index, field);
}

template <const RdsText& T>
void loadRdsText(const RowContext& c)
{
    if (RdsGenerator* g = generatorOf(c))
        if (char* field = T.field(g->settingsCopy(), c.index)) showText(c, field);
}

template <const RdsNumber& N>
constexpr WalkerRules rdsNumber(WalkerRules r)
{
    r.store = storeRdsNumber<N>;
    r.load = loadRdsNumber<N>;
    return r;
}

template <const RdsText& T>
constexpr WalkerRules rdsText(WalkerRules r)
{
    r.store = storeRdsText<T>;
    r.load = loadRdsText<T>;
    return r;
}
bool eonIndex(int32_t i) { return i >= 0 && i < kRdsEonItems; }

// Basic data.
constexpr RdsNumber kPi = {[](const RdsGenerator& g, int32_t) -> double { return g.getPi(); },
                           [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                               copyOf(g).pi = rowInt(c);
                               e.setPi(rowInt(c));
                           }};
constexpr RdsText kPsText = {[](RdsSettingsCopy& s, int32_t) -> char* { return s.psTemplate; }, kRdsCopyTemplateSize,
                             [](RdsGenerator&, RdsEncoder& e, int32_t, const char* t) { e.setTextTemplate(kRdsTextPs, t); }};
constexpr RdsNumber kLongPsOn = {[](const RdsGenerator& g, int32_t) -> double { return g.getLongPsEnabled(); },
                                 [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                                     copyOf(g).longPsOn = rowOn(c);
                                     e.setLongPsEnabled(rowOn(c));
                                 }};
constexpr RdsText kLongPsText = {[](RdsSettingsCopy& s, int32_t) -> char* { return s.longPsText; }, kRdsCopyLongPsSize,
                                 [](RdsGenerator&, RdsEncoder& e, int32_t, const char* t) { e.setLongPsText(kRdsLongPs, t); }};
// The input encoding of the three texts (the copy holds no field of its own).
constexpr RdsNumber kInputEncoding = {
    [](const RdsGenerator& g, int32_t) -> double { return const_cast<RdsGenerator&>(g).getInputEncoding(); },
    [](RdsGenerator&, RdsEncoder& e, int32_t, const RowContext& c) { e.setInputEncoding(rowInt(c)); }};
constexpr RdsNumber kRadioTextOn = {[](const RdsGenerator& g, int32_t) -> double { return g.getRadioTextEnabled(); },
                                    [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                                        copyOf(g).radioTextOn = rowOn(c);
                                        e.setRadioTextEnabled(rowOn(c));
                                    }};
constexpr RdsText kRadioText = {[](RdsSettingsCopy& s, int32_t) -> char* { return s.radioTextTemplate; },
                                kRdsCopyTemplateSize, [](RdsGenerator&, RdsEncoder& e, int32_t, const char* t) {
                                    e.setTextTemplate(kRdsTextRadioText, t);
                                }};
constexpr RdsNumber kDynamicPty = {[](const RdsGenerator& g, int32_t) -> double { return g.getDynamicPty(); },
                                   [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                                       copyOf(g).dynamicPty = rowOn(c);
                                       e.setDynamicPty(rowOn(c));
                                   }};
constexpr RdsNumber kPtynOn = {[](const RdsGenerator& g, int32_t) -> double { return g.getPtynEnabled(); },
                               [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                                   copyOf(g).ptynOn = rowOn(c);
                                   e.setPtynEnabled(rowOn(c));
                               }};
constexpr RdsText kPtynText = {[](RdsSettingsCopy& s, int32_t) -> char* { return s.ptynTemplate; }, kRdsCopyTemplateSize,
                               [](RdsGenerator&, RdsEncoder& e, int32_t, const char* t) { e.setTextTemplate(kRdsTextPtyn, t); }};

// Traffic: TA goes out only with TP; a change of TP applies TA at once.
void applyTa(RdsGenerator& g, RdsEncoder& e, const RowContext& c)
{
    const bool ta = valueOf(c, PARAM_FM_RDS_TA) != 0.0 && copyOf(g).tp != 0;
    copyOf(g).ta = ta;
    e.setTa(ta);
}
constexpr RdsNumber kTp = {[](const RdsGenerator& g, int32_t) -> double { return g.getTp(); },
                           [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                               copyOf(g).tp = rowOn(c);
                               e.setTp(rowOn(c));
                               applyTa(g, e, c);
                           }};
// The TA row compares the effective TA (the value and TP) with the copy.
void storeTa(const RowContext& c)
{
    RdsGenerator* g = generatorOf(c);
    RdsEncoder* e = encoderOf(c);
    if (g == nullptr || e == nullptr) return;
    if ((rowOn(c) && copyOf(*g).tp != 0) != g->getTa()) applyTa(*g, *e, c);
}
constexpr RdsNumber kTaTimeoutOn = {[](const RdsGenerator& g, int32_t) -> double { return g.getTaTimeoutEnabled(); },
                                    [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                                        copyOf(g).taTimeoutOn = rowOn(c);
                                        e.setTaTimeoutEnabled(rowOn(c));
                                    }};
// Compared as floats.
void storeTaTimeout(const RowContext& c)
{
    RdsGenerator* g = generatorOf(c);
    RdsEncoder* e = encoderOf(c);
    if (g == nullptr || e == nullptr) return;
    const auto seconds = static_cast<float>(parameterValue(c.parameter));
    if (seconds == g->getTaTimeout()) return;
    copyOf(*g).taTimeout = seconds;
    e->setTaTimeout(seconds);
}
void loadTaTimeout(const RowContext& c)
{
    if (RdsGenerator* g = generatorOf(c)) setParameterValue(c.parameter, g->getTaTimeout());
}

// Metadata.
constexpr RdsNumber kMusic = {[](const RdsGenerator& g, int32_t) -> double { return g.getMusic(); },
                              [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                                  copyOf(g).music = rowOn(c);
                                  e.setMusic(rowOn(c));
                              }};
constexpr RdsNumber kArtificialHead = {[](const RdsGenerator& g, int32_t) -> double { return g.getArtificialHead(); },
                                       [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                                           copyOf(g).artificialHead = rowOn(c);
                                           e.setArtificialHead(rowOn(c));
                                       }};
constexpr RdsNumber kCompressed = {[](const RdsGenerator& g, int32_t) -> double { return g.getCompressed(); },
                                   [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                                       copyOf(g).compressed = rowOn(c);
                                       e.setCompressed(rowOn(c));
                                   }};
constexpr RdsNumber kClockTimeOn = {[](const RdsGenerator& g, int32_t) -> double { return g.getClockTimeEnabled(); },
                                    [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                                        copyOf(g).clockTimeOn = rowOn(c);
                                        e.setClockTimeEnabled(rowOn(c));
                                    }};

// Slow labelling: the switch and the value read by id; handed over when a
// client changed either (variant 0 ECC, 3 language, 7 EWS).
template <int32_t SwitchId, int32_t ValueId, int32_t Variant>
void slowLabelToGenerator(const RowContext& c)
{
    bool changed = false;
    for (int32_t id : {SwitchId, ValueId})
        if (Parameter* p = c.parSet.parameterById(id)) changed = p->takeChangeFlag(kSummaryIndex) != 0 || changed;
    RdsGenerator* g = generatorOf(c);
    if (!changed || g == nullptr) return;
    const int32_t code = valueOf(c, SwitchId) != 0.0 ? static_cast<int32_t>(std::lround(valueOf(c, ValueId))) : -1;
    g->setSlowLabel(Variant, code);
}

// Group sequences.
constexpr RdsNumber kGroupSequenceOn = {
    [](const RdsGenerator& g, int32_t) -> double { return g.getGroupSequenceEnabled(); },
    [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
        copyOf(g).groupSequenceOn = rowOn(c);
        e.setGroupSequenceEnabled(rowOn(c));
    }};
constexpr RdsText kGroupSequence = {[](RdsSettingsCopy& s, int32_t) -> char* { return s.groupSequence; },
                                    kRdsCopySequenceSize,
                                    [](RdsGenerator& g, RdsEncoder&, int32_t, const char*) { g.applyGroupSequence(); }};
constexpr RdsText kExtendedGroupSequence = {
    [](RdsSettingsCopy& s, int32_t) -> char* { return s.extendedGroupSequence; }, kRdsCopySequenceSize,
    [](RdsGenerator& g, RdsEncoder&, int32_t, const char*) { g.applyExtendedGroupSequence(); }};
constexpr RdsNumber kAfMethod = {[](const RdsGenerator& g, int32_t) -> double { return g.getAfMethod(); },
                                 [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                                     copyOf(g).afMethod = rowInt(c);
                                     e.setAfMethod(rowInt(c));
                                 }};
constexpr RdsNumber kAfBTuning = {[](const RdsGenerator& g, int32_t) -> double { return g.getAfBTuningFrequency(); },
                                  [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                                      copyOf(g).afBTuning = rowInt(c);
                                      e.setAfBTuningFrequency(rowInt(c));
                                  }};
// The method B flags go over on every pass; the code is the member's
// distance from the family's first id.
template <int32_t List, int32_t FirstId>
void storeAfBFlag(const RowContext& c)
{
    if (RdsGenerator* g = generatorOf(c)) g->setAfBFlag(List, c.parameter->id - FirstId, rowOn(c), false);
}
template <int32_t List, int32_t FirstId>
void loadAfBFlag(const RowContext& c)
{
    if (RdsGenerator* g = generatorOf(c)) setParameterValue(c.parameter, g->getAfBFlag(List, c.parameter->id - FirstId));
}
template <int32_t List, int32_t FirstId>
constexpr WalkerRules afBFlags(WalkerRules r)
{
    r.store = storeAfBFlag<List, FirstId>;
    r.load = loadAfBFlag<List, FirstId>;
    return r;
}
// The multiple lists: list k (the loop index), part 0 the tuning
// frequency, 1 same programme, 2 regional.
template <int32_t Part>
void storeAfBMultiple(const RowContext& c)
{
    RdsGenerator* g = generatorOf(c);
    if (g == nullptr || c.index < 0 || c.index >= 5) return;
    char stored[kRdsCopyAfBListSize + 1];
    g->getAfBMultipleList(c.index, Part, stored);
    if (std::strncmp(stored, rowText(c), kRdsCopyAfBListSize) != 0) g->setAfBMultipleList(c.index, Part, rowText(c));
}
template <int32_t Part>
void loadAfBMultiple(const RowContext& c)
{
    RdsGenerator* g = generatorOf(c);
    if (g == nullptr || c.index < 0 || c.index >= 5) return;
    char stored[kRdsCopyAfBListSize + 1];
    g->getAfBMultipleList(c.index, Part, stored);
    showText(c, stored);
}
template <int32_t Part>
constexpr WalkerRules afBMultiple(WalkerRules r)
{
    r.store = storeAfBMultiple<Part>;
    r.load = loadAfBMultiple<Part>;
    return r;
}

// Enhanced Other Networks: the switches, and per item (the loop index) its
// values through its PSN mapping (source 0).
constexpr RdsNumber kEonOn = {[](const RdsGenerator& g, int32_t) -> double { return g.getEonEnabled(); },
                              [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                                  copyOf(g).eonOn = rowOn(c);
                                  e.setEonEnabled(rowOn(c));
                              }};
constexpr RdsNumber kEonFilterPsn = {[](const RdsGenerator& g, int32_t) -> double { return g.getEonFilterPsn(); },
                                     [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                                         copyOf(g).eonFilterPsn = rowOn(c);
                                         e.setEonFilterPsn(rowOn(c));
                                     }};
constexpr RdsNumber kEonItemOn = {[](const RdsGenerator& g, int32_t i) -> double { return g.getEonItemEnabled(i); },
                                  [](RdsGenerator& g, RdsEncoder& e, int32_t i, const RowContext& c) {
                                      if (!eonIndex(i)) return;
                                      copyOf(g).eon[i].enabled = rowOn(c);
                                      e.setEonItemEnabled(i, rowOn(c));
                                  }};
constexpr RdsNumber kEonItemPsn = {[](const RdsGenerator& g, int32_t i) -> double { return g.getEonItemPsn(i); },
                                   [](RdsGenerator& g, RdsEncoder&, int32_t i, const RowContext& c) {
                                       if (eonIndex(i)) g.moveEonItemPsn(i, rowInt(c));
                                   }};
// An item without a PI or a PTY (-1 in the copy) shows 0.
constexpr RdsNumber kEonItemPi = {[](const RdsGenerator& g, int32_t i) -> double { return std::max(g.getEonItemPi(i), 0); },
                                  [](RdsGenerator& g, RdsEncoder& e, int32_t i, const RowContext& c) {
                                      if (!eonIndex(i)) return;
                                      copyOf(g).eon[i].pi = rowInt(c);
                                      e.setEonItemPi(0, i, rowInt(c));
                                  }};
constexpr RdsText kEonItemPs = {[](RdsSettingsCopy& s, int32_t i) -> char* { return eonIndex(i) ? s.eon[i].ps : nullptr; },
                                8, [](RdsGenerator&, RdsEncoder& e, int32_t i, const char* t) { e.setEonItemPs(0, i, t); }};
constexpr RdsNumber kEonItemPty = {[](const RdsGenerator& g, int32_t i) -> double { return std::max(g.getEonItemPty(i), 0); },
                                   [](RdsGenerator& g, RdsEncoder& e, int32_t i, const RowContext& c) {
                                       if (!eonIndex(i)) return;
                                       copyOf(g).eon[i].pty = rowInt(c);
                                       e.setEonItemPty(0, i, rowInt(c));
                                   }};
// The item's PIN is withheld while its switch is off.
constexpr RdsNumber kEonItemPinOn = {[](const RdsGenerator& g, int32_t i) -> double { return g.getEonItemPinEnabled(i); },
                                     [](RdsGenerator& g, RdsEncoder& e, int32_t i, const RowContext& c) {
                                         if (!eonIndex(i)) return;
                                         copyOf(g).eon[i].pinOn = rowOn(c);
                                         e.setEonItemPinEnabled(i, rowOn(c));
                                     }};
constexpr RdsNumber kEonItemPin = {[](const RdsGenerator& g, int32_t i) -> double { return g.getEonItemPin(i); },
                                   [](RdsGenerator& g, RdsEncoder& e, int32_t i, const RowContext& c) {
                                       if (!eonIndex(i)) return;
                                       copyOf(g).eon[i].pin = rowInt(c);
                                       e.setEonItemPin(0, i, rowInt(c));
                                   }};
constexpr RdsNumber kEonItemTp = {[](const RdsGenerator& g, int32_t i) -> double { return g.getEonItemTp(i); },
                                  [](RdsGenerator& g, RdsEncoder& e, int32_t i, const RowContext& c) {
                                      if (!eonIndex(i)) return;
                                      copyOf(g).eon[i].tp = rowOn(c);
                                      e.setEonItemTp(0, i, rowOn(c));
                                  }};
constexpr RdsNumber kEonItemTa = {[](const RdsGenerator& g, int32_t i) -> double { return g.getEonItemTa(i); },
                                  [](RdsGenerator& g, RdsEncoder& e, int32_t i, const RowContext& c) {
                                      if (!eonIndex(i)) return;
                                      copyOf(g).eon[i].ta = rowOn(c);
                                      e.setEonItemTa(0, i, rowOn(c));
                                  }};
constexpr RdsNumber kEonItemLinkageOn = {
    [](const RdsGenerator& g, int32_t i) -> double { return g.getEonItemLinkageEnabled(i); },
    [](RdsGenerator& g, RdsEncoder& e, int32_t i, const RowContext& c) {
        if (!eonIndex(i)) return;
        copyOf(g).eon[i].linkageOn = rowOn(c);
        e.setEonItemLinkageEnabled(0, i, rowOn(c));
    }};
constexpr RdsNumber kEonItemLinkage = {[](const RdsGenerator& g, int32_t i) -> double { return g.getEonItemLinkage(i); },
                                       [](RdsGenerator& g, RdsEncoder& e, int32_t i, const RowContext& c) {
                                           if (!eonIndex(i)) return;
                                           copyOf(g).eon[i].linkage = rowInt(c);
                                           e.setEonItemLinkage(0, i, rowInt(c));
                                       }};
constexpr RdsText kEonItemAf = {[](RdsSettingsCopy& s, int32_t i) -> char* { return eonIndex(i) ? s.eon[i].af : nullptr; },
                                kRdsCopyEonAfSize,
                                [](RdsGenerator& g, RdsEncoder&, int32_t i, const char*) { g.applyEonAf(i); }};
constexpr RdsNumber kEonItem14bBurst = {
    [](const RdsGenerator& g, int32_t i) -> double { return g.getEonItem14bBurst(i); },
    [](RdsGenerator& g, RdsEncoder& e, int32_t i, const RowContext& c) {
        if (!eonIndex(i)) return;
        copyOf(g).eon[i].burst14b = rowOn(c);
        e.setEonItem14bBurst(0, i, rowOn(c));
    }};
bool multipleListsActive(const RowContext& c) { return afMethod(c) == 2.0; }
bool radioTextShown(const RowContext& c) { return rdsOn(c) && on(c, PARAM_FM_RDS_RadioTextEnabled); }

// UECP input i (the loop index): its switch and its mode (0 "UECP").
constexpr int32_t kUecpInputs = 4;
// The packet counters of inputs 2 and 3 have no names of their own.
constexpr int32_t kUecpCountUnnamed = 11421;
constexpr int32_t kUecpEnable[kUecpInputs] = {PARAM_UECP_Enable, PARAM_UECP_Enable_1, PARAM_UECP_Enable_2,
                                              PARAM_UECP_Enable_3};
constexpr int32_t kUecpMode[kUecpInputs] = {PARAM_UECP_Mode, PARAM_UECP_Mode_1, PARAM_UECP_Mode_2,
                                            PARAM_UECP_Mode_3};
bool uecpInput(const RowContext& c, int32_t i) { return i >= 0 && i < kUecpInputs && on(c, kUecpEnable[i]); }
bool uecpInputOfRow(const RowContext& c) { return uecpInput(c, c.index); }
bool anyUecpInput(const RowContext& c)
{
    for (int32_t i = 0; i < kUecpInputs; ++i)
        if (uecpInput(c, i)) return true;
    return false;
}
bool uecpProtocol(const RowContext& c)
{
    for (int32_t i = 0; i < kUecpInputs; ++i)
        if (uecpInput(c, i) && valueOf(c, kUecpMode[i]) == 0.0) return true;
    return false;
}
bool uecpSpecific(const RowContext& c) { return on(c, PARAM_UECP_Specific); }
bool eonPsnFilter(const RowContext& c) { return on(c, PARAM_UECP_EonPsnSelection_on) && uecpProtocol(c); }

// EON in use: the setting the generator takes its EON switch from.
bool eonEnabled(const RowContext& c) { return valueOf(c, PARAM_UECP_EonPsnSelection_on) != 0.0; }
bool eonItemSwitch(const RowContext& c) { return eonEnabled(c) && rdsOn(c); }

// EON item k (the loop index).
bool eonItem(const RowContext& c) { return on(c, familyMemberId(PARAM_UECP_EonOn_S000, c.index)); }
bool eonPin(const RowContext& c) { return eonItem(c) && on(c, familyMemberId(PARAM_PSN_SendPIN_S000, c.index)); }
bool eonLink(const RowContext& c) { return eonItem(c) && on(c, familyMemberId(PARAM_PSN_SendLinkage_S000, c.index)); }

constexpr int32_t kEonItems = 9;
constexpr WalkerRules eonRow(int32_t first, VisibilityRule rule) { return shownWhen(first, rule, kEonItems); }

constexpr WalkerRules withStore(WalkerRules r, StoreRule store, LoadRule load)
{
    r.store = store;
    r.load = load;
    return r;
}

constexpr WalkerRules kRules[] = {

    // Current RDS data: what is sent now
    shownWhen(OUTPUT_FM_RDS_PI, rdsOn),
    shownWhen(OUTPUT_FM_RDS_PS, rdsOn),
    shownWhen(OUTPUT_FM_RDS_RT, radioTextShown),
    shownWhen(OUTPUT_FM_RDS_CLOCKTIME, rdsOn),
    // RDS data
    shownWhen(ID_OPEN_FMRDS, fmOn),
    shownWhen(ID_OPEN_FMRDS_VISIBLE, rdsOn),
    rdsNumber<kPi>(shownWhen(PARAM_FM_RDS_PI, rdsOn)),
    rdsText<kPsText>(shownWhen(NOSAVEPARAM_RdsPS, rdsOn)),
    rdsNumber<kLongPsOn>(shownWhen(PARAM_FM_RDS_LongPSEnabled, rdsOn)),
    rdsText<kLongPsText>(shownWhen(PARAM_RdsLongPS, rdsOn)),
    rdsNumber<kInputEncoding>(shownWhen(PARAM_FM_RDS_DecodeLatin, rdsOn)),
    rdsNumber<kRadioTextOn>(shownWhen(PARAM_FM_RDS_RadioTextEnabled, rdsOn)),
    rdsText<kRadioText>(shownWhen(NOSAVEPARAM_RdsRadioText, whileOn<PARAM_FM_RDS_RadioTextEnabled>)),
    rdsNumber<kDynamicPty>(shownWhen(PARAM_FM_RDS_DynamicPTY, rdsOn)),
    rdsNumber<kPtynOn>(shownWhen(PARAM_FM_RDS_PTYNEnabled, rdsOn)),
    rdsText<kPtynText>(shownWhen(NOSAVEPARAM_RdsPtynText, whileOn<PARAM_FM_RDS_PTYNEnabled>)),
    shownWhen(ID_OPEN_FMRDS_TRAFFIC, rdsOn),
    rdsNumber<kTp>(shownWhen(PARAM_FM_RDS_TP, rdsOn)),
    withStore(shownWhen(PARAM_FM_RDS_TA, whileOn<PARAM_FM_RDS_TP>), storeTa, nullptr),
    rdsNumber<kTaTimeoutOn>(shownWhen(PARAM_FM_RDS_TA_TIMEOUT_ON, whileOn<PARAM_FM_RDS_TP>)),
    withStore(shownWhen(PARAM_FM_RDS_TA_TIMEOUT_VALUE, whileOn<PARAM_FM_RDS_TA_TIMEOUT_ON>), storeTaTimeout, loadTaTimeout),
    {.id = PARAM_FM_RDS_TA_DISPLAY, .load = builderValue<1>, .visibility = neverActive},
    shownWhen(ID_OPEN_FMRDS_METADATA, rdsOn),
    rdsNumber<kMusic>(shownWhen(PARAM_FM_RDS_Music, rdsOn)),
    rdsNumber<kArtificialHead>(shownWhen(PARAM_FM_RDS_ArtificialHead, rdsOn)),
    rdsNumber<kCompressed>(shownWhen(PARAM_FM_RDS_Compressed, rdsOn)),
    rdsNumber<kClockTimeOn>(shownWhen(PARAM_FM_RDS_ClockTimeEnabled, rdsOn)),
    // UECP inputs and advanced data
    shownWhen(NOSAVEPARAM_UECP_CONNECTED, uecpInputOfRow),
    shownWhen(NOSAVEPARAM_UECP_CONNECTED_1, uecpInputOfRow, kUecpInputs - 1),
    shownWhen(ID_OPEN_UECP_MORE_PORTS, anyUecpInput),
    shownWhen(ID_OPEN_UECP_MORE_PORTS_1, anyUecpInput),
    shownWhen(ID_OPEN_UECP_MORE_PORTS_2, anyUecpInput),
    shownWhen(ID_OPEN_UECP_MORE_PORTS_3, anyUecpInput),
    shownWhen(PARAM_FM_RDS_ECC_ON, rdsOn),
    withAction(shownWhen(PARAM_FM_RDS_ECC, whileOn<PARAM_FM_RDS_ECC_ON>),
               slowLabelToGenerator<PARAM_FM_RDS_ECC_ON, PARAM_FM_RDS_ECC, 0>, kAllWalkers),
    shownWhen(PARAM_FM_RDS_LAN_ON, rdsOn),
    withAction(shownWhen(PARAM_FM_RDS_LAN, whileOn<PARAM_FM_RDS_LAN_ON>),
               slowLabelToGenerator<PARAM_FM_RDS_LAN_ON, PARAM_FM_RDS_LAN, 3>, kAllWalkers),
    shownWhen(ID_OPEN_FMRDS_METADATA_ADVANCED, rdsOn),
    shownWhen(PARAM_FM_RDS_EWS_ON, rdsOn),
    withAction(shownWhen(PARAM_FM_RDS_EWS, whileOn<PARAM_FM_RDS_EWS_ON>),
               slowLabelToGenerator<PARAM_FM_RDS_EWS_ON, PARAM_FM_RDS_EWS, 7>, kAllWalkers),
    shownWhen(PARAM_FM_RDS_PIN_ON, rdsOn),
    shownWhen(PARAM_FM_RDS_PIN_DAY, whileOn<PARAM_FM_RDS_PIN_ON>),
    shownWhen(PARAM_FM_RDS_PIN_HOUR, whileOn<PARAM_FM_RDS_PIN_ON>),
    withAction(shownWhen(PARAM_FM_RDS_PIN_MINUTE, whileOn<PARAM_FM_RDS_PIN_ON>), pinToGenerator, kAllWalkers),
    // Group sequence and alternative frequencies
    shownWhen(ID_OPEN_FMRDS_PACKET_ORDER, rdsOn),
    rdsNumber<kGroupSequenceOn>(shownWhen(PARAM_FM_RDS_GS_ON, rdsOn)),
    rdsText<kGroupSequence>(shownWhen(PARAM_FM_RDS_GS, whileOn<PARAM_FM_RDS_GS_ON>)),
    rdsText<kExtendedGroupSequence>(shownWhen(PARAM_FM_RDS_EXGS, whileOn<PARAM_FM_RDS_GS_ON>)),
    shownWhen(ID_OPEN_RDS_AF_AB, rdsOn),
    rdsNumber<kAfMethod>(shownWhen(PARAM_FM_RDS_AFAB, rdsOn)),
    shownWhen(ID_OPEN_RDS_AF_A_FREQS, rdsAndMethod<0>),
    shownWhen(ID_OPEN_RDS_AF_B_MYFREQ, rdsAndMethod<1>),
    rdsNumber<kAfBTuning>(shownWhen(PARAM_FM_RDS_AFB_TUNINGFREQ, rdsAndMethod<1>)),
    shownWhen(ID_OPEN_RDS_AF_B_SAME, rdsAndMethod<1>),
    afBFlags<0, PARAM_RDS_AFB_SAME_875>(shownWhen(PARAM_RDS_AFB_SAME_875, rdsAndMethod<1>, kAfCodes)),
    shownWhen(ID_OPEN_RDS_AF_B_LOCAL, rdsAndMethod<1>),
    afBFlags<1, PARAM_RDS_AFB_LOCAL_875>(shownWhen(PARAM_RDS_AFB_LOCAL_875, rdsAndMethod<1>, kAfCodes)),
    shownWhen(ID_OPEN_RDS_AF_B_MULTIPLE, rdsAndMethod<2>),
    afBMultiple<0>(shownAndGreyed(NOSAVEPARAM_Rds_AFBMULTIPLE_STRING_MAIN_0, rdsAndMethod<2>, multipleListsActive, 5)),
    afBMultiple<1>(shownAndGreyed(NOSAVEPARAM_Rds_AFBMULTIPLE_STRING_SAME_0, rdsAndMethod<2>, multipleListsActive, 5)),
    afBMultiple<2>(shownAndGreyed(NOSAVEPARAM_Rds_AFBMULTIPLE_STRING_REGIONAL_0, rdsAndMethod<2>, multipleListsActive, 5)),
    // EON
    shownWhen(ID_OPEN_UECP_EONPSNSELECT, rdsOn),
    rdsNumber<kEonOn>(shownWhen(PARAM_UECP_EonPsnSelection_on, rdsOn)),
    rdsNumber<kEonFilterPsn>(shownWhen(PARAM_UECP_EonFilterOnPSN, eonPsnFilter)),
    shownWhen(ID_OPEN_EON, rdsOn),
    shownWhen(PARAM_LISTMANAGER_EON, eonEnabled),
    rdsNumber<kEonItemOn>(eonRow(PARAM_UECP_EonOn_S000, eonItemSwitch)),
    rdsNumber<kEonItemPsn>(eonRow(PARAM_UECP_EonPsnSelection_S000, whileOn<PARAM_UECP_EonFilterOnPSN>)),
    rdsNumber<kEonItemPi>(eonRow(PARAM_UECP_EonPsnPi_S000, eonItem)),
    rdsText<kEonItemPs>(eonRow(PARAM_UECP_EonPsnPs_S000, eonItem)),
    rdsNumber<kEonItemPty>(eonRow(PARAM_UECP_EonPsnPty_S000, eonItem)),
    rdsNumber<kEonItemPinOn>(eonRow(PARAM_PSN_SendPIN_S000, eonItem)),
    rdsNumber<kEonItemPin>(eonRow(PARAM_UECP_EonPsnPin_S000, eonPin)),
    rdsNumber<kEonItemTp>(eonRow(PARAM_UECP_EonPsnTp_S000, eonItem)),
    rdsNumber<kEonItemTa>(eonRow(PARAM_UECP_EonPsnTa_S000, eonItem)),
    rdsNumber<kEonItemLinkageOn>(eonRow(PARAM_PSN_SendLinkage_S000, eonItem)),
    rdsNumber<kEonItemLinkage>(eonRow(PARAM_UECP_EonPsnLink_S000, eonLink)),
    rdsText<kEonItemAf>(eonRow(PARAM_UECP_EonPsnAf_S000, eonItem)),
    rdsNumber<kEonItem14bBurst>(eonRow(PARAM_PSN_SendBurst14B_S000, eonItem)),
    // UECP remote control
    shownWhen(ID_OPEN_GLOBAL_RDS_REMOTE_MONITOR, rdsOn),
    shownWhen(ID_OPEN_UECP, rdsOn),
    shownWhen(PARAM_UECP_Enable, rdsOn),
    shownWhen(PARAM_UECP_Enable_1, rdsOn, kUecpInputs - 1),
    shownWhen(PARAM_UECP_Mode, uecpInputOfRow),
    shownWhen(PARAM_UECP_Mode_1, uecpInputOfRow, kUecpInputs - 1),
    shownWhen(PARAM_UECP_TCPUDP, uecpInputOfRow),
    shownWhen(PARAM_UECP_TCPUDP_1, uecpInputOfRow, kUecpInputs - 1),
    shownWhen(PARAM_UECP_Port, uecpInputOfRow),
    shownWhen(PARAM_UECP_Port_1, uecpInputOfRow, kUecpInputs - 1),
    shownWhen(PARAM_UECP_HackProtection_0, uecpInputOfRow, kUecpInputs),
    shownWhen(NOSAVEPARAM_UECP_COUNT, uecpInputOfRow),
    shownWhen(NOSAVEPARAM_UECP_COUNT_1, uecpInputOfRow),
    shownWhen(kUecpCountUnnamed, uecpInputOfRow, kUecpInputs - 2),
    shownWhen(ID_OPEN_UECP_DORAZOD, rdsOn),
    shownWhen(PARAM_dorazod_block_access_to_slow_labeling_groups, uecpProtocol),
    shownWhen(ID_OPEN_UECP_SPECIFIC, rdsOn),
    shownWhen(PARAM_UECP_Specific, uecpProtocol),
    shownWhen(PARAM_UECP_SFilter0, uecpSpecific),
    shownWhen(PARAM_UECP_SiteAddress, whileOn<PARAM_UECP_SFilter0>),
    shownAndGreyed(PARAM_UECP_SFilter1, uecpSpecific, siteFilterActive<1>),
    shownAndGreyed(PARAM_UECP_SFilter2, uecpSpecific, siteFilterActive<2>),
    shownAndGreyed(PARAM_UECP_SFilter3, uecpSpecific, siteFilterActive<3>),
    shownAndGreyed(PARAM_UECP_SiteAddress1, whileOn<PARAM_UECP_SFilter1>, siteFilterActive<1>),
    shownAndGreyed(PARAM_UECP_SiteAddress2, whileOn<PARAM_UECP_SFilter2>, siteFilterActive<2>),
    shownAndGreyed(PARAM_UECP_SiteAddress3, whileOn<PARAM_UECP_SFilter3>, siteFilterActive<3>),
    shownWhen(PARAM_UECP_EFilter0, uecpSpecific),
    shownWhen(PARAM_UECP_EncoderAddress, whileOn<PARAM_UECP_EFilter0>),
    shownAndGreyed(PARAM_UECP_EFilter1, uecpSpecific, encoderFilterActive<1>),
    shownAndGreyed(PARAM_UECP_EFilter2, uecpSpecific, encoderFilterActive<2>),
    shownAndGreyed(PARAM_UECP_EFilter3, uecpSpecific, encoderFilterActive<3>),
    shownAndGreyed(PARAM_UECP_EncoderAddress1, whileOn<PARAM_UECP_EFilter1>, encoderFilterActive<1>),
    shownAndGreyed(PARAM_UECP_EncoderAddress2, whileOn<PARAM_UECP_EFilter2>, encoderFilterActive<2>),
    shownAndGreyed(PARAM_UECP_EncoderAddress3, whileOn<PARAM_UECP_EFilter3>, encoderFilterActive<3>),
    shownWhen(PARAM_UECP_DSN, uecpSpecific),
    shownWhen(PARAM_UECP_PSN, uecpSpecific),
    shownWhen(ID_OPEN_UECP_ERROR, rdsOn),
    shownWhen(PARAM_UECP_UseStandardRdsSettingsWhenClosed, whileOn<PARAM_UECP_Enable>),
    shownWhen(ID_OPEN_RDS_GROUPCOUNT_A, rdsOn),
};

}  // namespace


WalkerRuleTable rdsWalkerRules()
{
    return walkerRuleTable(kRules);
}

}  // namespace velorin
