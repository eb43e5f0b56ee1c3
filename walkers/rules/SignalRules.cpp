// The signal pages and the current RDS data page: what is shown follows the
// signal chain (the FM pages need FM on, the stereo and RDS settings their
// encoders, the RF bandwidth limiter and composite clipping the loudness
// processing and the stereo encoder, the AM pages AM instead of FM), and the
// RDS data rows follow the RDS encoder, the AF method and the UECP inputs.
// A switch read by id at its row has its byte from this pass when it comes
// earlier in the walk, from the previous pass when it comes later.
#include "chain/HearSettings.h"
#include "chain/ProcessorSettings.h"
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fm/RdsEncoder.h"
#include "fm/RdsGenerator.h"
#include "pages/AudioPageRules.h"
#include "pages/PageRules.h"
#include "params/PString.h"
#include "walkers/ParameterWalkers.h"

namespace velorin {

namespace {

bool on(const RowContext& c, int32_t id) { return enabledAndOn(c, id); }

// ---- the RDS generator ----

constexpr int32_t kNoRds2Logo = 255;

// The RDS2 logo the generator sends: the chosen type while RDS2 is on, none
// otherwise. The encoder keeps its own copy of the file name.
void rds2LogoToGenerator(const RowContext& c)
{
    RdsGenerator* generator = c.sources.rdsGenerator;
    const auto* file = dynamic_cast<const PString*>(c.parameter);
    if (generator == nullptr || file == nullptr) return;
    const int32_t type = valueOf(c, PARAM_FM_Rds2Encoder) != 0.0
                             ? static_cast<int32_t>(valueOf(c, PARAM_FM_Rds2LogoType))
                             : kNoRds2Logo;
    generator->setRds2Logo(type, file->text());
}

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

constexpr WalkerRules withAction(WalkerRules r, RowAction action, uint8_t walkers)
{
    r.derive = action;
    r.deriveWalkers = walkers;
    return r;
}

constexpr uint8_t kLoadVisibilityGreying =
    walkerBit(Walker::Load) | walkerBit(Walker::Visibility) | walkerBit(Walker::Greying);

bool shown(const RowContext& c, int32_t id)
{
    const Parameter* p = c.parSet.parameterById(id);
    return p != nullptr && p->enabled != 0;
}

template <int32_t Id>
bool whileShownAndOff(const RowContext& c)
{
    return shown(c, Id) && valueOf(c, Id) == 0.0;
}

bool loudnessOn(const RowContext& c) { return on(c, PARAM_LoudnessOn); }
bool hardLimitOn(const RowContext& c) { return on(c, PARAM_HardLimit); }
bool fmOn(const RowContext& c) { return on(c, PARAM_FM_Enabled); }
bool amOn(const RowContext& c) { return on(c, PARAM_AM_Enabled); }
bool stereoOn(const RowContext& c) { return on(c, PARAM_FM_StereoEncoder); }
bool rdsOn(const RowContext& c) { return on(c, PARAM_FM_RdsEncoder); }
bool rds2On(const RowContext& c) { return on(c, PARAM_FM_Rds2Encoder); }
bool stereoOrRds(const RowContext& c) { return stereoOn(c) || rdsOn(c); }
// The instance offers the FM and AM transmitter outputs at all.
bool transmitterOutput(const RowContext& c) { return c.conditions.fmMode != 0; }
bool codecPresent(const RowContext& c) { return c.conditions.codecOutput != 0; }
bool codecEnabled(const RowContext& c) { return codecPresent(c) && on(c, PARAM_CRVX_Encoder_Enabled); }
bool hearAndDifference(const RowContext& c) { return valueOf(c, PARAM_GUI_enable_hear_and_difference) != 0.0; }
bool legacy(const RowContext& c)
{
    return shown(c, PARAM_bass_clipping_delay_legacy_mode) && valueOf(c, PARAM_bass_clipping_delay_legacy_mode) != 0.0;
}
bool maskOn(const RowContext& c) { return on(c, PARAM_clipper_zezararoze); }
bool compositeOn(const RowContext& c) { return on(c, PARAM_composite_clipper_on); }
bool cpuLimited(const RowContext& c)
{
    return shown(c, PARAM_block_heavy_processing) && valueOf(c, PARAM_block_heavy_processing) > 3.0;
}
// The chain writes the composite signal only when forced to by the switch
// (no output of this program generates it otherwise).
bool compositeGenerated(const RowContext& c) { return on(c, PARAM_always_encode_for_high_sample_rate); }
bool mirrorMode(const RowContext& c) { return on(c, PARAM_new_clip_method_mirror_orvo) || !legacy(c); }
bool brillianceOn(const RowContext& c) { return on(c, PARAM_AMBRIGHTNESS_on); }
bool asymmetryOn(const RowContext& c) { return on(c, PARAM_AM_AsymmetryEnabled); }

// A switch that is either hidden or off.
template <int32_t Id>
bool hiddenOrOff(const RowContext& c)
{
    return !shown(c, Id) || valueOf(c, Id) == 0.0;
}

// ---- FM signal ----

bool fmSpikeProtection(const RowContext& c)
{
    const bool fmAtStart = fmOn(c) || amOn(c);
    return fmAtStart && !stereoOrRds(c) && (loudnessOn(c) || hardLimitOn(c));
}
bool fmAndLoudness(const RowContext& c) { return fmOn(c) && loudnessOn(c); }
bool multipathDifference(const RowContext& c) { return on(c, PARAM_MultipathStereo_on) && hearAndDifference(c); }
bool preemphasisTime(const RowContext& c) { return fmOn(c) && on(c, PARAM_FM_PreemphasisEnabled); }
bool preemphasizeOutput(const RowContext& c)
{
    const bool usable = shown(c, PARAM_FM_PreemphasisTime) && valueOf(c, PARAM_FM_PreemphasisTime) != -1.0;
    return !stereoOrRds(c) && usable;
}
bool rfOutput(const RowContext& c) { return stereoOrRds(c) && on(c, OUTPUT_FM_RF_On); }
bool rdsSwitch(const RowContext& c) { return fmOn(c) && hiddenOrOff<PARAM_FM_StereoEncoder_Polar>(c); }
bool rds2Settings(const RowContext& c) { return fmOn(c) && on(c, PARAM_FM_RdsEncoder); }
bool rds2Switch(const RowContext& c)
{
    const bool oldCodec = on(c, PARAM_CRVX_Encoder_Enabled) && valueOf(c, PARAM_CRVX_Version) <= 2.0;
    return rdsOn(c) && codecPresent(c) && !oldCodec;
}
bool rds2Logo(const RowContext& c) { return rds2On(c) && valueOf(c, PARAM_FM_Rds2LogoType) <= 127.0; }
bool rdsQuadrature(const RowContext& c) { return rdsOn(c) && !codecEnabled(c); }
bool driveShown(const RowContext& c)
{
    return stereoOrRds(c) && hardLimitOn(c) && hiddenOrOff<PARAM_composite_clipper_on>(c);
}
bool driveBar(const RowContext& c) { return driveShown(c) && valueOf(c, PARAM_FM_overdrive_volume) > 1.01; }
bool mpxOutput(const RowContext& c) { return amOn(c) || fmOn(c); }

// ---- RF bandwidth limiting and composite clipping ----

bool rfLimiter(const RowContext& c)
{
    if (!loudnessOn(c) || !stereoOn(c)) return false;
    return compositeOn(c) || (on(c, PARAM_force_zezararoze_even_if_no_composite_bad) && legacy(c));
}
bool forceRfLimiter(const RowContext& c) { return legacy(c) && !compositeOn(c) && maskOn(c); }
bool rfLimiterFine(const RowContext& c) { return compositeOn(c) && maskOn(c); }
bool legacyMask(const RowContext& c) { return legacy(c) && maskOn(c); }
bool strictFilter(const RowContext& c)
{
    return maskOn(c) && !on(c, PARAM_zezararoze_before902_legacy_mode) && !cpuLimited(c);
}
bool compositeHeading(const RowContext& c) { return fmAndLoudness(c); }
bool compositeSwitch(const RowContext& c) { return loudnessOn(c) && stereoOn(c) && compositeGenerated(c); }
bool compositeLoudness(const RowContext& c) { return compositeOn(c) && shown(c, PARAM_Loudness); }
bool mirrorRepetitions(const RowContext& c) { return mirrorMode(c) && !maskOn(c); }
bool classicQuality(const RowContext& c) { return compositeOn(c) && !mirrorMode(c); }
bool highTraditional(const RowContext& c)
{
    return compositeOn(c) && hiddenOrOff<PARAM_composite_low_frequencies_traditional_method>(c);
}
bool ssbSwitch(const RowContext& c) { return compositeOn(c) && !codecEnabled(c); }
bool multipathClipper(const RowContext& c) { return compositeOn(c) && !maskOn(c); }
bool quadrature(const RowContext& c) { return compositeOn(c) && hiddenOrOff<PARAM_composite_ssb_on>(c); }
bool quadratureSteps(const RowContext& c) { return on(c, PARAM_composite_add_quadrature) && !cpuLimited(c); }

// ---- AM ----

bool amSwitch(const RowContext& c) { return !fmOn(c) && transmitterOutput(c); }
bool amStereo(const RowContext& c) { return amOn(c) && hiddenOrOff<PARAM_AM_Downmix>(c); }
bool asymmetryHeading(const RowContext& c) { return shown(c, PARAM_AM_AsymmetryEnabled); }
bool asymmetrySwitch(const RowContext& c)
{
    bool applies = false;
    if (amOn(c)) applies = true;
    else if (fmOn(c)) applies = valueOf(c, PARAM_AM_Asymmetry_AlsoForFM) != 0.0;
    return !compositeOn(c) && applies;
}
bool asymmetryForFm(const RowContext& c) { return fmOn(c) && asymmetryOn(c); }
bool brillianceHeading(const RowContext& c) { return amOn(c) && brillianceOn(c); }
// While a stage is heard alone, brilliance is offered only for stages after
// it in the chain.
bool brillianceSwitch(const RowContext& c)
{
    if (!amOn(c)) return false;
    if (c.sources.settings == nullptr) return true;
    const int32_t heard = c.sources.settings->hear.hearIndex;
    return heard == kHearNone || heard > 38;
}
bool brillianceDifference(const RowContext& c) { return brillianceOn(c) && hearAndDifference(c); }
bool streamingDifference(const RowContext& c) { return on(c, PARAM_StreamingStereo_on) && hearAndDifference(c); }
bool streamingDeemphasis(const RowContext& c) { return shown(c, PARAM_StreamingStereo_on); }
// The HD signal pages: asked at each row (the walker's code makes no
// difference to the answer).
bool hdOutput(const RowContext& c) { return c.parSet.isOutputtingHdSignal(1); }
bool noHdOutput(const RowContext& c) { return !hdOutput(c); }
bool brillianceWithoutHd(const RowContext& c) { return brillianceOn(c) && !hdOutput(c); }
bool oversamplingShown(const RowContext& c) { return (loudnessOn(c) || hardLimitOn(c)) && hdOutput(c); }
bool loudnessAndHd(const RowContext& c) { return loudnessOn(c) && hdOutput(c); }

// ---- greying ----

bool legacyActive(const RowContext& c) { return legacy(c); }
bool noCompositeClipping(const RowContext& c) { return valueOf(c, PARAM_composite_clipper_on) == 0.0; }
bool noStereo(const RowContext& c) { return !stereoOn(c); }

// ---- values walker 1 sets besides the bound fields ----

const ParameterRow& rowOf(const RowContext& c)
{
    return *c.parSet.rowPositions[static_cast<size_t>(c.parSet.indexOfId(c.parameter->id))].row;
}

// The programme types and the AF frequencies follow the pre-emphasis (the
// 75 µs world has its own lists): the row's own build step chooses the list
// again on every pass.
void chooseList(const RowContext& c)
{
    if (RowAction after = rowOf(c).after) after(c);
}


bool keepActiveAndChooseList(const RowContext& c)
{
    chooseList(c);
    return c.parameter->active != 0;
}

// ---- the RDS data rows and the generator ----
//
// The store walk compares each row with the generator's settings copy and
// hands a changed value to the copy and the encoder; equal values cause no
// call. The load walk shows the copy. Rows of a numbered family (AF
// entries, EON items) use their loop index.

RdsGenerator* generatorOf(const RowContext& c) { return c.sources.rdsGenerator; }
RdsEncoder* encoderOf(const RowContext& c)
{
    RdsGenerator* g = generatorOf(c);
    return g != nullptr ? g->encoder() : nullptr;
}
int32_t rowInt(const RowContext& c) { return static_cast<int32_t>(std::lround(parameterValue(c.parameter))); }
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

// A number of the copy: its getter and the setter that takes a changed one
// (copy and encoder).
struct RdsNumber {
    double (*get)(const RdsGenerator&, int32_t index);
    void (*set)(RdsGenerator&, RdsEncoder&, int32_t index, const RowContext& c);
};

template <const RdsNumber& N>
void storeRdsNumber(const RowContext& c)
{
    RdsGenerator* g = generatorOf(c);
    RdsEncoder* e = encoderOf(c);
    if (g == nullptr || e == nullptr) return;
    if (N.get(*g, c.index) != static_cast<double>(rowInt(c))) N.set(*g, *e, c.index, c);
}

template <const RdsNumber& N>
void loadRdsNumber(const RowContext& c)
{
    if (RdsGenerator* g = generatorOf(c)) setParameterValue(c.parameter, N.get(*g, c.index));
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

RdsSettingsCopy& copyOf(RdsGenerator& g) { return g.settingsCopy(); }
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
constexpr RdsNumber kPty = {[](const RdsGenerator& g, int32_t) -> double { return g.getPty(); },
                            [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                                copyOf(g).pty = rowInt(c);
                                e.setPty(rowInt(c));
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

// Alternative frequencies.
constexpr int32_t kAfEntries = 25;
constexpr RdsNumber kAfMethod = {[](const RdsGenerator& g, int32_t) -> double { return g.getAfMethod(); },
                                 [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                                     copyOf(g).afMethod = rowInt(c);
                                     e.setAfMethod(rowInt(c));
                                 }};
constexpr RdsNumber kAfEntry = {[](const RdsGenerator& g, int32_t n) -> double { return g.getAfA(n); },
                                [](RdsGenerator& g, RdsEncoder& e, int32_t n, const RowContext& c) {
                                    if (n < 0 || n >= kAfEntries) return;
                                    copyOf(g).afA[n] = rowInt(c);
                                    e.setAfA(n, rowInt(c));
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

// ---- current RDS data ----

// The AF method of the settings: 0 method A, 1 method B, 2 method B with
// several lists.
double afMethod(const RowContext& c) { return valueOf(c, PARAM_FM_RDS_AFAB); }
template <int Method>
bool rdsAndMethod(const RowContext& c)
{
    return rdsOn(c) && afMethod(c) == Method;
}
bool multipleListsActive(const RowContext& c) { return afMethod(c) == 2.0; }
bool radioTextShown(const RowContext& c) { return rdsOn(c) && on(c, PARAM_FM_RDS_RadioTextEnabled); }

// Method A entries: the filled ones and the first empty one are offered.
bool afEntryActive(const RowContext& c)
{
    chooseList(c);
    if (afMethod(c) != 0.0) return false;
    int32_t last = -1;
    for (int32_t i = 0; i < kAfEntries; ++i)
        if (valueOf(c, familyMemberId(PARAM_FM_RDS_AltFreq1, i)) >= 0.0) last = i;
    return c.index <= last + 1;
}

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

constexpr WalkerRules shownAndGreyed(int32_t id, VisibilityRule shownRule, GreyingRule activeRule, int32_t count = 1)
{
    WalkerRules r = shownWhen(id, shownRule, count);
    r.greying = activeRule;
    return r;
}

// ---- the bandpass mini displays ----

// After the second of the two displays: their frequencies and transmitter
// note from the filter sliders and the transmitters' low-pass switches, in
// every walker (load 3, store 2, visibility 1, greying 4).
void updateBandpassDisplays(const RowContext& c)
{
    constexpr int kModeOf[] = {3, 2, 1, 4};
    c.parSet.updateBandpassMiniDisplays(kModeOf[static_cast<int>(currentWalker())]);
}

constexpr WalkerRules withStore(WalkerRules r, StoreRule store, LoadRule load)
{
    r.store = store;
    r.load = load;
    return r;
}

// The programme type list follows the emphasis; the type goes to the generator.
void storePtyAndChooseList(const RowContext& c)
{
    chooseList(c);
    storeRdsNumber<kPty>(c);
}
void loadPtyAndChooseList(const RowContext& c)
{
    chooseList(c);
    loadRdsNumber<kPty>(c);
}
void loadAfEntryAndChooseList(const RowContext& c)
{
    chooseList(c);
    loadRdsNumber<kAfEntry>(c);
}

constexpr WalkerRules kRules[] = {
    derivedIn(ID_BANDPASSMINI_MiniInfo, updateBandpassDisplays, kAllWalkers),
    {.id = PARAM_FM_RDS_PTY,
     .load = loadPtyAndChooseList,
     .store = storePtyAndChooseList,
     .visibility = rdsOn,
     .greying = keepActiveAndChooseList},
    {.id = PARAM_FM_RDS_AltFreq1,
     .count = kAfEntries,
     .load = loadAfEntryAndChooseList,
     .store = storeRdsNumber<kAfEntry>,
     .visibility = rdsAndMethod<0>,
     .greying = afEntryActive},
    // FM signal
    shownWhen(PARAM_SpikeProtection_preemphasize_on_FM, fmSpikeProtection),
    shownWhen(PARAM_SpikeProtection_preemphasize_emphasis_FM, whileOn<PARAM_SpikeProtection_preemphasize_on_FM>),
    shownWhen(ID_OPEN_FM_MAIN, fmOn),
    shownWhen(ID_OPEN_FM_AUDIO, fmOn),
    shownWhen(ID_OPEN_FM_EXTRA_AUDIO, fmOn),
    shownWhen(ID_OPEN_FM_STEREO, fmOn),
    shownWhen(ID_OPEN_FM, fmOn),
    shownWhen(ID_OPEN_FM_STEREO_CARRIER, stereoOn),
    shownWhen(ID_OPEN_FM_EXTRA_STEREO, stereoOn),
    shownWhen(ID_OPEN_FM_RDS, rdsOn),
    shownWhen(ID_OPEN_FM_EXTRA_RDS, rdsOn),
    shownWhen(ID_OPEN_FM_RDS2, rds2On),
    shownWhen(ID_OPEN_FM_RDS2_LOGO, rds2On),
    shownWhen(PARAM_FM_Enabled, transmitterOutput),
    shownWhen(PARAM_FM_LowpassFilterFrequency_Enabled, fmOn),
    shownWhen(PARAM_FM_LowpassFilterFrequency, whileOn<PARAM_FM_LowpassFilterFrequency_Enabled>),
    shownWhen(PARAM_MultipathStereo_on, fmAndLoudness),
    shownWhen(PARAM_MultipathStereo_diff, multipathDifference),
    shownWhen(PARAM_MultipathStereo_Filter1, whileOn<PARAM_MultipathStereo_on>),
    shownWhen(PARAM_MultipathStereo_Filter2, whileOn<PARAM_MultipathStereo_on>),
    shownWhen(PARAM_MultipathStereo_MaxAngle, whileOn<PARAM_MultipathStereo_on>),
    shownWhen(PARAM_MultipathStereo_StereoCenterBass, fmAndLoudness),
    shownWhen(PARAM_MultipathStereo_StereoCenterBass_Freq, whileOn<PARAM_MultipathStereo_StereoCenterBass>),
    shownWhen(ID_OPEN_MULTIPATH_STEREO2_MORE, whileOn<PARAM_MultipathStereo_on>),
    shownWhen(ID_OPEN_MULTIPATH_STEREO2_MORE_ALWAYS, whileOn<PARAM_MultipathStereo_on>),
    shownWhen(ID_OPEN_MULTIPATH_STEREO2_MORE_BASS, whileOn<PARAM_MultipathStereo_StereoCenterBass>),
    shownWhen(ID_OPEN_MULTIPATH_STEREO2_MORE_BASS_ALWAYS, whileOn<PARAM_MultipathStereo_StereoCenterBass>),
    shownWhen(ID_OPEN_FMPREEMP, fmOn),
    shownWhen(PARAM_FM_PreemphasisEnabled, fmOn),
    shownWhen(PARAM_FM_PreemphasisTime, preemphasisTime),
    shownWhen(PARAM_FM_PreemphasizeOutput, preemphasizeOutput),
    shownWhen(PARAM_FM_PreemphasisTime_Mini, whileOn<PARAM_FM_PreemphasizeOutput>),
    shownWhen(PARAM_FM_NonLinearDeemphasis, whileShownAndOff<PARAM_FM_PreemphasizeOutput>),
    shownWhen(OUTPUT_FM_RF, rfOutput),
    shownWhen(ID_OPEN_FMSTEREO, fmOn),
    shownWhen(PARAM_FM_StereoEncoder, fmOn),
    shownWhen(PARAM_FM_PilotVolume, stereoOn),
    shownWhen(PARAM_FM_StereoEncoder_Polar, stereoOn),
    shownWhen(ID_OPEN_FMRDS1, fmOn),
    shownWhen(ID_OPEN_RDS_OVERRIDE_RDS_SETTINGS, rdsSwitch),
    shownWhen(PARAM_FM_RdsEncoder, rdsSwitch),
    shownWhen(ID_OPEN_RDS_OVERRIDE_RDS2_SETTINGS, rds2Settings),
    shownWhen(PARAM_FM_RdsVolume, rdsOn),
    shownWhen(PARAM_FM_Rds2Encoder, rds2Switch),
    shownWhen(PARAM_FM_Rds2Volume, rds2On),
    shownWhen(PARAM_FM_Rds2LogoType, rds2On),
    withAction(shownWhen(PARAM_FM_Rds2LogoFile, rds2Logo), rds2LogoToGenerator, kLoadVisibilityGreying),
    shownWhen(ID_FM_Rds2LogoStatus, rds2Logo),
    shownWhen(PARAM_FM_RdsEncoderQuadrature, rdsQuadrature),
    shownWhen(ID_OPEN_FMDRIVE, fmOn),
    shownWhen(PARAM_FM_overdrive_volume, driveShown),
    shownWhen(ID_OVERDRIVE_bar, driveBar),
    {.id = PARAM_FM_MPX_oversampling, .load = builderValue<2>, .visibility = fmOn},
    shownWhen(ID_OPEN_FMOUTPUT, fmOn),
    shownWhen(PARAM_always_encode_for_high_sample_rate, fmOn),
    shownWhen(OUTPUT_FM_MPX, mpxOutput),
    shownWhen(OUTPUT_FM_RDS_BOTH, rdsOn),
    // BS.412
    shownWhen(ID_OPEN_412_GEN, fmOn),
    shownWhen(PARAM_bs412_on, fmOn),
    shownWhen(ID_OPEN_412_GEN_AUDIO, whileOn<PARAM_bs412_on>),
    shownWhen(ID_OPEN_412_TARGET, whileOn<PARAM_bs412_on>),
    shownWhen(ID_GOTO_BS412_FM, whileOn<PARAM_bs412_on>),
    shownWhen(ID_GOTO_BS412_AUDIO, whileOn<PARAM_bs412_on>),
    shownWhen(PARAM_bs412_target_level, whileOn<PARAM_bs412_on>),
    shownWhen(PARAM_bs412_maxdev, whileOn<PARAM_bs412_on>),
    // RF bandwidth limiting
    shownWhen(PARAM_clipper_zezararoze, rfLimiter),
    shownAndGreyed(PARAM_force_zezararoze_even_if_no_composite_bad, forceRfLimiter, legacyActive),
    {.id = PARAM_clipper_zezararoze_loosen, .load = builderValue<1>, .visibility = rfLimiterFine},
    shownWhen(PARAM_trevik_move_mask_up, rfLimiterFine),
    shownWhen(PARAM_trevik_audioquality, rfLimiterFine),
    shownWhen(PARAM_trevik_UseArea, rfLimiterFine),
    shownAndGreyed(PARAM_zezararoze_before902_legacy_mode, legacyMask, legacyActive),
    shownWhen(PARAM_zezararoze_final_strict_filter, strictFilter),
    shownWhen(PARAM_trevik_sides_level, maskOn),
    shownWhen(PARAM_trevik_alternative_mode_protection, maskOn),
    shownWhen(ID_OPEN_CLIPTREVIK2, compositeHeading),
    shownWhen(ID_OPEN_CLIPTREVIK2_FM, whileOn<PARAM_FM_StereoEncoder>),
    shownAndGreyed(ID_NEEDS_COMPOSITE_CLIPPER, compositeHeading, noCompositeClipping),
    shownAndGreyed(ID_NEEDS_COMPOSITE_CLIPPER_FM, whileOn<PARAM_FM_StereoEncoder>, noCompositeClipping),
    // Composite clipping
    shownWhen(ID_OPEN_COMPOSITE, compositeHeading),
    shownWhen(ID_OPEN_COMPOSITE_FM, stereoOn),
    shownWhen(PARAM_composite_clipper_on, compositeSwitch),
    shownAndGreyed(ID_NEEDS_STEREO_ENCODING, compositeHeading, noStereo),
    shownWhen(ID_NEEDS_HIGH_SAMPLERATE_OUTPUT_FM, whileOn<PARAM_FM_StereoEncoder>),
    shownWhen(PARAM_Loudness_composite, compositeLoudness),
    shownAndGreyed(PARAM_new_clip_method_mirror_orvo, compositeOn, legacyActive),
    shownWhen(PARAM_clipper_quality_composite_orvo, mirrorMode),
    shownWhen(PARAM_clipper_quality_composite_orvo_reps_upsampled, mirrorRepetitions),
    shownAndGreyed(PARAM_clipper_quality_composite, classicQuality, legacyActive),
    shownWhen(PARAM_composite_clipper_normal_also, compositeOn),
    shownWhen(PARAM_composite_clipper_normal_also_level, whileOn<PARAM_composite_clipper_normal_also>),
    shownWhen(PARAM_composite_low_frequencies_traditional_method, compositeOn),
    shownWhen(PARAM_composite_high_frequencies_traditional_method, highTraditional),
    shownAndGreyed(PARAM_preclip_oversample_x16, compositeOn, legacyActive),
    shownWhen(PARAM_composite_ssb_on, ssbSwitch),
    shownWhen(PARAM_composite_ssb_type, whileOn<PARAM_composite_ssb_on>),
    shownWhen(PARAM_multipath_clipper_on, multipathClipper),
    shownWhen(PARAM_multipath_clipper, whileOn<PARAM_multipath_clipper_on>),
    shownWhen(ID_OPEN_ALLOWQUADRATURE, quadrature),
    shownWhen(PARAM_composite_add_quadrature, quadrature),
    shownWhen(PARAM_composite_add_quadrature_steps, quadratureSteps),
    shownWhen(PARAM_composite_add_quadrature_cliplevel, whileOn<PARAM_composite_add_quadrature>),
    shownWhen(ID_OPEN_MULTIPATH_STEREO, compositeOn),
    // AM
    shownWhen(ID_OPEN_GENCOM_AM, amOn),
    shownWhen(PARAM_AM_Enabled, amSwitch),
    shownWhen(PARAM_AM_LowpassFilterFrequency_Enabled, amOn),
    shownWhen(PARAM_AM_LowpassFilterFrequency, whileOn<PARAM_AM_LowpassFilterFrequency_Enabled>),
    shownWhen(ID_OPEN_GENCOM_AM3, amOn),
    shownWhen(PARAM_AM_Preemphasis, amOn),
    shownWhen(PARAM_AM_Preemphasize_output, whileOn<PARAM_AM_Preemphasis>),
    shownWhen(ID_OPEN_GENCOM_AM4, amOn),
    shownWhen(PARAM_AM_Downmix, amOn),
    shownWhen(PARAM_AM_Stereo, amStereo),
    shownWhen(ID_OPEN_GENCOM_AM2, asymmetryHeading),
    shownWhen(PARAM_AM_AsymmetryEnabled, asymmetrySwitch),
    shownWhen(PARAM_AM_AsymmetryDirection, asymmetryOn),
    shownWhen(PARAM_AM_AsymmetryStrength, asymmetryOn),
    shownWhen(PARAM_AM_AsymmetryHeadroom, asymmetryOn),
    shownWhen(PARAM_AM_Asymmetry_AlsoForFM, asymmetryForFm),
    shownWhen(ID_OPEN_AMBRIGHTNESS, amOn),
    shownWhen(ID_AMBRIGHTNESS_MAIN, brillianceHeading),
    shownWhen(PARAM_AMBRIGHTNESS_on, brillianceSwitch),
    shownWhen(PARAM_AMBRIGHTNESS_diff, brillianceDifference),
    shownWhen(PARAM_AMBRIGHTNESS_hear, hearAndDifference),
    shownWhen(PARAM_AMBRIGHTNESS_effectStrength, brillianceOn),
    shownWhen(PARAM_AMBRIGHTNESS_filterStrength, brillianceOn),
    shownWhen(PARAM_AMBRIGHTNESS_filterLevel, brillianceOn),
    shownWhen(PARAM_AMBRIGHTNESS_hpf_start_freq, brillianceOn),
    shownWhen(PARAM_AMBRIGHTNESS_hpf_end_freq, brillianceOn),
    shownWhen(PARAM_AMBRIGHTNESS_top_stop_freq, brillianceOn),
    shownWhen(PARAM_AMBRIGHTNESS_measure_start_freq, brillianceOn),
    shownWhen(PARAM_AMBRIGHTNESS_measure_end_freq, brillianceOn),
    shownWhen(ID_OPEN_AMBRIGHTNESS_INSANE_SETTINGS, brillianceOn),
    // Streaming and HD
    shownWhen(PARAM_AMBRIGHTNESS_AM_LPF, brillianceWithoutHd),
    [] {
        WalkerRules r;
        r.id = ID_NO_HD_MESSAGE;
        r.greying = noHdOutput;
        return r;
    }(),
    shownWhen(PARAM_MAIN_loudness_oversampling_on, oversamplingShown),
    shownWhen(PARAM_SpikeProtection_preemphasize_on, loudnessAndHd),
    shownWhen(PARAM_override_optimize_for_lossy_codec, hdOutput),
    shownWhen(PARAM_StreamingStereo_on, loudnessAndHd),
    shownWhen(PARAM_SpikeProtection_preemphasize_emphasis, whileOn<PARAM_SpikeProtection_preemphasize_on>),
    shownWhen(ID_OPEN_STREAMING_STEREO2_MORE, whileOn<PARAM_StreamingStereo_on>),
    shownWhen(ID_OPEN_STREAMING_STEREO2_MORE_ALWAYS, whileOn<PARAM_StreamingStereo_on>),
    shownWhen(PARAM_StreamingStereo_diff, streamingDifference),
    shownWhen(PARAM_StreamingStereo_Filter1, whileOn<PARAM_StreamingStereo_on>),
    shownWhen(PARAM_StreamingStereo_Filter2, whileOn<PARAM_StreamingStereo_on>),
    shownWhen(PARAM_StreamingStereo_MultPhase, whileOn<PARAM_StreamingStereo_on>),
    shownWhen(PARAM_StreamingStereo_MultSeparation, whileOn<PARAM_StreamingStereo_on>),
    shownWhen(PARAM_StreamingStereo_MaxAngle, whileOn<PARAM_StreamingStereo_on>),
    shownWhen(PARAM_StreamingStereo_StereoCenterBass, whileOn<PARAM_StreamingStereo_on>),
    shownWhen(PARAM_StreamingStereo_StereoCenterBass_Freq, whileOn<PARAM_StreamingStereo_StereoCenterBass>),
    shownWhen(ID_OPEN_STREAMING_STEREO2_MORE_BASS, whileOn<PARAM_StreamingStereo_StereoCenterBass>),
    shownWhen(ID_OPEN_STREAMING_STEREO2_MORE_BASS_ALWAYS, whileOn<PARAM_StreamingStereo_StereoCenterBass>),
    shownWhen(PARAM_StreamingOutput_HD_deemphasize_on, streamingDeemphasis),
    shownWhen(PARAM_StreamingOutput_HD_deemphasize_emphasis, whileOn<PARAM_StreamingOutput_HD_deemphasize_on>),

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

WalkerRuleTable signalWalkerRules()
{
    return walkerRuleTable(kRules);
}

}  // namespace velorin
