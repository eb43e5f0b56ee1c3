#include "walkers/ParameterWalkers.h"

#include "pages/rows/processing/ProcessingRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "model/Model.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/TreeBuilder.h"
#include "pages/rows/processing/MultibandBandTables.h"
#include "params/PDialog.h"
#include "params/PDisplayText.h"
#include "params/PListManager.h"
#include "params/PString.h"
#include "params/TextBuffer.h"
#include "params/ValueParameter.h"
#include "walkers/WalkSections.h"

namespace velorin {

bool isShown(const RowContext& c, int32_t id)
{
    const Parameter* p = c.parSet.parameterById(id);
    return p != nullptr && p->enabled != 0;
}

bool shownBetweenLabels(const RowContext& c, int32_t id)
{
    return isShown(c, id) && isBetweenLabels(c, id);
}

namespace {

// A group's table, or (pages set) the tables of a group's pages.
struct SectionTable {
    RowTable (*table)();
    WalkSection section;
    std::span<const PageTable> pages = {};
};

// The page-group tables in builder order.
constexpr SectionTable kSectionTables[] = {
    {overviewRows, WalkSection::Overview},
    {globalRows, WalkSection::Global},
    {skinRows, WalkSection::Global},
    {systemRows, WalkSection::Global},
    {cpuRows, WalkSection::Global},
    {pluginRows, WalkSection::Global},
    {schedulerRows, WalkSection::Global},
    {nullptr, WalkSection::Io, kIoPages},
    {nullptr, WalkSection::Repair, kRepairPages},
    {nullptr, WalkSection::Processing, kProcessingPages},
    {nullptr, WalkSection::BassHighs, kBassHighsClippingPages},
    {processingEndRows, WalkSection::Markers},
    {signalEndRows, WalkSection::Markers},
    {buttonsRows, WalkSection::Buttons},
};

constexpr WalkerRuleTable (*kRuleTables[])() = {configurationWalkerRules,
                                                ioWalkerRules,
                                                fmSignalWalkerRules,
                                                amHdSignalWalkerRules,
                                                rdsWalkerRules,
                                                buttonsWalkerRules,
                                                repairWalkerRules,
                                                bassWalkerRules,
                                                highsWalkerRules,
                                                clippingWalkerRules,
                                                processingWalkerRules,
                                                processingAgcStereoWalkerRules,
                                                processingMultibandMainWalkerRules,
                                                processingEqualizerWalkerRules,
                                                processingCompressorWalkerRules,
                                                processingMultibandWalkerRules,
                                                processingAgcWalkerRules,
                                                azimuthWalkerRules,
                                                multiband1WalkerRules};

constexpr PageVisibilityTable (*kPageVisibilityTables[])() = {repairPageVisibility, processingPageVisibility};

thread_local const WalkScratch* walkScratch = nullptr;
thread_local Walker walkInProgress = Walker::Store;

bool contains(const RowTable& table, const ParameterRow* row)
{
    return row >= table.rows && row < table.rows + table.count;
}

// The rule tables indexed once: family rules by the id of the row that made
// their members (in table order), other rules by every member id they cover
// (the first rule in table order holds an id).
class RuleIndex {
public:
    RuleIndex()
    {
        for (auto table : kRuleTables) {
            const WalkerRuleTable t = table();
            for (int i = 0; i < t.count; ++i) {
                const WalkerRules& r = t.rules[i];
                if (r.family != MemberFamily::None) {
                    familyRules_.push_back({r.id, static_cast<int32_t>(familyRules_.size()), &r});
                    continue;
                }
                for (int32_t k = 0; k < r.count; ++k) {
                    const int32_t id = familyMemberId(r.id, k, r.idStep);
                    if (id < 0 || familyMemberIndex(r.id, id, r.count, r.idStep) < 0) continue;
                    byId_.push_back({id, static_cast<int32_t>(byId_.size()), &r});
                }
            }
        }
        sortByKey(familyRules_);
        sortByKey(byId_);
        // One rule per member id: the first in table order.
        byId_.erase(std::unique(byId_.begin(), byId_.end(),
                                [](const Entry& a, const Entry& b) { return a.key == b.key; }),
                    byId_.end());
    }

    // A family's rules by the row that made it and its pass (found first:
    // member ids of some families coincide with other parameters'), others
    // by id.
    const WalkerRules* find(int32_t id, const RowPosition& position) const
    {
        if (position.index >= 0) {
            for (auto it = lowerBound(familyRules_, position.row->id);
                 it != familyRules_.end() && it->key == position.row->id; ++it) {
                if (position.index < it->rules->count) return it->rules;
            }
        }
        const auto it = lowerBound(byId_, id);
        return it != byId_.end() && it->key == id ? it->rules : nullptr;
    }

private:
    struct Entry {
        int32_t key;
        int32_t order;
        const WalkerRules* rules;
    };

    static void sortByKey(std::vector<Entry>& entries)
    {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.key != b.key ? a.key < b.key : a.order < b.order;
        });
    }

    static std::vector<Entry>::const_iterator lowerBound(const std::vector<Entry>& entries, int32_t key)
    {
        return std::lower_bound(entries.begin(), entries.end(), key,
                                [](const Entry& e, int32_t k) { return e.key < k; });
    }

    std::vector<Entry> familyRules_;
    std::vector<Entry> byId_;
};

const WalkerRules* rulesOf(int32_t id, const RowPosition& position)
{
    static const RuleIndex index;
    return index.find(id, position);
}

void runChanged(const WalkerRules* rules, Walker walker, const RowContext& context)
{
    if (rules == nullptr || rules->changed == nullptr || (rules->changedWalkers & walkerBit(walker)) == 0)
        return;
    if (context.parameter->takeChangeFlag(kSummaryIndex) != 0) rules->changed(context);
}

GreyingRule greyingRule(const ParameterRow& row, const WalkerRules* rules)
{
    if (row.greying != nullptr) return row.greying;
    if (rules != nullptr && rules->greying != nullptr) return rules->greying;
    if ((row.flags & kInactive) != 0) return nullptr;
    return row.active;
}

// The deprecation and greying steps the load, store and visibility walks
// all take at a row.
void deprecateAndGrey(const ParameterRow& row, const WalkerRules* rules, const RowContext& context,
                      bool showDeprecated)
{
    if ((row.flags & kDeprecated) != 0) {
        const bool inUse = rules != nullptr && rules->inUse != nullptr && rules->inUse(context);
        context.parameter->setDeprecated(!showDeprecated, inUse);
    }
    if (GreyingRule grey = greyingRule(row, rules)) context.parameter->setActive(grey(context));
}

bool fieldPresent(const Binding& b, const RowContext& c)
{
    return boundAddress(b, c) != nullptr;
}

// The field the default rules copy: the row's own, else the walkers'.
const Binding& fieldOf(const ParameterRow& row, const WalkerRules* rules)
{
    if (isLocated(row.bound) || rules == nullptr || !isLocated(rules->bound)) return row.bound;
    return rules->bound;
}

void runDerived(const WalkerRules* rules, Walker walker, const RowContext& context)
{
    if (rules != nullptr && rules->derive != nullptr && (rules->deriveWalkers & walkerBit(walker)) != 0)
        rules->derive(context);
}

bool isDialog(RowClass cls)
{
    return cls == RowClass::Question || cls == RowClass::Warning || cls == RowClass::WarningMini;
}

// A parameter whose field only the walkers name takes its first value from
// that field, as the builder does for a row's own field: its default is the
// settings' factory value.
void takeFirstValue(ParSet& parSet, const PageSources& sources, size_t i, const WalkerRules* rules)
{
    if (rules != nullptr && rules->hasStart != 0) {
        Parameter* p = parSet.creationOrder[i];
        if (auto* v = dynamic_cast<PFloatBase*>(p)) v->setAllValues(rules->start);
        // The field starts where the page starts the slider, so a load walk
        // that runs before the first store keeps the page's value.
        const RowPosition& position = parSet.rowPositions[i];
        const Binding& field = fieldOf(*position.row, rules);
        const RowContext context{parSet, sources, parSet.conditions, position.index, position.outerIndex, p};
        if (isLocated(field) && fieldPresent(field, context)) storeToField(context, *position.row, field);
        return;
    }
    if (rules == nullptr || !isLocated(rules->bound)) return;
    const RowPosition& position = parSet.rowPositions[i];
    const ParameterRow& row = *position.row;
    if (isLocated(row.bound)) return;
    Parameter* p = parSet.creationOrder[i];
    const RowContext context{parSet, sources, parSet.conditions, position.index, position.outerIndex, p};
    if (!fieldPresent(rules->bound, context)) return;
    loadFromField(context, row, rules->bound);
    switch (row.cls) {
    case RowClass::Bool: {
        auto* v = static_cast<PBoolBase*>(p);
        v->setAllValues(v->currentValue());
        break;
    }
    case RowClass::Int:
    case RowClass::Hex:
    case RowClass::Dec: {
        auto* v = static_cast<PIntBase*>(p);
        v->setAllValues(v->currentValue());
        break;
    }
    case RowClass::Enum:
    case RowClass::EnumUnbound: {
        auto* v = static_cast<PEnumBase*>(p);
        v->setAllValues(v->currentValue());
        break;
    }
    case RowClass::Float:
    case RowClass::FloatDb:
    case RowClass::FloatInvDisp:
    case RowClass::FloatRev: {
        auto* v = static_cast<PFloatBase*>(p);
        v->setAllValues(v->currentValue());
        break;
    }
    default: break;
    }
}

// The page runs by the id they start at, in table order among equal ids:
// the run that starts at a parameter is the first in table order, as a
// search through the tables finds it.
class PageRunIndex {
public:
    PageRunIndex()
    {
        for (auto table : kPageVisibilityTables) {
            const PageVisibilityTable t = table();
            for (int i = 0; i < t.count; ++i) runs_.push_back(&t.runs[i]);
        }
        std::stable_sort(runs_.begin(), runs_.end(), [](const PageVisibility* a, const PageVisibility* b) {
            return a->firstId < b->firstId;
        });
    }
    const PageVisibility* startingAt(int32_t id) const
    {
        const auto at = std::lower_bound(
            runs_.begin(), runs_.end(), id,
            [](const PageVisibility* run, int32_t v) { return run->firstId < v; });
        return at != runs_.end() && (*at)->firstId == id ? *at : nullptr;
    }

private:
    std::vector<const PageVisibility*> runs_;
};

}  // namespace

RowTable rowTableOf(const ParameterRow* row, WalkSection* section)
{
    for (const SectionTable& entry : kSectionTables) {
        for (PageTable page : entry.pages) {
            const RowTable table = page();
            if (contains(table, row)) {
                *section = entry.section;
                return table;
            }
        }
        if (entry.table == nullptr) continue;
        const RowTable table = entry.table();
        if (contains(table, row)) {
            *section = entry.section;
            return table;
        }
    }
    *section = WalkSection::Other;
    return {};
}

RowTableFinder::RowTableFinder()
{
    // The order of rowTableOf's search: a group's pages, then its table.
    for (const SectionTable& entry : kSectionTables) {
        for (PageTable page : entry.pages) tables_.push_back({page(), entry.section});
        if (entry.table != nullptr) tables_.push_back({entry.table(), entry.section});
    }
    const std::less<const ParameterRow*> before;
    for (size_t i = 0; i < tables_.size(); ++i) {
        if (tables_[i].table.count > 0) byAddress_.push_back(i);
    }
    std::sort(byAddress_.begin(), byAddress_.end(),
              [&](size_t a, size_t b) { return before(tables_[a].table.rows, tables_[b].table.rows); });
    // Sorted by start, the tables share no row when each ends before the next starts.
    for (size_t k = 1; k < byAddress_.size(); ++k) {
        const RowTable& a = tables_[byAddress_[k - 1]].table;
        if (before(tables_[byAddress_[k]].table.rows, a.rows + a.count)) disjoint_ = false;
    }
}

RowTable RowTableFinder::find(const ParameterRow* row, WalkSection* section)
{
    // With disjoint tables the one that holds the row is the only one, so
    // the first in search order.
    size_t found = tables_.size();
    if (disjoint_) {
        if (last_ < tables_.size() && contains(tables_[last_].table, row)) {
            found = last_;
        } else {
            const std::less<const ParameterRow*> before;
            const auto next = std::upper_bound(
                byAddress_.begin(), byAddress_.end(), row,
                [&](const ParameterRow* r, size_t i) { return before(r, tables_[i].table.rows); });
            if (next != byAddress_.begin() && contains(tables_[*(next - 1)].table, row)) found = *(next - 1);
        }
    } else {
        for (size_t i = 0; i < tables_.size(); ++i) {
            if (contains(tables_[i].table, row)) {
                found = i;
                break;
            }
        }
    }
    if (found == tables_.size()) {
        *section = WalkSection::Other;
        return {};
    }
    last_ = found;
    *section = tables_[found].section;
    return tables_[found].table;
}

const char* walkSectionName(WalkSection section)
{
    switch (section) {
    case WalkSection::Overview: return "overview";
    case WalkSection::Global: return "global";
    case WalkSection::Io: return "I/O and codec";
    case WalkSection::Repair: return "repair";
    case WalkSection::Processing: return "processing";
    case WalkSection::BassHighs: return "bass, highs and clipping";
    case WalkSection::Markers: return "markers";
    case WalkSection::Buttons: return "buttons";
    case WalkSection::Other: return "other";
    case WalkSection::Count: break;
    }
    return "";
}

// ---- default rules ----

void setTextIfDifferent(Parameter* p, const char* text)
{
    if (text == nullptr) text = "";
    if (auto* s = dynamic_cast<PString*>(p)) {
        if (std::strcmp(s->text(), text) != 0) s->setText(text);
    } else if (auto* d = dynamic_cast<PDisplayText*>(p)) {
        if (std::strcmp(d->text(), text) != 0) d->setText(text);
    }
}

void loadFromBinding(const RowContext& context, const ParameterRow& row)
{
    loadFromField(context, row, row.bound);
}

void loadFromField(const RowContext& context, const ParameterRow& row, const Binding& b)
{
    Parameter* p = context.parameter;
    if (isDialog(row.cls)) {
        if (auto* dialog = dynamic_cast<PDialog*>(p)) dialog->syncBoundSetting();
        return;
    }
    // A constant only gives the first value; a field this program does not
    // have leaves the value as it is.
    if (!isLocated(b) && !std::holds_alternative<ComputedValue>(b) &&
        !std::holds_alternative<ComputedText>(b))
        return;
    if (isLocated(b) && !fieldPresent(b, context)) return;
    const BoundValue v = readBinding(b, context);
    switch (row.cls) {
    case RowClass::Bool: static_cast<PBoolBase*>(p)->setValue(v.number != 0.0); break;
    case RowClass::Int:
    case RowClass::Hex:
    case RowClass::Dec: static_cast<PIntBase*>(p)->setValue(v.wide); break;
    case RowClass::ListManager: static_cast<PListManager*>(p)->setCount(v.wide); break;
    case RowClass::Enum:
    case RowClass::EnumUnbound: static_cast<PEnumBase*>(p)->setValue(static_cast<int32_t>(v.wide)); break;
    case RowClass::Float:
    case RowClass::FloatDb:
    case RowClass::FloatInvDisp:
    case RowClass::FloatRev: static_cast<PFloatBase*>(p)->setValue(static_cast<float>(v.number)); break;
    case RowClass::String:
    case RowClass::DisplayText: setTextIfDifferent(p, v.text); break;
    default: break;
    }
}

void storeToBinding(const RowContext& context, const ParameterRow& row)
{
    storeToField(context, row, row.bound);
}

void storeToField(const RowContext& context, const ParameterRow& row, const Binding& b)
{
    Parameter* p = context.parameter;
    if (isDialog(row.cls)) {
        if (auto* dialog = dynamic_cast<PDialog*>(p)) dialog->syncBoundSetting();
        return;
    }
    const auto* computedText = std::get_if<ComputedText>(&b);
    if (row.cls == RowClass::DisplayText && computedText != nullptr) {
        // A text the walk computes (from values it reads by id).
        setTextIfDifferent(p, computedText->text(context));
        return;
    }
    if (!isLocated(b)) return;
    BoundValue v;
    switch (row.cls) {
    case RowClass::Bool:
        v.wide = static_cast<PBoolBase*>(p)->currentValue() ? 1 : 0;
        v.number = static_cast<double>(v.wide);
        break;
    case RowClass::Int:
    case RowClass::Hex:
    case RowClass::Dec:
    case RowClass::ListManager:
        v.wide = static_cast<PIntBase*>(p)->currentValue();
        v.number = static_cast<double>(v.wide);
        break;
    case RowClass::Enum:
    case RowClass::EnumUnbound:
        v.wide = static_cast<PEnumBase*>(p)->currentValue();
        v.number = static_cast<double>(v.wide);
        break;
    case RowClass::Float:
    case RowClass::FloatDb:
    case RowClass::FloatInvDisp:
    case RowClass::FloatRev:
        v.number = static_cast<PFloatBase*>(p)->currentValue();
        v.wide = static_cast<int64_t>(std::llround(v.number));
        break;
    case RowClass::String:
    case RowClass::DisplayText: {
        const char* text = row.cls == RowClass::String ? static_cast<PString*>(p)->text()
                                                       : static_cast<PDisplayText*>(p)->text();
        // A text is copied only when it differs (bounded by the field).
        const BoundValue old = readBinding(b, context);
        if (std::strcmp(old.text, text) == 0) return;
        v.text = text;
        break;
    }
    default: return;
    }
    // Single stores of the field's width; an unchanged field is not written.
    const BoundValue old = readBinding(b, context);
    if (boundType(b) != BoundType::Text && old.wide == v.wide && old.number == v.number) return;
    writeBinding(b, context, v);
}

// ---- preparation ----

ParameterWalkers::ParameterWalkers(ParSet& parSet) : parSet_(parSet)
{
    PageState* state = pageStateOf(parSet);
    sources_ = state != nullptr ? state->sources : nullptr;
    if (sources_ == nullptr) throw std::runtime_error("the parameter tree was not built from page rows");
    const int bad = firstUnrecordedParameter(parSet);
    if (bad >= 0) {
        const int32_t id = bad < static_cast<int>(parSet.creationOrder.size()) ? parSet.creationOrder[bad]->id
                                                                               : -1;
        throw std::runtime_error("parameter " + std::string(parameterIdName(id)) + " (id " +
                                 std::to_string(id) + ") at position " + std::to_string(bad) + " has no row");
    }
    const size_t n = parSet.creationOrder.size();
    steps_.resize(n);
    const PageVisibility* run = nullptr;
    RowTableFinder tables;
    const PageRunIndex pageRuns;
    for (size_t i = 0; i < n; ++i) {
        Step& step = steps_[i];
        const int32_t id = parSet.creationOrder[i]->id;
        if (run == nullptr) run = pageRuns.startingAt(id);
        if (run != nullptr) {
            step.pageShown = run->shown;
            if (id == run->lastId) run = nullptr;
        }
        const ParameterRow* row = parSet.rowPositions[i].row;
        const RowTable table = tables.find(row, &step.section);
        step.rules = rulesOf(parSet.creationOrder[i]->id, parSet.rowPositions[i]);
        takeFirstValue(parSet, *sources_, i, step.rules);
        if (step.rules != nullptr && step.rules->unsaved != 0)
            parSet.creationOrder[i]->setStoredInSettings(false);
        ++sectionSizes_[static_cast<int>(step.section)];
        if (table.rows == nullptr) continue;
        // The build steps between this row and the next recorded one: up to
        // that row when it follows, else (the next pass of a loop, or the
        // next table) up to the loop's end or the table's end.
        const ParameterRow* end = table.rows + table.count;
        const ParameterRow* next = i + 1 < n ? parSet.rowPositions[i + 1].row : nullptr;
        const bool nextFollows = next != nullptr && contains(table, next) && next > row;
        const ParameterRow* last = nextFollows ? next : end;
        const ParameterRow* first = row + 1;
        const ParameterRow* q = first;
        bool anyStep = false;
        for (; q < last; ++q) {
            if (!nextFollows && q->op == RowOp::LoopEnd && next != nullptr && contains(table, next)) break;
            if (q->op == RowOp::Step) anyStep = true;
        }
        if (anyStep) {
            step.stepsBegin = first;
            step.stepsEnd = q;
        }
    }
}

const Binding& ParameterWalkers::boundField(size_t position) const
{
    return fieldOf(*parSet_.rowPositions[position].row, steps_[position].rules);
}

bool ParameterWalkers::storedByRule(size_t position) const
{
    const WalkerRules* rules = steps_[position].rules;
    return parSet_.rowPositions[position].row->store != nullptr ||
           (rules != nullptr && rules->store != nullptr);
}

// ---- the walk ----

void ParameterWalkers::walk(Walker walker)
{
    WalkState state{walker, parSet_, *sources_, 0, WalkSection::Count, false, {}};
    const WalkScratch* outer = walkScratch;
    const Walker outerWalker = walkInProgress;
    walkScratch = &state.scratch;
    walkInProgress = walker;
    const Parameter* show = parSet_.parameterById(PARAM_Force_show_deprecated_settings);
    state.showDeprecated = parameterValue(show) != 0.0;
    const size_t n = steps_.size() < parSet_.creationOrder.size() ? steps_.size()
                                                                  : parSet_.creationOrder.size();
    const TreeConditions& conditions = parSet_.conditions;
    for (size_t i = 0; i < n; ++i) {
        const Step& step = steps_[i];
        if (step.section != state.section) {
            leaveSection(state);
            state.section = step.section;
            enterSection(state);
        }
        Parameter* p = parSet_.creationOrder[i];
        const RowPosition& position = parSet_.rowPositions[i];
        const ParameterRow& row = *position.row;
        const RowContext context{parSet_, *sources_, conditions, position.index, position.outerIndex, p};
        const WalkerRules* rules = step.rules;
        if (observer != nullptr) observer(observerUser, walker, state.counter, *p, position, step.section);
        switch (walker) {
        case Walker::Load: {
            const LoadRule rule = row.load != nullptr ? row.load : rules != nullptr ? rules->load : nullptr;
            if (rule != nullptr)
                rule(context);
            else
                loadFromField(context, row, fieldOf(row, rules));
            deprecateAndGrey(row, rules, context, state.showDeprecated);
            break;
        }
        case Walker::Store: {
            const StoreRule rule = row.store != nullptr ? row.store
                                   : rules != nullptr   ? rules->store
                                                        : nullptr;
            if (rule != nullptr)
                rule(context);
            else
                storeToField(context, row, fieldOf(row, rules));
            deprecateAndGrey(row, rules, context, state.showDeprecated);
            break;
        }
        case Walker::Visibility: {
            if (row.cls == RowClass::Sublevel) break;
            VisibilityRule rule = row.visibility != nullptr ? row.visibility
                                  : rules != nullptr        ? rules->visibility
                                                            : nullptr;
            if (rule == nullptr) rule = step.pageShown;
            p->setEnabled(rule != nullptr ? rule(context) : true);
            deprecateAndGrey(row, rules, context, state.showDeprecated);
            break;
        }
        case Walker::Greying:
            if (GreyingRule grey = greyingRule(row, rules)) p->setActive(grey(context));
            break;
        }
        runChanged(rules, walker, context);
        runDerived(rules, walker, context);
        if (rules != nullptr && rules->unsaved != 0 && p->isSaved()) p->setStoredInSettings(false);
        if (walker == Walker::Store && step.stepsBegin != nullptr) {
            for (const ParameterRow* q = step.stepsBegin; q < step.stepsEnd; ++q) {
                if (q->op != RowOp::Step || q->after == nullptr) continue;
                if (q->created != nullptr && !q->created(conditions)) continue;
                const RowContext stepContext{parSet_, *sources_, conditions, -1, -1, nullptr};
                q->after(stepContext);
            }
        }
        ++state.counter;
    }
    leaveSection(state);
    walkScratch = outer;
    walkInProgress = outerWalker;
}

const WalkScratch* currentWalkScratch()
{
    return walkScratch;
}

Walker currentWalker()
{
    return walkInProgress;
}

void ParameterWalkers::setParametersFromSettings()
{
    walk(Walker::Load);
    updateVisibility();
}

void ParameterWalkers::storeParametersInSettings()
{
    walk(Walker::Store);
    closeStoreWalk(*this, parSet_, *sources_);
}

void ParameterWalkers::updateVisibility()
{
    walk(Walker::Visibility);
}

void ParameterWalkers::updateGreying(bool force)
{
    parSet_.greyingActive = 1;
    if (parSet_.busy != 0 && !force) {
        parSet_.greyingActive = 0;
        return;
    }
    walk(Walker::Greying);
    parSet_.greyingActive = 0;
}

}  // namespace velorin
