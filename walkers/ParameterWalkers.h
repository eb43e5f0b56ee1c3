// The four walkers of the parameter tree: settings to controls (load),
// controls to settings (store), visibility and greying. None has a walk of
// its own: one loop follows the row record the builders left in
// ParSet::rowPositions and calls, for every parameter in creation order, the
// walker's column of its row (the row's own, else the walkers' rule table of
// its page group, else the default rule). Sections (one per page-group
// table) add entry and exit steps; the store walker also runs the build
// steps that stand between the rows.
//
// Everything a walk needs is resolved once, when the walkers are prepared
// for a tree: a walk allocates, searches and locks nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/ParSet.h"
#include "pages/PageRows.h"

namespace velorin {

enum class Walker : uint8_t { Load = 0, Store = 1, Visibility = 2, Greying = 3 };

constexpr uint8_t walkerBit(Walker w)
{
    return static_cast<uint8_t>(1u << static_cast<unsigned>(w));
}
constexpr uint8_t kAllWalkers = 0x0F;
constexpr uint8_t kLoadStore = walkerBit(Walker::Load) | walkerBit(Walker::Store);

// Numbered families whose rules are found by the row that made a member and
// its pass, not by id, and whose members the rules look up through memberId
// (walkers/rules/MemberIds.h).
enum class MemberFamily : uint8_t {
    None,
    BassEqBand,             // the nine Bass EQ bands, per band row
    ImmersiveBassHarmonic,  // harmonics 2, 4 .. 18
    BassClipperHarmonic,    // harmonics 3, 5 .. 19
    Bs412Interval,          // intervals 0 .. 7
    ExciterVolume,          // the two extra bass exciters' rows
    AgcFurtherBand,         // the four-band AGC's rows of bands 3 and 4, per band row
};

// The walkers' own rules for a parameter (or a numbered family: id + i x
// idStep for i below count, or, when a family is named, the passes below
// count of the loop row whose first id is id). A null column falls back to the default rule.
// `changed` runs in the walkers of changedWalkers when the parameter's change
// flag (index 11) was raised; the first of them to reach the row takes the
// flag. `bound` is the field of a row that names none (the default rules
// copy to and from it; the parameter's first value is taken from it when the
// walkers are prepared). `derive` computes the values that follow from the
// parameter (status texts, display factors, working levels) in the walkers of
// deriveWalkers, after the walker's own rule. `unsaved` keeps the parameter
// out of settings files.
struct WalkerRules {
    int32_t id = ID_NONE;
    int32_t count = 1;
    int32_t idStep = 1;
    LoadRule load = nullptr;
    StoreRule store = nullptr;
    VisibilityRule visibility = nullptr;
    GreyingRule greying = nullptr;
    // A deprecated row stays shown while this holds (null: never).
    GreyingRule inUse = nullptr;
    RowAction changed = nullptr;
    uint8_t changedWalkers = 0;
    Binding bound = {};
    RowAction derive = nullptr;
    uint8_t deriveWalkers = 0;
    uint8_t unsaved = 0;
    MemberFamily family = MemberFamily::None;
    // A slider whose page starts it at another value than its field's
    // factory value: every copy of its value becomes `start` when the walkers
    // are prepared, and the store walk carries it into the field.
    uint8_t hasStart = 0;
    float start = 0.0f;
};

// A parameter's enabled byte (a later row's from the previous pass): the
// conditions the rule tables share.
bool isShown(const RowContext& c, int32_t id);
template <int32_t Id>
bool shownNow(const RowContext& c)
{
    return isShown(c, Id);
}

// A slider shown and away from its labelled end positions.
bool shownBetweenLabels(const RowContext& c, int32_t id);
template <int32_t Id>
bool shownBetweenLabels(const RowContext& c)
{
    return shownBetweenLabels(c, Id);
}

// A rule with its visibility rule replaced.
constexpr WalkerRules withVisibility(WalkerRules r, VisibilityRule rule)
{
    r.visibility = rule;
    return r;
}

// A family (or one parameter) shown by a rule.
constexpr WalkerRules shownWhen(int32_t id, VisibilityRule rule, int32_t count = 1)
{
    WalkerRules r;
    r.id = id;
    r.count = count;
    r.visibility = rule;
    return r;
}

// A family (or one parameter) whose change runs an action in those walkers.
constexpr WalkerRules onChange(int32_t id, RowAction action, uint8_t walkers, int32_t count = 1)
{
    WalkerRules r;
    r.id = id;
    r.count = count;
    r.changed = action;
    r.changedWalkers = walkers;
    return r;
}

// A family (or one parameter) whose field only the walkers name.
constexpr WalkerRules boundTo(int32_t id, Binding field, int32_t count = 1)
{
    WalkerRules r;
    r.id = id;
    r.count = count;
    r.bound = field;
    return r;
}

// The walkers that recompute derived values unless a rule names others.
constexpr uint8_t kDerivedWalkers = walkerBit(Walker::Load) | walkerBit(Walker::Store) |
                                    walkerBit(Walker::Visibility);

// A family (or one parameter) whose derived values those walkers recompute.
constexpr WalkerRules derivedIn(int32_t id, RowAction action, uint8_t walkers = kDerivedWalkers,
                                int32_t count = 1)
{
    WalkerRules r;
    r.id = id;
    r.count = count;
    r.derive = action;
    r.deriveWalkers = walkers;
    return r;
}

// A parameter greyed by a rule.
constexpr WalkerRules greyed(int32_t id, GreyingRule rule)
{
    WalkerRules r;
    r.id = id;
    r.greying = rule;
    return r;
}

// A deprecated page, heading or row that stays shown while the rule holds.
constexpr WalkerRules inUseWhile(int32_t id, GreyingRule rule)
{
    WalkerRules r;
    r.id = id;
    r.inUse = rule;
    return r;
}

// A rule with its greying rule replaced.
constexpr WalkerRules withGreying(WalkerRules r, GreyingRule rule)
{
    r.greying = rule;
    return r;
}

// A rule whose derived values those walkers also recompute.
constexpr WalkerRules withDerived(WalkerRules r, RowAction action, uint8_t walkers = kLoadStore)
{
    r.derive = action;
    r.deriveWalkers = walkers;
    return r;
}

struct WalkerRuleTable {
    const WalkerRules* rules = nullptr;
    int count = 0;
};

template <size_t N>
constexpr WalkerRuleTable walkerRuleTable(const WalkerRules (&rules)[N])
{
    return {rules, static_cast<int>(N)};
}

// The page-group sections, in builder order.
enum class WalkSection : uint8_t {
    Overview,
    Global,  // global, skin, system, CPU, plug-in and scheduler pages
    Io,
    Repair,      // repair and processing-top pages
    Processing,  // phase, frequency, dynamics, multiband, compressor and stereo pages
    BassHighs,   // bass, highs, limiting and clipping pages
    Markers,     // the two marker pairs between page groups
    Buttons,
    Other,  // pages of groups without a section of their own
    Count,
};
constexpr int kWalkSections = static_cast<int>(WalkSection::Count);

const char* walkSectionName(WalkSection section);

// Values a section keeps for its own rows during one walk.
struct WalkScratch {
    double number[8] = {};
    uint8_t flag[8] = {};
};

// The scratch flags of the audio sections, read at their entry.
enum ScratchFlag : uint8_t {
    kScratchFilterReady = 0,  // repair: a trained dehummer filter is usable
    kScratchLoudnessOn = 1,   // bass and clipping: the Advanced Clipper switch's value at entry
    kScratchForceDeprecated = 2,
};

struct WalkState;
using SectionStep = void (*)(WalkState& state);

// One walk: the walker, the tree, its sources and the counter, cursor and
// section record every section shares.
struct WalkState {
    Walker walker;
    ParSet& parSet;
    const PageSources& sources;
    int32_t counter = 0;
    WalkSection section = WalkSection::Count;
    bool showDeprecated = false;
    WalkScratch scratch;
};

// The scratch record of the walk in progress (null outside a walk): the
// rules of a section read the values its entry step kept.
const WalkScratch* currentWalkScratch();

// The page-group table that holds a row, with its section (Other and an
// empty table for rows of no group): rowTableOf searches the tables in
// builder order, the first that holds the row answering. RowTableFinder
// gives the same answers, fetching every table once; where no two tables
// share a row it tries the table of its last answer first (a tree's rows
// come table by table) and else looks the row up by address.
RowTable rowTableOf(const ParameterRow* row, WalkSection* section);

class RowTableFinder {
public:
    RowTableFinder();
    RowTable find(const ParameterRow* row, WalkSection* section);

private:
    struct Entry {
        RowTable table;
        WalkSection section;
    };
    std::vector<Entry> tables_;
    // Positions in tables_ of the non-empty tables, by first row's address.
    std::vector<size_t> byAddress_;
    bool disjoint_ = true;
    size_t last_ = 0;
};

// What a test sees of a walk, one call per parameter.
using WalkObserver = void (*)(void* user, Walker walker, int32_t counter, const Parameter& parameter,
                              const RowPosition& position, WalkSection section);

class ParameterWalkers {
public:
    // Resolves, for every parameter, its rules, its section and the build
    // steps after it. Throws std::runtime_error naming the id and position
    // of a parameter without a row.
    explicit ParameterWalkers(ParSet& parSet);

    ParSet& parSet() const { return parSet_; }

    // Walker 1: parameters from the settings, then walker 3.
    void setParametersFromSettings();
    // Walker 2: parameters into the settings, then the closing steps.
    void storeParametersInSettings();
    // Walker 3.
    void updateVisibility();
    // Walker 4: returns at once while a settings text is applied, unless
    // forced.
    void updateGreying(bool force);

    // The field the default rules copy for the parameter at this creation
    // position (its row's own, else its walker rules'); unlocated for none.
    const Binding& boundField(size_t position) const;
    // True when a store rule of the row or of its walker rules (not the
    // default copy) carries the parameter into the settings.
    bool storedByRule(size_t position) const;

    // Parameters each section holds (the builders' counts).
    int32_t sectionSize(WalkSection section) const { return sectionSizes_[static_cast<int>(section)]; }

    WalkObserver observer = nullptr;
    void* observerUser = nullptr;

private:
    struct Step {
        const WalkerRules* rules = nullptr;
        // Build steps that follow the row (run by the store walker).
        const ParameterRow* stepsBegin = nullptr;
        const ParameterRow* stepsEnd = nullptr;
        WalkSection section = WalkSection::Other;
        // The page run's visibility, for rows without one of their own.
        VisibilityRule pageShown = nullptr;
    };

    void walk(Walker walker);

    ParSet& parSet_;
    const PageSources* sources_ = nullptr;
    std::vector<Step> steps_;
    int32_t sectionSizes_[kWalkSections] = {};
};

// The walkers' rule tables by page group.
WalkerRuleTable configurationWalkerRules();
WalkerRuleTable ioWalkerRules();
WalkerRuleTable fmSignalWalkerRules();
WalkerRuleTable amHdSignalWalkerRules();
WalkerRuleTable rdsWalkerRules();
WalkerRuleTable buttonsWalkerRules();
WalkerRuleTable repairWalkerRules();
WalkerRuleTable bassWalkerRules();
WalkerRuleTable highsWalkerRules();
WalkerRuleTable clippingWalkerRules();
WalkerRuleTable processingWalkerRules();
WalkerRuleTable processingAgcStereoWalkerRules();
WalkerRuleTable processingMultibandMainWalkerRules();
WalkerRuleTable processingEqualizerWalkerRules();
WalkerRuleTable processingCompressorWalkerRules();
WalkerRuleTable processingMultibandWalkerRules();
WalkerRuleTable processingAgcWalkerRules();
WalkerRuleTable azimuthWalkerRules();
WalkerRuleTable multiband1WalkerRules();

// A run of parameters in creation order (from the one with firstId to the
// one with lastId, both included) whose parameters without a visibility
// rule of their own are shown by `shown`: the pages that follow one stage
// switch. Runs do not nest; the first run that starts wins.
struct PageVisibility {
    int32_t firstId = ID_NONE;
    int32_t lastId = ID_NONE;
    VisibilityRule shown = nullptr;
};

struct PageVisibilityTable {
    const PageVisibility* runs = nullptr;
    int count = 0;
};

template <size_t N>
constexpr PageVisibilityTable pageVisibilityTable(const PageVisibility (&runs)[N])
{
    return {runs, static_cast<int>(N)};
}

PageVisibilityTable processingPageVisibility();
PageVisibilityTable repairPageVisibility();

// The walker whose walk is in progress on this thread (Store outside a walk).
Walker currentWalker();

// Sets a text parameter only when its text differs (an unchanged text costs
// no copy).
void setTextIfDifferent(Parameter* textParameter, const char* text);

// Default rules, for sections that extend them.
void loadFromBinding(const RowContext& context, const ParameterRow& row);
void storeToBinding(const RowContext& context, const ParameterRow& row);
// The same over a field the caller names.
void loadFromField(const RowContext& context, const ParameterRow& row, const Binding& field);
void storeToField(const RowContext& context, const ParameterRow& row, const Binding& field);

}  // namespace velorin
