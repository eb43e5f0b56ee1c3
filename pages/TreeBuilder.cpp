#include "pages/TreeBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chain/ProcessorSettings.h"
#include "core/RelaxedValue.h"
#include "dsp/DisplayHistory.h"
#include "dsp/DisplayRecord.h"
#include "params/PBandpassMini.h"
#include "params/PBool.h"
#include "params/PBs412.h"
#include "params/PButton.h"
#include "params/PDialog.h"
#include "params/PDisplayMeters.h"
#include "params/PDisplayText.h"
#include "params/PEnum.h"
#include "params/PFloat.h"
#include "params/PFloatDb.h"
#include "params/PFloatVariants.h"
#include "params/PGraphDisplays.h"
#include "params/PHeading.h"
#include "params/PInt.h"
#include "params/PListManager.h"
#include "params/PObjectDisplays.h"
#include "params/PPresets.h"
#include "params/PQuandorKoekError.h"
#include "params/PSourceDisplays.h"
#include "params/PString.h"
#include "params/PWave.h"
#include "params/TextBuffer.h"
#include "params/ValueParameter.h"

namespace velorin {

int32_t rowClassKind(RowClass cls)
{
    switch (cls) {
    case RowClass::Hr: return TYPE_HR;
    case RowClass::Begin: return TYPE_BEGIN;
    case RowClass::Sublevel: return TYPE_SUBLEVEL;
    case RowClass::Bool: return TYPE_BOOL;
    case RowClass::Button: return TYPE_BUTTON;
    case RowClass::Float: return TYPE_FLOAT;
    case RowClass::FloatDb: return TYPE_FLOATDB;
    case RowClass::FloatInvDisp: return TYPE_FLOATINVDISP;
    case RowClass::FloatRev: return TYPE_FLOATREV;
    case RowClass::Int: return TYPE_INT;
    case RowClass::Hex: return TYPE_HEX;
    case RowClass::Dec: return TYPE_DEC;
    case RowClass::Enum:
    case RowClass::EnumUnbound: return TYPE_ENUM;
    case RowClass::ListManager: return TYPE_LISTMANAGER;
    case RowClass::String: return TYPE_STRING;
    case RowClass::DisplayText: return TYPE_DISPLAYTEXT;
    case RowClass::Presets: return TYPE_PRESETS;
    case RowClass::DisplayDbs: return TYPE_DISPLAYDBS;
    case RowClass::DisplayOne: return TYPE_DISPLAYONE;
    case RowClass::DisplayTwo: return TYPE_DISPLAYTWO;
    case RowClass::Wave: return TYPE_WAVE;
    case RowClass::Bs412: return TYPE_BS412;
    case RowClass::Warning: return TYPE_WARNING;
    case RowClass::WarningMini: return TYPE_WARNINGMINI;
    case RowClass::Question: return TYPE_QUESTION;
    case RowClass::MessageList: return TYPE_QUANDORKOEKERROR;
    case RowClass::DcWave: return TYPE_DCWAVE;
    case RowClass::Spectrum: return TYPE_SPECTRUM;
    case RowClass::Rf: return TYPE_RF;
    case RowClass::Rds: return TYPE_RDS;
    case RowClass::Mpx: return TYPE_MPX;
    case RowClass::MbBands: return TYPE_MBBANDS;
    case RowClass::Peq: return TYPE_PEQ;
    case RowClass::FmHiss: return TYPE_FMHISS;
    case RowClass::Azimuth: return TYPE_AZIMUTH;
    case RowClass::Preclip: return TYPE_PRECLIP;
    case RowClass::PhaseRotator: return TYPE_PHASEROTATOR;
    case RowClass::Gonio: return TYPE_GONIO;
    case RowClass::BandpassMini: return TYPE_BANDPASSMINI;
    }
    return -1;
}

// ---- page state ----

PageState::PageState() : networkInterfaces(kInterfaceCapacity, 256), resetCommands(kResetCommandCapacity, 205)
{}

const OptionList* PageState::list(DynamicList which) const
{
    switch (which) {
    case DynamicList::CpuPresets: return &cpuPresets;
    case DynamicList::ThroughputCores: return &throughputCores;
    case DynamicList::LatencyCores: return &latencyCores;
    case DynamicList::CpuCores: return &cpuCores;
    case DynamicList::NetworkInterfaces: return &networkInterfaces;
    case DynamicList::Languages: return &languages;
    case DynamicList::ResetCommands: return &resetCommands;
    case DynamicList::None: break;
    }
    return nullptr;
}

PageState* pageStateOf(ParSet& parSet)
{
    return dynamic_cast<PageState*>(parSet.attachment.get());
}

// ---- the engine ----

TreeBuilder::TreeBuilder(ParSet& parSet, const PageSources& sources, LabelRecord& section, uint32_t& counter)
    : parSet_(parSet)
    , sources_(sources)
    , section_(section)
    , counter_(counter)
{}

const ParameterRow* loopBodyEnd(const ParameterRow* begin, const ParameterRow* last)
{
    int depth = 0;
    for (const ParameterRow* row = begin; row < last; ++row) {
        if (row->op == RowOp::LoopBegin) ++depth;
        if (row->op == RowOp::LoopEnd && --depth == 0) return row;
    }
    return last;
}

void TreeBuilder::run(const RowTable& table)
{
    runRange(table.rows, table.rows + table.count, -1, -1);
}

void TreeBuilder::runRange(const ParameterRow* first, const ParameterRow* last, int32_t index, int32_t outer)
{
    const TreeConditions& conditions = parSet_.conditions;
    for (const ParameterRow* row = first; row < last; ++row) {
        const bool wanted = row->created == nullptr || row->created(conditions);
        switch (row->op) {
        case RowOp::Section: section_ = settingsSection(row->section); break;
        case RowOp::Step:
            if (wanted && row->after != nullptr) {
                const RowContext context{parSet_, sources_, conditions, index, outer, nullptr};
                row->after(context);
            }
            break;
        case RowOp::LoopBegin: {
            const ParameterRow* end = loopBodyEnd(row, last);
            if (wanted) {
                const RowContext context{parSet_, sources_, conditions, index, outer, nullptr};
                const int32_t passes = row->countRule != nullptr ? row->countRule(context) : row->count;
                for (int32_t pass = 0; pass < passes; ++pass) {
                    const int32_t loopIndex = row->indexMap != nullptr ? row->indexMap(pass) : pass;
                    runRange(row + 1, end, loopIndex, index);
                }
            }
            row = end;
            break;
        }
        case RowOp::LoopEnd: break;
        case RowOp::Parameter:
            if (wanted && (index < 0 || (index >= row->firstIndex && index < row->endIndex)))
                create(*row, index, outer);
            break;
        }
    }
}

const char* TreeBuilder::rowText(const RowText& text, int32_t index)
{
    if (text.text == nullptr) return nullptr;
    const int32_t i = index < 0 ? 0 : index;
    switch (text.numbering) {
    case Numbering::None: return text.text;
    case Numbering::Index: return parSet_.formatIndexed(text.text, static_cast<int>(i));
    case Numbering::IndexPlus1: return parSet_.formatIndexed(text.text, static_cast<int>(i + 1));
    case Numbering::IndexPlus2: return parSet_.formatIndexed(text.text, static_cast<int>(i + 2));
    case Numbering::SuffixFromSecond:
        return i == 0 ? text.text : parSet_.formatString("%s %d", text.text, static_cast<int>(i + 1));
    }
    return text.text;
}

const OptionList* TreeBuilder::optionList(const RowArgs& args) const
{
    if (args.list != nullptr) return args.list;
    PageState* state = pageStateOf(parSet_);
    return state != nullptr ? state->list(args.dynamicList) : nullptr;
}

void* TreeBuilder::actionContext(ActionContext which) const
{
    switch (which) {
    case ActionContext::Model: return sources_.model;
    case ActionContext::ParSet: return &parSet_;
    case ActionContext::CodecOutput: return sources_.codec;
    case ActionContext::Sources: return const_cast<PageSources*>(&sources_);
    case ActionContext::None: break;
    }
    return nullptr;
}

namespace {

template <class T>
T* byId(ParSet& parSet, int32_t id)
{
    return dynamic_cast<T*>(parSet.parameterById(id));
}

}  // namespace

Parameter* TreeBuilder::construct(const ParameterRow& row, const RowContext& context, int32_t id,
                                  const char* caption, const LabelRecord& label, const char* key)
{
    const RowArgs& a = row.args;
    const uint64_t mask = row.viewMask;
    const char* text = caption != nullptr ? caption : "";
    const BoundValue first = readBinding(row.bound, context);
    float f = static_cast<float>(first.number);
    // A slider starts inside its range, or at an end label that lies beyond
    // it (a limit's "off"), so that what it writes reads back the same.
    if (row.cls == RowClass::Float || row.cls == RowClass::FloatDb || row.cls == RowClass::FloatRev ||
        row.cls == RowClass::FloatInvDisp) {
        const double low = a.lowLabel != nullptr ? std::min(a.minimum, a.lowLabelAt) : a.minimum;
        const double high = a.highLabel != nullptr ? std::max(a.maximum, a.highLabelValue) : a.maximum;
        f = std::clamp(f, static_cast<float>(low), static_cast<float>(high));
    }
    const LabelRecord* section = &section_;
    switch (row.cls) {
    case RowClass::Hr: return make<PHr>(mask, id, text);
    case RowClass::Begin: return make<PBegin>(mask, id, text);
    case RowClass::Sublevel: return make<PSublevel>(mask, id, a.level, a.groupName, section_, text);
    case RowClass::Bool:
        return make<PBool>(mask, id, first.number != 0.0, a.style, key, section, &label, text,
                           a.inverted != 0);
    case RowClass::Button:
        return make<PButton>(mask, id, TYPE_BUTTON, ButtonCallback{a.action, actionContext(a.context)}, text);
    case RowClass::Float:
        return make<PFloat>(mask, id, a.kind != 0 ? a.kind : TYPE_FLOAT, a.decimals,
                            static_cast<float>(a.minimum), static_cast<float>(a.maximum),
                            static_cast<float>(a.scale), f, static_cast<float>(a.curve),
                            static_cast<float>(a.displayScale), key, section, &label, text, a.format,
                            a.reversed != 0, a.reciprocal != 0);
    case RowClass::FloatDb:
        return make<PFloatDb>(mask, id, a.decimals, key, static_cast<float>(a.minimum),
                              static_cast<float>(a.maximum), static_cast<float>(a.scale), f,
                              static_cast<float>(a.curve), static_cast<float>(a.reference),
                              static_cast<float>(a.displayScale), section, &label, text, a.format);
    case RowClass::FloatInvDisp:
        return make<PFloatInvDisp>(mask, id, a.decimals, key, static_cast<float>(a.minimum),
                                   static_cast<float>(a.maximum), static_cast<float>(a.scale), f,
                                   static_cast<float>(a.curve), static_cast<float>(a.secondFactor),
                                   static_cast<float>(a.displayScale), section, &label, text, a.format);
    case RowClass::FloatRev:
        return make<PFloatRev>(mask, id, a.decimals, key, static_cast<float>(a.minimum),
                               static_cast<float>(a.maximum), static_cast<float>(a.scale), f,
                               static_cast<float>(a.curve), static_cast<float>(a.displayScale), section,
                               &label, text, a.format);
    case RowClass::Int:
        return make<PInt>(mask, id, a.kind != 0 ? a.kind : TYPE_INT, static_cast<int64_t>(a.minimum),
                          static_cast<int64_t>(a.maximum), static_cast<int64_t>(a.scale), first.wide, key,
                          section, &label, text, a.format);
    case RowClass::Hex:
        return make<PHex>(mask, id, a.decimals, first.wide, key, section, &label, text, a.format, a.style);
    case RowClass::Dec:
        return make<PDec>(mask, id, a.decimals, first.wide, key, section, &label, text, a.format);
    case RowClass::Enum:
        return make<PEnum>(mask, id, optionList(a), a.unknownAllowed != 0, static_cast<float>(a.scale),
                           static_cast<int32_t>(first.wide), key, section, &label, text, 0);
    case RowClass::EnumUnbound:
        return PEnum::constructUnbound(&parSet_, mask, id, optionList(a), &label, text, 0);
    case RowClass::ListManager: {
        const int64_t maximum = a.maximumRule != nullptr ? a.maximumRule(context.conditions)
                                                         : static_cast<int64_t>(a.maximum);
        return make<PListManager>(mask, id, a.fixedEntries, static_cast<int64_t>(a.minimum), maximum,
                                  static_cast<int64_t>(a.scale), first.wide, key, section, &label, text,
                                  a.callbacks);
    }
    case RowClass::String:
        return make<PString>(mask, id, static_cast<size_t>(a.maxLength), first.text, key, section, &label,
                             text, a.format);
    case RowClass::DisplayText:
        return make<PDisplayText>(mask, id, TYPE_DISPLAYTEXT, static_cast<size_t>(a.maxLength), first.text,
                                  text, a.format);
    case RowClass::Presets: return make<PPresets>(mask, id, first.text, a.boundId);
    case RowClass::DisplayDbs:
        return make<PDisplayDbs>(mask, id, a.meter.range, a.meter.offset, a.meter.grid, a.meter.subStep,
                                 a.meter.flag,
                                 meterSource(a.meter, a.meter.source, a.meter.entry, context.index),
                                 meterSource(a.meter, a.meter.second, a.meter.secondEntry, context.index));
    case RowClass::DisplayOne: {
        DisplaySource source = a.meter.source;
        if (a.meter.sourcePerIndex != 0 && context.index >= 0)
            source = static_cast<DisplaySource>(static_cast<int>(source) + context.index);
        return make<PDisplayOne>(mask, id, a.meter.style, a.meter.range, a.meter.offset, a.meter.grid,
                                 a.meter.subStep, meterSource(a.meter, source, a.meter.entry, context.index),
                                 a.meter.byteA, a.meter.byteB, a.meter.colour, a.meter.value64,
                                 a.meter.intValue, a.meter.byteC, text, a.format);
    }
    case RowClass::DisplayTwo:
        return make<PDisplayTwo>(mask, id, a.meter.style, a.meter.range, a.meter.offset, a.meter.grid,
                                 a.meter.subStep,
                                 meterSource(a.meter, a.meter.source, a.meter.entry, context.index),
                                 meterSource(a.meter, a.meter.second, a.meter.secondEntry, context.index),
                                 a.meter.byteA, a.meter.byteB, a.meter.colour, text);
    case RowClass::Wave:
        return make<PWave>(mask, id, TYPE_WAVE, sources_.waveRing(a.ring), f, sources_.waveRing(a.secondRing),
                           byId<PWave>(parSet_, a.linkId), a.modeA, a.modeB, a.modeC, key, section, &label);
    case RowClass::Bs412:
        return make<PBs412>(mask, id, sources_.display(a.meter.source), byId<PBs412>(parSet_, a.linkId), f,
                            a.master != 0, key, section, &label);
    case RowClass::Warning: {
        auto* warning = make<PWarning>(mask, id, byId<PEnum>(parSet_, a.boundId), a.title, a.text,
                                       a.offers != 0);
        if (a.messageRoom > 0)
            warning->reserveText(static_cast<size_t>(a.messageRoom), static_cast<size_t>(a.titleRoom));
        return warning;
    }
    case RowClass::WarningMini: {
        PWarning* warning = PWarning::makeMini(&parSet_, mask, id);
        if (a.messageRoom > 0) warning->reserveText(static_cast<size_t>(a.messageRoom));
        return warning;
    }
    case RowClass::Question:
        return make<PQuestion>(mask, id, byId<PEnum>(parSet_, a.boundId), a.title, a.text);
    case RowClass::MessageList: return make<PQuandorKoekError>(mask, id);
    default: return constructGraph(row, context, id, caption, label, key);
    }
    return nullptr;
}

Parameter* TreeBuilder::constructGraph(const ParameterRow& row, const RowContext& context, int32_t id,
                                       const char* caption, const LabelRecord& label, const char* key)
{
    const RowArgs& a = row.args;
    const uint64_t mask = row.viewMask;
    const void* object = a.object != nullptr ? a.object(context) : nullptr;
    const void* second = a.secondObject != nullptr ? a.secondObject(context) : nullptr;
    void* shown = const_cast<void*>(object);
    switch (row.cls) {
    case RowClass::DcWave: {
        // The scope buffers come as one array of six pointers.
        const void* none[6] = {};
        const void* const* buffers = object != nullptr ? static_cast<const void* const*>(object) : none;
        return make<PDcWave>(mask, id, buffers, static_cast<uint8_t>(a.graphInt & 0xFF),
                             static_cast<uint8_t>((a.graphInt >> 8) & 0xFF),
                             static_cast<uint8_t>(a.graphInt2));
    }
    case RowClass::Spectrum:
        return make<PSpectrum>(mask, id, static_cast<SpectrumHistoryRing*>(shown), a.graphInt);
    case RowClass::Rf: return make<PRf>(mask, id, static_cast<RfSpectrumMask*>(shown));
    case RowClass::Rds: return make<PRds>(mask, id, static_cast<RdsGenerator*>(shown), a.graphInt);
    case RowClass::Mpx:
        return make<PMpx>(mask, id, sources_.waveRing(a.ring), a.graphInt, static_cast<uint8_t>(a.graphInt2));
    case RowClass::MbBands:
        if (a.graph != GraphSource::None)
            return make<PMbBands>(
                mask, id, static_cast<const MultibandSettings*>(sources_.graphObject(a.graph)),
                sources_.graphContainer(a.graph), sources_.graphRing(a.graph, 0),
                sources_.graphRing(a.graph, 1),
                sources_.configuration != nullptr ? &sources_.configuration->skinColours[0] : nullptr);
        return make<PMbBands>(
            mask, id, static_cast<const MultibandSettings*>(object), nullptr, nullptr, nullptr,
            sources_.configuration != nullptr ? &sources_.configuration->skinColours[0] : nullptr);
    case RowClass::Peq: {
        // The equaliser pages' response curves (drawn from their curve
        // block, not saved) or a curve bound to a settings record; either
        // may name the record the store walk publishes it to. The response
        // is valid from the start.
        ParametricEq* record = a.curveRecord != nullptr ? a.curveRecord(context) : nullptr;
        auto* curve = a.graph != GraphSource::None
                          ? make<PPeq>(mask, id, a.responseMode, record, sources_.graphRing(a.graph, 0),
                                       sources_.graphRing(a.graph, 1), key, &section_, &label,
                                       caption != nullptr ? caption : "")
                          : make<PPeq>(mask, id, a.graphInt, record, static_cast<DisplayRing*>(shown),
                                       static_cast<DisplayRing*>(const_cast<void*>(second)), key, &section_,
                                       &label, caption != nullptr ? caption : "");
        curve->updateResponse(0, false);
        return curve;
    }
    case RowClass::FmHiss: return make<PFmHiss>(mask, id, static_cast<std::atomic<uint8_t>*>(shown));
    case RowClass::Azimuth: return make<PAzimuth>(mask, id, object);
    case RowClass::Preclip: return make<PPreclip>(mask, id, static_cast<uint8_t*>(shown));
    case RowClass::PhaseRotator: return make<PPhaseRotator>(mask, id, sources_.graphObject(a.graph));
    case RowClass::Gonio:
        return make<PGonio>(mask, id, sources_.graphRing(a.graph, 0), sources_.graphRing(a.graph, 1), 1);
    case RowClass::BandpassMini: return make<PBandpassMini>(mask, id);
    default: break;
    }
    return nullptr;
}

int32_t rowId(const ParameterRow& row, int32_t index)
{
    if (index < 0 || row.idStep == 0) return row.id;
    return familyMemberId(row.id, index, row.idStep);
}

void TreeBuilder::create(const ParameterRow& row, int32_t index, int32_t outer)
{
    const RowContext context{parSet_, sources_, parSet_.conditions, index, outer, nullptr};
    const int32_t id = rowId(row, index);
    auto text = [&](const RowText& t) {
        return t.computed != nullptr ? t.computed(context) : rowText(t, index);
    };
    const char* caption = text(row.caption);
    LabelRecord label;
    makeLabelRecord(label, text(row.label), text(row.labelAlt));
    const char* keyText = text(row.key);
    const char* key = checkSettingsKey(keyText != nullptr ? keyText : "");
    Parameter* parameter = construct(row, context, id, caption, label, key);
    if (parameter == nullptr) return;
    parameter->finishConstruction();
    parSet_.registerParameter(parameter, static_cast<int>(counter_));
    parSet_.rowPositions.push_back(RowPosition{&row, index, outer});
    ++counter_;
    RowContext after = context;
    after.parameter = parameter;
    applySetters(row, after);
    if (row.after != nullptr) row.after(after);
}

void TreeBuilder::applySetters(const ParameterRow& row, const RowContext& context)
{
    Parameter* p = context.parameter;
    const uint32_t f = row.flags;
    const bool vop = context.conditions.vopEdition != 0;
    if (row.saveMode >= 0) p->setSaveMode(row.saveMode);
    if ((f & kNoSettingsEntry) != 0) p->setSaved(false);
    if ((f & kSettingsEntryUnlessVop) != 0) p->setSaved(!vop);
    if ((f & kNotFromPresets) != 0) p->setLoadsFromSettings(false);
    if ((f & kFromPresetsUnlessVop) != 0) p->setLoadsFromSettings(!vop);
    if ((f & kSettingsEntry) != 0) p->setSaved(true);
    if ((f & kAlsoFromFullFile) != 0) p->setLoadsFromSettingsConditional(true);
    if ((f & kConfigurationSetting) != 0) {
        p->setOptionalInSave(false);
        p->setLoadsFromSettings(false);
        p->setLoadsFromSettingsConditional(true);
    }
    if ((f & kNotEditable) != 0) p->setEditable(false);
    if ((f & kUntranslated) != 0) p->setTranslatable(false);
    if (row.viewMode >= 0) p->setViewMode(row.viewMode);
    if ((f & kDeprecated) != 0) {
        Parameter* show = parSet_.parameterById(PARAM_Force_show_deprecated_settings);
        const bool shown = show != nullptr && show->valueAsFloat() != 0.0f;
        p->setDeprecated(!shown, false);
    }
    if ((f & kActiveFollowsVisibility) != 0) p->activeFollowsEnabled = 1;
    if ((f & kFollowBypass) != 0) p->followBypass();
    if (row.active != nullptr) p->setActive(row.active(context));
    if ((f & kInactive) != 0) p->setActive(false);
    if ((f & kTakeChangeFlag) != 0) p->takeChangeFlag(kSummaryIndex);
    if ((f & (kAllowNewlines | kSecretText)) != 0) {
        if (auto* text = dynamic_cast<PString*>(p)) {
            if ((f & kAllowNewlines) != 0) text->allowsNewlines = 1;
            if ((f & kSecretText) != 0) text->hidden = 1;
        }
    }
    if (row.args.lowLabel != nullptr || row.args.highLabel != nullptr) {
        if (auto* slider = dynamic_cast<PFloat*>(p)) {
            if (row.args.lowLabel != nullptr)
                slider->setLowEndLabel(row.args.lowLabel, static_cast<float>(row.args.lowLabelAt));
            if (row.args.highLabel != nullptr)
                slider->setHighEndLabel(row.args.highLabel, static_cast<float>(row.args.highLabelValue));
            // A first value at or beyond a label starts as the label's value.
            const float before = slider->currentValue();
            slider->setValueSnapped(before);
            if (slider->currentValue() != before) slider->setAllValues(slider->currentValue());
        }
    }
    if (row.args.hasDefault != 0) initDefaultValue(p, row.args.defaultValue);
    if (row.args.warningId != ID_NONE) {
        if (auto* choice = dynamic_cast<PEnumBase*>(p)) choice->confirmDialogId = row.args.warningId;
    }
    if (row.args.setMinimum != INT64_MIN || row.args.setMaximum != INT64_MIN ||
        row.args.highLabel != nullptr) {
        if (auto* integer = dynamic_cast<PInt*>(p)) {
            if (row.args.setMinimum != INT64_MIN) integer->setMinimum(row.args.setMinimum);
            if (row.args.setMaximum != INT64_MIN) integer->setMaximum(row.args.setMaximum);
            if (row.args.highLabel != nullptr)
                integer->setHighLabel(row.args.highLabel, row.args.highLabelAt);
            integer->keepLimitsAsBuilt();
        }
    }
}

void initDefaultValue(Parameter* p, double value)
{
    if (auto* v = dynamic_cast<PBoolBase*>(p))
        v->initValue(value != 0.0);
    else if (auto* v = dynamic_cast<PEnumBase*>(p))
        v->initValue(static_cast<int32_t>(std::lround(value)));
    else if (auto* v = dynamic_cast<PIntBase*>(p))
        v->initValue(static_cast<int64_t>(std::llround(value)));
    else if (auto* v = dynamic_cast<PFloatBase*>(p))
        v->initValue(static_cast<float>(value));
}

const void* TreeBuilder::meterSource(const MeterArgs& meter, DisplaySource source, int32_t entry,
                                     int32_t index) const
{
    if (entry < 0) return sources_.display(source);
    return sources_.meterEntry(entry + (index > 0 ? index : 0) * meter.entryStep);
}

const MeterHistoryRecord* PageSources::meterEntry(int n) const
{
    if (meterHistories == nullptr || n < 0 || n >= kMeterHistoryCount) return nullptr;
    return &meterHistories->meters[n];
}

const void* PageSources::graphObject(GraphSource source) const
{
    const ProcessorSettings* s = settings;
    switch (source) {
    case GraphSource::PhaseRotationDisplay: return displayHistory;
    case GraphSource::PhaseDelayCurve: return s != nullptr ? &s->phaseDelay : nullptr;
    case GraphSource::MainEqualizerCurve: return s != nullptr ? &s->mainEqualizer : nullptr;
    case GraphSource::AutoEqBands: return s != nullptr ? &s->autoEq : nullptr;
    case GraphSource::NaturalDynamicsBands: return s != nullptr ? &s->naturalDynamics : nullptr;
    case GraphSource::AgcBands: return s != nullptr ? &s->agcMultiband : nullptr;
    case GraphSource::Multiband1Bands: return s != nullptr ? &s->multiband1 : nullptr;
    case GraphSource::Multiband2Bands: return s != nullptr ? &s->multiband2 : nullptr;
    default: break;
    }
    return nullptr;
}

MultibandDynamics* PageSources::graphContainer(GraphSource source) const
{
    switch (source) {
    case GraphSource::AgcBands: return agcContainer;
    case GraphSource::Multiband1Bands: return multiband1Container;
    case GraphSource::Multiband2Bands: return multiband2Container;
    case GraphSource::NaturalDynamicsBands: return naturalDynamicsContainer;
    case GraphSource::AutoEqBands: return autoEqContainer;
    default: break;
    }
    return nullptr;
}

DisplayRing* PageSources::graphRing(GraphSource source, int which) const
{
    const DisplayHistory* h = displayHistory;
    if (h == nullptr || which < 0 || which > 1) return nullptr;
    auto fromTable = [h](int entry) {
        return h->rings().ringArray != nullptr ? h->rings().ringArray[entry] : nullptr;
    };
    switch (source) {
    case GraphSource::MainEqualizerCurve: return fromTable(which == 0 ? 0 : 2);
    case GraphSource::Multiband1Bands: return fromTable(which == 0 ? 10 : 12);
    case GraphSource::Multiband2Bands: return fromTable(which == 0 ? 14 : 16);
    case GraphSource::OriginalStereoRings: return h->rings().goniometerRings[0][which];
    case GraphSource::RepairedStereoRings: return h->rings().goniometerRings[1][which];
    case GraphSource::ProcessedStereoRings: return h->rings().goniometerRings[2][which];
    default: break;
    }
    return nullptr;
}

int firstUnrecordedParameter(const ParSet& parSet)
{
    const size_t n = parSet.creationOrder.size();
    for (size_t i = 0; i < n; ++i) {
        if (i >= parSet.rowPositions.size()) return static_cast<int>(i);
        const RowPosition& position = parSet.rowPositions[i];
        const Parameter* p = parSet.creationOrder[i];
        if (position.row == nullptr) return static_cast<int>(i);
        const ParameterRow& row = *position.row;
        const int32_t id = rowId(row, position.index);
        if (p->id != id || p->kind != rowClassKind(row.cls)) {
            // A warning without a title is a mini warning.
            if (!(row.cls == RowClass::Warning && p->kind == TYPE_WARNINGMINI && p->id == id))
                return static_cast<int>(i);
        }
    }
    return parSet.rowPositions.size() == n ? -1 : static_cast<int>(n);
}

DisplayRing* PageSources::waveRing(WaveSource source) const
{
    const DisplayHistory* h = displayHistory;
    if (h == nullptr) return nullptr;
    switch (source) {
    case WaveSource::InputWave: return h->rings().inputViewRing[0];
    case WaveSource::InputWaveSecond: return h->rings().inputViewRing[1];
    case WaveSource::OutputWave: return h->rings().compositeRing[0];
    case WaveSource::OutputWaveAlways: return h->rings().inputScopeRing;
    case WaveSource::MpxWave: return h->rings().compositeScopeRing;
    case WaveSource::PhaseRotationInput:
        return h->rings().ringArray != nullptr ? h->rings().ringArray[22] : nullptr;
    case WaveSource::PhaseRotationOutput:
        return h->rings().ringArray != nullptr ? h->rings().ringArray[23] : nullptr;
    case WaveSource::None: break;
    }
    return nullptr;
}

}  // namespace velorin
