// The parameter-row table: every parameter of every page is one row (a loop
// of rows for a numbered family), in creation order. The builder engine
// (TreeBuilder) creates the parameters from the rows and records for each the
// row and loop index that made it; the walkers follow that record and call
// the row's columns, so builder and walkers cannot drift apart.
//
// A row names: its operation (a parameter, a section switch, a loop begin or
// end, or a build step), the class and its constructor arguments, the id (or
// the base of a family: id + loop index x idStep), the view mask, caption,
// settings name (and alternative), key, the bound field that gives the first
// value and that the walkers copy to and from, the creation condition, the
// active rule (start state and the greying walker's rule), the setters, a
// post-row action and one column per walker (null: the default rule).
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/RelaxedValue.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "pages/PageSources.h"
#include "pages/SettingsSections.h"
#include "params/PListManager.h"
#include "params/TextBuffer.h"

namespace velorin {

class OptionList;
class ParametricEq;

// What a row's functions see: the tree, the sources, the conditions, the
// pass's loop indices and, after registration, the row's parameter.
struct RowContext {
    ParSet& parSet;
    const PageSources& sources;
    const TreeConditions& conditions;
    int32_t index = -1;
    int32_t outerIndex = -1;
    Parameter* parameter = nullptr;
};

using RowCondition = bool (*)(const TreeConditions& conditions);
using RowRule = bool (*)(const RowContext& context);
using RowAction = void (*)(const RowContext& context);
using LoopCount = int32_t (*)(const RowContext& context);
using LoopIndex = int32_t (*)(int32_t pass);
using ListSelect = const OptionList* (*)(const RowContext& context);

// ---- bound fields ----

enum class BoundType : uint8_t { None, Byte, Int32, Int64, Float, Text };

struct BoundText {
    char* text = nullptr;
    size_t capacity = 0;  // bytes, terminator included
};

// A binding's current value (numbers as double and as 64-bit int, texts as
// text); an unlocated field reads as its constant.
struct BoundValue {
    double number = 0.0;
    int64_t wide = 0;
    const char* text = "";
};

// The field a row stands for, one alternative of Binding: a typed field path
// located per pass by a function (so loops bind array elements), or a
// computed first value, or a constant. A located field is what the walkers
// copy to and from (its write); a computed value or a constant only gives
// the first value (its read). Each alternative reads into a value that
// starts empty.

// A located number field: uint8_t, int32_t, int64_t (uint64_t fields bind
// as int64_t) or float. `first` is what it reads where the field is absent
// (no record for it in this program).
template <class T>
struct FieldPath {
    static constexpr bool kLocated = true;
    static constexpr BoundType kType = std::is_same_v<T, uint8_t>   ? BoundType::Byte
                                       : std::is_same_v<T, int32_t> ? BoundType::Int32
                                       : std::is_same_v<T, int64_t> ? BoundType::Int64
                                                                    : BoundType::Float;
    T* (*at)(const RowContext&) = nullptr;
    double first = 0.0;

    const void* address(const RowContext& c) const { return at(c); }
    void read(const RowContext& c, BoundValue& v) const
    {
        const T* p = at(c);
        v.number = p != nullptr ? static_cast<double>(*p) : first;
        if constexpr (std::is_same_v<T, int64_t>)
            v.wide = p != nullptr ? *p : static_cast<int64_t>(std::llround(v.number));
        else
            v.wide = static_cast<int64_t>(std::llround(v.number));
    }
    bool write(const RowContext& c, const BoundValue& value) const
    {
        T* p = at(c);
        if (p == nullptr) return false;
        if constexpr (std::is_same_v<T, float>)
            publishField(*p, static_cast<float>(value.number));
        else
            publishField(*p, static_cast<T>(value.wide));
        return true;
    }
};

// A located text field (a char array, bounded by its size).
struct TextPath {
    static constexpr bool kLocated = true;
    static constexpr BoundType kType = BoundType::Text;
    BoundText (*at)(const RowContext&) = nullptr;
    double first = 0.0;

    const void* address(const RowContext& c) const { return at(c).text; }
    void read(const RowContext& c, BoundValue& v) const
    {
        const BoundText t = at(c);
        if (t.text != nullptr) v.text = t.text;
        v.number = first;
        v.wide = static_cast<int64_t>(std::llround(v.number));
    }
    bool write(const RowContext& c, const BoundValue& value) const
    {
        const BoundText t = at(c);
        if (t.text == nullptr || t.capacity == 0) return false;
        copyTextBounded(t.text, t.capacity - 1, value.text);
        return true;
    }
};

// The alternatives that only give a first value: none, a computed number or
// text (a getter), a constant number or text.
struct UnboundValue {
    static constexpr bool kLocated = false;
    void read(const RowContext&, BoundValue&) const {}
};
struct ComputedValue {
    static constexpr bool kLocated = false;
    double (*value)(const RowContext&) = nullptr;
    void read(const RowContext& c, BoundValue& v) const
    {
        v.number = value(c);
        v.wide = static_cast<int64_t>(std::llround(v.number));
    }
};
struct ComputedText {
    static constexpr bool kLocated = false;
    const char* (*text)(const RowContext&) = nullptr;
    void read(const RowContext& c, BoundValue& v) const { v.text = text(c); }
};
struct ConstantValue {
    static constexpr bool kLocated = false;
    double value = 0.0;
    void read(const RowContext&, BoundValue& v) const
    {
        v.number = value;
        v.wide = static_cast<int64_t>(std::llround(v.number));
    }
};
struct ConstantText {
    static constexpr bool kLocated = false;
    const char* text = nullptr;
    void read(const RowContext&, BoundValue& v) const { v.text = text != nullptr ? text : ""; }
};

using Binding =
    std::variant<UnboundValue, FieldPath<uint8_t>, FieldPath<int32_t>, FieldPath<int64_t>, FieldPath<float>,
                 TextPath, ComputedValue, ComputedText, ConstantValue, ConstantText>;

// A located field (what the walkers copy to and from).
constexpr bool isLocated(const Binding& binding)
{
    return std::visit([](const auto& path) { return path.kLocated; }, binding);
}
// The type of a located field; None for the others.
constexpr BoundType boundType(const Binding& binding)
{
    return std::visit(
        [](const auto& path) {
            if constexpr (std::decay_t<decltype(path)>::kLocated)
                return path.kType;
            else
                return BoundType::None;
        },
        binding);
}
// The storage of a located field in this tree; null where it is absent or
// the binding locates nothing.
inline const void* boundAddress(const Binding& binding, const RowContext& context)
{
    return std::visit(
        [&](const auto& path) -> const void* {
            if constexpr (std::decay_t<decltype(path)>::kLocated)
                return path.address(context);
            else
                return nullptr;
        },
        binding);
}
// The binding's current value.
inline BoundValue readBinding(const Binding& binding, const RowContext& context)
{
    BoundValue v;
    std::visit([&](const auto& path) { path.read(context, v); }, binding);
    return v;
}
// Stores a value into a located field (the walkers' default copy); false
// when the row has no located field or the field is absent.
inline bool writeBinding(const Binding& binding, const RowContext& context, const BoundValue& value)
{
    return std::visit(
        [&](const auto& path) {
            if constexpr (std::decay_t<decltype(path)>::kLocated)
                return path.write(context, value);
            else
                return false;
        },
        binding);
}
// A located field that reads `first` where the field is absent.
constexpr Binding withFirstValue(Binding binding, double first)
{
    std::visit(
        [&](auto& path) {
            if constexpr (std::decay_t<decltype(path)>::kLocated) path.first = first;
        },
        binding);
    return binding;
}

namespace binding_detail {

template <auto Locate>
BoundText textField(const RowContext& context)
{
    auto* array = Locate(context);
    if (array == nullptr) return {};
    return {*array, sizeof(*array)};
}

template <auto Locate>
int64_t* unsignedWide(const RowContext& context)
{
    return reinterpret_cast<int64_t*>(Locate(context));
}

}  // namespace binding_detail

// The binding of a locator function T* locate(const RowContext&): uint8_t,
// int32_t, int64_t or uint64_t, float, or a char array (a text).
template <auto Locate>
constexpr Binding field()
{
    using Pointer = decltype(Locate(std::declval<const RowContext&>()));
    using Target = std::remove_pointer_t<Pointer>;
    if constexpr (std::is_same_v<Target, uint64_t>) {
        return FieldPath<int64_t>{&binding_detail::unsignedWide<Locate>};
    } else if constexpr (std::is_same_v<Target, uint8_t> || std::is_same_v<Target, int32_t> ||
                         std::is_same_v<Target, int64_t> || std::is_same_v<Target, float>) {
        return FieldPath<Target>{Locate};
    } else {
        static_assert(std::is_array_v<Target>, "a bound field is a byte, an int, a float or a text");
        return TextPath{&binding_detail::textField<Locate>};
    }
}

// Computed first values (getters) and constants.
constexpr Binding computed(double (*value)(const RowContext&))
{
    return ComputedValue{value};
}
constexpr Binding computedText(const char* (*text)(const RowContext&))
{
    return ComputedText{text};
}
constexpr Binding constant(double value)
{
    return ConstantValue{value};
}
constexpr Binding constantText(const char* text)
{
    return ConstantText{text};
}

// ---- locators of the common places ----

template <auto Block, auto Member>
auto* settingsMember(const RowContext& c)
{
    using Result = decltype(&((c.sources.settings->*Block).*Member));
    return c.sources.settings != nullptr ? &((c.sources.settings->*Block).*Member)
                                         : static_cast<Result>(nullptr);
}
template <auto Block, auto Member>
auto* settingsElement(const RowContext& c)
{
    using Result = decltype(&((c.sources.settings->*Block).*Member)[0]);
    return c.sources.settings != nullptr && c.index >= 0 ? &((c.sources.settings->*Block).*Member)[c.index]
                                                         : static_cast<Result>(nullptr);
}
template <auto Member>
auto* configurationMember(const RowContext& c)
{
    using Result = decltype(&(c.sources.configuration->*Member));
    return c.sources.configuration != nullptr ? &(c.sources.configuration->*Member)
                                              : static_cast<Result>(nullptr);
}
template <auto Member>
auto* processorMember(const RowContext& c)
{
    return c.sources.processor.*Member;
}
template <auto Member>
auto* processorElement(const RowContext& c)
{
    auto* base = c.sources.processor.*Member;
    using Result = decltype(&base[0]);
    return base != nullptr && c.index >= 0 ? &base[c.index] : static_cast<Result>(nullptr);
}
// A GUI preference of the display history.
// (History stays a template parameter: the class is complete only where a
// row table is built.)
template <auto Member, class History = DisplayHistory>
auto* displayMember(const RowContext& c)
{
    History* const h = c.sources.displayHistory;
    using Result = decltype(&(h->preferences().*Member));
    return h != nullptr ? &(h->preferences().*Member) : static_cast<Result>(nullptr);
}

template <auto Block, auto Member>
constexpr Binding settingsField()
{
    return field<&settingsMember<Block, Member>>();
}
// A member of element `Index` of a settings block array (the blocks of
// modules the chain builds more than once).
template <auto Block, size_t Index, auto Member>
auto* settingsInstanceMember(const RowContext& c)
{
    using Result = decltype(&((c.sources.settings->*Block)[Index].*Member));
    return c.sources.settings != nullptr ? &((c.sources.settings->*Block)[Index].*Member)
                                         : static_cast<Result>(nullptr);
}
template <auto Block, size_t Index, auto Member>
constexpr Binding settingsInstanceField()
{
    return field<&settingsInstanceMember<Block, Index, Member>>();
}
template <auto Block, auto Member>
constexpr Binding settingsArray()
{
    return field<&settingsElement<Block, Member>>();
}
template <auto Member>
constexpr Binding configurationField()
{
    return field<&configurationMember<Member>>();
}
template <auto Member>
constexpr Binding processorField()
{
    return field<&processorMember<Member>>();
}
template <auto Member>
constexpr Binding processorArray()
{
    return field<&processorElement<Member>>();
}
template <auto Member>
constexpr Binding displayField()
{
    return field<&displayMember<Member>>();
}

// ---- the row ----

enum class RowOp : uint8_t {
    Parameter,  // one parameter per pass
    Section,    // the current section becomes the row's section
    LoopBegin,  // repeats the rows up to the matching LoopEnd
    LoopEnd,
    Step,  // a build step that creates no parameter (the row's action)
};

enum class RowClass : uint8_t {
    Hr,
    Begin,
    Sublevel,
    Bool,
    Button,
    Float,
    FloatDb,
    FloatInvDisp,
    FloatRev,
    Int,
    Hex,
    Dec,
    Enum,
    EnumUnbound,
    ListManager,
    String,
    DisplayText,
    Presets,
    DisplayDbs,
    DisplayOne,
    DisplayTwo,
    Wave,
    Bs412,
    Warning,
    WarningMini,
    Question,
    MessageList,
    // Graph displays.
    DcWave,
    Spectrum,
    Rf,
    Rds,
    Mpx,
    MbBands,
    Peq,
    FmHiss,
    Azimuth,
    Preclip,
    // Graphs of the processing pages.
    PhaseRotator,
    Gonio,
    BandpassMini,
};

// The parameter kind a row class creates (a warning without a title is 43).
int32_t rowClassKind(RowClass cls);

// How a loop index enters a text: not at all, as the index, as index + 1,
// or (for the first pass) not and (for the others) as " %d" of index + 1
// after the text.
enum class Numbering : uint8_t { None, Index, IndexPlus1, SuffixFromSecond, IndexPlus2 };

struct RowText {
    const char* text = nullptr;
    Numbering numbering = Numbering::None;
    constexpr RowText() = default;
    constexpr RowText(const char* t) : text(t) {}
    constexpr RowText(const char* t, Numbering n) : text(t), numbering(n) {}
    // A text made from the build-time state (a caption that shows a setting).
    const char* (*computed)(const RowContext&) = nullptr;
    constexpr RowText(const char* (*make)(const RowContext&)) : computed(make) {}
};

// Setters applied after registration (in the order of this list).
enum RowFlag : uint32_t {
    kNoSettingsEntry = 1u << 0,         // slot 38 false
    kSettingsEntryUnlessVop = 1u << 1,  // slot 38 with not vop
    kNotFromPresets = 1u << 2,          // slot 25 false
    kFromPresetsUnlessVop = 1u << 3,    // slot 25 with not vop
    kSettingsEntry = 1u << 4,           // slot 38 true
    kAlsoFromFullFile = 1u << 5,        // slot 26 true
    kConfigurationSetting = 1u << 6,    // slot 45 false, slot 25 false, slot 26 true
    kNotEditable = 1u << 7,             // slot 28 false
    kUntranslated = 1u << 8,
    kDeprecated = 1u << 9,  // hidden unless "Show deprecated settings"
    kActiveFollowsVisibility = 1u << 10,
    kFollowBypass = 1u << 11,
    kTakeChangeFlag = 1u << 12,  // takeChangeFlag(11)
    kAllowNewlines = 1u << 13,   // a text that accepts line breaks
    kInactive = 1u << 14,        // setActive(false)
    kSecretText = 1u << 15,      // a key or password: hidden from clients, never in a preset
};

// Option lists: a static list, or one the page builders make at start-up.
enum class DynamicList : uint8_t {
    None,
    CpuPresets,
    ThroughputCores,
    LatencyCores,
    CpuCores,
    NetworkInterfaces,
    Languages,
    ResetCommands,
};

// What a button or dialog action gets as its context.
enum class ActionContext : uint8_t { None, Model, ParSet, CodecOutput, Sources };

struct MeterArgs {
    int32_t style = 0;
    int32_t range = 0;
    int32_t offset = 0;
    int32_t grid = 0;
    int32_t subStep = 0;
    int32_t flag = 0;  // PDisplayDbs
    DisplaySource source = DisplaySource::None;
    DisplaySource second = DisplaySource::None;
    uint8_t byteA = 0;
    uint8_t byteB = 0;
    int32_t colour = -1;
    int64_t value64 = 0;
    int32_t intValue = -1;
    uint8_t byteC = 0;
    // The source of pass i is source + i (per-lane meters).
    uint8_t sourcePerIndex = 0;
    // Meter history numbers instead of sources (-1 none); pass i reads
    // entry + i x entryStep.
    int16_t entry = -1;
    int16_t secondEntry = -1;
    int16_t entryStep = 0;
};

// A meter that reads meter history entries (a pair reads two; pass i
// adds i x step to both).
constexpr MeterArgs atEntry(MeterArgs meter, int16_t entry, int16_t second = -1, int16_t step = 0)
{
    meter.entry = entry;
    meter.secondEntry = second;
    meter.entryStep = step;
    return meter;
}

// Display factors (RowArgs::displayScale): a value is shown multiplied by
// its factor.
constexpr double kShownAsIs = 1.0;              // the value itself
constexpr double kShownInPercent = 100.0;       // a fraction in per cent
constexpr double kShownInDegrees = 180.0;       // a fraction of a half turn in degrees
constexpr double kShownInTenths = 0.1;          // a count of tenths
constexpr double kShownRiseSpeed = 381735.0;    // the old engines' rise speed in dB/sec/6 dB
constexpr double kShownFallSpeed = 37279.5625;  // their fall speed in dB/sec/6 dB

struct RowArgs {
    int32_t kind = 0;   // PFloat 15, PInt 23, PButton 6, PDisplayText 12
    int32_t level = 0;  // PSublevel depth
    const char* groupName = nullptr;
    int32_t decimals = 0;  // decimals code; digits of PHex and PDec
    double minimum = 0.0;
    double maximum = 0.0;
    double scale = 1.0;
    double curve = 1.0;
    double reference = 0.0;     // PFloatDb
    double secondFactor = 0.0;  // PFloatInvDisp
    double displayScale = 1.0;
    const char* format = "";
    uint8_t style = 0;  // PBool widget style; PHex hex style
    uint8_t inverted = 0;
    uint8_t reversed = 0;
    uint8_t reciprocal = 0;
    uint8_t unknownAllowed = 0;
    const OptionList* list = nullptr;
    DynamicList dynamicList = DynamicList::None;
    int32_t maxLength = 0;  // PString, PDisplayText
    // PInt setters applied after registration.
    int64_t setMinimum = INT64_MIN;
    int64_t setMaximum = INT64_MIN;
    const char* highLabel = nullptr;
    int64_t highLabelAt = 0;
    // PListManager.
    int32_t fixedEntries = 0;
    ListEntryCallbacks callbacks;
    int64_t (*maximumRule)(const TreeConditions&) = nullptr;
    // PButton and dialog buttons.
    void (*action)(void* context, int view) = nullptr;
    ActionContext context = ActionContext::None;
    // Meters.
    MeterArgs meter;
    // PWave and PBs412.
    WaveSource ring = WaveSource::None;
    WaveSource secondRing = WaveSource::None;
    int32_t linkId = ID_NONE;
    uint8_t modeA = 0;
    uint8_t modeB = 0;
    int32_t modeC = 0;
    uint8_t master = 0;
    // Dialogs.
    int32_t boundId = ID_NONE;
    const char* title = nullptr;
    const char* text = nullptr;
    uint8_t offers = 0;
    int32_t messageRoom = 0;
    int32_t titleRoom = 0;
    // Graph displays: the object drawn (null: the display sends its empty
    // form), a second object, the curve record a curve is bound to and the
    // display's int arguments.
    const void* (*object)(const RowContext&) = nullptr;
    const void* (*secondObject)(const RowContext&) = nullptr;
    ParametricEq* (*curveRecord)(const RowContext&) = nullptr;
    int32_t graphInt = 0;
    int32_t graphInt2 = 0;
    // PFloat end labels (the high label's text is highLabel above).
    const char* lowLabel = nullptr;
    double lowLabelAt = 0.0;
    double highLabelValue = 0.0;
    // The builder's default (initValue), when hasDefault is set.
    uint8_t hasDefault = 0;
    double defaultValue = 0.0;
    // The warning dialog a client's change of an enumeration shows.
    int32_t warningId = ID_NONE;
    // Graphs: the curve block, band container or rings they show.
    GraphSource graph = GraphSource::None;
    int32_t responseMode = 0;
};

using LoadRule = void (*)(const RowContext& context);        // settings to controls
using StoreRule = void (*)(const RowContext& context);       // controls to settings
using VisibilityRule = bool (*)(const RowContext& context);  // shown
using GreyingRule = bool (*)(const RowContext& context);     // active

struct ParameterRow;
int32_t rowId(const ParameterRow& row, int32_t index);

struct ParameterRow {
    RowOp op = RowOp::Parameter;
    RowClass cls = RowClass::Hr;
    int32_t id = ID_NONE;
    int32_t idStep = 0;
    uint64_t viewMask = 0;
    RowText caption;
    RowText label;
    RowText labelAlt;
    RowText key;
    RowArgs args;
    Binding bound;
    RowCondition created = nullptr;
    // Passes of a loop that create the row: firstIndex <= index < endIndex.
    int32_t firstIndex = 0;
    int32_t endIndex = INT32_MAX;
    RowRule active = nullptr;
    uint32_t flags = 0;
    int8_t viewMode = -1;
    int8_t saveMode = -1;
    RowAction after = nullptr;
    // Section rows.
    SettingsSection section = SettingsSection::Configuration;
    // Loop begin rows.
    int32_t count = 0;
    LoopCount countRule = nullptr;
    LoopIndex indexMap = nullptr;
    // The walkers' columns.
    LoadRule load = nullptr;
    StoreRule store = nullptr;
    VisibilityRule visibility = nullptr;
    GreyingRule greying = nullptr;
    // The key (and a ranged control's range) come from the row of the bound
    // field in its block's table (pages/BlockFieldRow.h).
    bool namesTableRow = false;
};

// A range of rows: one page group's table.
struct RowTable {
    const ParameterRow* rows = nullptr;
    int count = 0;
    const ParameterRow* begin() const { return rows; }
    const ParameterRow* end() const { return rows + count; }
};

template <size_t N>
constexpr RowTable rowTable(const ParameterRow (&rows)[N])
{
    return {rows, static_cast<int>(N)};
}

// ---- rows in short ----

constexpr ParameterRow sectionRow(SettingsSection section)
{
    ParameterRow row;
    row.op = RowOp::Section;
    row.section = section;
    return row;
}

constexpr ParameterRow loopRow(int32_t count, LoopCount countRule = nullptr, RowCondition created = nullptr)
{
    ParameterRow row;
    row.op = RowOp::LoopBegin;
    row.count = count;
    row.countRule = countRule;
    row.created = created;
    return row;
}

constexpr ParameterRow loopEnd()
{
    ParameterRow row;
    row.op = RowOp::LoopEnd;
    return row;
}

constexpr ParameterRow stepRow(RowAction action, RowCondition created = nullptr)
{
    ParameterRow row;
    row.op = RowOp::Step;
    row.after = action;
    row.created = created;
    return row;
}

}  // namespace velorin
